// The socket layer: address texts, the transfer result convention, the wait and the waker.

#include "net/online/Sockets.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace KelmorOnline;

namespace {

constexpr std::uint32_t kLoopbackIp = 0x7F000001;

} // namespace

TEST(OnlineSockets, ParseAddressTable) {
    struct Case {
        const char* text;
        bool ok;
        std::uint32_t ip;
        std::uint16_t port;
    } cases[] = {
        {"1.2.3.4:80", true, 0x01020304, 80},
        {"1.2.3.4", true, 0x01020304, 9999},
        {"001.002.003.004", true, 0x01020304, 9999},
        {"255.255.255.255:65535", true, 0xFFFFFFFF, 65535},
        {"1.2.3", false, 0, 0},
        {"1.2.3.4.5", false, 0, 0},
        {"1.2.3.4x", false, 0, 0},
        {"256.0.0.1", false, 0, 0},
        {"1234.0.0.1", false, 0, 0},
        {"1..2.3", false, 0, 0},
        {"1.2.3.4:", false, 0, 0},
        {"1.2.3.4:0", false, 0, 0},
        {"1.2.3.4:65536", false, 0, 0},
        {"1.2.3.4:123456", false, 0, 0},
        {"1.2.3.4:8a", false, 0, 0},
        {":80", false, 0, 0},
        {"", false, 0, 0},
        {"a.b.c.d", false, 0, 0},
        {"1.2.3.-4", false, 0, 0},
    };
    for (const Case& c : cases) {
        Address address{0xDEADBEEF, 9999};
        EXPECT_EQ(parseAddress(c.text, address), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address.ip, c.ip) << c.text;
            EXPECT_EQ(address.port, c.port) << c.text;
        } else {
            EXPECT_EQ(address, (Address{0xDEADBEEF, 9999})) << c.text;
        }
    }
}

TEST(OnlineSockets, AddressTextsAndRanges) {
    EXPECT_EQ(formatAddress({kLoopbackIp, 7000}), "127.0.0.1:7000");
    EXPECT_EQ(formatAddress({}), "0.0.0.0:0");
    EXPECT_TRUE(isLoopback(0x7F123456));
    EXPECT_FALSE(isLoopback(0x80000001));
    for (std::uint32_t ip : {0x0A000001u, 0xAC100001u, 0xAC1FFFFFu, 0xC0A80101u, 0x64400001u, 0xA9FE0001u})
        EXPECT_TRUE(isPrivate(ip)) << std::hex << ip;
    for (std::uint32_t ip : {0xAC200001u, 0x08080808u, 0x64800001u, 0x7F000001u})
        EXPECT_FALSE(isPrivate(ip)) << std::hex << ip;
}

TEST(OnlineSockets, ResolveLocalNamesWithoutAsking) {
    Address out;
    std::string error;
    ASSERT_TRUE(resolveAddress("localhost", 7000, out, &error));
    EXPECT_EQ(out, (Address{kLoopbackIp, 7000}));
    ASSERT_TRUE(resolveAddress("10.1.2.3:99", 7000, out, &error));
    EXPECT_EQ(out, (Address{0x0A010203, 99}));
    // A port is honoured on a dotted address only: the whole text goes to the resolver.
    EXPECT_FALSE(resolveAddress("localhost:80", 7000, out, &error));
    EXPECT_EQ(error, "unknown host localhost:80");
}

TEST(OnlineSockets, StreamResultsAndClosedPeer) {
    std::string error;
    Socket listener = Socket::listenTcp({kLoopbackIp, 0}, 4, &error);
    ASSERT_TRUE(listener.isOpen()) << error;
    Socket client = Socket::connectTcp(listener.localAddress(), &error);
    ASSERT_TRUE(client.isOpen()) << error;
    std::vector<PollEntry> entries = {{client.handle(), false, true}};
    ASSERT_GT(waitSockets(entries, 2000), 0);
    EXPECT_EQ(client.finishConnect(), 1);
    Socket server;
    for (int i = 0; i < 200 && !server.isOpen(); ++i) {
        server = listener.accept();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(server.isOpen());
    char buffer[16];
    EXPECT_EQ(server.receive(buffer, sizeof buffer), 0); // nothing there yet
    EXPECT_EQ(client.send("hi", 2), 2);
    entries = {{server.handle(), true, false}};
    ASSERT_EQ(waitSockets(entries, 2000), 1);
    EXPECT_EQ(server.receive(buffer, sizeof buffer), 2);
    client.close();
    entries = {{server.handle(), true, false}};
    ASSERT_EQ(waitSockets(entries, 2000), 1);
    EXPECT_EQ(server.receive(buffer, sizeof buffer), -1); // the peer closed the stream
    EXPECT_EQ(client.send("x", 1), -1);                  // closed sockets refuse at once
}

TEST(OnlineSockets, RefusedConnectReportsFailure) {
    Socket probe = Socket::listenTcp({kLoopbackIp, 0}, 1, nullptr);
    Address nobody = probe.localAddress();
    probe.close();
    std::string error;
    Socket client = Socket::connectTcp(nobody, &error);
    if (!client.isOpen()) {
        EXPECT_EQ(error.rfind("cannot connect to " + formatAddress(nobody) + ": socket error ", 0), 0u) << error;
        return;
    }
    std::vector<PollEntry> entries = {{client.handle(), false, true}};
    ASSERT_EQ(waitSockets(entries, 2000), 1);
    EXPECT_TRUE(entries[0].failed);
    int code = 0;
    EXPECT_EQ(client.finishConnect(&code), -1);
    EXPECT_EQ(code, ECONNREFUSED);
}

TEST(OnlineSockets, DatagramsLargerThanTheBufferAreDropped) {
    Socket a = Socket::openUdp({kLoopbackIp, 0}, nullptr);
    Socket b = Socket::openUdp({kLoopbackIp, 0}, nullptr);
    ASSERT_TRUE(a.isOpen() && b.isOpen() && a.datagram());
    std::string big(3000, 'x');
    ASSERT_EQ(a.sendTo(big.data(), int(big.size()), b.localAddress()), 3000);
    ASSERT_EQ(a.sendTo("ok", 2, b.localAddress()), 2);
    char buffer[2048];
    Address from;
    EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer, from), 0); // cut: dropped
    EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer, from), 2); // the socket still works
    EXPECT_EQ(from, a.localAddress());
    EXPECT_EQ(b.receiveFrom(buffer, sizeof buffer, from), 0); // nothing left
}

TEST(OnlineSockets, MovesAndSelfAssignment) {
    Socket a = Socket::openUdp({kLoopbackIp, 0}, nullptr);
    int handle = a.handle();
    Socket& same = a;
    a = std::move(same);
    EXPECT_EQ(a.handle(), handle);
    Socket b = std::move(a);
    EXPECT_FALSE(a.isOpen());
    EXPECT_EQ(b.handle(), handle);
    a.close();
    EXPECT_EQ(a.localAddress(), Address{});
}

TEST(OnlineSockets, WaitSleepsOnNothingAndWakerEndsIt) {
    std::vector<PollEntry> none;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitSockets(none, 30), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
    std::vector<PollEntry> closed = {{-1, true, true}};
    EXPECT_EQ(waitSockets(closed, -5), 0);

    Waker waker;
    ASSERT_TRUE(waker.open());
    std::thread other([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        waker.wake();
    });
    // The same socket twice gets the same answer.
    std::vector<PollEntry> entries = {{waker.socket().handle(), true, false}, {waker.socket().handle(), true, false}};
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(waitSockets(entries, 10000), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    other.join();
    EXPECT_TRUE(entries[0].readable && entries[1].readable);
    for (int i = 0; i < 300; ++i)
        waker.wake();
    waker.drain(); // at most 256 per call
    EXPECT_EQ(waitSockets(entries, 0), 2);
    waker.drain();
    EXPECT_EQ(waitSockets(entries, 0), 0);
}
