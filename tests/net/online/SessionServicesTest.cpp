// Sign-in, resumption, events, dedicated-server heartbeats, cloud files and NAT pairs against the stand-in
// services, with two clients and a libenet host and client talking through the loopback tunnel.

#include "OnlineTestSupport.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

using namespace KelmorOnline;
using OnlineTest::ManualClock;
using OnlineTest::ServicesPeer;
using OnlineTest::tickUntil;

using OnlineTest::await;

class OnlineSessionServices : public OnlineTest::ServicesTest {};


TEST_F(OnlineSessionServices, DeviceSignInSendsItsFieldsAndClampsTheAnswer) {
    peer.control("set", {{"patch", {{"auth.device", {{"user", -5}, {"name", std::string(100, 'n')},
                                                     {"token", std::string(200, 't')}}}}}});
    client.loginDevice("dev-1", "Ann", {});
    EXPECT_EQ(client.state(), Client::State::SigningIn);
    ASSERT_TRUE(tickUntil(client, [&] { return client.state() == Client::State::SignedIn; }));
    EXPECT_EQ(client.userId(), 0u);
    EXPECT_EQ(client.displayName(), std::string(64, 'n'));
    EXPECT_EQ(client.token(), std::string(128, 't'));
    EXPECT_TRUE(client.resumable());
    std::vector<nlohmann::json> sent = peer.receivedOf("auth.device");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], nlohmann::json({{"device", "dev-1"}, {"game", "tavrok"}, {"name", "Ann"}, {"op", "auth.device"},
                                       {"proto", 1}, {"rid", 1}, {"tailSize", 0}}));
    // A second sign-in that is refused keeps the session as it was.
    Result refused = await(client, [&](ResultCallback done) { client.loginEmail("no@x", "pw", done); });
    EXPECT_EQ(refused.error, "invalid_credentials");
    EXPECT_EQ(client.state(), Client::State::SignedIn);
    EXPECT_EQ(client.token(), std::string(128, 't'));
    EXPECT_FALSE(peer.receivedOf("auth.login")[0].contains("name"));
}

TEST_F(OnlineSessionServices, RefusedFirstSignInLeavesTheClientSignedOut) {
    Result refused = await(client, [&](ResultCallback done) { client.loginEmail("a@b", "pw", done); });
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(client.state(), Client::State::SignedOut);
    EXPECT_EQ(client.userId(), 0u);
    Result made = await(client, [&](ResultCallback done) { client.registerAccount("a@b", "pw", "Abe", done); });
    ASSERT_TRUE(made.ok);
    EXPECT_EQ(peer.receivedOf("auth.register")[0]["name"], "Abe");
    EXPECT_EQ(client.displayName(), "Abe");
    Result renamed = await(client, [&](ResultCallback done) { client.rename(std::string(70, 'r'), done); });
    ASSERT_TRUE(renamed.ok);
    EXPECT_EQ(client.displayName(), std::string(64, 'r'));
    await(client, [&](ResultCallback done) { client.rename("x", done); }); // refused: the name stays
    EXPECT_EQ(client.displayName(), std::string(64, 'r'));
}

TEST(OnlineSession, ResumptionBacksOffWhileTheServicesAreDown) {
    ManualClock clock;
    auto peer = std::make_unique<ServicesPeer>();
    ASSERT_TRUE(peer->running());
    Client client(peer->config());
    OnlineTest::EventLog events(client);
    ASSERT_TRUE(OnlineTest::signIn(client, "dev-2", "Bea").ok);
    peer.reset(); // the services go away
    std::vector<double> delays;
    for (std::size_t attempt = 0; attempt < 7; ++attempt) {
        ASSERT_TRUE(tickUntil(client, [&] { return events.named("disconnected").size() == attempt + 1; }));
        Event lost = events.named("disconnected").back();
        EXPECT_EQ(lost.data["reconnecting"], true);
        EXPECT_EQ(client.state(), Client::State::SigningIn);
        delays.push_back(client.reconnectTime() - clock.now());
        clock.set(client.reconnectTime() - 0.001);
        client.tick();
        EXPECT_EQ(client.pendingRequests(), 0u); // not yet
        clock.set(client.reconnectTime());
    }
    EXPECT_EQ(delays, (std::vector<double>{1, 2, 4, 8, 16, 30, 30}));
}

TEST_F(OnlineSessionServices, ExpiredTokenEndsTheSessionForGood) {
    ASSERT_TRUE(OnlineTest::signIn(client, "dev-3", "Cid").ok);
    peer.control("set", {{"resume_error", "expired_token"}});
    dropConnection();
    clock.advance(1);
    ASSERT_TRUE(tickUntil(client, [&] { return !events.named("logged_out").empty(); }));
    EXPECT_EQ(events.named("logged_out")[0].data["reason"], "your session has ended (expired_token)");
    EXPECT_EQ(client.state(), Client::State::SignedOut);
    EXPECT_EQ(client.token(), "");
    EXPECT_FALSE(client.resumable());
    clock.advance(100);
    client.tick();
    EXPECT_EQ(client.pendingRequests(), 0u);
    EXPECT_EQ(peer.receivedOf("auth.resume").size(), 1u);
}

TEST_F(OnlineSessionServices, ResumeAfterALossSignsBackIn) {
    ASSERT_TRUE(OnlineTest::signIn(client, "dev-4", "Dee").ok);
    std::uint64_t user = client.userId();
    dropConnection();
    clock.advance(1);
    ASSERT_TRUE(tickUntil(client, [&] { return !events.named("reconnected").empty(); }));
    EXPECT_EQ(events.named("reconnected")[0].data["user"], user);
    EXPECT_EQ(client.state(), Client::State::SignedIn);
    EXPECT_EQ(client.backoff(), 1);
    EXPECT_EQ(peer.receivedOf("auth.resume")[0]["token"], client.token());
}

TEST(OnlineSession, ListenersAndNotices) {
    ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ManualClock clock;
    Client client(peer.config());
    std::vector<std::string> calls;
    int self = 0;
    EXPECT_EQ(client.addEventListener([&](const Event& e) { calls.push_back("1:" + e.name); }), 1);
    self = client.addEventListener([&](const Event& e) {
        calls.push_back("2:" + e.name);
        client.removeEventListener(self);
    });
    EXPECT_EQ(self, 2);
    EXPECT_EQ(client.addEventListener([&](const Event& e) { calls.push_back("3:" + e.name); }), 3);
    ASSERT_TRUE(OnlineTest::signIn(client, "dev-5", "Eve").ok);
    peer.control("notice", {{"notice", {{"ev", "hello"}, {"n", 1}}}});
    peer.control("notice", {{"notice", {{"ev", ""}, {"n", 2}}}}); // no name: ignored
    peer.control("notice", {{"notice", {{"ev", "again"}}}});
    ASSERT_TRUE(tickUntil(client, [&] { return calls.size() == 5; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"1:hello", "2:hello", "3:hello", "1:again", "3:again"}));
    client.removeEventListener(2);
    EXPECT_EQ(client.addEventListener({}), 4);

    // The services' own notices: a match found after matchmaking, and a session taken over elsewhere.
    calls.clear();
    await(client, [&](ResultCallback done) { client.startMatchmaking("duel", "eu", 3, done); });
    ASSERT_TRUE(tickUntil(client, [&] { return calls.size() == 2; }));
    EXPECT_EQ(calls[0], "1:match.found");
    peer.control("notice", {{"notice", {{"ev", "auth.replaced"}}}});
    ASSERT_TRUE(tickUntil(client, [&] { return calls.size() == 4; }));
    EXPECT_EQ(calls[2], "1:auth.replaced");
    EXPECT_EQ(client.state(), Client::State::SignedOut);
    EXPECT_EQ(client.token(), "");
    EXPECT_FALSE(client.resumable());
}

TEST(OnlineSession, ServerRegistrationSetsTheHeartbeat) {
    ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ManualClock clock;
    struct Case {
        nlohmann::json heartbeat;
        double interval;
    } cases[] = {{0.2, 1}, {5000, 600}, {nullptr, 10}};
    for (const Case& c : cases) {
        Client client(peer.config());
        peer.control("set", {{"heartbeat", c.heartbeat}});
        Client::ServerInfo info;
        info.key = "k";
        info.modes = {"duel"};
        info.port = 7777;
        ASSERT_TRUE(await(client, [&](ResultCallback done) { client.registerServer(info, done); }).ok);
        EXPECT_NE(client.serverId(), 0u);
        EXPECT_EQ(client.heartbeatInterval(), c.interval);
    }
    nlohmann::json sent = peer.receivedOf("server.register")[0];
    EXPECT_EQ(sent, nlohmann::json({{"op", "server.register"}, {"rid", 1}, {"key", "k"}, {"name", ""}, {"region", ""},
                                    {"version", ""}, {"modes", {"duel"}}, {"port", 7777}, {"maxPlayers", 0},
                                    {"tailSize", 0}}));

    // Heartbeats every interval with the reported players; a negative id registers nothing.
    Client client(peer.config());
    peer.control("set", {{"heartbeat", 2}});
    ASSERT_TRUE(await(client, [&](ResultCallback done) { client.registerServer({"k"}, done); }).ok);
    client.setServerPlayers(3);
    clock.advance(1.9);
    client.tick();
    clock.advance(0.1);
    client.tick();
    ASSERT_TRUE(tickUntil(client, [&] { return peer.receivedOf("server.heartbeat").size() == 1; }));
    EXPECT_EQ(peer.receivedOf("server.heartbeat")[0]["players"], 3);
    peer.control("set", {{"patch", {{"server.register", {{"server", -3}}}}}});
    Client negative(peer.config());
    ASSERT_TRUE(await(negative, [&](ResultCallback done) { negative.registerServer({"k"}, done); }).ok);
    EXPECT_EQ(negative.serverId(), 0u);
}

TEST_F(OnlineSessionServices, CloudFileOfOneMebibyteRoundTrips) {
    ASSERT_TRUE(OnlineTest::signIn(client, "dev-6", "Fay").ok);
    std::string bytes(1 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 2654435761u) >> 13);
    ASSERT_TRUE(await(client, [&](ResultCallback done) { client.writeCloud("save.bin", bytes, done); }).ok);
    Result read = await(client, [&](ResultCallback done) { client.readCloud("save.bin", done); });
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.binary, bytes);
    EXPECT_EQ(read.data["name"], "save.bin");
}
