// NAT pairs between two clients signed in to the stand-in services: a direct punched path, the relay when punches
// are lost, the join's retries while a side is not registered, and a libenet host and client through the tunnel.

#include "OnlineTestSupport.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

using namespace KelmorOnline;
using OnlineTest::ManualClock;
using OnlineTest::ServicesPeer;
using OnlineTest::tickUntil;

namespace {

/// A host and a joiner, both signed in with their UDP sides registered, and the host's NAT session.
struct TwoClients {
    explicit TwoClients(ServicesPeer& peer) : host(peer.config()), joiner(peer.config()) {
        EXPECT_TRUE(OnlineTest::signIn(host, "host-device", "Host").ok);
        EXPECT_TRUE(OnlineTest::signIn(joiner, "joiner-device", "Joiner").ok);
        EXPECT_TRUE(tickUntil({&host, &joiner}, [&] { return host.nat().registered() && joiner.nat().registered(); }));
    }

    /// Announces a NAT session whose tunnels deliver to `gamePort`; its id.
    std::string createSession(std::uint16_t gamePort) {
        Client::SessionInfo info;
        info.name = "room";
        info.nat = true;
        info.port = gamePort;
        std::string id;
        host.createSession(info, [&](const Result& result) { id = result.data.value("session", ""); });
        EXPECT_TRUE(tickUntil(host, [&] { return !id.empty(); }));
        return id;
    }

    /// Joins and waits for the result, running `step` between ticks.
    Result join(const std::string& session, const std::function<void()>& step = {}) {
        Result got;
        bool done = false;
        joiner.joinSession(session, [&](const Result& result) {
            got = result;
            done = true;
        });
        EXPECT_TRUE(tickUntil({&host, &joiner}, [&] { return done; }, 20, step));
        return got;
    }

    Client host;
    Client joiner;
};

Address tunnelOf(const Result& joined) {
    return {0x7F000001, std::uint16_t(joined.data.value("port", 0))};
}

} // namespace

TEST(OnlineNat, JoinThroughAPunchedPathCarriesDatagrams) {
    ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ManualClock clock;
    TwoClients clients(peer);
    Socket game = Socket::openUdp({0x7F000001, 0}, nullptr);
    std::string session = clients.createSession(game.localAddress().port);
    Result joined = clients.join(session);
    ASSERT_TRUE(joined.ok) << joined.error << " " << joined.message;
    EXPECT_EQ(joined.data["via"], "punched");
    EXPECT_EQ(joined.data["address"], "127.0.0.1");
    EXPECT_EQ(joined.data["session"], session);
    EXPECT_NE(joined.data["port"], 0);

    // The game on the joiner's side sends to the tunnel; the host's game receives it and answers.
    Socket player = Socket::openUdp({0x7F000001, 0}, nullptr);
    player.sendTo("ping", 4, tunnelOf(joined));
    char buffer[2048];
    Address from;
    int got = 0;
    ASSERT_TRUE(tickUntil({&clients.host, &clients.joiner},
                          [&] { return (got = game.receiveFrom(buffer, sizeof buffer, from)) > 0; }));
    EXPECT_EQ(std::string(buffer, std::size_t(got)), "ping");
    game.sendTo("pong", 4, from);
    ASSERT_TRUE(tickUntil({&clients.host, &clients.joiner},
                          [&] { return (got = player.receiveFrom(buffer, sizeof buffer, from)) > 0; }));
    EXPECT_EQ(std::string(buffer, std::size_t(got)), "pong");
    EXPECT_EQ(from, tunnelOf(joined));
}

TEST(OnlineNat, LostPunchesFallBackToTheRelay) {
    ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ManualClock clock;
    TwoClients clients(peer);
    peer.control("set", {{"drop_punches", true}});
    Socket game = Socket::openUdp({0x7F000001, 0}, nullptr);
    std::string session = clients.createSession(game.localAddress().port);
    double start = clock.now();
    Result joined = clients.join(session, [&] { clock.advance(0.02); });
    ASSERT_TRUE(joined.ok) << joined.error;
    EXPECT_EQ(joined.data["via"], "relay");
    EXPECT_GE(clock.now() - start, 3.0);
    EXPECT_GT(peer.control("users")["blackhole"].get<int>(), 2); // the punches went somewhere useless

    Socket player = Socket::openUdp({0x7F000001, 0}, nullptr);
    player.sendTo("via relay", 9, tunnelOf(joined));
    char buffer[2048];
    Address from;
    int got = 0;
    ASSERT_TRUE(tickUntil({&clients.host, &clients.joiner},
                          [&] { return (got = game.receiveFrom(buffer, sizeof buffer, from)) > 0; }));
    EXPECT_EQ(std::string(buffer, std::size_t(got)), "via relay");
}

TEST(OnlineNat, JoinRetriesWhileTheHostIsNotRegistered) {
    ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ManualClock clock;
    TwoClients clients(peer);
    std::string session = clients.createSession(7777);
    peer.control("set", {{"nat_count", 9}, {"nat_error", "host_not_registered"}});
    int calls = 0;
    Result got;
    clients.joiner.joinSession(session, [&](const Result& result) {
        ++calls;
        got = result;
    });
    ASSERT_TRUE(tickUntil({&clients.host, &clients.joiner}, [&] { return calls > 0; }, 20,
                          [&] { clock.advance(0.05); }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(got.error, "host_not_registered");
    int sent = 0;
    for (const nlohmann::json& frame : peer.received())
        sent += frame.value("op", "") == "nat.connect";
    EXPECT_EQ(sent, 9);
}

TEST(OnlineNat, EnetHostAndClientTalkThroughTheTunnel) {
    ServicesPeer peer;
    ASSERT_TRUE(peer.running());
    ManualClock clock;
    ASSERT_EQ(enet_initialize(), 0);
    ENetAddress bind{};
    enet_address_set_host_ip(&bind, "127.0.0.1");
    bind.port = 0;
    ENetHost* server = enet_host_create(&bind, 4, 1, 0, 0);
    ASSERT_NE(server, nullptr);
    ENetAddress bound{};
    enet_socket_get_address(server->socket, &bound);
    TwoClients clients(peer);
    std::string session = clients.createSession(bound.port);
    Result joined = clients.join(session);
    ASSERT_TRUE(joined.ok) << joined.error;

    ENetHost* player = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress tunnel{};
    enet_address_set_host_ip(&tunnel, "127.0.0.1");
    tunnel.port = std::uint16_t(joined.data["port"].get<int>());
    ENetPeer* link = enet_host_connect(player, &tunnel, 1, 0);
    ASSERT_NE(link, nullptr);
    std::string heardByServer, heardByPlayer;
    bool sent = false;
    auto pump = [&] {
        ENetEvent event;
        while (enet_host_service(server, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                heardByServer.assign(reinterpret_cast<char*>(event.packet->data), event.packet->dataLength);
                enet_packet_destroy(event.packet);
                ENetPacket* answer = enet_packet_create("world", 5, ENET_PACKET_FLAG_RELIABLE);
                enet_peer_send(event.peer, 0, answer);
            }
        }
        while (enet_host_service(player, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT && !sent) {
                sent = true;
                enet_peer_send(link, 0, enet_packet_create("hello", 5, ENET_PACKET_FLAG_RELIABLE));
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                heardByPlayer.assign(reinterpret_cast<char*>(event.packet->data), event.packet->dataLength);
                enet_packet_destroy(event.packet);
            }
        }
    };
    EXPECT_TRUE(tickUntil({&clients.host, &clients.joiner}, [&] { return heardByPlayer == "world"; }, 20, pump));
    EXPECT_EQ(heardByServer, "hello");
    enet_host_destroy(player);
    enet_host_destroy(server);
    enet_deinitialize();
}
