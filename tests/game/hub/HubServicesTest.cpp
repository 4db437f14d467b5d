// The hub: its address and device-id rules, the friends order, answers and notices of wrong JSON kinds, the chat
// log's bound, following the party leader; and, against the stand-in services process, the sign-in, the
// presence it sends, and the two-copy hub test (asker and answerer) to friends, party and chat.

#include "game/data/Settings.h"
#include "game/hub/Hub.h"
#include "game/net/MatchClient.h"

#include "core/Log.h"
#include "LogSupport.h"
#include "net/online/Client.h"
#include "net/online/OnlineTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace {

using namespace tavrok;
using Json = nlohmann::json;

KelmorOnline::Result answer(Json data, bool ok = true) {
    KelmorOnline::Result result;
    result.ok = ok;
    result.data = std::move(data);
    return result;
}

TEST(Hub, AddressPortAndDeviceIdRules) {
    struct Case {
        std::string text;
        bool split;
        std::string host;
        std::uint16_t port;
    };
    const std::vector<Case> cases = {{"10.0.0.5:7781", true, "10.0.0.5", 7781},
                                     {"a:b:9000", true, "a:b", 9000},
                                     {"host:abc", true, "host", 0},
                                     {"justahost", false, "keep", 1},
                                     {"h:70000", true, "h", static_cast<std::uint16_t>(70000 & 0xffff)}};
    for (const Case& c : cases) {
        std::string host = "keep";
        std::uint16_t port = 1;
        EXPECT_EQ(splitHubAddress(c.text, host, port), c.split) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }
    EXPECT_EQ(clampHubPort(-5), 1);
    EXPECT_EQ(clampHubPort(0), 1);
    EXPECT_EQ(clampHubPort(7780), 7780);
    EXPECT_EQ(clampHubPort(70000), 65535);
    const std::regex pattern("kt-[0-9a-f]{32}");
    const std::string first = Hub::makeDeviceId();
    EXPECT_TRUE(std::regex_match(first, pattern)) << first;
    EXPECT_NE(first, Hub::makeDeviceId());
}

TEST(Hub, FriendsAreSortedAndAnswersOfWrongKindsReadAsDefaults) {
    Hub hub{HubHost{}};
    hub.onFriends(answer(Json::parse(R"({"friends": [
        {"user": 1, "name": "out", "state": "outgoing"},
        {"user": 2, "name": "offline"},
        {"user": 3, "name": "in1", "state": "incoming"},
        {"user": 4, "name": "online", "state": "friend", "status": "online", "activity": "In the lobby"},
        {"user": 5, "name": "in2", "state": "incoming"}]})")));
    std::vector<std::string> names;
    for (const Friend& entry : hub.friends)
        names.push_back(entry.name);
    EXPECT_EQ(names, (std::vector<std::string>{"in1", "in2", "online", "offline", "out"}));
    EXPECT_EQ(hub.friends[3].status, "offline");

    hub.onFriends(answer(Json::object())); // no "friends": the list stays
    EXPECT_EQ(hub.friends.size(), 5u);
    hub.onFriends(answer(Json::parse(R"({"friends": []})"), false)); // refused: stays
    EXPECT_EQ(hub.friends.size(), 5u);

    // Wrong kinds everywhere: numbers for texts, texts for numbers, an array for the object.
    EXPECT_NO_THROW(hub.onFriends(answer(Json::parse(R"({"friends": [{"user": "x", "name": 5, "state": []}, 7]})"))));
    ASSERT_EQ(hub.friends.size(), 2u);
    EXPECT_EQ(hub.friends[0].user, 0u);
    EXPECT_EQ(hub.friends[0].name, "");
    EXPECT_NO_THROW(hub.onParty(answer(Json::parse(R"({"party": "p", "leader": -4, "members": {"a": 1}})"))));
    EXPECT_EQ(hub.partyId, 0u);
    EXPECT_TRUE(hub.partyMembers.empty());
    const std::vector<std::pair<std::string, std::string>> events = {
        {"party.update", R"({"party": [], "attributes": {"play": "soon", "mode": 3}})"},
        {"party.invite", R"({"party": "x", "name": null})"},
        {"party.chat", R"({"name": 1, "text": {"a": 2}})"},
        {"friends.chat", R"([1, 2])"},
        {"friends.request", R"("text")"},
        {"party.update", R"(null)"}};
    for (const auto& [name, data] : events)
        EXPECT_NO_THROW(hub.onEvent(KelmorOnline::Event{name, Json::parse(data)})) << name;
    EXPECT_EQ(hub.partyInvites.size(), 1u);
    EXPECT_EQ(hub.chatLog.front().text, " wants to be your friend");
}

TEST(Hub, TheChatLogKeepsFortyLinesAndSaysWhenNobodyListens) {
    Hub hub{HubHost{}};
    for (int i = 0; i < 45; ++i)
        hub.onEvent(KelmorOnline::Event{"party.chat", Json{{"name", "A"}, {"text", std::to_string(i)}}});
    ASSERT_EQ(hub.chatLog.size(), 40u);
    EXPECT_EQ(hub.chatLog.front().text, "[Party] A: 44");
    EXPECT_EQ(hub.chatLog.back().text, "[Party] A: 5");

    hub.sendChat("");
    EXPECT_EQ(hub.chatLog.size(), 40u);
    hub.sendChat("anyone?");
    EXPECT_EQ(hub.chatLog.front().text, "Nobody to talk to: add a friend or start a party");

    // Match chat lines join the log in the hub step, which trims it again.
    MatchClient match;
    for (int i = 0; i < 50; ++i)
        match.chatLines.push_back("Bot: " + std::to_string(i));
    hub.host.matchClient = [&] { return &match; };
    hub.updatePresence(0.5f);
    EXPECT_TRUE(match.chatLines.empty());
    ASSERT_EQ(hub.chatLog.size(), 40u);
    EXPECT_EQ(hub.chatLog.front().text, "Bot: 49");
    EXPECT_FLOAT_EQ(hub.chatLog.front().age, 0.5f);
}

TEST(Hub, MembersFollowTheirLeadersPlayOnce) {
    Settings settings;
    int starts = 0;
    bool inLobby = true;
    HubHost host;
    host.settings = &settings;
    host.inLobby = [&] { return inLobby; };
    host.startOnline = [&] { ++starts; };
    Hub hub(host);
    hub.client = std::make_unique<KelmorOnline::Client>(); // signed out: user id 0
    const auto update = [&](std::int64_t play, const std::string& mode, std::uint64_t leader) {
        hub.onEvent(KelmorOnline::Event{
            "party.update", Json{{"party", 9}, {"leader", leader}, {"attributes", {{"play", play}, {"mode", mode}}}}});
    };
    update(100, "arena", 7);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(settings.mode, "arena");
    EXPECT_EQ(hub.chatLog.front().text, "Your party leader started 1v1 Arena");
    update(100, "bt", 7); // the same start again
    EXPECT_EQ(starts, 1);
    update(101, "bt", 0); // the player leads: remembered, not followed
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(hub.lastPartyPlay, 101);
    inLobby = false;
    update(102, "bt", 7); // not in the lobby
    EXPECT_EQ(starts, 1);
    inLobby = true;
    update(103, "bt", 7);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(hub.chatLog.front().text, "Your party leader started Battle Tavrok");
}

/// A hub on the stand-in services with its own environment.
struct ServicesHub {
    Settings settings;
    std::map<std::string, std::string> environment;
    bool inMatch = false;
    std::unique_ptr<Hub> hub;

    ServicesHub(const OnlineTest::ServicesPeer& peer, const std::string& device, const std::string& name) {
        settings.server = "127.0.0.1";
        settings.hubPort = peer.tcpPort();
        settings.deviceId = device;
        settings.name = name;
        HubHost host;
        host.settings = &settings;
        host.inMatch = [this] { return inMatch; };
        host.environment = [this](const char* key) -> const char* {
            const auto found = environment.find(key);
            return found == environment.end() ? nullptr : found->second.c_str();
        };
        hub = std::make_unique<Hub>(host);
    }
};

bool stepUntil(std::vector<ServicesHub*> hubs, const std::function<bool()>& done, double seconds = 15.0,
               const std::function<void()>& step = {}) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        for (ServicesHub* h : hubs)
            h->hub->updatePresence(0.01f);
        if (step)
            step();
        usleep(2000);
    }
    return true;
}

std::vector<std::string> presenceActivities(OnlineTest::ServicesPeer& peer) {
    std::vector<std::string> out;
    for (const Json& frame : peer.receivedOf("presence.set"))
        out.push_back(frame.value("activity", ""));
    return out;
}

TEST(HubServices, SignsInAndSendsThePresenceWhenTheMatchStateChanges) {
    OnlineTest::ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ServicesHub one(peer, "", "Ana");
    TestSupport::TempDir dir;
    one.hub->host.settingsPath = dir.file("settings.json");
    Log::clear();
    one.hub->updatePresence(0.01f);
    ASSERT_TRUE(one.hub->client);
    EXPECT_EQ(one.hub->hubStatus, "Connecting to the hub...");
    EXPECT_TRUE(std::regex_match(one.settings.deviceId, std::regex("kt-[0-9a-f]{32}")));
    EXPECT_TRUE(std::filesystem::exists(dir.file("settings.json")));
    ASSERT_TRUE(stepUntil({&one}, [&] { return one.hub->signedIn() && presenceActivities(peer).size() >= 2; }));
    EXPECT_TRUE(one.hub->hubStatus.empty());
    EXPECT_EQ(TestSupport::countLoggedStarting("Hub: logged in as Ana ("), 1u);
    EXPECT_EQ(presenceActivities(peer), (std::vector<std::string>{"In the lobby", "In the lobby"}));
    one.inMatch = true;
    ASSERT_TRUE(stepUntil({&one}, [&] { return presenceActivities(peer).size() >= 3; }));
    for (int i = 0; i < 20; ++i)
        one.hub->updatePresence(0.01f);
    one.inMatch = false;
    ASSERT_TRUE(stepUntil({&one}, [&] { return presenceActivities(peer).size() >= 4; }));
    EXPECT_EQ(presenceActivities(peer),
              (std::vector<std::string>{"In the lobby", "In the lobby", "In a match", "In the lobby"}));
}

TEST(HubServices, ARefusedOrUnreachableSignInShowsTheReason) {
    Settings settings;
    settings.server = "127.0.0.1";
    settings.hubPort = OnlineTest::closedPort();
    settings.deviceId = "kt-0";
    HubHost host;
    host.settings = &settings;
    host.environment = [](const char*) -> const char* { return nullptr; };
    Hub hub(host);
    Log::clear();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (hub.hubStatus.rfind("Hub: ", 0) != 0 && std::chrono::steady_clock::now() < end) {
        hub.updatePresence(0.01f);
        usleep(2000);
    }
    EXPECT_EQ(hub.hubStatus.rfind("Hub: ", 0), 0u) << hub.hubStatus;
    EXPECT_EQ(TestSupport::countLoggedStarting("Hub login failed: Hub: "), 1u);

    Settings offline; // no server named: no hub at all
    HubHost none;
    none.settings = &offline;
    offline.server.clear();
    Hub idle(none);
    idle.updatePresence(0.01f);
    EXPECT_FALSE(idle.client);
    EXPECT_TRUE(idle.hubStatus.empty());
}

TEST(HubServices, TwoCopiesBecomeFriendsFormAPartyAndChat) {
    OnlineTest::ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ServicesHub asker(peer, "kt-asker", "Asker");
    ServicesHub answerer(peer, "kt-answerer", "Answerer");
    asker.environment["TAVROK_HUBTEST"] = "ask:Answerer";
    answerer.environment["TAVROK_HUBTEST"] = "answer";
    ASSERT_TRUE(stepUntil({&asker, &answerer}, [&] { return asker.hub->signedIn() && answerer.hub->signedIn(); }));
    Log::clear();
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return static_cast<float>(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    const auto heard = [](const std::string& line) {
        return TestSupport::countLogged("hub test: line \"" + line + "\"") > 0;
    };
    ASSERT_TRUE(stepUntil(
        {&asker, &answerer},
        [&] {
            return heard("[Party] Asker: hello party") && heard("[Asker] hello friend") &&
                   heard("[Party] Answerer: hi back");
        },
        30.0,
        [&] {
            asker.hub->hubTest(seconds());
            answerer.hub->hubTest(seconds());
        }));
    EXPECT_EQ(TestSupport::countLogged("hub test: FRIENDS OK with Answerer"), 1);
    EXPECT_EQ(TestSupport::countLogged("hub test: PARTY OK (2 members, leader me)"), 1);
    EXPECT_EQ(TestSupport::countLogged("hub test: friend request OK"), 1);
    EXPECT_EQ(TestSupport::countLogged("hub test: accept OK"), 1);
    EXPECT_EQ(TestSupport::countLogged("hub test: join party OK"), 1);
    EXPECT_EQ(TestSupport::countLogged("FAILED"), 0);
}

} // namespace
