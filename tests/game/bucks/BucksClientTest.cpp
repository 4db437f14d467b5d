// The K-Bucks store client against the stand-in store server (tests/peers/store.py) over HTTPS on 127.0.0.1,
// with a certificate made for the run. A "curl" first on PATH records every argument list before it runs the
// real curl, so the tests see that the token never stands in one. Also: the error texts and the address rule.

#include "game/bucks/BucksClient.h"

#include "LogSupport.h"
#include "TestSupport.h"
#include "core/JsonParse.h"
#include "game/data/GameServices.h"
#include "game/data/Profile.h"
#include "platform/ProcessRunner.h"
#include "peers/StorePeer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using nlohmann::json;

/// What the client asked of the application.
struct Recorder : tavrok::GameServices {
    int saves = 0;
    std::vector<std::string> notices;
    std::vector<std::string> sounds;
    std::vector<std::string> opened;
    void saveProfile() override { ++saves; }
    void notify(const std::string& text, const glm::vec4&, float) override { notices.push_back(text); }
    void playSound(const std::string& name, float, float) override { sounds.push_back(name); }
    void openAddress(const std::string& address) override { opened.push_back(address); }
};

using StorePeer::StoreServer;

StoreServer& server() {
    static StoreServer instance(KELMOR_SOURCE_DIR);
    return instance;
}

class BucksTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server().base.empty()) << "the store stand-in did not start";
        setenv("KELMOR_STORE_SERVER", server().base.c_str(), 1);
        client.profilePath = (dir.path() / "KelmorTavrok_profile.json").string();
        Log::clear();
    }
    void TearDown() override { waitIdle(); }

    /// Delivers finished requests until none is pending.
    void waitIdle() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (client.pending > 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            pollWithoutTime();
        }
        ASSERT_EQ(client.pending, 0);
    }
    /// Delivery without advancing the schedule.
    void pollWithoutTime() {
        const float in = client.collectIn;
        client.poll(0.0f);
        client.collectIn = std::max(client.collectIn, in);
    }
    void signIn(const std::string& email) {
        client.load();
        std::snprintf(client.emailInput, sizeof client.emailInput, "%s", email.c_str());
        client.signInStart();
        waitIdle();
        ASSERT_TRUE(client.codeSent) << client.status;
        const std::string code = server().control("GET", "/test/code?email=" + email)["code"];
        std::snprintf(client.codeInput, sizeof client.codeInput, "%s", code.c_str());
        client.signInVerify();
        waitIdle();
        ASSERT_FALSE(client.token.empty()) << client.status;
    }
    size_t served() const { return server().control("GET", "/test/log")["requests"].size(); }

    TestSupport::TempDir dir;
    Recorder app;
    tavrok::Profile profile;
    tavrok::BucksClient client{app, profile};
};

TEST_F(BucksTest, SignInKeepsTheTokenPrivate) {
    const std::string email = "ann@example.org";
    signIn(email);
    EXPECT_EQ(client.status, "Signed in as " + email);
    EXPECT_FALSE(client.codeSent);
    EXPECT_EQ(client.codeInput[0], '\0');
    EXPECT_EQ(client.pc.size(), 32u);
    EXPECT_EQ(client.pc.find_first_not_of("0123456789abcdef"), std::string::npos);

    const std::string file = client.file();
    EXPECT_EQ(file, (dir.path() / "KelmorTavrok_kelmorid.json").string());
    EXPECT_EQ(TestSupport::readFile(file), "{\n \"email\": \"" + email + "\",\n \"pc\": \"" + client.pc +
                                               "\",\n \"session\": \"" + client.token + "\"\n}");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The next run starts signed in; its first collect carries the token in a header file, never in argv.
    tavrok::BucksClient next(app, profile);
    next.profilePath = client.profilePath;
    next.load();
    EXPECT_EQ(next.token, client.token);
    EXPECT_EQ(next.pc, client.pc);
    const size_t before = served();
    client.collectIn = 0.0f;
    client.collected = false;
    client.poll(0.0f);
    EXPECT_EQ(client.pending, 1);
    waitIdle();
    const json requests = server().control("GET", "/test/log")["requests"];
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back()["path"], "/games/v1/bucks/collect");
    EXPECT_TRUE(requests.back()["auth"].get<bool>());
    EXPECT_EQ(json::parse(requests.back()["body"].get<std::string>()),
              json({{"game", "kelmor-tavrok"}, {"pc", client.pc}}));
    const std::string argvLog = server().curlLog();
    EXPECT_NE(argvLog.find("-H @"), std::string::npos);
    EXPECT_EQ(argvLog.find(client.token), std::string::npos);
    for (const Log::Entry& entry : Log::snapshot())
        EXPECT_EQ(entry.message.find(client.token), std::string::npos) << entry.message;
    // No request file is left behind.
    int folders = 0;
    for (const auto& folder : std::filesystem::directory_iterator(server().tmp())) {
        if (folder.path().filename().string().rfind("kelmor-tavrok-bucks-", 0) != 0)
            continue;
        ++folders;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << folder.path();
        EXPECT_EQ(std::filesystem::status(folder.path()).permissions(), std::filesystem::perms::owner_all);
    }
    EXPECT_EQ(folders, 1);

    // Signing out ends the token on the server, at once here.
    client.signOut();
    EXPECT_TRUE(client.token.empty());
    EXPECT_NE(TestSupport::readFile(file).find("\"session\": \"\""), std::string::npos);
    waitIdle();
    next.collect();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (next.pending > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        next.poll(0.0f);
    }
    EXPECT_EQ(next.status, "Signed out: sign in again");
    EXPECT_TRUE(next.token.empty());
}

TEST_F(BucksTest, RefusalsAreWorded) {
    signIn("ben@example.org");
    struct Case {
        int status;
        const char* body;
        const char* text;
    };
    const Case cases[] = {
        {404, "", "the server answered 404"},
        {400, R"({"message": 7, "error": "x"})", "the server answered 400"},
        {400, R"({"error": "Unknown pack"})", "Unknown pack"},
        {500, R"({"message": "Down", "error": "x"})", "Down"},
        {200, "not json", "The server's answer could not be read"},
        {200, R"({"url": 5})", "The server's answer could not be read"},
    };
    for (const Case& c : cases) {
        server().control("POST", "/test/fail",
                         {{"path", "/games/v1/bucks/checkout"}, {"status", c.status}, {"body", c.body}});
        client.buy(2);
        EXPECT_EQ(client.status, "Opening the checkout...");
        waitIdle();
        EXPECT_EQ(client.status, c.text) << c.body;
        EXPECT_FLOAT_EQ(client.fastUntil, 0.0f);
    }
    EXPECT_TRUE(app.opened.empty());

    // A collect answered 500 shows nothing.
    server().control("POST", "/test/fail", {{"path", "/games/v1/bucks/collect"}, {"status", 500}});
    client.status = "before";
    client.collect();
    waitIdle();
    EXPECT_EQ(client.status, "before");

    // A revoked token: the next checkout signs the player out.
    server().control("POST", "/test/revoke");
    client.buy(0);
    waitIdle();
    EXPECT_EQ(client.status, "Signed out: sign in again");
    EXPECT_TRUE(client.token.empty());
    client.buy(0);
    EXPECT_EQ(client.status, "Sign in with your Kelmor ID first");
    EXPECT_EQ(client.pending, 0);

    // No server at all: curl fails and the reply is status 0.
    setenv("KELMOR_STORE_SERVER", "https://127.0.0.1:1", 1);
    std::snprintf(client.emailInput, sizeof client.emailInput, "a@");
    client.signInStart();
    waitIdle();
    EXPECT_EQ(client.status, "No connection to the Kelmor Store - check the internet");
    std::snprintf(client.emailInput, sizeof client.emailInput, "ab");
    client.signInStart();
    EXPECT_EQ(client.status, "Type your e-mail address");
    EXPECT_EQ(client.pending, 0);
}

TEST_F(BucksTest, CheckoutOpensThePageAndCollectsUntilPaid) {
    const std::string email = "cat@example.org";
    signIn(email);
    client.collected = true; // the start's one collect was made
    client.clock = 100.0f;
    client.buy(1);
    waitIdle();
    EXPECT_EQ(client.status, "Pay in your browser - the Bucks come here by themselves");
    ASSERT_EQ(app.opened.size(), 1u); // an allowed address
    EXPECT_FLOAT_EQ(client.fastUntil, 1000.0f);

    // Frames of 0.5 s: collects at 106, 110 and 114; the third pays 1,500 and ends the window.
    std::vector<float> collectsAt;
    for (int frame = 0; frame < 60 && client.fastUntil > 0.0f; ++frame) {
        const float before = client.clock;
        client.poll(0.5f);
        if (client.pending > 0) {
            collectsAt.push_back(before + 0.5f);
            waitIdle();
            if (collectsAt.size() == 2) // paid once the second collect has been answered
                server().control("POST", "/test/credit", {{"email", email}, {"bucks", 1500}});
        }
    }
    EXPECT_EQ(collectsAt, (std::vector<float>{106.0f, 110.0f, 114.0f}));
    EXPECT_EQ(profile.wallet.balance, 1500);
    EXPECT_EQ(app.saves, 1);
    EXPECT_EQ(app.sounds, std::vector<std::string>{"reward"});
    EXPECT_EQ(app.notices, std::vector<std::string>{"+1,500 K-BUCKS  -  THANK YOU!"});
    EXPECT_EQ(TestSupport::countLogged("Kelmor Bucks: +1500 from the Kelmor Store -> 1500"), 1);
    EXPECT_FLOAT_EQ(client.fastUntil, 0.0f);
    EXPECT_EQ(client.status, "");

    // An address off the allowed hosts opens only while KELMOR_STORE_SERVER is set.
    server().control("POST", "/test/url", {{"url", "https://elsewhere.example/pay"}});
    client.buy(0);
    waitIdle();
    EXPECT_EQ(app.opened.size(), 2u);
    unsetenv("KELMOR_STORE_SERVER");
    EXPECT_FALSE(tavrok::bucksAddressAllowed("https://elsewhere.example/pay"));
}

TEST_F(BucksTest, GiftCodesCollectAtOnce) {
    const std::string email = "dan@example.org";
    signIn(email);
    server().control("POST", "/test/gift", {{"code", "QB-AAAA-BBBB"}, {"bucks", 250}});
    std::snprintf(client.giftInput, sizeof client.giftInput, "QB-AAAA-BBB");
    client.redeem();
    EXPECT_EQ(client.status, "Type the whole code (QB-XXXX-XXXX-XXXX)");
    EXPECT_EQ(client.pending, 0);
    std::snprintf(client.giftInput, sizeof client.giftInput, "QB-AAAA-BBBB");
    client.collected = true;
    client.collectIn = 60.0f;
    client.redeem();
    waitIdle();
    EXPECT_EQ(profile.wallet.balance, 250);
    EXPECT_EQ(client.giftInput[0], '\0');
    std::snprintf(client.giftInput, sizeof client.giftInput, "QB-AAAA-BBBB");
    client.redeem();
    waitIdle();
    EXPECT_EQ(client.status, "That code does not exist");
}

TEST_F(BucksTest, SignInFileRepairs) {
    const std::string file = client.file();
    struct Case {
        const char* text;
        const char* token;
    };
    const Case cases[] = {
        {R"({"email": "e@x", "pc": "0123456789abcdef0123456789abcde", "session": "tok"})", "tok"},
        {"not json", ""},
        {R"({"email": 5, "pc": "0123456789abcdef0123456789abcdef", "session": "tok"})", "tok"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(TestSupport::writeFile(file, c.text));
        tavrok::BucksClient fresh(app, profile);
        fresh.profilePath = client.profilePath;
        fresh.load();
        EXPECT_EQ(fresh.token, c.token) << c.text;
        EXPECT_EQ(fresh.pc.size(), 32u);
        json written;
        std::string error;
        if (fresh.pc != "0123456789abcdef0123456789abcdef") {
            ASSERT_TRUE(Json::parse(TestSupport::readFile(file), written, error)) << c.text;
            EXPECT_EQ(written["pc"], fresh.pc);
            EXPECT_EQ(written["session"], c.token);
        }
    }
    // Signing out while signed out sends nothing but rewrites the file.
    tavrok::BucksClient out(app, profile);
    out.profilePath = client.profilePath;
    out.status = "x";
    out.signOut();
    EXPECT_EQ(out.pending, 0);
    EXPECT_EQ(out.status, "");
    EXPECT_NE(TestSupport::readFile(file).find("\"session\": \"\""), std::string::npos);
}

TEST(BucksDelivery, InTheOrderOfFinishing) {
    Recorder app;
    tavrok::Profile profile;
    tavrok::BucksClient client(app, profile);
    std::vector<std::string> seen; // path, body and token as the transport got them
    std::mutex seenMutex;
    // The first request ends only after the second has reached the inbox.
    client.transport = [&](const std::string&, const std::string& path, const json* body, const std::string& token) {
        {
            std::lock_guard<std::mutex> lock(seenMutex);
            seen.push_back(path + " " + (body ? body->dump() : "none") + " " + token);
        }
        while (path == "/first") {
            std::lock_guard<std::mutex> lock(client.inbox->mutex);
            if (client.inbox->done.size() == 1)
                break;
        }
        return tavrok::BucksReply{200, path};
    };
    std::vector<std::pair<std::string, int32_t>> order;
    const auto record = [&](int32_t, const std::string& body) { order.push_back({body, client.pending}); };
    client.token = "t1";
    client.call("POST", "/first", nullptr, record);
    client.token = "t2";
    client.call("POST", "/second", json::object(), record);
    client.token.clear();
    EXPECT_EQ(client.pending, 2);
    for (;;) {
        std::lock_guard<std::mutex> lock(client.inbox->mutex);
        if (client.inbox->done.size() == 2)
            break;
    }
    client.poll(0.0f);
    EXPECT_EQ(order, (std::vector<std::pair<std::string, int32_t>>{{"/second", 1}, {"/first", 0}}));
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"/first none t1", "/second {} t2"})); // the token of the call
}

TEST(BucksDelivery, CollectAnswersCreditOnlyPositiveAmounts) {
    struct Case {
        int32_t status;
        const char* body;
        int64_t credited;
    };
    const Case cases[] = {
        {200, R"({"bucks": 2.9})", 2},         {200, R"({"bucks": true})", 1},
        {200, R"({"bucks": 4294967297})", 1}, // the low 32 bits
        {200, R"({"bucks": 0})", 0},           {200, R"({"bucks": -5})", 0},
        {200, R"({"bucks": "100"})", 0},       {200, R"({})", 0},
        {200, "[100]", 0},                     {500, R"({"bucks": 100})", 0},
        {200, R"({"bucks": 1e30})", 2147483647},
    };
    for (const Case& c : cases) {
        Recorder app;
        tavrok::Profile profile;
        tavrok::BucksClient client(app, profile);
        client.token = "t";
        client.fastUntil = 50.0f;
        client.transport = [&](const std::string&, const std::string&, const json*, const std::string&) {
            return tavrok::BucksReply{c.status, c.body};
        };
        client.collect();
        while (client.pending > 0)
            client.poll(0.0f);
        EXPECT_EQ(profile.wallet.balance, c.credited) << c.body;
        EXPECT_EQ(app.saves, c.credited > 0 ? 1 : 0) << c.body;
        EXPECT_FLOAT_EQ(client.fastUntil, c.credited > 0 ? 0.0f : 50.0f) << c.body;
        EXPECT_TRUE(client.status.empty());
    }
}

TEST(BucksText, ErrorTexts) {
    struct Case {
        int status;
        const char* body;
        const char* text;
    };
    const Case cases[] = {
        {0, "", "No connection to the Kelmor Store - check the internet"},
        {404, "", "the server answered 404"},
        {400, R"({"error": "E"})", "E"},
        {400, R"({"error": "E", "message": "M"})", "M"},
        {400, R"({"message": 3})", "the server answered 400"},
        {400, "[1]", "the server answered 400"},
        {409, "{}", "the server refused it"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tavrok::bucksErrorText(c.status, c.body), c.text) << c.body;
}

TEST(BucksText, AddressRule) {
    const std::pair<const char*, bool> cases[] = {
        {"https://checkout.kelmor.example/pay?a=1&b=2#x", true},
        {"https://billing.kelmor.example/", true},
        {"https://store.kelmor.example/a/b-c_d.e~f+g%20", true},
        {"http://checkout.kelmor.example/pay", false},
        {"https://checkout.kelmor.example:443/pay", false},
        {"https://checkout.kelmor.example/pay now", false},
        {"https://checkout.kelmor.example/pay!", false},
        {"https://Checkout.kelmor.example/pay", false},
        {"https://evil.example/pay", false},
        {"https://checkout.kelmor.example.evil.example/pay", false},
        {"https://user@checkout.kelmor.example/pay", false},
        {"https://checkout.kelmor.example", false},
    };
    for (const auto& [address, allowed] : cases)
        EXPECT_EQ(tavrok::bucksAddressAllowed(address), allowed) << address;
    const std::pair<const char*, bool> testCases[] = {
        {"https://127.0.0.1:4443/pay?x=1", true},
        {"http://localhost/pay", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://host/pay now", false},
        {"https://a@host/pay", false},
    };
    for (const auto& [address, allowed] : testCases)
        EXPECT_EQ(tavrok::bucksTestAddressAllowed(address), allowed) << address;
}

} // namespace
