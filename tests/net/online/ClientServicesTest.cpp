// The client's connection, stream and requests against the stand-in services (tests/peers/services.py): the
// worker thread, failure reasons, keep-alives, sign-out, a new address, time-outs, losses and the operations.

#include "OnlineTestSupport.h"

#include "net/online/Support.h"

#include <gtest/gtest.h>
#include <random>
#include <thread>

using namespace KelmorOnline;
using OnlineTest::ManualClock;
using OnlineTest::ServicesPeer;
using OnlineTest::tickUntil;

namespace {

/// Collects every result with the thread its callback ran on.
struct Recorder {
    std::vector<Result> results;
    std::vector<std::thread::id> threads;

    ResultCallback callback() {
        return [this](const Result& result) {
            results.push_back(result);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

/// Sends one echo and waits for its result.
Result echo(Client& client, int value) {
    return OnlineTest::await(client, [&](ResultCallback done) { client.request("echo", {{"value", value}}, done); });
}

} // namespace

class OnlineClientServices : public OnlineTest::ServicesTest {};

TEST_F(OnlineClientServices, FirstRequestStartsTheWorkerAndCallbacksRunInTick) {
    Recorder record;
    client.request("echo", {{"value", 1}}, record.callback());
    client.request("echo", {{"value", 2}, {"op", "other"}, {"rid", 99}}, record.callback());
    client.request("echo", nlohmann::json::array({1, 2}), record.callback(), "tail");
    EXPECT_TRUE(record.results.empty()); // never from inside the sender
    ASSERT_TRUE(tickUntil(client, [&] { return record.results.size() == 3; }));
    for (std::thread::id id : record.threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_TRUE(record.results[0].ok);
    EXPECT_EQ(record.results[0].data, nlohmann::json({{"value", 1}}));
    EXPECT_EQ(record.results[1].data["value"], 2);
    EXPECT_EQ(record.results[2].binary, "tail");
    nlohmann::json frames = peer.received();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], nlohmann::json({{"op", "echo"}, {"rid", 1}, {"value", 1}, {"tailSize", 0}}));
    EXPECT_EQ(frames[1], nlohmann::json({{"op", "echo"}, {"rid", 2}, {"value", 2}, {"tailSize", 0}}));
    EXPECT_EQ(frames[2], nlohmann::json({{"op", "echo"}, {"rid", 3}, {"tailSize", 4}}));
    EXPECT_EQ(client.pendingRequests(), 0u);
}

TEST(OnlineClient, ConnectionFailuresGiveTheirReasons) {
    ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ManualClock clock;
    std::uint16_t closed = OnlineTest::closedPort();
    struct Case {
        std::string host;
        std::uint16_t port;
        std::string start, end;
    } cases[] = {
        {"127.0.0.1", closed, "cannot reach the services at 127.0.0.1:" + std::to_string(closed), ")"},
        {"no-such-host.invalid", 7780, "cannot find the services at no-such-host.invalid: unknown host "
                                       "no-such-host.invalid", ""},
        {"127.0.0.1", peer.stuckPort(), "cannot reach the services at 127.0.0.1:" + std::to_string(peer.stuckPort()),
         " (no answer in 10 s)"},
    };
    for (const Case& c : cases) {
        Client::Config config;
        config.host = c.host;
        config.port = c.port;
        config.requestTimeout = 1000;
        Client client(config);
        OnlineTest::EventLog events(client);
        Recorder record;
        client.listFriends(record.callback());
        // The stuck connect ends only after 10 s of the client's clock: step it while waiting.
        ASSERT_TRUE(tickUntil({&client}, [&] { return !record.results.empty(); }, 20,
                              [&] { clock.advance(0.25); }))
            << c.host;
        const Result& result = record.results[0];
        EXPECT_EQ(result.error, "disconnected");
        EXPECT_EQ(result.message.rfind(c.start, 0), 0u) << result.message;
        EXPECT_TRUE(result.message.size() >= c.end.size() &&
                    result.message.compare(result.message.size() - c.end.size(), c.end.size(), c.end) == 0)
            << result.message;
        ASSERT_EQ(int(events.named("disconnected").size()), 1);
        EXPECT_EQ(events.all[0].data["reason"], result.message);
        EXPECT_EQ(events.all[0].data["reconnecting"], false);
        EXPECT_EQ(client.pendingRequests(), 0u);
    }
}

TEST_F(OnlineClientServices, BrokenStreamsEndTheConnection) {
    for (const char* kind : {"magic", "version", "flags", "small", "big", "depth", "array", "addup", "closed"}) {
        if (std::string(kind) == "closed")
            peer.control("set", {{"close_after", 1}});
        else
            peer.control("set", {{"corrupt", kind}});
        Result result = echo(client, 1);
        EXPECT_EQ(result.error, "disconnected") << kind;
        EXPECT_EQ(result.message, std::string(kind) == "closed" ? "the services closed the connection"
                                                                 : "the services sent something that is not a frame")
            << kind;
        EXPECT_TRUE(echo(client, 2).ok) << kind; // the next request connects again
    }
}

TEST_F(OnlineClientServices, OneKeepAliveAfterThirtyIdleSeconds) {
    ASSERT_TRUE(echo(client, 1).ok);
    clock.advance(29);
    ASSERT_TRUE(echo(client, 2).ok);
    EXPECT_EQ(peer.receivedOf("ping").size(), 0u);
    clock.advance(30.5); // the worker's next pass finds more than 30 s since its last send
    ASSERT_TRUE(tickUntil(client, [&] { return peer.receivedOf("ping").size() == 1; }));
    ASSERT_TRUE(echo(client, 3).ok);
    ASSERT_TRUE(echo(client, 4).ok);
    std::vector<nlohmann::json> pings = peer.receivedOf("ping");
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_EQ(pings[0], nlohmann::json({{"op", "ping"}, {"rid", 0}, {"tailSize", 0}}));
    EXPECT_TRUE(events.all.empty()); // the keep-alive's answer never reaches tick
}

TEST_F(OnlineClientServices, SignOutClosesWithoutDisconnectedAndARequestReconnects) {
    Result signedIn = OnlineTest::signIn(client, "device-1", "Ann");
    ASSERT_TRUE(signedIn.ok);
    std::string token = client.token();
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(client.connected());
    client.logout();
    EXPECT_EQ(client.state(), Client::State::SignedOut);
    EXPECT_EQ(client.token(), "");
    ASSERT_TRUE(tickUntil(client, [&] { return !client.connected(); }));
    std::vector<nlohmann::json> logouts = peer.receivedOf("auth.logout");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0], nlohmann::json({{"op", "auth.logout"}, {"rid", 0}, {"token", token}, {"tailSize", 0}}));
    EXPECT_TRUE(echo(client, 5).ok);
    EXPECT_EQ(int(events.named("disconnected").size()), 0);
    client.logout(); // signed out and not resumable: nothing is sent
    EXPECT_EQ(peer.receivedOf("auth.logout").size(), 1u);
}

TEST(OnlineClient, NewPortMidConnectionMovesToTheOtherServices) {
    ServicesPeer first, second;
    ASSERT_TRUE(first.running() && second.running());
    ManualClock clock;
    Client client(first.config());
    OnlineTest::EventLog events(client);
    ASSERT_TRUE(echo(client, 1).ok);
    client.configure(second.config());
    ASSERT_TRUE(echo(client, 2).ok);
    EXPECT_EQ(first.received().size(), 1u);
    ASSERT_EQ(second.received().size(), 1u);
    EXPECT_EQ(second.received()[0]["value"], 2);
    EXPECT_EQ(int(events.named("disconnected").size()), 0);
}

TEST(OnlineClient, TimeOutOnlyAfterTheDeadlineAndLateAnswersAreDropped) {
    ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ManualClock clock;
    Client::Config config = peer.config();
    config.requestTimeout = 5;
    Client client(config);
    peer.control("set", {{"withhold", {"friends.list"}}});
    Recorder record;
    client.listFriends(record.callback());
    ASSERT_TRUE(tickUntil(client, [&] { return peer.receivedOf("friends.list").size() == 1; }));
    clock.advance(5); // a deadline equal to now waits
    client.tick();
    EXPECT_TRUE(record.results.empty());
    clock.advance(0.001);
    client.tick();
    ASSERT_EQ(record.results.size(), 1u);
    EXPECT_EQ(record.results[0].error, "timeout");
    EXPECT_EQ(record.results[0].message, "the services did not answer friends.list in time");
    EXPECT_EQ(record.results[0].data, nlohmann::json::object());
}

TEST_F(OnlineClientServices, LossFailsPendingRequestsInRidOrderThenOneEvent) {
    peer.control("set", {{"withhold", {"friends.list"}}});
    std::vector<std::string> order;
    client.addEventListener([&](const Event& event) { order.push_back(event.name); });
    for (int i = 1; i <= 3; ++i)
        client.listFriends([&order, i](const Result& result) { order.push_back(result.error + std::to_string(i)); });
    ASSERT_TRUE(tickUntil(client, [&] { return peer.receivedOf("friends.list").size() == 3; }));
    peer.control("set", {{"close_after", 1}});
    client.request("echo", {}, [&](const Result& result) { order.push_back(result.error + "4"); });
    ASSERT_TRUE(tickUntil(client, [&] { return order.size() == 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"disconnected1", "disconnected2", "disconnected3", "disconnected4",
                                               "disconnected"}));
}

TEST_F(OnlineClientServices, TenThousandRequestsUnderRandomDropsAreEachAnsweredOnce) {
    peer.control("set", {{"drop_rate", 0.002}, {"seed", 7}});
    constexpr int kRequests = 10000;
    std::vector<int> calls(kRequests, 0);
    int answered = 0, lost = 0, wrong = 0, done = 0;
    int sent = 0;
    auto step = [&] {
        while (sent < kRequests && sent - done < 200) {
            int value = sent++;
            client.request("echo", {{"value", value}}, [&, value](const Result& result) {
                ++calls[value];
                ++done;
                if (result.ok)
                    answered += 1, wrong += result.data.value("value", -1) != value;
                else
                    lost += result.error == "disconnected";
            });
        }
    };
    step();
    ASSERT_TRUE(tickUntil({&client}, [&] { return done == kRequests; }, 120, step));
    EXPECT_EQ(std::count(calls.begin(), calls.end(), 1), kRequests);
    EXPECT_EQ(answered + lost, kRequests);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(lost, 0);
    EXPECT_GT(answered, kRequests / 2);
}

TEST_F(OnlineClientServices, EveryOperationSendsExactlyItsFields) {
    int done = 0;
    ResultCallback count = [&](const Result&) { ++done; };
    nlohmann::json attributes = {{"color", "red"}};
    struct Row {
        std::function<void()> send;
        nlohmann::json fields;
    };
    std::vector<Row> rows = {
        {[&] { client.listFriends(count); }, {{"op", "friends.list"}}},
        {[&] { client.requestFriend(18446744073709551615ull, count); },
         {{"op", "friends.request"}, {"user", 18446744073709551615ull}}},
        {[&] { client.requestFriendByName("Bo", count); }, {{"op", "friends.request"}, {"name", "Bo"}}},
        {[&] { client.acceptFriend(5, count); }, {{"op", "friends.accept"}, {"user", 5}}},
        {[&] { client.rejectFriend(6, count); }, {{"op", "friends.reject"}, {"user", 6}}},
        {[&] { client.removeFriend(7, count); }, {{"op", "friends.remove"}, {"user", 7}}},
        {[&] { client.sendFriendChat(8, "hi", count); }, {{"op", "friends.chat"}, {"user", 8}, {"text", "hi"}}},
        {[&] { client.rename("Cy", count); }, {{"op", "user.rename"}, {"name", "Cy"}}},
        {[&] { client.findUsers("C", count); }, {{"op", "user.find"}, {"name", "C"}}},
        {[&] { client.setPresence("busy", "menu", count); },
         {{"op", "presence.set"}, {"status", "busy"}, {"activity", "menu"}}},
        {[&] { client.getPresence({3, 1, 2}, count); }, {{"op", "presence.get"}, {"users", {3, 1, 2}}}},
        {[&] { client.createParty(count); }, {{"op", "party.create"}}},
        {[&] { client.getParty(count); }, {{"op", "party.get"}}},
        {[&] { client.leaveParty(count); }, {{"op", "party.leave"}}},
        {[&] { client.inviteToParty(9, count); }, {{"op", "party.invite"}, {"user", 9}}},
        {[&] { client.kickFromParty(10, count); }, {{"op", "party.kick"}, {"user", 10}}},
        {[&] { client.promoteInParty(11, count); }, {{"op", "party.promote"}, {"user", 11}}},
        {[&] { client.joinParty(12, count); }, {{"op", "party.join"}, {"party", 12}}},
        {[&] { client.declineParty(13, count); }, {{"op", "party.decline"}, {"party", 13}}},
        {[&] { client.sendPartyChat("yo", count); }, {{"op", "party.chat"}, {"text", "yo"}}},
        {[&] { client.setPartyAttributes(attributes, count); }, {{"op", "party.set"}, {"attributes", attributes}}},
        {[&] { client.findSessions({{"mode", "duel"}}, count); }, {{"op", "session.find"}, {"mode", "duel"}}},
        {[&] { client.findSessions("not an object", count); }, {{"op", "session.find"}}},
        {[&] { client.updateSession("s9", {{"session", "x"}, {"players", 3}}, count); },
         {{"op", "session.update"}, {"session", "s9"}, {"players", 3}}},
        {[&] { client.destroySession("s9", count); }, {{"op", "session.destroy"}, {"session", "s9"}}},
        {[&] { client.inviteToSession(14, "s9", count); }, {{"op", "session.invite"}, {"user", 14}, {"session", "s9"}}},
        {[&] { client.joinSession("s9", count); }, {{"op", "session.join"}, {"session", "s9"}}},
        {[&] { client.connectPair("s9", nlohmann::json::object(), count, 8); },
         {{"op", "nat.connect"}, {"session", "s9"}}},
        {[&] { client.startMatchmaking("duel", "eu", 1.5, count); },
         {{"op", "match.start"}, {"mode", "duel"}, {"region", "eu"}, {"skill", 1.5}}},
        {[&] { client.cancelMatchmaking(count); }, {{"op", "match.cancel"}}},
        {[&] { client.writeStats({{"wins", 2}}, count); }, {{"op", "stats.write"}, {"stats", {{"wins", 2}}}}},
        {[&] { client.getStats(0, count); }, {{"op", "stats.get"}}},
        {[&] { client.getStats(15, count); }, {{"op", "stats.get"}, {"user", 15}}},
        {[&] { client.writeLeaderboard("b", 2.5, count); }, {{"op", "leaderboard.write"}, {"board", "b"}, {"score", 2.5}}},
        {[&] { client.readLeaderboard("b", 3, 4, count); },
         {{"op", "leaderboard.read"}, {"board", "b"}, {"start", 3}, {"count", 4}}},
        {[&] { client.readLeaderboardAround("b", 5, count); },
         {{"op", "leaderboard.read"}, {"board", "b"}, {"around", true}, {"count", 5}}},
        {[&] { client.readLeaderboardFriends("b", count); },
         {{"op", "leaderboard.read"}, {"board", "b"}, {"friends", true}, {"count", 100}}},
        {[&] { client.getAchievementDefinitions(count); }, {{"op", "achievements.defs"}}},
        {[&] { client.getAchievements(count); }, {{"op", "achievements.get"}}},
        {[&] { client.setAchievementProgress("a", 0.5, count); },
         {{"op", "achievements.write"}, {"id", "a"}, {"progress", 0.5}}},
        {[&] { client.unlockAchievement("a", count); }, {{"op", "achievements.unlock"}, {"id", "a"}}},
        {[&] { client.listCloud(count); }, {{"op", "cloud.list"}}},
        {[&] { client.writeCloud("f", "xyz", count); }, {{"op", "cloud.write"}, {"name", "f"}}},
        {[&] { client.readCloud("f", count); }, {{"op", "cloud.read"}, {"name", "f"}}},
        {[&] { client.deleteCloud("f", count); }, {{"op", "cloud.delete"}, {"name", "f"}}},
        {[&] { client.verifyTicket("t", count); }, {{"op", "server.verify"}, {"ticket", "t"}}},
        {[&] { client.endMatch("m", count); }, {{"op", "server.matchEnd"}, {"match", "m"}}},
        {[&] { client.monitorSnapshot("k", count); }, {{"op", "monitor.snapshot"}, {"key", "k"}}},
        {[&] { client.adminShutdown("k", count); }, {{"op", "admin.shutdown"}, {"key", "k"}}},
    };
    for (const Row& row : rows)
        row.send();
    ASSERT_TRUE(tickUntil(client, [&] { return done == int(rows.size()); }));
    nlohmann::json frames = peer.received();
    ASSERT_EQ(frames.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        nlohmann::json expected = rows[i].fields;
        expected["rid"] = i + 1;
        expected["tailSize"] = rows[i].fields["op"] == "cloud.write" ? 3 : 0;
        EXPECT_EQ(frames[i], expected) << i;
    }
}

TEST(OnlineClient, DestroyingTheClientCallsNoPendingCallback) {
    ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ManualClock clock;
    peer.control("set", {{"withhold", {"friends.list"}}});
    bool called = false;
    {
        Client client(peer.config());
        client.listFriends([&](const Result&) { called = true; });
        ASSERT_TRUE(tickUntil(client, [&] { return peer.receivedOf("friends.list").size() == 1; }));
    }
    EXPECT_FALSE(called);
}
