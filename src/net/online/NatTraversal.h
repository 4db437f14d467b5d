#pragma once
/// NAT traversal of the online-services client: for every link between this client and a session's host (a
/// pair), it punches holes toward the peer's public and local endpoints, falls back to relaying through the
/// services when no direct path opens within the punch time-out, and hides both behind a loopback tunnel. On the
/// joiner the game's own UDP transport talks to 127.0.0.1 at the pair's tunnel port as if the host were local; on
/// the host every pair sends to the game port from a loopback socket of its own, so the game server sees each pair
/// as another local client.
///
/// One engine lives inside each client. The client's worker thread drives it (`start`, `onPunch`, `onClosed`,
/// `reset`, `addPollEntries`, `poll`, `update`, `takeEvents`); the game thread asks for pair states and sets
/// options. Every operation holds the engine's own mutex throughout; it never calls client code except the one
/// warning line of the log. Events leave only through `takeEvents`, as JSON objects with "ev" "nat.ready",
/// "nat.path" or "nat.closed".

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "net/online/Sockets.h"

namespace KelmorOnline {

/// What the engine tells about a pair.
struct NatPairInfo {
    std::uint32_t id = 0;
    std::uint64_t peer = 0; ///< the other member's user id
    std::string peerName;
    std::string session;
    bool isHost = false;
    int path = 0; ///< 0 undecided, 1 direct, 2 relay
    bool ready = false; ///< the first path decision was made
    std::uint16_t tunnelPort = 0; ///< joiner: the tunnel's loopback port; host: 0
    std::uint64_t bytesReceived = 0;
    std::uint64_t bytesSent = 0;
    std::string directText; ///< the direct endpoint as "a.b.c.d:port", once known
};

class NatTraversal {
public:
    NatTraversal() = default;
    NatTraversal(const NatTraversal&) = delete;
    NatTraversal& operator=(const NatTraversal&) = delete;

    // Worker thread.

    /// Sets the services' UDP endpoint and the session's key, opens the UDP socket when needed and registers.
    void start(const Address& services, int udpPort, std::uint64_t natKey);
    /// Appends the UDP socket, then every tunnel socket in pair order, each watched for reading.
    void addPollEntries(std::vector<PollEntry>& entries) const;
    /// Enabled and a pair exists or the registration is unanswered: the worker then waits at most 20 ms.
    bool busy() const;
    /// Reads the UDP socket and every tunnel socket.
    void poll();
    /// Registration and pair timers at `now` (steady seconds).
    void update(double now);
    std::vector<nlohmann::json> takeEvents();
    /// Makes a pair from a "nat.punch" notice.
    void onPunch(const nlohmann::json& notice);
    /// Removes a pair the services closed; emits "nat.closed" when there was one.
    void onClosed(std::uint32_t pair);
    /// Emits "nat.closed" for every pair in id order, removes them, closes the UDP socket and disables the engine.
    void reset();

    // Game thread.

    bool pairInfo(std::uint32_t pair, NatPairInfo& out) const;
    void setGamePort(std::uint16_t port);
    void setForceRelay(bool force);
    /// Stored clamped to 0.2 ... 30 s.
    void setPunchTimeout(double seconds);

    // Any thread.

    /// Sends a payload to the pair's peer; false for an unknown pair or more than 1408 bytes.
    bool send(std::uint32_t pair, const void* bytes, std::size_t size);
    /// Pops the oldest payload that had no tunnel to go to; false when none waits.
    bool receive(std::uint32_t& pair, std::string& payload);
    /// Removes a pair without an event.
    void closePair(std::uint32_t pair);
    std::vector<NatPairInfo> pairs() const;
    /// "a.b.c.d:port" of the endpoint the services see, once registered; else empty.
    std::string publicAddress() const;
    bool registered() const;
    std::uint16_t gamePort() const;
    double punchTimeout() const;
    /// The UDP socket's bound address (the zero address while closed).
    Address localAddress() const;
    /// Sends a registration at once when enabled.
    void registerNow();

    /// Checks and acts on one datagram that arrived on the UDP socket from `from` (also the fuzz entry point).
    void handleDatagram(const Address& from, const std::uint8_t* bytes, std::size_t size);

private:
    struct Pair {
        NatPairInfo info;
        std::uint64_t relayKey = 0;
        std::uint64_t punchToken = 0;
        std::vector<Address> candidates; ///< at most 8, in punch order
        std::vector<Address> confirmed;  ///< senders of a valid punch or reply, at most 8
        Address directEndpoint;
        bool forceRelay = false;
        double createdAt = 0;
        double lastPunch = 0;
        double lastSent = 0;
        double lastRelaySent = 0;
        Socket tunnel;
        Address localEndpoint; ///< joiner: the latest local sender on the tunnel
        bool localKnown = false;
    };

    void sendRegisterLocked(double now);
    void setPathLocked(Pair& pair, int path);
    void handleDatagramLocked(const Address& from, const std::uint8_t* bytes, std::size_t size, double now);
    void pumpTunnelLocked(Pair& pair);
    void transmitLocked(Pair& pair, const void* payload, std::size_t size, double now);
    void deliverLocked(Pair& pair, const std::uint8_t* payload, std::size_t size);
    void sendDatagram(const std::uint8_t* bytes, std::size_t size, const Address& to);

    mutable std::mutex mutex_;
    Socket socket_;
    Address services_;
    std::uint64_t natKey_ = 0;
    bool enabled_ = false;
    Address publicEndpoint_;
    double registeredAt_ = 0;
    double lastRegisterSent_ = 0;
    int registerCount_ = 0;
    std::uint16_t gamePort_ = 0;
    bool forceRelay_ = false;
    double punchTimeout_ = 3.0;
    std::map<std::uint32_t, Pair> pairs_;
    std::deque<std::pair<std::uint32_t, std::string>> received_; ///< at most 1024
    std::vector<nlohmann::json> events_;
};

} // namespace KelmorOnline
