// The game's data readers with any bytes: the settings and profile files (a read that stops part-way still
// leaves a record that saves and reads back), the pass file of the catalogue, and the store client's readers of
// the store server's answers (error texts, sign-in, checkout, collect and gift-code answers under any status).
// The first byte picks the reader; for answers the second picks the status.

#include "game/bucks/BucksClient.h"
#include "game/data/Catalog.h"
#include "game/data/GameServices.h"
#include "game/data/Profile.h"
#include "game/data/Settings.h"

#include "ScratchFolder.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

// The catalogue's file tests stand on the scene's model cache, which is not on these read paths.
bool tavrok::Catalog::resolveCosmetic(const std::string&) const {
    return false;
}

namespace {

struct Quiet : tavrok::GameServices {
    void saveProfile() override {}
    void notify(const std::string&, const glm::vec4&, float) override {}
    void playSound(const std::string&, float, float) override {}
    void openAddress(const std::string&) override {}
};

void readAnswers(const std::string& body, int32_t status) {
    (void)tavrok::bucksErrorText(status, body);
    Quiet services;
    tavrok::Profile profile;
    tavrok::BucksClient client(services, profile);
    client.profilePath = FuzzScratch::folder("kelmor-gamedata-fuzz") + "/KelmorTavrok_profile.json";
    client.token = "t";
    client.transport = [&](const std::string&, const std::string&, const nlohmann::json*, const std::string&) {
        return tavrok::BucksReply{status, body};
    };
    std::snprintf(client.emailInput, sizeof client.emailInput, "a@b");
    std::snprintf(client.giftInput, sizeof client.giftInput, "QB-0000-0000-0000");
    client.signInStart();
    client.signInVerify();
    client.buy(1);
    client.collect();
    client.redeem();
    while (client.pending > 0) {
        std::this_thread::yield();
        client.poll(0.0f);
    }
    if (profile.wallet.balance < 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    switch (data[0] % 4) {
    case 0: {
        tavrok::Settings settings;
        settings.applyText(text);
        tavrok::Settings back;
        if (!back.applyText(settings.toText()) || back.toText() != settings.toText())
            std::abort();
        break;
    }
    case 1: {
        tavrok::Profile profile;
        profile.applyText(text);
        tavrok::Profile back;
        if (!back.applyText(profile.toText()))
            std::abort();
        break;
    }
    case 2: {
        tavrok::Catalog catalog;
        catalog.readPassText(text);
        (void)catalog.findPassReward(1, true);
        break;
    }
    default: {
        const int32_t statuses[] = {0, 200, 401, 404, 500};
        readAnswers(text, statuses[data[1] % 5]);
        break;
    }
    }
    return 0;
}
