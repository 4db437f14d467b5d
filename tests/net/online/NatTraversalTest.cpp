// The NAT datagrams and the engine, driven by hand: the test's own UDP sockets stand for the services' endpoint,
// the peer and the game, and a manual clock steps the schedules.

#include "net/online/Crypto.h"
#include "net/online/NatPackets.h"
#include "net/online/NatTraversal.h"

#include "OnlineTestSupport.h"

#include <gtest/gtest.h>

using namespace KelmorOnline;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;
const char* kToken = "00112233445566ff";
const char* kRelayKey = "a1a2a3a4a5a6a7a8";

std::string bytes(const std::uint8_t* data, std::size_t size) { return std::string(reinterpret_cast<const char*>(data), size); }

/// Every datagram waiting on the socket, with its sender.
std::vector<std::pair<std::string, Address>> drain(Socket& socket) {
    std::vector<std::pair<std::string, Address>> got;
    char buffer[2048];
    Address from;
    for (int size; (size = socket.receiveFrom(buffer, sizeof buffer, from)) > 0;)
        got.emplace_back(std::string(buffer, std::size_t(size)), from);
    return got;
}

int countType(const std::vector<std::pair<std::string, Address>>& datagrams, NatType type) {
    int count = 0;
    for (const auto& [data, from] : datagrams)
        count += data.size() >= 4 && std::uint8_t(data[3]) == std::uint8_t(type);
    return count;
}

std::string natHeader(NatType type) { return std::string("KN\x01", 3) + char(type); }

std::string u32(std::uint32_t value) {
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += char(value >> (8 * i));
    return out;
}

std::string key(const char* text) {
    std::string out;
    fromHex(text, out);
    return out;
}

} // namespace

class NatEngine : public testing::Test {
protected:
    void SetUp() override {
        services = Socket::openUdp({kLoopback, 0}, nullptr);
        peer = Socket::openUdp({kLoopback, 0}, nullptr);
        ASSERT_TRUE(services.isOpen() && peer.isOpen());
        nat.start(services.localAddress(), services.localAddress().port, 0x0807060504030201ull);
        ASSERT_EQ(countType(drain(services), NatType::Register), 1);
    }

    nlohmann::json notice(std::uint32_t pair, const std::string& role, const std::string& publicText,
                          const std::string& localText = "") {
        return {{"ev", "nat.punch"}, {"pair", pair},     {"peer", 77},       {"peerName", "Peer"},
                {"session", "s1"},   {"role", role},     {"relayKey", kRelayKey}, {"punchToken", kToken},
                {"public", publicText}, {"local", localText}};
    }

    /// Sends raw bytes to the engine's UDP socket from `from` and lets the engine read them.
    void deliver(Socket& from, const std::string& data) {
        from.sendTo(data.data(), int(data.size()), nat.localAddress());
        nat.poll();
    }

    std::vector<nlohmann::json> events(const char* name) {
        std::vector<nlohmann::json> found;
        for (nlohmann::json& event : nat.takeEvents())
            if (event["ev"] == name)
                found.push_back(event);
        return found;
    }

    OnlineTest::ManualClock clock;
    Socket services;
    Socket peer;
    NatTraversal nat;
};

TEST(OnlineNatPackets, RegisterFromPrivateAddressEndsWithAddressAndPort) {
    std::uint8_t out[kMaxNatDatagram];
    std::uint64_t natKey = readKey({{"k", "0102030405060708"}}, "k");
    std::size_t size = buildRegister(out, natKey, {0x0A000007, 50000});
    EXPECT_EQ(bytes(out, size), std::string("KN\x01\x01\x01\x02\x03\x04\x05\x06\x07\x08\x07\x00\x00\x0A\x50\xC3", 18));
    EXPECT_EQ(readKey({{"k", "01020304050607"}}, "k"), 0u);   // 7 bytes
    EXPECT_EQ(readKey({{"k", "010203040506070g"}}, "k"), 0u); // not hexadecimal
    EXPECT_EQ(buildRelay(out, 1, 2, nullptr, 0), 16u);
}

TEST(OnlineNatPackets, ReaderDropsShortAndForeignDatagrams) {
    struct Case {
        std::string data;
        bool ok;
    } cases[] = {
        {"KN\x01", false},
        {"XN\x01\x03" + u32(1) + key(kToken), false},
        {std::string("KN\x02\x03", 4) + u32(1) + key(kToken), false},
        {natHeader(NatType::Registered) + std::string(5, '\0'), false},
        {natHeader(NatType::Registered) + std::string(6, '\0'), true},
        {natHeader(NatType::Punch) + u32(1) + key(kToken).substr(0, 7), false},
        {natHeader(NatType::Punch) + u32(1) + key(kToken), true},
        {natHeader(NatType::DirectData) + u32(1), true},
        {natHeader(NatType::DirectData) + "abc", false},
    };
    for (const Case& c : cases) {
        NatDatagram datagram;
        EXPECT_EQ(readDatagram(reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size(), datagram), c.ok)
            << c.data.size();
    }
}

TEST_F(NatEngine, RegistrationScheduleAndReply) {
    double start = clock.now();
    std::vector<double> sent = {start};
    for (int step = 1; step <= 3840; ++step) { // 120 s in steps of 1/32 s (exact in binary)
        clock.set(start + step / 32.0);
        nat.update(clock.now());
        for (int i = countType(drain(services), NatType::Register); i > 0; --i)
            sent.push_back(clock.now() - start);
    }
    ASSERT_GE(sent.size(), 120u);
    EXPECT_EQ(sent[119], 59.5); // 120 registrations 0.5 s apart, the first from `start`
    EXPECT_EQ(sent[120] - sent[119], 15);
    EXPECT_EQ(sent.size(), 124u);         // then one every 15 s
    EXPECT_TRUE(nat.busy());

    // Replies: too short, or from another port, are dropped; a good one registers.
    Socket other = Socket::openUdp({kLoopback, 0}, nullptr);
    std::string reply = natHeader(NatType::Registered) + u32(0x0A000007) + std::string("\x50\xC3", 2);
    deliver(services, reply.substr(0, 9));
    deliver(other, reply);
    EXPECT_FALSE(nat.registered());
    deliver(services, reply + "ignored");
    EXPECT_TRUE(nat.registered());
    EXPECT_EQ(nat.publicAddress(), "10.0.0.7:50000");
    EXPECT_FALSE(nat.busy());
}

TEST_F(NatEngine, NoticesMakePairsWithCandidates) {
    std::string peerText = formatAddress(peer.localAddress());
    nat.onPunch(notice(0, "joiner", peerText));
    nat.onPunch(notice(1, "joiner", peerText, peerText)); // local equal to public: one candidate
    nat.onPunch(notice(1, "host", "9.9.9.9:9"));          // an existing pair: no change
    nat.onPunch(notice(2, "joiner", "nonsense", peerText));
    nat.onPunch(notice(3, "joiner", "", "1.2.3.4:0"));     // no usable candidate: relay at once
    std::vector<NatPairInfo> pairs = nat.pairs();
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].id, 1u);
    EXPECT_FALSE(pairs[0].isHost);
    EXPECT_EQ(pairs[0].peer, 77u);
    EXPECT_EQ(pairs[0].peerName, "Peer");
    std::vector<nlohmann::json> ready = events("nat.ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0]["pair"], 3);
    EXPECT_EQ(ready[0]["via"], "relay");
    EXPECT_NE(ready[0]["tunnelPort"], 0);
    EXPECT_EQ(ready[0]["tunnelPort"], pairs[2].tunnelPort);

    // The first update punches each pair's candidates once: pair 1 and pair 2 one each.
    nat.update(clock.now());
    EXPECT_EQ(countType(drain(peer), NatType::Punch), 2);
}

TEST_F(NatEngine, UnansweredPunchesFallBackToRelay) {
    nat.onPunch(notice(5, "joiner", formatAddress(peer.localAddress())));
    double start = clock.now();
    int bursts = 0;
    double readyAt = 0;
    for (int step = 1; step <= 1000 && readyAt == 0; ++step) {
        nat.update(clock.now());
        bursts += countType(drain(peer), NatType::Punch);
        for (const nlohmann::json& event : events("nat.ready")) {
            EXPECT_EQ(event["via"], "relay");
            readyAt = clock.now() - start;
        }
        clock.advance(1 / 128.0); // exact in binary: bursts every 13 steps, the switch at step 384
    }
    EXPECT_EQ(readyAt, 3.0);
    EXPECT_EQ(bursts, 30);
    nat.setPunchTimeout(0.05);
    EXPECT_EQ(nat.punchTimeout(), 0.2);
    nat.setPunchTimeout(100);
    EXPECT_EQ(nat.punchTimeout(), 30);
}

TEST_F(NatEngine, PunchesAreCheckedAndRepliesMakeThePairDirect) {
    nat.onPunch(notice(4, "joiner", formatAddress(peer.localAddress())));
    std::string punch = natHeader(NatType::Punch) + u32(4) + key(kToken);
    std::string wrongToken = punch;
    wrongToken.back() ^= 1;
    deliver(peer, punch.substr(0, 15));
    deliver(peer, wrongToken);
    deliver(peer, natHeader(NatType::Punch) + u32(9) + key(kToken)); // an unknown pair
    EXPECT_EQ(drain(peer).size(), 0u);
    deliver(peer, punch);
    auto replies = drain(peer);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].first, natHeader(NatType::PunchReply) + u32(4) + key(kToken));

    // Relay first (time-out), then a reply moves the pair to the direct path once.
    clock.advance(3.0);
    nat.update(clock.now());
    ASSERT_EQ(events("nat.ready").size(), 1u);
    std::string reply = natHeader(NatType::PunchReply) + u32(4) + key(kToken);
    deliver(peer, reply);
    std::vector<nlohmann::json> all = nat.takeEvents();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], nlohmann::json({{"ev", "nat.path"}, {"pair", 4}, {"via", "direct"}}));
    deliver(peer, reply);
    EXPECT_TRUE(nat.takeEvents().empty());
    NatPairInfo info;
    ASSERT_TRUE(nat.pairInfo(4, info));
    EXPECT_EQ(info.path, 1);
    EXPECT_EQ(info.directText, formatAddress(peer.localAddress()));
}

TEST_F(NatEngine, HostTunnelDeliversToTheGamePortOnly) {
    Socket game = Socket::openUdp({kLoopback, 0}, nullptr);
    Socket stranger = Socket::openUdp({kLoopback, 0}, nullptr);
    nat.setGamePort(game.localAddress().port);
    nat.onPunch(notice(6, "host", formatAddress(peer.localAddress())));
    deliver(peer, natHeader(NatType::Punch) + u32(6) + key(kToken));
    drain(peer);
    // Direct data from the confirmed peer opens the pair's own loopback socket toward the game.
    deliver(peer, natHeader(NatType::DirectData) + u32(6) + "hello");
    auto arrived = drain(game);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].first, "hello");
    Address tunnel = arrived[0].second;
    EXPECT_EQ(tunnel.ip, kLoopback);
    EXPECT_NE(tunnel.port, game.localAddress().port);
    // The game's answer goes back to the peer (relay: the pair is undecided); another local port is dropped.
    game.sendTo("answer", 6, tunnel);
    stranger.sendTo("stray", 5, tunnel);
    nat.poll();
    auto relayed = drain(services);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].first, natHeader(NatType::Relay) + u32(6) + key(kRelayKey) + "answer");
}

TEST_F(NatEngine, JoinerTunnelAnswersTheLatestLocalSenderAndDropsSpoofs) {
    nat.onPunch(notice(7, "joiner", formatAddress(peer.localAddress())));
    NatPairInfo info;
    ASSERT_TRUE(nat.pairInfo(7, info));
    Address tunnel{kLoopback, info.tunnelPort};
    Socket gameA = Socket::openUdp({kLoopback, 0}, nullptr);
    Socket gameB = Socket::openUdp({kLoopback, 0}, nullptr);
    gameA.sendTo("from-a", 6, tunnel);
    nat.poll();
    EXPECT_EQ(drain(services).size(), 1u); // relayed while undecided
    gameB.sendTo("from-b", 6, tunnel);
    nat.poll();
    drain(services);
    // A relayed payload from the services reaches the latest sender; the same from a third socket, or direct data
    // from an endpoint that never punched, reaches nobody.
    Socket third = Socket::openUdp({kLoopback, 0}, nullptr);
    deliver(third, natHeader(NatType::Relayed) + u32(7) + "spoof7");
    deliver(third, natHeader(NatType::DirectData) + u32(7) + "spoof5");
    deliver(services, natHeader(NatType::Relayed) + u32(7) + "real");
    EXPECT_TRUE(drain(gameA).empty());
    auto got = drain(gameB);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, "real");
    std::uint32_t pair = 0;
    std::string payload;
    EXPECT_FALSE(nat.receive(pair, payload));
}

TEST_F(NatEngine, SendSizesAndQueuedPayloads) {
    nat.onPunch(notice(8, "joiner", "")); // relay at once
    std::string most(1408, 'p');
    EXPECT_FALSE(nat.send(8, most.data(), 1409));
    EXPECT_FALSE(nat.send(99, most.data(), 1));
    EXPECT_TRUE(nat.send(8, most.data(), most.size()));
    auto relayed = drain(services);
    ASSERT_EQ(relayed.size(), 1u);
    EXPECT_EQ(relayed[0].first.size(), 1424u);
    // Without a local sender on the joiner's tunnel, payloads wait in the queue.
    deliver(services, natHeader(NatType::Relayed) + u32(8) + "queued");
    std::uint32_t pair = 0;
    std::string payload;
    ASSERT_TRUE(nat.receive(pair, payload));
    EXPECT_EQ(pair, 8u);
    EXPECT_EQ(payload, "queued");
    NatPairInfo info;
    ASSERT_TRUE(nat.pairInfo(8, info));
    EXPECT_EQ(info.bytesSent, 1408u);
    EXPECT_EQ(info.bytesReceived, 6u);
}

TEST_F(NatEngine, ResetClosesEveryPairInIdOrder) {
    nat.onPunch(notice(12, "joiner", ""));
    nat.onPunch(notice(3, "host", ""));
    nat.onClosed(99); // unknown: nothing
    nat.takeEvents();
    nat.reset();
    std::vector<nlohmann::json> closed = events("nat.closed");
    ASSERT_EQ(closed.size(), 2u);
    EXPECT_EQ(closed[0]["pair"], 3);
    EXPECT_EQ(closed[1]["pair"], 12);
    EXPECT_TRUE(nat.pairs().empty());
    EXPECT_FALSE(nat.busy());
    nat.onPunch(notice(4, "joiner", "")); // disabled: no pair until the next start
    EXPECT_TRUE(nat.pairs().empty());
    nat.closePair(4);
}
