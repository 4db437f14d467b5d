#pragma once
/// Helpers of the online-services client tests: the stand-in services process (tests/peers/services.py) started
/// and stopped by a test, a control connection to it, a steady clock the tests step by hand, and waiting loops
/// that tick a client until a condition holds.

#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/types.h>

#include "net/online/Client.h"

namespace OnlineTest {

/// The library's steady clock replaced by a value the test sets: nothing that depends on time (time-outs,
/// keep-alives, back-off, heartbeats, punching) moves unless the test moves it. Restores the system's clock when
/// destroyed.
class ManualClock {
public:
    explicit ManualClock(double start = 1000.0);
    ~ManualClock();
    ManualClock(const ManualClock&) = delete;
    ManualClock& operator=(const ManualClock&) = delete;

    double now() const;
    void advance(double seconds);
    void set(double seconds);
};

/// One stand-in services process: TCP and UDP on 127.0.0.1, and a TCP port whose connects never finish.
class ServicesPeer {
public:
    ServicesPeer();
    ~ServicesPeer();
    ServicesPeer(const ServicesPeer&) = delete;
    ServicesPeer& operator=(const ServicesPeer&) = delete;

    bool running() const { return pid_ > 0; }
    std::uint16_t tcpPort() const { return tcp_; }
    std::uint16_t udpPort() const { return udp_; }
    std::uint16_t stuckPort() const { return stuck_; }
    /// Ends the process and waits for it.
    void stop();

    /// Sends a control frame ("op" "control.<name>") on the peer's own connection and returns the answer object
    /// (null when the peer did not answer).
    nlohmann::json control(const std::string& name, nlohmann::json fields = nlohmann::json::object());
    /// The frames clients sent, oldest first (each with "tailSize").
    nlohmann::json received();
    /// The frames clients sent with the given op.
    std::vector<nlohmann::json> receivedOf(const std::string& op);
    /// The client configuration that reaches this peer.
    KelmorOnline::Client::Config config() const;

private:
    pid_t pid_ = -1;
    int stdinPipe_ = -1;
    int stdoutPipe_ = -1;
    int controlSocket_ = -1;
    std::int64_t controlRid_ = 0;
    std::uint16_t tcp_ = 0, udp_ = 0, stuck_ = 0;
};

/// Ticks the clients (and runs `step` between ticks) until `done` holds or `seconds` of real time passed; true
/// when it held.
bool tickUntil(const std::vector<KelmorOnline::Client*>& clients, const std::function<bool()>& done,
               double seconds = 10, const std::function<void()>& step = {});
bool tickUntil(KelmorOnline::Client& client, const std::function<bool()>& done, double seconds = 10);

/// A TCP port on 127.0.0.1 that nothing listens on.
std::uint16_t closedPort();

/// Starts an operation with the callback it is given and ticks until that callback ran (running `step` between
/// ticks); the result.
KelmorOnline::Result await(KelmorOnline::Client& client,
                           const std::function<void(KelmorOnline::ResultCallback)>& start,
                           const std::function<void()>& step = {});

/// Every event a client raised, in order.
struct EventLog {
    explicit EventLog(KelmorOnline::Client& client);
    std::vector<KelmorOnline::Event> named(const std::string& name) const;

    std::vector<KelmorOnline::Event> all;
};

/// Signs the client in by device and waits for the answer; the result.
KelmorOnline::Result signIn(KelmorOnline::Client& client, const std::string& device, const std::string& name);

/// A stand-in services process, a manual clock and one client of those services with its event log.
class ServicesTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer.running()); }
    /// Makes the services close the client's connection on its next frame and waits for the "disconnected" event.
    void dropConnection();

    ServicesPeer peer;
    ManualClock clock;
    KelmorOnline::Client client{peer.config()};
    EventLog events{client};
};

} // namespace OnlineTest
