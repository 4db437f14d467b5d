// The UDP transport.
//
// A driver owns at most one ENet host. A server host is made by `listen`, a
// client host by `connect`; both begin by closing whatever was open, without
// events. Every host has two channels and the packet flags follow from the
// channel alone: channel 0 is reliable and ordered, channel 1 carries no
// flags.
//
// Peers are named by their slot in `peers` plus one. A slot is filled when
// ENet first reports the peer (its connect) and emptied when it reports its
// disconnect, so the lowest free id is reused first and ids stay small. On a
// client the table is the one slot of the server.
//
// Counting: `packetsSent` counts the calls that passed their checks,
// `bytesSent` the payload bytes ENet accepted (a broadcast once per connected
// peer), `bytesReceived` every received payload, also those the emulation
// drops. The emulation path (NetDriverEmulation.cpp) branches off in `send`,
// `broadcast` and `poll`; once its queue holds packets every new packet waits
// in it too, so switching the emulation off never lets new packets overtake.

#include "net/NetDriver.h"

#include "core/Log.h"
#include "platform/UdpResets.h"

#include <enet/enet.h>

#include <cstring>

namespace {

bool enetStarted = false;

bool startEnet() {
    if (enetStarted) {
        return true;
    }
    if (enet_initialize() != 0) {
        Log::print(2, "LogNet", "Network initialisation failed");
        return false;
    }
    enetStarted = true;
    return true;
}

ENetPacket* makePacket(const void* data, std::size_t size, std::uint8_t channel) {
    // An unreliable packet above the MTU stays unreliable: ENet would otherwise send its fragments reliably, and
    // a lost fragment would hold up the newer packets behind it instead of losing just this one.
    return enet_packet_create(data, size,
                              channel == 0 ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT);
}

std::string addressText(const ENetAddress& address) {
    char ip[64] = {};
    if (enet_address_get_host_ip(&address, ip, sizeof ip) != 0) {
        ip[0] = '\0';
    }
    return std::string(ip) + ":" + std::to_string(address.port);
}

} // namespace

namespace Net {

bool initialize() {
    return startEnet();
}

void shutdown() {
    if (enetStarted) {
        enet_deinitialize();
        enetStarted = false;
    }
}

} // namespace Net

NetDriver::~NetDriver() {
    close();
}

bool NetDriver::listen(std::uint16_t port, int players, bool thisComputerOnly) {
    close();
    if (!startEnet()) {
        return false;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    if (thisComputerOnly) {
        enet_address_set_host_ip(&address, "127.0.0.1");
    }
    address.port = port;
    ENetHost* made = enet_host_create(&address, std::size_t(players > 0 ? players : 1), 2, 0, 0);
    if (made == nullptr) {
        Log::print(2, "LogNet", "Could not listen on port %u (in use?)", unsigned(port));
        return false;
    }
    Platform::ignoreUdpConnectionResets(int(made->socket));
    host = made;
    Log::print(0, "LogNet", "Server listening on UDP port %u (%d players%s)", unsigned(port), players,
               thisComputerOnly ? ", this computer only" : "");
    return true;
}

bool NetDriver::connect(const std::string& hostName, std::uint16_t port) {
    close();
    if (!startEnet()) {
        return false;
    }
    ENetHost* made = nullptr;
    if (hostName == "127.0.0.1" || hostName == "localhost") {
        ENetAddress local{};
        enet_address_set_host_ip(&local, "127.0.0.1");
        local.port = 0;
        made = enet_host_create(&local, 1, 2, 0, 0);
    } else {
        made = enet_host_create(nullptr, 1, 2, 0, 0);
    }
    if (made == nullptr) {
        return false;
    }
    Platform::ignoreUdpConnectionResets(int(made->socket));
    ENetAddress server{};
    if (enet_address_set_host(&server, hostName.c_str()) != 0) {
        Log::print(2, "LogNet", "Unknown host %s", hostName.c_str());
        enet_host_destroy(made);
        return false;
    }
    server.port = port;
    ENetPeer* peer = enet_host_connect(made, &server, 2, 0);
    if (peer == nullptr) {
        enet_host_destroy(made);
        return false;
    }
    host = made;
    peers.assign(1, peer);
    Log::print(0, "LogNet", "Connecting to %s:%u", hostName.c_str(), unsigned(port));
    return true;
}

void NetDriver::close() {
    if (host == nullptr) {
        return;
    }
    delayed.clear();
    delayed.shrink_to_fit();
    lastReliableDue = 0.0;
    for (ENetPeer* peer : peers) {
        if (peer != nullptr) {
            enet_peer_disconnect_now(peer, 0);
        }
    }
    enet_host_flush(host);
    enet_host_destroy(host);
    host = nullptr;
    peers.clear();
}

ENetPeer* NetDriver::slot(std::uint32_t id) const {
    if (id == 0 || id > peers.size()) {
        return nullptr;
    }
    return peers[id - 1];
}

void NetDriver::send(std::uint32_t peer, const void* data, std::size_t size, std::uint8_t channel) {
    if (host == nullptr || slot(peer) == nullptr) {
        return;
    }
    ++packetsSent;
    if (!emulating()) {
        sendNow(peer, data, size, channel);
    } else {
        queueEmulated(peer, data, size, channel);
    }
}

void NetDriver::broadcast(const void* data, std::size_t size, std::uint8_t channel) {
    if (host == nullptr) {
        return;
    }
    ++packetsSent;
    if (!emulating()) {
        sendNow(0, data, size, channel);
        return;
    }
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (peers[i] != nullptr && peers[i]->state == ENET_PEER_STATE_CONNECTED) {
            queueEmulated(std::uint32_t(i + 1), data, size, channel);
        }
    }
}

void NetDriver::sendNow(std::uint32_t peer, const void* data, std::size_t size, std::uint8_t channel) {
    if (host == nullptr) {
        return;
    }
    if (peer != 0) {
        ENetPeer* target = slot(peer);
        if (target == nullptr) {
            return;
        }
        ENetPacket* packet = makePacket(data, size, channel);
        if (packet == nullptr) {
            return;
        }
        if (enet_peer_send(target, channel, packet) != 0) {
            enet_packet_destroy(packet);
            return;
        }
        bytesSent += size;
        return;
    }
    ENetPacket* packet = makePacket(data, size, channel);
    if (packet == nullptr) {
        return;
    }
    enet_host_broadcast(host, channel, packet);
    bytesSent += std::uint64_t(size) * std::uint64_t(connectedPeerCount());
}

void NetDriver::disconnectPeer(std::uint32_t peer) {
    if (host == nullptr) {
        return;
    }
    if (ENetPeer* target = slot(peer)) {
        enet_peer_disconnect_later(target, 0);
    }
}

int NetDriver::connectedPeerCount() const {
    int count = 0;
    for (ENetPeer* peer : peers) {
        count += peer != nullptr && peer->state == ENET_PEER_STATE_CONNECTED;
    }
    return count;
}

std::vector<NetDriver::PeerStats> NetDriver::peerStats() const {
    std::vector<PeerStats> list;
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const ENetPeer* peer = peers[i];
        if (peer == nullptr || peer->state != ENET_PEER_STATE_CONNECTED) {
            continue;
        }
        PeerStats stats;
        stats.id = int(i + 1);
        stats.address = addressText(peer->address);
        stats.roundTripMs = peer->roundTripTime;
        stats.packetLoss = float(peer->packetLoss) / 65536.0f;
        list.push_back(std::move(stats));
    }
    return list;
}

std::uint32_t NetDriver::peerIdFor(ENetPeer* peer) {
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (peers[i] == peer) {
            return std::uint32_t(i + 1);
        }
    }
    for (std::size_t i = 0; i < peers.size(); ++i) {
        if (peers[i] == nullptr) {
            peers[i] = peer;
            return std::uint32_t(i + 1);
        }
    }
    peers.push_back(peer);
    return std::uint32_t(peers.size());
}

void NetDriver::poll(std::vector<Event>& events, std::uint32_t timeoutMs) {
    if (host == nullptr) {
        return;
    }
    if (!delayed.empty()) {
        releaseDue(false);
    }
    ENetEvent event;
    std::uint32_t wait = timeoutMs;
    while (enet_host_service(host, &event, wait) > 0) {
        wait = 0;
        switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: {
            enet_peer_timeout(event.peer, 0, 20000, 30000);
            events.push_back(Event{EventKind::Connect, peerIdFor(event.peer), 0, {}});
            break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
            const std::uint32_t id = peerIdFor(event.peer);
            peers[id - 1] = nullptr;
            events.push_back(Event{EventKind::Disconnect, id, 0, {}});
            break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
            ENetPacket* packet = event.packet;
            bytesReceived += packet->dataLength;
            if (emulation.in_loss > 0.0f && event.channelID != 0 && emulation.in_loss > nextRandom() * 100.0f) {
                ++inDropped;
                enet_packet_destroy(packet);
                break;
            }
            Event received{EventKind::Receive, peerIdFor(event.peer), event.channelID, {}};
            received.data.assign(packet->data, packet->data + packet->dataLength);
            enet_packet_destroy(packet);
            events.push_back(std::move(received));
            break;
        }
        default:
            break;
        }
    }
}

void NetDriver::flush() {
    if (!delayed.empty()) {
        releaseDue(false);
    }
    if (host != nullptr) {
        enet_host_flush(host);
    }
}

std::uint16_t NetDriver::boundPort() const {
    return host != nullptr ? host->address.port : 0;
}
