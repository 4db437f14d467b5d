// 10,000 sequential requests to an echo peer on 127.0.0.1: through the online-services client (`request`, then
// `tick` until the callback ran: the game thread queues, the worker writes, reads, decodes and posts, the game
// thread delivers), against a bare blocking loop that writes the same frames on one TCP socket and reads each
// answer before the next. The ratio of the two is the cost of the client's threads and queues per request.

#include "net/online/Client.h"
#include "net/online/Sockets.h"
#include "net/online/Stream.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRequests = 10000;

/// A blocking echo peer on its own thread: answers every frame of every connection with {"ok":true,"rid":rid}.
class EchoPeer {
public:
    EchoPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EchoPeer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    void serve() {
        for (;;) {
            int connection = ::accept(listener_, nullptr, nullptr);
            if (connection < 0)
                return;
            int one = 1;
            ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::thread([connection] { echo(connection); }).detach();
        }
    }

    static void echo(int connection) {
        KelmorOnline::FrameDecoder decoder;
        KelmorOnline::Frame frame;
        char buffer[65536];
        for (;;) {
            ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0 || !decoder.append(buffer, std::size_t(got)))
                break;
            std::string answers;
            while (decoder.next(frame))
                answers += KelmorOnline::encodeFrame({{"ok", true}, {"rid", frame.json.value("rid", 0)}});
            if (!answers.empty() && ::send(connection, answers.data(), answers.size(), MSG_NOSIGNAL) < 0)
                break;
        }
        ::close(connection);
    }

    int listener_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

void ClientRequests(benchmark::State& state) {
    EchoPeer peer;
    KelmorOnline::Client::Config config;
    config.port = peer.port();
    KelmorOnline::Client client(config);
    bool done = false;
    client.request("echo", {}, [&](const KelmorOnline::Result&) { done = true; }); // connect first
    while (!done)
        client.tick();
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            done = false;
            client.request("echo", {{"value", i}}, [&](const KelmorOnline::Result& result) {
                done = true;
                benchmark::DoNotOptimize(result.ok);
            });
            while (!done)
                client.tick();
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

void BareBlockingLoop(benchmark::State& state) {
    EchoPeer peer;
    std::string error;
    KelmorOnline::Socket socket = KelmorOnline::Socket::connectTcp({0x7F000001, peer.port()}, &error);
    int fd = socket.handle();
    pollfd wait{fd, POLLOUT, 0};
    ::poll(&wait, 1, 5000);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK); // a plain blocking socket from here on
    KelmorOnline::FrameDecoder decoder;
    KelmorOnline::Frame frame;
    char buffer[65536];
    std::int64_t rid = 0;
    for (auto _ : state) {
        for (int i = 0; i < kRequests; ++i) {
            std::string bytes = KelmorOnline::encodeFrame({{"op", "echo"}, {"rid", ++rid}, {"value", i}});
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            bool answered = false;
            while (!answered) {
                ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0 || !decoder.append(buffer, std::size_t(got))) {
                    state.SkipWithError("the echo peer went away");
                    return;
                }
                while (decoder.next(frame))
                    answered = true;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kRequests);
}

} // namespace

BENCHMARK(ClientRequests)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BareBlockingLoop)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
