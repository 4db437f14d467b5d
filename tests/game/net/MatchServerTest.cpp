// The match server's rules on an injected clock, without a transport: the lobby countdown (60 s, at least 10 s
// after a join, at most 3 s once full), warm-ups (not in the last 4 s, renewed at most every 5 s for latecomers), Hello
// handling, and a repeated press counter that moves but does not press again.

#include "game/data/Catalog.h"
#include "game/match/Match.h"
#include "game/net/GameMessages.h"
#include "game/net/MatchServer.h"

#include "core/netcodec/NetCodec.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

namespace {

using namespace tavrok;

struct Lobby : ::testing::Test {
    Catalog catalog;
    Scene scene;
    std::unique_ptr<MatchServer> server;

    void SetUp() override {
        catalog.load("");
        ServerOptions options;
        options.mode = "arena";
        options.playersPerMatch = 3;
        server = std::make_unique<MatchServer>(options, &scene, nullptr, &catalog, nullptr);
    }
    void TearDown() override { server.reset(); }

    void receive(std::uint32_t peer, const std::vector<std::uint8_t>& bytes, double now) {
        NetDriver::Event event;
        event.kind = NetDriver::EventKind::Receive;
        event.peer = peer;
        event.data = bytes;
        server->handleNetEvent(event, now);
    }
    void join(std::uint32_t peer, double now, const std::string& name = "P") {
        NetDriver::Event connect;
        connect.peer = peer;
        server->handleNetEvent(connect, now);
        receive(peer, writeHello({PROTOCOL_VERSION, name, "", "", "", 0}), now);
    }
};

TEST_F(Lobby, HelloRulesNamesAndVersions) {
    join(1, 1.0, "");
    join(2, 1.0, std::string(30, 'n'));
    receive(3, writeHello({1, "Old", "", "", "", 0}), 1.0);
    EXPECT_EQ(server->clients.at(1).entry->name, "Player");
    EXPECT_EQ(server->clients.at(2).entry->name, std::string(20, 'n'));
    EXPECT_FALSE(server->clients.at(3).joined);
    EXPECT_EQ(server->people(), 2);
    EXPECT_DOUBLE_EQ(server->lastJoin, 1.0);
}

TEST_F(Lobby, TheCountdownKeepsTheMinimumAfterJoinsAndShrinksWhenFull) {
    join(1, 100.0);
    server->stepPhase(100.0);
    EXPECT_DOUBLE_EQ(server->countdownEnd, 160.0);
    join(2, 101.0);
    server->stepPhase(101.0);
    EXPECT_DOUBLE_EQ(server->countdownEnd, 160.0);
    server->clients.erase(2); // two people of three: a join 55 s in leaves 10 s
    join(4, 155.0);
    server->stepPhase(155.0);
    EXPECT_DOUBLE_EQ(server->countdownEnd, 165.0);
    server->stepPhase(163.0);
    EXPECT_DOUBLE_EQ(server->countdownEnd, 165.0);
}

TEST_F(Lobby, AFullLobbyStartsWithinThreeSeconds) {
    join(1, 10.0);
    join(2, 10.0);
    server->stepPhase(10.0);
    EXPECT_DOUBLE_EQ(server->countdownEnd, 70.0);
    join(3, 30.0); // full: at most 3 s, the minimum after a join gives way
    server->stepPhase(30.0);
    EXPECT_DOUBLE_EQ(server->countdownEnd, 33.0);
    server->stepPhase(32.0);
    EXPECT_DOUBLE_EQ(server->countdownEnd, 33.0);
}

TEST_F(Lobby, WarmUpsTakeLatecomersButNotInTheLastFourSeconds) {
    join(1, 0.0);
    server->stepPhase(0.0);
    ASSERT_TRUE(server->match);
    EXPECT_TRUE(server->warmup);
    EXPECT_EQ(server->clients.at(1).fighterIndex, 0);
    EXPECT_EQ(server->match->fighters.size(), 1u); // the warm-up holds only the people
    const Match* first = server->match.get();
    join(2, 3.0);
    server->stepPhase(3.0); // the warm-up is 3 s old: the latecomer waits
    EXPECT_EQ(server->match.get(), first);
    EXPECT_EQ(server->clients.at(2).fighterIndex, -1);
    server->stepPhase(5.5);
    EXPECT_NE(server->match.get(), first);
    EXPECT_EQ(server->clients.at(2).fighterIndex, 1);
    const Match* second = server->match.get();
    join(3, 56.5); // 4 s left after the minimum lobby time is counted
    server->countdownEnd = 60.0;
    server->lastJoin = 0.0;
    server->stepPhase(56.5);
    EXPECT_EQ(server->match.get(), second); // no warm-up in the last 4 s
    server->stepPhase(60.0);
    EXPECT_EQ(server->phase, MatchServer::Phase::Running);
    EXPECT_FALSE(server->warmup);
    EXPECT_EQ(server->matchesStarted, 1);
    EXPECT_EQ(server->match->fighters.size(), 3u);
}

TEST_F(Lobby, ARepeatedPressCounterMovesButDoesNotPressAgain) {
    join(1, 0.0);
    server->stepPhase(0.0);
    ASSERT_TRUE(server->match);
    const auto input = [&](std::uint8_t counter, const FighterInput& record) {
        Net::Writer writer;
        writer.u8(static_cast<std::uint8_t>(GameMessage::Input));
        writer.u32(1);
        writer.u8(counter);
        FighterInput::write(writer, record, glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f));
        receive(1, writer.bytes, 0.1);
    };
    FighterInput press;
    press.jump = 1;
    press.selectSlot = 2;
    press.moveForward = 1.0f;
    input(7, press);
    const int id = server->match->fighters[0].id;
    ASSERT_TRUE(server->match->remoteInputs.count(id));
    EXPECT_EQ(server->match->remoteInputs[id].jump, 1);
    server->match->remoteInputs.clear();
    input(7, press); // the same press again
    ASSERT_TRUE(server->match->remoteInputs.count(id));
    EXPECT_EQ(server->match->remoteInputs[id].jump, 0);
    EXPECT_EQ(server->match->remoteInputs[id].selectSlot, -2);
    EXPECT_FLOAT_EQ(server->match->remoteInputs[id].moveForward, 1.0f);
    server->match->remoteInputs.clear();
    input(8, press);
    EXPECT_EQ(server->match->remoteInputs[id].jump, 1);
    server->match->remoteInputs.clear();
    FighterInput bad = press;
    bad.yaw = std::numeric_limits<float>::quiet_NaN();
    input(9, bad);
    EXPECT_FALSE(server->match->remoteInputs.count(id));
}

} // namespace
