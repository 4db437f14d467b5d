#include "OnlineTestSupport.h"

#include "net/online/Sockets.h"
#include "net/online/Stream.h"
#include "net/online/Support.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace OnlineTest {
namespace {

std::atomic<double> manualNow{0};

double readManualClock() { return manualNow.load(); }

/// Reads one line from a descriptor, waiting at most `seconds`.
std::string readLine(int fd, double seconds) {
    std::string line;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 50) <= 0)
            continue;
        char c;
        if (::read(fd, &c, 1) != 1)
            break;
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (wrote <= 0)
            return false;
        done += std::size_t(wrote);
    }
    return true;
}

} // namespace

ManualClock::ManualClock(double start) {
    manualNow.store(start);
    KelmorOnline::setSteadyClock(readManualClock);
}

ManualClock::~ManualClock() { KelmorOnline::setSteadyClock(nullptr); }

double ManualClock::now() const { return manualNow.load(); }

void ManualClock::advance(double seconds) { manualNow.store(manualNow.load() + seconds); }

void ManualClock::set(double seconds) { manualNow.store(seconds); }

ServicesPeer::ServicesPeer() {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string script = std::string(KELMOR_SOURCE_DIR) + "/tests/peers/services.py";
    std::vector<std::string> args = {"python3", script};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    stdinPipe_ = in[1];
    stdoutPipe_ = out[0];
    if (pid_ <= 0)
        return;
    nlohmann::json ports = nlohmann::json::parse(readLine(stdoutPipe_, 20), nullptr, false);
    tcp_ = std::uint16_t(KelmorOnline::jsonInt(ports, "tcp", 0));
    udp_ = std::uint16_t(KelmorOnline::jsonInt(ports, "udp", 0));
    stuck_ = std::uint16_t(KelmorOnline::jsonInt(ports, "stuck", 0));
    if (tcp_ == 0)
        stop();
}

ServicesPeer::~ServicesPeer() { stop(); }

void ServicesPeer::stop() {
    if (controlSocket_ >= 0)
        ::close(controlSocket_);
    controlSocket_ = -1;
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    for (int* fd : {&stdinPipe_, &stdoutPipe_})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

nlohmann::json ServicesPeer::control(const std::string& name, nlohmann::json fields) {
    if (controlSocket_ < 0) {
        controlSocket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(tcp_);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(controlSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return nullptr;
    }
    std::int64_t rid = ++controlRid_;
    fields["op"] = "control." + name;
    fields["rid"] = rid;
    if (!writeAll(controlSocket_, KelmorOnline::encodeFrame(fields)))
        return nullptr;
    KelmorOnline::FrameDecoder decoder;
    KelmorOnline::Frame frame;
    char buffer[65536];
    for (;;) {
        pollfd entry{controlSocket_, POLLIN, 0};
        if (::poll(&entry, 1, 10000) <= 0)
            return nullptr;
        ssize_t got = ::recv(controlSocket_, buffer, sizeof buffer, 0);
        if (got <= 0 || !decoder.append(buffer, std::size_t(got)))
            return nullptr;
        while (decoder.next(frame))
            if (KelmorOnline::jsonInt(frame.json, "rid", 0) == rid)
                return frame.json;
    }
}

nlohmann::json ServicesPeer::received() { return control("received").value("frames", nlohmann::json::array()); }

std::vector<nlohmann::json> ServicesPeer::receivedOf(const std::string& op) {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& frame : received())
        if (frame.value("op", "") == op)
            found.push_back(frame);
    return found;
}

KelmorOnline::Client::Config ServicesPeer::config() const {
    KelmorOnline::Client::Config config;
    config.host = "127.0.0.1";
    config.port = tcp_;
    config.game = "tavrok";
    return config;
}

bool tickUntil(const std::vector<KelmorOnline::Client*>& clients, const std::function<bool()>& done, double seconds,
               const std::function<void()>& step) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        for (KelmorOnline::Client* client : clients)
            client->tick();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        if (step)
            step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool tickUntil(KelmorOnline::Client& client, const std::function<bool()>& done, double seconds) {
    return tickUntil(std::vector<KelmorOnline::Client*>{&client}, done, seconds);
}

std::uint16_t closedPort() {
    KelmorOnline::Socket socket = KelmorOnline::Socket::listenTcp({0x7F000001, 0}, 1, nullptr);
    std::uint16_t port = socket.localAddress().port;
    socket.close();
    return port;
}

KelmorOnline::Result await(KelmorOnline::Client& client,
                           const std::function<void(KelmorOnline::ResultCallback)>& start,
                           const std::function<void()>& step) {
    KelmorOnline::Result got;
    bool done = false;
    start([&](const KelmorOnline::Result& result) {
        got = result;
        done = true;
    });
    EXPECT_TRUE(tickUntil({&client}, [&] { return done; }, 20, step));
    return got;
}

EventLog::EventLog(KelmorOnline::Client& client) {
    client.addEventListener([this](const KelmorOnline::Event& event) { all.push_back(event); });
}

std::vector<KelmorOnline::Event> EventLog::named(const std::string& name) const {
    std::vector<KelmorOnline::Event> found;
    for (const KelmorOnline::Event& event : all)
        if (event.name == name)
            found.push_back(event);
    return found;
}

KelmorOnline::Result signIn(KelmorOnline::Client& client, const std::string& device, const std::string& name) {
    return await(client, [&](KelmorOnline::ResultCallback done) { client.loginDevice(device, name, done); });
}

void ServicesTest::dropConnection() {
    std::size_t before = events.named("disconnected").size();
    peer.control("set", {{"close_after", 1}});
    client.request("echo", {}, {});
    EXPECT_TRUE(tickUntil(client, [&] { return events.named("disconnected").size() > before; }));
}

} // namespace OnlineTest
