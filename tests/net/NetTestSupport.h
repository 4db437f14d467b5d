#pragma once
// Loopback helpers of the network tests: a free UDP port, and polling several
// drivers until something has happened (each poll waits on the sockets, so
// nothing sleeps for a fixed time).

#include "net/NetDriver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NetTest {

/// A UDP port on 127.0.0.1 that was free a moment ago (bound as port 0, read back, closed).
inline std::uint16_t freeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

/// The events of one driver collected while pumping.
struct Pumped {
    NetDriver* driver = nullptr;
    std::vector<NetDriver::Event> events;
};

/// Polls every driver (1 ms waits on its socket) until `done` holds or `seconds` have passed; true when it held.
inline bool pumpUntil(std::vector<Pumped*> drivers, const std::function<bool()>& done, double seconds = 10.0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        for (Pumped* p : drivers) {
            p->driver->poll(p->events, 1);
        }
    }
    return true;
}

inline int countEvents(const Pumped& p, NetDriver::EventKind kind) {
    int count = 0;
    for (const NetDriver::Event& e : p.events) {
        count += e.kind == kind;
    }
    return count;
}

inline std::string text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace NetTest
