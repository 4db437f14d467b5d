// Joining a play session over loopback: the hello's version check and the
// refusal a client keeps, the welcome with pawn ids and the golden-angle
// spawn circle, long names cut on a character boundary, and the store and
// online hooks called at their moments.

#include "net/session/Play.h"
#include "net/session/Protocol.h"
#include "net/session/SessionHooks.h"

#include "../NetTestSupport.h"

#include "core/netcodec/NetCodec.h"
#include "gameplay/GameWorld.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace {

/// A server world and a client world, ticked together until something holds.
struct Pair {
    Scene serverScene, clientScene;
    GameWorld serverWorld, clientWorld;
    GameNet::Driver& server = *serverWorld.net;
    GameNet::Driver& client = *clientWorld.net;

    bool until(const std::function<bool()>& done, NetDriver* raw = nullptr,
               std::vector<NetDriver::Event>* rawEvents = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) {
            GameNet::receiveTick(server, serverScene, serverWorld);
            if (client.isOpen()) {
                GameNet::receiveTick(client, clientScene, clientWorld);
            }
            if (raw != nullptr) {
                raw->poll(*rawEvents, 1);
            }
            GameNet::sendTick(server);
            GameNet::sendTick(client);
        }
        return done();
    }
};

std::vector<std::uint8_t> helloBytes(std::uint32_t version, const std::string& name, std::size_t cutTo) {
    Net::Writer w;
    w.u8(1);
    w.u32(version);
    w.string(name);
    w.bytes.resize(std::min(w.bytes.size(), cutTo));
    return w.bytes;
}

} // namespace

TEST(Joining, AWrongOrUnreadableHelloIsRejectedWithVersionAndCut) {
    struct Case {
        const char* what;
        std::uint32_t version;
        std::size_t cutTo;
    };
    const Case cases[] = {{"version 2", 2, 100}, {"version 4", 4, 100}, {"cut inside the name", 3, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pair p;
        ASSERT_TRUE(GameNet::host(p.server, 0, 4, true));
        NetDriver raw;
        std::vector<NetDriver::Event> events;
        ASSERT_TRUE(raw.connect("127.0.0.1", p.server.boundPort()));
        ASSERT_TRUE(p.until([&] { return raw.connectedPeerCount() == 1; }, &raw, &events));
        const auto hello = helloBytes(c.version, "Mallory", c.cutTo);
        raw.send(1, hello.data(), hello.size(), 0);
        auto received = [&](NetDriver::EventKind kind) {
            for (const auto& e : events) {
                if (e.kind == kind) {
                    return true;
                }
            }
            return false;
        };
        ASSERT_TRUE(p.until([&] { return received(NetDriver::EventKind::Disconnect); }, &raw, &events));
        std::vector<std::uint8_t> reject;
        for (const auto& e : events) {
            if (e.kind == NetDriver::EventKind::Receive) {
                reject = e.data;
            }
        }
        ASSERT_FALSE(reject.empty());
        Net::Reader r(reject.data() + 1, reject.size() - 1);
        EXPECT_EQ(reject[0], std::uint8_t(GameNet::ToClient::Reject));
        EXPECT_EQ(r.string(), "version");
        EXPECT_TRUE(GameNet::players(p.server).empty());
    }
}

TEST(Joining, AClientSaysHelloAndKeepsTheReasonOfARefusal) {
    Pair p;
    NetDriver server; // a plain host standing in for a server of another version
    std::vector<NetDriver::Event> events;
    ASSERT_TRUE(server.listen(0, 4, true));
    p.client.playerName = "Old";
    ASSERT_TRUE(GameNet::connect(p.client, "127.0.0.1", server.boundPort()));
    auto hello = [&]() -> const NetDriver::Event* {
        for (const auto& e : events) {
            if (e.kind == NetDriver::EventKind::Receive) {
                return &e;
            }
        }
        return nullptr;
    };
    ASSERT_TRUE(p.until([&] { return hello() != nullptr; }, &server, &events));
    EXPECT_EQ(p.client.status, "Connected, joining...");
    EXPECT_EQ(hello()->channel, 0);
    EXPECT_EQ(hello()->data, helloBytes(3, "Old", 100));

    Net::Writer w;
    w.u8(std::uint8_t(GameNet::ToClient::Reject));
    w.string("version");
    server.send(hello()->peer, w.bytes.data(), w.bytes.size(), 0);
    server.flush();
    server.disconnectPeer(hello()->peer);
    ASSERT_TRUE(p.until([&] { return !p.client.transportConnected; }, &server, &events));
    EXPECT_EQ(p.client.status, "Rejected: version");
    EXPECT_FALSE(p.client.connected);
}

TEST(Joining, ClientsAreWelcomedOnTheGoldenAngleCircleAndTheStoreHearsOfThem) {
    std::vector<std::string> calls;
    GameNet::SessionHooks& h = GameNet::sessionHooks();
    h.storeLoadSettings = [&](GameNet::Driver&) { calls.push_back("load"); };
    h.storePlayerJoined = [&](GameNet::Driver&, std::uint32_t peer, const std::string& name, std::uint64_t pawn) {
        calls.push_back("joined " + std::to_string(peer) + " " + std::to_string(name.size()) + " " +
                        std::to_string(pawn));
    };
    h.storePeerLeft = [&](GameNet::Driver&, std::uint32_t peer) { calls.push_back("left " + std::to_string(peer)); };
    h.storeClearSession = [&](GameNet::Driver&) { calls.push_back("clear"); };
    int beacons = 0;
    h.onlineTickBeacon = [&](GameNet::Driver&, float dt) { beacons += dt >= 0.0f; };
    std::uint32_t storeMessages = 0;
    h.storeHandleRequest = [&](GameNet::Driver&, Scene*, std::uint32_t peer, Net::Reader& r) {
        storeMessages += peer * 100 + r.u8();
    };
    {
        Pair p;
        ASSERT_TRUE(GameNet::host(p.server, 0, 4, true));
        // 300 bytes of a two-byte character with one ASCII byte first: the cut falls between characters at 255.
        p.client.playerName = "a" + [] {
            std::string s;
            for (int i = 0; i < 150; ++i) {
                s += "\xc3\xa9";
            }
            return s;
        }();
        ASSERT_TRUE(GameNet::connect(p.client, "127.0.0.1", p.server.boundPort()));
        ASSERT_TRUE(p.until([&] { return p.client.connected; }));
        EXPECT_EQ(p.client.localPeer, 1u);
        EXPECT_EQ(p.client.localPawn, 1000000u);
        EXPECT_EQ(p.client.status, "Online (peer 1)");
        const glm::vec3 spawn = p.client.spawnPoint; // travels in 1/64 m
        EXPECT_NEAR(spawn.x, 2.5 * std::cos(2.39996), 1.0 / 64);
        EXPECT_NEAR(spawn.y, 1.25, 1.0 / 64);
        EXPECT_NEAR(spawn.z, 2.5 * std::sin(2.39996), 1.0 / 64);
        EXPECT_EQ(p.server.peerRecords[1].name.size(), 255u);
        EXPECT_EQ(GameNet::players(p.server), std::vector<std::uint32_t>{1});

        // A store message from the joined peer reaches the store's handler.
        GameNet::send(p.client, 1, {32, 7}, true);
        ASSERT_TRUE(p.until([&] { return storeMessages != 0; }));
        EXPECT_EQ(storeMessages, 107u);

        GameNet::disconnect(p.client);
        ASSERT_TRUE(p.until([&] { return p.server.peerRecords.empty(); }));
        EXPECT_GT(beacons, 0);
    }
    h = GameNet::SessionHooks();
    const std::vector<std::string> expected = {"load", "joined 1 255 1000000", "clear", "left 1"};
    EXPECT_EQ(calls, expected);
}

TEST(Joining, SpawnPointsFollowTheGoldenAngle) {
    const double angles[] = {2.39996, 4.79992, 7.19988};
    for (std::uint32_t peer = 1; peer <= 3; ++peer) {
        const glm::vec3 at = GameNet::spawnPointFor(peer, glm::vec3(10.0f, 2.0f, -4.0f));
        EXPECT_NEAR(at.x, 10.0 + 2.5 * std::cos(angles[peer - 1]), 1e-5);
        EXPECT_NEAR(at.y, 3.25, 1e-6);
        EXPECT_NEAR(at.z, -4.0 + 2.5 * std::sin(angles[peer - 1]), 1e-5);
    }
}

TEST(Joining, NamesAreCutOnACharacterBoundary) {
    EXPECT_EQ(GameNet::cutUtf8("abc", 5), "abc");
    EXPECT_EQ(GameNet::cutUtf8("ab\xc3\xa9", 3), "ab");
    EXPECT_EQ(GameNet::cutUtf8("ab\xc3\xa9", 4), "ab\xc3\xa9");
    EXPECT_EQ(GameNet::cutUtf8("\xe2\x82\xac\xe2\x82\xac", 5), "\xe2\x82\xac");
}

TEST(Joining, AnEmptyNameJoinsAsPlayerAndUntakenCustomMessagesKeepTheNewest) {
    Pair p;
    ASSERT_TRUE(GameNet::host(p.server, 0, 4, true));
    p.client.playerName.clear();
    ASSERT_TRUE(GameNet::connect(p.client, "127.0.0.1", p.server.boundPort()));
    ASSERT_TRUE(p.until([&] { return p.client.connected; }));
    EXPECT_EQ(p.server.peerRecords[1].name, "Player");

    const int sent = int(GameNet::maxQueuedDataMessages) + 6;
    for (int i = 0; i < sent; ++i) {
        GameNet::sendData(p.client, "chat", std::to_string(i), 0);
    }
    ASSERT_TRUE(p.until([&] {
        return !p.server.dataMessages.empty() && p.server.dataMessages.back().payload == std::to_string(sent - 1);
    }));
    ASSERT_EQ(p.server.dataMessages.size(), GameNet::maxQueuedDataMessages);
    EXPECT_EQ(p.server.dataMessages.front().payload, "6");
    EXPECT_TRUE(p.server.dataQueueWarned);
}

TEST(Joining, HostingOnABusyPortStaysStandaloneAndConnectingNamesHostAndPort) {
    const std::uint16_t port = NetTest::freeUdpPort();
    ASSERT_NE(port, 0);
    NetDriver busy;
    ASSERT_TRUE(busy.listen(port, 2, true));
    Pair p;
    EXPECT_FALSE(GameNet::host(p.server, port, 4, true));
    EXPECT_EQ(p.server.status, "Could not open port " + std::to_string(port));
    EXPECT_EQ(p.server.mode, GameNet::Mode::Standalone);

    ASSERT_TRUE(GameNet::connect(p.client, "127.0.0.1", port));
    EXPECT_EQ(p.client.status, "Connecting to 127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(p.client.mode, GameNet::Mode::Client);
}

TEST(Joining, ALeavingPeersPawnIsDespawnedEverywhereAndItsActorsGoToTheServer) {
    Pair p;
    ASSERT_TRUE(GameNet::host(p.server, 0, 4, true));
    NetDriver stay;
    std::vector<NetDriver::Event> events;
    ASSERT_TRUE(stay.connect("127.0.0.1", p.server.boundPort()));
    ASSERT_TRUE(p.until([&] { return stay.connectedPeerCount() == 1; }, &stay, &events));
    const auto hello = helloBytes(3, "Stays", 100);
    stay.send(1, hello.data(), hello.size(), 0);
    ASSERT_TRUE(p.until([&] { return GameNet::players(p.server).size() == 1; }, &stay, &events));

    ASSERT_TRUE(GameNet::connect(p.client, "127.0.0.1", p.server.boundPort()));
    ASSERT_TRUE(p.until([&] { return p.client.connected; }, &stay, &events));
    ASSERT_EQ(p.client.localPeer, 2u);
    ASSERT_EQ(p.client.localPawn, 1000001u);
    p.server.owners[42] = 2;
    p.server.owners[43] = 1;

    events.clear();
    GameNet::disconnect(p.client);
    auto despawned = [&]() -> std::uint64_t {
        for (const auto& e : events) {
            if (e.kind == NetDriver::EventKind::Receive && !e.data.empty() && e.data[0] == 4) {
                Net::Reader r(e.data.data() + 1, e.data.size() - 1);
                return r.varint();
            }
        }
        return 0;
    };
    ASSERT_TRUE(p.until([&] { return despawned() != 0; }, &stay, &events));
    EXPECT_EQ(despawned(), 1000001u);
    EXPECT_EQ(p.server.owners[42], 0u);
    EXPECT_EQ(p.server.owners[43], 1u);
    EXPECT_EQ(p.server.owners.count(1000001), 0u);
}
