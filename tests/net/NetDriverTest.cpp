// The UDP transport over loopback: a second process as the client, several
// drivers of one process as a server and its clients, the log lines, and the
// emulation's queue.

#include "net/NetDriver.h"

#include "NetTestSupport.h"
#include "ChildProcess.h"
#include "LogSupport.h"
#include "TestSupport.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

using NetTest::Pumped;
using NetTest::pumpUntil;
using Kind = NetDriver::EventKind;

void sendText(NetDriver& driver, std::uint32_t peer, const std::string& text, std::uint8_t channel) {
    driver.send(peer, text.data(), text.size(), channel);
}

bool received(const Pumped& p, const std::string& text, std::uint8_t channel) {
    for (const NetDriver::Event& e : p.events) {
        if (e.kind == Kind::Receive && e.channel == channel && NetTest::text(e.data) == text) {
            return true;
        }
    }
    return false;
}

/// A server with `count` connected clients (ids 1..count in connect order).
struct Room {
    NetDriver serverDriver;
    Pumped server{&serverDriver, {}};
    std::vector<std::unique_ptr<NetDriver>> clientDrivers;
    std::vector<std::unique_ptr<Pumped>> clients;

    bool open() { return serverDriver.listen(0, 8, true); }

    /// Connects one more client and waits for both ends to see it.
    bool join() {
        clientDrivers.push_back(std::make_unique<NetDriver>());
        clients.push_back(std::make_unique<Pumped>(Pumped{clientDrivers.back().get(), {}}));
        Pumped& client = *clients.back();
        if (!client.driver->connect("127.0.0.1", serverDriver.boundPort())) {
            return false;
        }
        const int before = NetTest::countEvents(server, Kind::Connect);
        return pumpUntil(all(), [&] {
            return NetTest::countEvents(client, Kind::Connect) == 1 &&
                   NetTest::countEvents(server, Kind::Connect) == before + 1;
        });
    }

    std::vector<Pumped*> all() {
        std::vector<Pumped*> list = {&server};
        for (auto& c : clients) {
            list.push_back(c.get());
        }
        return list;
    }
};

} // namespace

// The client half of the two-process test: runs only when the server test starts this program as its peer.
TEST(NetDriverPeer, ClientProcess) {
    const char* port = std::getenv("KELMOR_NET_PEER_PORT");
    if (port == nullptr) {
        GTEST_SKIP() << "runs as the peer of NetDriver.TwoProcessesConnectExchangeAndDisconnect";
    }
    NetDriver driver;
    Pumped client{&driver, {}};
    ASSERT_TRUE(driver.connect("127.0.0.1", std::uint16_t(std::atoi(port))));
    ASSERT_TRUE(pumpUntil({&client}, [&] { return NetTest::countEvents(client, Kind::Connect) == 1; }));
    sendText(driver, 1, "ping reliable", 0);
    sendText(driver, 1, "ping unreliable", 1);
    ASSERT_TRUE(pumpUntil({&client}, [&] {
        return received(client, "pong reliable", 0) && received(client, "pong unreliable", 1);
    }));
    driver.disconnectPeer(1);
    ASSERT_TRUE(pumpUntil({&client}, [&] { return NetTest::countEvents(client, Kind::Disconnect) == 1; }));
    EXPECT_EQ(driver.connectedPeerCount(), 0);
}

TEST(NetDriver, TwoProcessesConnectExchangeAndDisconnect) {
    NetDriver driver;
    Pumped server{&driver, {}};
    ASSERT_TRUE(driver.listen(0, 4, true));
    const std::uint16_t port = driver.boundPort();
    ASSERT_NE(port, 0);

    TestSupport::TempDir folder;
    ::setenv("KELMOR_NET_PEER_PORT", std::to_string(port).c_str(), 1);
    const pid_t pid = ChildProcess::start("/proc/self/exe", {"--gtest_filter=NetDriverPeer.ClientProcess"},
                                          folder.file("out.txt"), folder.file("err.txt"));
    ::unsetenv("KELMOR_NET_PEER_PORT");
    ASSERT_GT(pid, 0);

    ASSERT_TRUE(pumpUntil({&server}, [&] {
        return received(server, "ping reliable", 0) && received(server, "ping unreliable", 1);
    }));
    EXPECT_EQ(server.events.front().kind, Kind::Connect);
    EXPECT_EQ(server.events.front().peer, 1u);
    EXPECT_EQ(driver.connectedPeerCount(), 1);
    const std::vector<NetDriver::PeerStats> stats = driver.peerStats();
    ASSERT_EQ(stats.size(), 1u);
    EXPECT_EQ(stats[0].address.rfind("127.0.0.1:", 0), 0u) << stats[0].address;
    EXPECT_EQ(driver.bytesReceived, std::string("ping reliable").size() + std::string("ping unreliable").size());

    sendText(driver, 1, "pong reliable", 0);
    sendText(driver, 1, "pong unreliable", 1);
    EXPECT_EQ(driver.packetsSent, 2u);
    EXPECT_EQ(driver.bytesSent, 28u);
    ASSERT_TRUE(pumpUntil({&server}, [&] { return NetTest::countEvents(server, Kind::Disconnect) == 1; }));
    EXPECT_EQ(server.events.back().peer, 1u);
    EXPECT_EQ(driver.connectedPeerCount(), 0);

    const int status = ChildProcess::wait(pid, std::chrono::seconds(30));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << TestSupport::readFile(folder.file("out.txt"));
}

TEST(NetDriver, FreedIdsAreReusedAndBroadcastsCountPerConnectedPeer) {
    Room room;
    ASSERT_TRUE(room.open());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(room.join());
    }
    EXPECT_EQ(room.serverDriver.connectedPeerCount(), 3);

    // Peer 2 leaves; the next client to connect takes id 2.
    room.clientDrivers[1]->disconnectPeer(1);
    ASSERT_TRUE(pumpUntil(room.all(), [&] { return NetTest::countEvents(room.server, Kind::Disconnect) == 1; }));
    EXPECT_EQ(room.server.events.back().peer, 2u);
    room.server.events.clear();
    ASSERT_TRUE(room.join());
    ASSERT_EQ(room.server.events.back().kind, Kind::Connect);
    EXPECT_EQ(room.server.events.back().peer, 2u);

    // A fifth client is still connecting: a broadcast counts the three connected peers only.
    NetDriver late;
    ASSERT_TRUE(late.connect("127.0.0.1", room.serverDriver.boundPort()));
    late.flush();
    const std::uint64_t before = room.serverDriver.bytesSent;
    const std::string message(10, 'b');
    room.serverDriver.broadcast(message.data(), message.size(), 1);
    EXPECT_EQ(room.serverDriver.bytesSent - before, 30u);

    // Sends that name no peer do nothing and count nothing; sendNow to 0 broadcasts.
    const std::uint64_t packets = room.serverDriver.packetsSent;
    room.serverDriver.send(0, "x", 1, 0);
    room.serverDriver.send(99, "x", 1, 0);
    EXPECT_EQ(room.serverDriver.packetsSent, packets);
    room.serverDriver.sendNow(0, "xy", 2, 0);
    EXPECT_EQ(room.serverDriver.bytesSent - before, 36u);

    // Closing a server with peers gives no events and an empty table.
    room.server.events.clear();
    room.serverDriver.close();
    room.serverDriver.poll(room.server.events, 0);
    EXPECT_TRUE(room.server.events.empty());
    EXPECT_TRUE(room.serverDriver.peers.empty());
    EXPECT_FALSE(room.serverDriver.isOpen());
}

TEST(NetDriver, ListeningAndConnectingLines) {
    const std::uint16_t port = NetTest::freeUdpPort();
    ASSERT_NE(port, 0);
    NetDriver server;
    Log::clear();
    ASSERT_TRUE(server.listen(port, 0, true));
    EXPECT_EQ(TestSupport::countLogged("Server listening on UDP port " + std::to_string(port) +
                                       " (0 players, this computer only)"),
              1);
    EXPECT_EQ(server.host->peerCount, 1u);
    NetDriver busy;
    EXPECT_FALSE(busy.listen(port, 2, true));
    EXPECT_EQ(TestSupport::countLogged("Could not listen on port " + std::to_string(port) + " (in use?)"), 1);
    ASSERT_TRUE(server.listen(port, 3, false));
    EXPECT_EQ(TestSupport::countLogged("Server listening on UDP port " + std::to_string(port) + " (3 players)"), 1);

    // "localhost" and "127.0.0.1" bind the client to the loopback address; another spelling leaves it unbound.
    const struct {
        const char* host;
        bool bound;
    } cases[] = {{"localhost", true}, {"127.0.0.1", true}, {"LOCALHOST", false}};
    for (const auto& c : cases) {
        NetDriver client;
        ASSERT_TRUE(client.connect(c.host, port)) << c.host;
        in_addr loopback{};
        inet_pton(AF_INET, "127.0.0.1", &loopback);
        EXPECT_EQ(client.host->address.host == loopback.s_addr, c.bound) << c.host;
        EXPECT_EQ(client.peers.size(), 1u);
        EXPECT_TRUE(client.peerStats().empty()) << "still connecting";
        EXPECT_EQ(TestSupport::countLogged(std::string("Connecting to ") + c.host + ":" + std::to_string(port)), 1);
    }

    // A name that does not resolve: the line, false, and the old host already closed.
    NetDriver client;
    ASSERT_TRUE(client.connect("127.0.0.1", port));
    EXPECT_FALSE(client.connect("no-such-host.invalid", port));
    EXPECT_EQ(TestSupport::countLogged("Unknown host no-such-host.invalid"), 1);
    EXPECT_FALSE(client.isOpen());
    std::vector<NetDriver::Event> events;
    client.poll(events, 0);
    client.close();
    EXPECT_TRUE(events.empty());

    // Before its Connect a client's send is refused by ENet: counted as a call, not as bytes.
    NetDriver early;
    ASSERT_TRUE(early.connect("127.0.0.1", port));
    early.send(1, "abc", 3, 0);
    EXPECT_EQ(early.packetsSent, 1u);
    EXPECT_EQ(early.bytesSent, 0u);
}

TEST(NetEmulation, PresetsInAnyCase) {
    const struct {
        const char* name;
        bool known;
        float lag, loss;
    } cases[] = {{"Average", true, 30, 1}, {"AVERAGE", true, 30, 1}, {"average", true, 30, 1}, {"bad", true, 100, 5},
                 {"None", true, 0, 0},     {"off", true, 0, 0},       {"medium", false, 7, 7},   {"", false, 7, 7}};
    for (const auto& c : cases) {
        NetEmulation settings{7, 7, 7, 7, 7, 7};
        EXPECT_EQ(Net::emulationPreset(c.name, settings), c.known) << c.name;
        EXPECT_EQ(settings.lag, c.lag) << c.name;
        EXPECT_EQ(settings.loss, c.loss) << c.name;
    }
    EXPECT_EQ(Net::emulationPresetNames(), (std::vector<std::string>{"Off", "Average", "Bad"}));
}

TEST(NetEmulation, FreshDriversMakeTheSameChoices) {
    // Queued without a host: the queue and counters show each choice.
    auto run = [](NetDriver& d) {
        d.emulation = NetEmulation{0, 50, 40, 30, 30, 0};
        for (int i = 0; i < 200; ++i) {
            const std::uint8_t byte = std::uint8_t(i);
            d.queueEmulated(1, &byte, 1, std::uint8_t(i % 3 == 0 ? 0 : 1));
        }
    };
    NetDriver a, b;
    run(a);
    run(b);
    EXPECT_GT(a.emulatedLost, 0u);
    EXPECT_GT(a.emulatedDuplicated, 0u);
    EXPECT_GT(a.emulatedReordered, 0u);
    EXPECT_EQ(a.emulatedLost, b.emulatedLost);
    EXPECT_EQ(a.emulatedDuplicated, b.emulatedDuplicated);
    EXPECT_EQ(a.emulatedReordered, b.emulatedReordered);
    ASSERT_EQ(a.delayed.size(), b.delayed.size());
    for (std::size_t i = 0; i < a.delayed.size(); ++i) {
        EXPECT_EQ(a.delayed[i].data, b.delayed[i].data);
    }
    // Reliable entries never go back in time; released without a host, everything is discarded.
    double last = 0.0;
    for (const NetDriver::DelayedPacket& p : a.delayed) {
        if (p.channel == 0) {
            EXPECT_GE(p.due, last);
            last = p.due;
        }
    }
    a.releaseDue(true);
    EXPECT_TRUE(a.delayed.empty());
}

TEST(NetEmulation, LossDropsUnreliableAndDelaysReliableInOrder) {
    Room room;
    ASSERT_TRUE(room.open());
    ASSERT_TRUE(room.join());
    NetDriver& client = *room.clientDrivers[0];
    client.emulation.loss = 100;
    client.emulation.lag = 20;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) {
        sendText(client, 1, "reliable " + std::to_string(i), 0);
        sendText(client, 1, "unreliable " + std::to_string(i), 1);
    }
    EXPECT_EQ(client.emulatedLost, 8u);
    EXPECT_EQ(client.delayed.size(), 4u);
    ASSERT_TRUE(pumpUntil(room.all(), [&] { return NetTest::countEvents(room.server, Kind::Receive) == 4; }));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 0.02 * 2 + 0.2 + 0.02);
    int expected = 0;
    for (const NetDriver::Event& e : room.server.events) {
        if (e.kind == Kind::Receive) {
            EXPECT_EQ(NetTest::text(e.data), "reliable " + std::to_string(expected++));
        }
    }
    // Switching the emulation off keeps new packets behind the queue until it has drained.
    client.emulation = NetEmulation();
    EXPECT_TRUE(client.delayed.empty());
    sendText(client, 1, "direct", 1);
    EXPECT_TRUE(client.delayed.empty());
}

TEST(NetEmulation, DuplicatesIncomingLossAndClosedQueues) {
    Room room;
    ASSERT_TRUE(room.open());
    ASSERT_TRUE(room.join());
    ASSERT_TRUE(room.join());
    // A broadcast to two peers with duplicate 100 queues four entries; reliable packets are never duplicated.
    room.serverDriver.emulation.duplicate = 100;
    room.serverDriver.broadcast("u", 1, 1);
    EXPECT_EQ(room.serverDriver.delayed.size(), 4u);
    EXPECT_NEAR(room.serverDriver.delayed[1].due - room.serverDriver.delayed[0].due, 0.001, 1e-9);
    room.serverDriver.broadcast("r", 1, 0);
    EXPECT_EQ(room.serverDriver.delayed.size(), 6u);
    room.serverDriver.releaseDue(true);
    EXPECT_TRUE(room.serverDriver.delayed.empty());
    room.serverDriver.flush();
    Pumped& first = *room.clients[0];
    ASSERT_TRUE(pumpUntil(room.all(), [&] { return NetTest::countEvents(first, Kind::Receive) == 3; }));

    // Incoming loss drops unreliable packets only, counting their bytes.
    room.serverDriver.emulation = NetEmulation();
    room.serverDriver.emulation.in_loss = 100;
    room.server.events.clear();
    sendText(*room.clientDrivers[0], 1, "kept", 0);
    sendText(*room.clientDrivers[0], 1, "dropped", 1);
    ASSERT_TRUE(pumpUntil(room.all(), [&] { return room.serverDriver.inDropped == 1 && received(room.server, "kept", 0); }));
    EXPECT_EQ(NetTest::countEvents(room.server, Kind::Receive), 1);

    // A queued packet for an emptied slot is discarded; close sends nothing that waits.
    room.serverDriver.emulation = NetEmulation{1000, 0, 0, 0, 0, 0};
    sendText(room.serverDriver, 2, "never", 0);
    room.serverDriver.peers[1] = nullptr;
    const std::uint64_t sent = room.serverDriver.bytesSent;
    room.serverDriver.releaseDue(true);
    EXPECT_EQ(room.serverDriver.bytesSent, sent);
    sendText(room.serverDriver, 1, "never either", 0);
    room.serverDriver.close();
    EXPECT_TRUE(room.serverDriver.delayed.empty());
    EXPECT_EQ(room.serverDriver.lastReliableDue, 0.0);
    EXPECT_EQ(room.serverDriver.bytesSent, sent);
}
