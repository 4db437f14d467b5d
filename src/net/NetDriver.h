#pragma once
/// `NetDriver`: the engine's UDP transport on ENet. A driver is idle, a server host listening on a port, or a client
/// host connected to one server; it moves opaque byte messages on two channels (0 reliable and ordered, 1
/// unreliable) and reports connects, disconnects and received messages each time its owner polls it. Peers are
/// named by ids from 1 (the slot in the peer table plus one; the lowest free slot is reused first); on a client the
/// server is peer 1. The driver can also emulate a bad network (`NetEmulation`): outgoing packets then wait in a
/// queue with a due time on the steady clock.
///
/// One thread: the owner's per-frame tick. Events returned by `poll` own copies of their bytes.

#include "net/NetEmulation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace Net {

/// Starts ENet once per process; false (and an error line) when it cannot start.
bool initialize();
/// Stops ENet when `initialize` started it.
void shutdown();

} // namespace Net

class NetDriver {
public:
    enum class EventKind : std::uint8_t { Connect = 0, Disconnect = 1, Receive = 2 };

    struct Event {
        EventKind kind = EventKind::Connect;
        std::uint32_t peer = 0;
        std::uint8_t channel = 0; ///< of a received packet; 0 otherwise
        std::vector<std::uint8_t> data; ///< a copy of the received payload; empty otherwise
    };

    struct PeerStats {
        int id = 0;
        std::string address; ///< dotted IPv4, a colon and the UDP port
        std::uint32_t roundTripMs = 0; ///< ENet's smoothed round-trip time, milliseconds
        float packetLoss = 0.0f; ///< fraction 0 to 1
    };

    struct DelayedPacket {
        double due = 0.0; ///< seconds on the steady clock
        std::uint32_t peer = 0; ///< 0: every connected peer
        std::uint8_t channel = 0;
        std::vector<std::uint8_t> data;
    };

    NetDriver() = default;
    ~NetDriver();
    NetDriver(const NetDriver&) = delete;
    NetDriver& operator=(const NetDriver&) = delete;

    /// Becomes a server host on `port` for `players` peers (at least 1); `thisComputerOnly` binds 127.0.0.1.
    bool listen(std::uint16_t port, int players, bool thisComputerOnly);
    /// Becomes a client host and starts connecting to `host`:`port`; `poll` reports the outcome.
    bool connect(const std::string& host, std::uint16_t port);
    /// Back to idle: queued emulated packets are dropped, peers are cut at once without events.
    void close();

    /// One peer; peer 0, an unknown id or no host does nothing.
    void send(std::uint32_t peer, const void* data, std::size_t size, std::uint8_t channel);
    /// Every connected peer.
    void broadcast(const void* data, std::size_t size, std::uint8_t channel);
    /// Hands a packet to ENet at once; peer 0 broadcasts.
    void sendNow(std::uint32_t peer, const void* data, std::size_t size, std::uint8_t channel);
    /// Ends one connection once its queued packets have gone; `poll` reports the `Disconnect`.
    void disconnectPeer(std::uint32_t peer);

    int connectedPeerCount() const;
    std::vector<PeerStats> peerStats() const;
    /// Services the host and appends what happened; the caller clears `events` between polls.
    void poll(std::vector<Event>& events, std::uint32_t timeoutMs = 0);
    /// Releases due emulated packets and sends everything ENet has queued now.
    void flush();
    /// The id of an ENet peer, giving it a slot when it has none.
    std::uint32_t peerIdFor(ENetPeer* peer);

    /// The bound UDP port of the open host (0 when idle); a server asked for port 0 learns its port here.
    std::uint16_t boundPort() const;
    bool isOpen() const { return host != nullptr; }

    /// The emulation path: queue one packet, send the due ones (all with `force`), one draw of the random source.
    void queueEmulated(std::uint32_t peer, const void* data, std::size_t size, std::uint8_t channel);
    void releaseDue(bool force);
    void releaseDueAt(bool force);
    float nextRandom();

    ENetHost* host = nullptr;
    std::vector<ENetPeer*> peers; ///< slot i holds peer id i + 1; null when empty
    std::uint64_t bytesSent = 0; ///< payload bytes handed to ENet (a broadcast counts once per connected peer)
    std::uint64_t bytesReceived = 0; ///< payload bytes received, dropped ones included
    NetEmulation emulation; ///< applies from the next send or poll
    std::vector<DelayedPacket> delayed; ///< the emulation queue
    double lastReliableDue = 0.0; ///< seconds: the latest due time given to a reliable packet
    std::uint64_t packetsSent = 0; ///< send and broadcast calls that passed their checks
    std::uint64_t emulatedLost = 0;
    std::uint64_t emulatedDuplicated = 0;
    std::uint64_t emulatedReordered = 0;
    std::uint64_t inDropped = 0;
    std::uint32_t randomState = 0x9e3779b9u;

private:
    /// The peer in the slot of an id (connected or not), or null for 0, an id beyond the table or an empty slot.
    ENetPeer* slot(std::uint32_t id) const;
    bool emulating() const { return emulation.any() || !delayed.empty(); }
};
