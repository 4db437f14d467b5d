// Session state and sends: real drivers over loopback, the clocks, uids,
// replay speed, travel and the statistics.

#include "net/session/Play.h"

#include "../NetTestSupport.h"
#include "LogSupport.h"

#include "core/netcodec/NetCodec.h"
#include "gameplay/GameWorld.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using NetTest::Pumped;
using Kind = NetDriver::EventKind;

/// A hosting session with `count` plain client drivers connected (peer ids 1..count).
struct Served {
    GameNet::Driver server;
    Pumped serverPump{&server, {}};
    std::vector<std::unique_ptr<NetDriver>> clients;
    std::vector<std::unique_ptr<Pumped>> pumps;

    bool open(int count) {
        if (!GameNet::host(server, 0, 8, true)) {
            return false;
        }
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<NetDriver>());
            pumps.push_back(std::make_unique<Pumped>(Pumped{clients.back().get(), {}}));
            if (!clients.back()->connect("127.0.0.1", server.boundPort())) {
                return false;
            }
        }
        return NetTest::pumpUntil(all(), [&] { return NetTest::countEvents(serverPump, Kind::Connect) == count; });
    }

    std::vector<Pumped*> all() {
        std::vector<Pumped*> list = {&serverPump};
        for (auto& p : pumps) {
            list.push_back(p.get());
        }
        return list;
    }
};

} // namespace

TEST(Session, ServerSendsToJoinedPeersAndClientsToTheServer) {
    Served room;
    ASSERT_TRUE(room.open(3));
    EXPECT_EQ(room.server.status, "Server on port " + std::to_string(room.server.boundPort()));
    for (std::uint32_t id = 1; id <= 3; ++id) {
        GameNet::Peer& peer = room.server.peerRecords[id];
        peer.id = id;
        peer.joined = id != 2;
    }
    GameNet::send(room.server, 0, {1, 2, 3}, false);
    EXPECT_EQ(room.server.packetsSent, 2u);
    GameNet::send(room.server, 2, {1}, true);
    EXPECT_EQ(room.server.packetsSent, 3u);
    EXPECT_EQ(GameNet::players(room.server), (std::vector<std::uint32_t>{1, 3}));
    ASSERT_TRUE(NetTest::pumpUntil(room.all(), [&] {
        return NetTest::countEvents(*room.pumps[0], Kind::Receive) == 1 &&
               NetTest::countEvents(*room.pumps[1], Kind::Receive) == 1 &&
               NetTest::countEvents(*room.pumps[2], Kind::Receive) == 1;
    }));
    EXPECT_EQ(room.pumps[1]->events.back().channel, 0);
    EXPECT_EQ(room.pumps[0]->events.back().channel, 1);

    // A client sends to the server whatever peer it names; a data message is kind 3 there.
    GameNet::Driver client;
    Pumped clientPump{&client, {}};
    ASSERT_TRUE(GameNet::connect(client, "127.0.0.1", room.server.boundPort()));
    std::vector<Pumped*> everyone = room.all();
    everyone.push_back(&clientPump);
    ASSERT_TRUE(NetTest::pumpUntil(everyone, [&] { return NetTest::countEvents(clientPump, Kind::Connect) == 1; }));
    room.serverPump.events.clear();
    GameNet::send(client, 7, {9, 9}, true);
    GameNet::sendData(client, "kelmor.voice", "abc", 0);
    ASSERT_TRUE(NetTest::pumpUntil(everyone, [&] { return NetTest::countEvents(room.serverPump, Kind::Receive) == 2; }));
    EXPECT_EQ(room.serverPump.events[room.serverPump.events.size() - 2].data, (std::vector<std::uint8_t>{9, 9}));
    const std::vector<std::uint8_t> data = room.serverPump.events.back().data;
    const std::vector<std::uint8_t> expected = {3, 12, 'k', 'e', 'l', 'm', 'o', 'r', '.', 'v', 'o', 'i', 'c', 'e', 3, 'a', 'b', 'c'};
    EXPECT_EQ(data, expected);

    // Standalone and replay send nothing.
    GameNet::Driver alone;
    GameNet::send(alone, 0, {1}, true);
    GameNet::sendData(alone, "x", "y", 0);
    EXPECT_EQ(alone.packetsSent, 0u);
}

TEST(Session, ClocksUidsReplayAndQueries) {
    GameNet::Driver d;
    EXPECT_EQ(d.mode, GameNet::Mode::Standalone);
    EXPECT_EQ(d.status, "Standalone");
    EXPECT_TRUE(GameNet::hasAuthority(d));
    EXPECT_FALSE(GameNet::connected(d));
    EXPECT_EQ(GameNet::allocateUid(d), 2000000u);
    EXPECT_EQ(GameNet::allocateUid(d), 2000001u);
    EXPECT_EQ(GameNet::ping(d, 5), 0.0f);

    d.time = 10.0;
    d.clockOffset = 2.0;
    EXPECT_DOUBLE_EQ(GameNet::interpolationTime(d), 10.0);
    d.mode = GameNet::Mode::Client;
    EXPECT_NEAR(GameNet::interpolationTime(d), 11.9, 1e-6);
    EXPECT_DOUBLE_EQ(GameNet::serverTime(d), 12.0);
    EXPECT_FALSE(GameNet::isConnectedClient(d));
    d.connected = true;
    EXPECT_TRUE(GameNet::isConnectedClient(d));
    EXPECT_FALSE(GameNet::hasAuthority(d));

    const struct {
        float in, stored;
    } speeds[] = {{-2.0f, 0.0f}, {40.0f, 16.0f}, {2.5f, 2.5f}};
    for (const auto& s : speeds) {
        GameNet::setReplaySpeed(d, s.in);
        EXPECT_EQ(d.replaySpeed, s.stored);
    }
    Log::clear();
    GameNet::stopRecording(d);
    EXPECT_EQ(TestSupport::countLogged("Replay recorded"), 0);

    NetEmulation bad;
    ASSERT_TRUE(Net::emulationPreset("bad", bad));
    GameNet::setEmulation(d, bad);
    EXPECT_TRUE(d.settings.emulationOn);
    EXPECT_EQ(d.emulation.lag, 100.0f);
    EXPECT_EQ(d.settings.emulation.in_loss, 5.0f);
}

TEST(Session, TravelAndStatistics) {
    GameWorld world;
    ASSERT_NE(world.net, nullptr) << "the test program installs the hooks";
    GameNet::Driver& d = *world.net;
    d.mode = GameNet::Mode::Client;
    EXPECT_FALSE(GameNet::travel(d, world, "Other"));
    EXPECT_EQ(d.packetsSent, 0u);

    ASSERT_TRUE(GameNet::host(d, 0, 4, true));
    for (std::uint32_t id = 1; id <= 3; ++id) {
        d.peerRecords[id].pawn = id == 2 ? 0 : 1000000 + id;
        d.peerRecords[id].roundTripMs = float(10 * id);
    }
    Log::clear();
    EXPECT_TRUE(GameNet::travel(d, world, "Arena"));
    EXPECT_TRUE(d.travelling);
    EXPECT_EQ(TestSupport::countLogged("Travelling to Arena with 3 client(s)"), 1);

    const GameNet::Stats s = GameNet::stats(d);
    EXPECT_EQ(s.pawns, 2u);
    EXPECT_EQ(s.ping, 30.0f);
    EXPECT_NEAR(GameNet::ping(d, 2), 0.02f, 1e-6f);
    GameNet::disconnect(d);
    EXPECT_FALSE(d.travelling);
    EXPECT_EQ(d.mode, GameNet::Mode::Standalone);
    EXPECT_TRUE(d.peerRecords.empty());
}

// The hooks are filled once for the whole program, before any world is made.
const bool hooksInstalled = [] {
    GameNet::installHooks();
    return true;
}();

TEST(Session, TicksHandOnDataMovesAndGameplayMessages) {
    Scene serverScene, clientScene;
    GameWorld serverWorld, clientWorld;
    GameNet::Driver& server = *serverWorld.net;
    GameNet::Driver& client = *clientWorld.net;
    ASSERT_TRUE(GameNet::host(server, 0, 4, true));
    ASSERT_TRUE(GameNet::connect(client, "127.0.0.1", server.boundPort()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto until = [&](const std::function<bool()>& done) {
        while (!done() && std::chrono::steady_clock::now() < end) {
            GameNet::receiveTick(server, serverScene, serverWorld);
            GameNet::receiveTick(client, clientScene, clientWorld);
            GameNet::sendTick(server);
            GameNet::sendTick(client);
        }
        return done();
    };
    ASSERT_TRUE(until([&] { return client.connected && server.peerRecords.size() == 1; }));
    EXPECT_EQ(GameNet::players(server), std::vector<std::uint32_t>{1});

    std::vector<std::uint32_t> gameplayFrom;
    GameNet::setMessageHandler([&](GameNet::Driver& d, Scene&, GameWorld&, std::uint32_t peer, Net::Reader& reader) {
        if (&d == &server && reader.u8() == 10) {
            gameplayFrom.push_back(peer);
        }
    });
    GameNet::sendData(client, "kelmor.voice", "hello", 0);
    GameNet::sendData(server, "chat", "hi all", 0);
    GameNet::send(client, 1, {33, 10}, true);
    server.peerRecords[1].moveBudget = 30;
    client.moveHistory.push_back(GameNet::PredictedMove{1, {}, {}});
    client.moveHistory.push_back(GameNet::PredictedMove{2, {}, {}});
    GameNet::send(client, 1, GameNet::writeMoves(client, 0, 99, 2), false);
    std::vector<GameNet::DataMessage> atServer, atClient;
    ASSERT_TRUE(until([&] {
        for (auto& m : GameNet::takeDataMessages(server)) {
            atServer.push_back(m);
        }
        for (auto& m : GameNet::takeDataMessages(client)) {
            atClient.push_back(m);
        }
        return !atServer.empty() && !atClient.empty() && !gameplayFrom.empty() && server.movesPlayed == 2;
    }));
    GameNet::setMessageHandler({});
    EXPECT_EQ(atServer[0].channel, "kelmor.voice");
    EXPECT_EQ(atServer[0].payload, "hello");
    EXPECT_EQ(atServer[0].from, 1u);
    EXPECT_EQ(atClient[0].channel, "chat");
    EXPECT_EQ(atClient[0].from, 1u);
    EXPECT_EQ(gameplayFrom, std::vector<std::uint32_t>{1});
    EXPECT_EQ(server.peerRecords[1].clientTime, 99u);
    EXPECT_EQ(server.peerRecords[1].lastMove, 2u);

    GameNet::disconnect(client);
    ASSERT_TRUE(until([&] { return server.peerRecords.empty(); }));
}
