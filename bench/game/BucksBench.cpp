// 100 store requests answered by the stand-in store server (tests/peers/store.py over HTTPS on 127.0.0.1): one
// after another through the store client (a thread and a curl run per request, the token in a header file,
// delivery through the inbox), beside the same 100 requests made by curl from a shell loop.

#include "BenchRatios.h"

#include "game/bucks/BucksClient.h"
#include "game/data/GameServices.h"
#include "game/data/Profile.h"
#include "peers/StorePeer.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace {

constexpr int kRequests = 100;

struct Quiet : tavrok::GameServices {
    void saveProfile() override {}
    void notify(const std::string&, const glm::vec4&, float) override {}
    void playSound(const std::string&, float, float) override {}
    void openAddress(const std::string&) override {}
};

StorePeer::StoreServer& server() {
    static StorePeer::StoreServer instance(KELMOR_SOURCE_DIR);
    return instance;
}

/// A signed-in client; its token as the server gave it.
tavrok::BucksClient& signedIn() {
    static Quiet services;
    static tavrok::Profile profile;
    static tavrok::BucksClient* client = [] {
        auto* made = new tavrok::BucksClient(services, profile);
        setenv("KELMOR_STORE_SERVER", server().base.c_str(), 1);
        made->profilePath = (server().dir.path() / "KelmorTavrok_profile.json").string();
        made->load();
        const std::string email = "bench@example.org";
        server().control("POST", "/auth/start", {{"email", email}});
        const std::string code = server().control("GET", "/test/code?email=" + email)["code"];
        const auto answer = server().control("POST", "/auth/verify", {{"email", email}, {"code", code}});
        made->token = answer["session"];
        return made;
    }();
    return *client;
}

void waitDelivered(tavrok::BucksClient& client) {
    while (client.pending > 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        client.poll(0.0f);
    }
}

void BucksCalls(benchmark::State& state) {
    tavrok::BucksClient& client = signedIn();
    const nlohmann::json body = {{"game", tavrok::kBucksGame}, {"pc", client.pc}};
    int answered = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            client.call("POST", "/games/v1/bucks/collect", body,
                        [&](int32_t status, const std::string&) { answered += status == 200; });
            waitDelivered(client);
        }
    }
    if (answered != kRequests * int(state.iterations()))
        state.SkipWithError("a request was not answered 200");
}
BENCHMARK(BucksCalls)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void CurlLoop(benchmark::State& state) {
    tavrok::BucksClient& client = signedIn();
    const std::string folder = server().dir.path().string();
    TestSupport::writeFile(folder + "/bench.hdr", "authorization: Bearer " + client.token + "\n");
    TestSupport::writeFile(folder + "/bench.in",
                           nlohmann::json({{"game", tavrok::kBucksGame}, {"pc", client.pc}}).dump());
    const std::string loop = "i=0; while [ $i -lt " + std::to_string(kRequests) + " ]; do /usr/bin/curl -sS " +
                             "--max-time 30 --connect-timeout 10 -X POST -o '" + folder + "/bench.out' -w " +
                             "'%{http_code}' -H 'accept: application/json' -H 'content-type: application/json' " +
                             "--data-binary @'" + folder + "/bench.in' -H @'" + folder + "/bench.hdr' '" +
                             server().base + "/games/v1/bucks/collect' || exit 1; i=$((i+1)); done";
    for (auto _ : state) {
        if (Platform::runProcess({"sh", "-c", loop}, "", nullptr) != 0)
            state.SkipWithError("the shell loop failed");
    }
}
BENCHMARK(CurlLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(argc, argv,
                                      {{"100 store requests: client / curl shell loop", "BucksCalls", "CurlLoop", ""}});
}
