// Joining a play session, both sides.
//
// A client's transport connects, it says `Hello` with the protocol version and
// its player name, and waits. The server answers a wrong version (or an
// unreadable hello) with `Reject` "version" and cuts the peer; otherwise it
// gives the peer a pawn id from the pawn counter, places it on a golden-angle
// circle of 2.5 m around the template pawn and sends `Welcome`. Only joined
// peers receive what the server sends to everybody, so a peer counts as
// joined from its welcome on, on both sides. After a `Reject` a client keeps
// the reason as its status and does not try again.

#include "net/session/Play.h"
#include "net/session/Protocol.h"
#include "net/session/Replication.h"
#include "net/session/SessionHooks.h"

#include "core/Log.h"
#include "core/netcodec/NetCodec.h"

#include <cmath>

namespace GameNet {

std::string cutUtf8(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) {
        return text;
    }
    std::size_t end = maxBytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the character that would be split.
    while (end > 0 && (std::uint8_t(text[end]) & 0xC0u) == 0x80u) {
        --end;
    }
    return text.substr(0, end);
}

glm::vec3 spawnPointFor(std::uint32_t peer, const glm::vec3& templatePosition) {
    const double angle = double(peer) * 2.39996;
    return templatePosition + glm::vec3(float(2.5 * std::cos(angle)), 1.25f, float(2.5 * std::sin(angle)));
}

void sendHello(Driver& d) {
    Net::Writer w;
    w.u8(std::uint8_t(ToServer::Hello));
    w.u32(protocolVersion);
    w.string(d.playerName.empty() ? std::string("Player") : cutUtf8(d.playerName, maxPlayerNameBytes));
    d.NetDriver::send(1, w.bytes.data(), w.bytes.size(), 0);
    d.status = "Connected, joining...";
}

void playerJoined(Driver& d, Peer& peer) {
    const glm::vec3 spawn = spawnPointFor(peer.id, glm::vec3(0.0f));
    peer.pawn = d.nextPawnUid++;
    peer.joined = true;
    peer.hasMove = false;
    peer.lastMove = 0;
    peer.moveBudget = 60.0 * double(d.settings.budgetSlack);
    peer.lastSnapshotSent = 0;
    peer.ackedSnapshot = 0;
    peer.lastMoveTime = d.time;
    peer.sentSnapshots.clear();
    d.owners[peer.pawn] = peer.id;

    Net::Writer w;
    w.u8(std::uint8_t(ToClient::Welcome));
    w.u32(peer.id);
    w.varint(peer.pawn);
    w.varint(d.templatePawn);
    w.u32(std::uint32_t(d.time * 1000.0));
    w.position(spawn);
    w.u8(isDedicated() ? 1 : 0);
    d.NetDriver::send(peer.id, w.bytes.data(), w.bytes.size(), 0);

    if (sessionHooks().storePlayerJoined) {
        sessionHooks().storePlayerJoined(d, peer.id, peer.name, peer.pawn);
    }
    Log::print(0, "LogNet", "%s joined (peer %u, pawn %llu)", peer.name.c_str(), peer.id,
               static_cast<unsigned long long>(peer.pawn));
}

bool serverJoinMessage(Driver& d, std::uint32_t peerId, std::uint8_t type, Net::Reader& reader) {
    if (type != std::uint8_t(ToServer::Hello) && type != std::uint8_t(ToServer::Ready)) {
        return false;
    }
    Peer& peer = d.peerRecords[peerId];
    peer.id = peerId;
    if (type == std::uint8_t(ToServer::Ready)) {
        if (!peer.joined && !peer.name.empty()) {
            playerJoined(d, peer);
        }
        return true;
    }
    const std::uint32_t version = reader.u32();
    std::string name = reader.string();
    if (reader.error || version != protocolVersion) {
        Net::Writer w;
        w.u8(std::uint8_t(ToClient::Reject));
        w.string("version");
        d.NetDriver::send(peerId, w.bytes.data(), w.bytes.size(), 0);
        d.disconnectPeer(peerId);
        return true;
    }
    peer.name = name.empty() ? std::string("Player") : cutUtf8(name, maxPlayerNameBytes);
    if (!peer.joined) {
        playerJoined(d, peer);
    }
    return true;
}

bool clientJoinMessage(Driver& d, std::uint8_t type, Net::Reader& reader) {
    if (type == std::uint8_t(ToClient::Reject)) {
        const std::string reason = reader.string();
        if (!reader.error) {
            d.status = "Rejected: " + cutUtf8(reason, maxPlayerNameBytes);
            d.rejected = true;
            Log::print(0, "LogNet", "%s", d.status.c_str());
        }
        return true;
    }
    if (type != std::uint8_t(ToClient::Welcome)) {
        return false;
    }
    const std::uint32_t peer = reader.u32();
    const std::uint64_t pawn = reader.varint();
    const std::uint64_t templatePawn = reader.varint();
    const std::uint32_t serverClockMs = reader.u32();
    const glm::vec3 spawn = reader.position();
    const bool dedicated = reader.u8() == 1;
    if (reader.error) {
        return true;
    }
    d.localPeer = peer;
    d.localPawn = pawn;
    d.templatePawn = templatePawn;
    d.serverDedicated = dedicated;
    d.spawnPoint = spawn;
    d.clockOffset = double(serverClockMs) / 1000.0 - d.time;
    d.owners[pawn] = peer;
    d.moveHistory.clear();
    d.correctionOffset = glm::vec3(0.0f);
    d.correcting = false;
    d.connected = true;
    d.travelling = false;
    d.status = "Online (peer " + std::to_string(peer) + ")";
    Log::print(0, "LogNet", "Joined the server as peer %u, pawn %llu", peer, static_cast<unsigned long long>(pawn));
    return true;
}

void peerLeft(Driver& d, std::uint32_t peer, std::uint64_t pawn) {
    if (pawn != 0) {
        d.owners.erase(pawn);
        Net::Writer w;
        w.u8(std::uint8_t(ToClient::Despawn));
        w.varint(pawn);
        d.broadcast(w.bytes.data(), w.bytes.size(), 0);
    }
    for (auto& entry : d.owners) {
        if (entry.second == peer) {
            entry.second = 0;
        }
    }
}

void clientDisconnected(Driver& d) {
    if (d.rejected) {
        // The reason stays shown; a rejected client does not try again.
    } else if (d.connected || d.travelling) {
        d.status = "Disconnected from the server";
    } else if (d.transportConnected) {
        d.status = "The server refused the connection";
    } else {
        d.status = "No server answered at " + d.serverHost + ":" + std::to_string(d.serverPort);
    }
    Log::print(0, "LogNet", "%s", d.status.c_str());
    d.connected = false;
    d.transportConnected = false;
}

} // namespace GameNet
