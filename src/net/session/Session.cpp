// The play session's state and its small operations.
//
// Every world owns one driver, made standalone; hosting, joining and replay
// playback move it into the other modes and back. A server keeps one record
// per client peer and sends "to everybody" only to the peers that have
// completed their join, one driver send each, so a peer still loading its
// level never receives messages about a world it does not have yet. A client
// has exactly one peer, the server, and sends everything there whatever peer
// the caller named.
//
// Replicated uids come from two server counters: joining players' pawns from
// 1,000,000, actors that gameplay code spawns from 2,000,000. Uids read from
// the level file are below both and equal on every machine.

#include "net/session/Session.h"

#include "core/Log.h"
#include "core/netcodec/NetCodec.h"
#include "gameplay/GameWorld.h"

#include <algorithm>

namespace GameNet {

namespace {

bool dedicatedServer = false;
bool showStats = false;
NetEmulation defaultEmulation;

} // namespace

Mode mode(const Driver& d) {
    return d.mode;
}

bool connected(const Driver& d) {
    return d.mode == Mode::Server || (d.mode == Mode::Client && d.connected);
}

bool isConnectedClient(const Driver& d) {
    return d.mode == Mode::Client && d.connected;
}

bool hasAuthority(const Driver& d) {
    return d.mode == Mode::Standalone || d.mode == Mode::Server;
}

double serverTime(const Driver& d) {
    return d.mode == Mode::Client ? d.time + d.clockOffset : d.time;
}

double interpolationTime(const Driver& d) {
    return d.mode == Mode::Client ? d.time + d.clockOffset - double(d.settings.interpolationDelay) : d.time;
}

float ping(const Driver& d, std::uint32_t peer) {
    if (d.mode == Mode::Client) {
        return d.roundTripMs / 1000.0f;
    }
    const auto found = d.peerRecords.find(peer);
    return found != d.peerRecords.end() ? found->second.roundTripMs / 1000.0f : 0.0f;
}

std::uint64_t allocateUid(Driver& d) {
    return d.nextSpawnUid++;
}

Stats stats(const Driver& d) {
    Stats s;
    s.peers = std::uint32_t(d.connectedPeerCount());
    if (d.mode == Mode::Server) {
        for (const auto& entry : d.peerRecords) {
            s.pawns += entry.second.pawn != 0;
        }
    } else {
        s.pawns = std::uint32_t(d.remoteActors.size());
    }
    s.snapshotsPerSecond = d.snapshotsPerSecond;
    s.bytesIn = d.bytesReceived;
    s.bytesOut = d.bytesSent;
    for (const NetDriver::PeerStats& peer : d.peerStats()) {
        s.worstPeerRoundTrip = std::max(s.worstPeerRoundTrip, peer.roundTripMs);
    }
    s.ping = d.roundTripMs;
    if (d.mode == Mode::Server) {
        for (const auto& entry : d.peerRecords) {
            s.ping = std::max(s.ping, entry.second.roundTripMs);
        }
    }
    s.kbpsIn = d.kbpsIn;
    s.kbpsOut = d.kbpsOut;
    s.lossIn = d.lossIn;
    s.lossOut = d.lossOut;
    s.correctionsPerSecond = d.correctionsPerSecond;
    s.corrections = d.corrections;
    s.movesSent = d.movesSent;
    s.movesPlayed = d.movesPlayed;
    s.movesRefused = d.movesRefused;
    s.unansweredMoves = std::uint32_t(d.moveHistory.size());
    s.predictionError = d.predictionError;
    s.worstPredictionError = d.worstPredictionError;
    s.rpcSent = d.rpcSent;
    s.rpcReceived = d.rpcReceived;
    s.rpcRefused = d.rpcRefused;
    s.actors = std::uint32_t(d.mode == Mode::Client ? d.remoteActors.size() : d.variables.size());
    return s;
}

bool isDedicated() {
    return dedicatedServer;
}

void setDedicated(bool dedicated) {
    dedicatedServer = dedicated;
}

bool& showStatsFlag() {
    return showStats;
}

NetEmulation& defaultEmulationRef() {
    return defaultEmulation;
}

void send(Driver& d, std::uint32_t peer, const std::vector<std::uint8_t>& message, bool reliable) {
    const std::uint8_t channel = reliable ? 0 : 1;
    if (d.mode == Mode::Client) {
        d.NetDriver::send(1, message.data(), message.size(), channel);
    } else if (d.mode == Mode::Server) {
        if (peer != 0) {
            d.NetDriver::send(peer, message.data(), message.size(), channel);
            return;
        }
        for (const auto& entry : d.peerRecords) {
            if (entry.second.joined) {
                d.NetDriver::send(entry.first, message.data(), message.size(), channel);
            }
        }
    }
}

void sendRaw(Driver& d, std::uint32_t peer, const std::vector<std::uint8_t>& message) {
    if (d.mode == Mode::Client) {
        d.NetDriver::send(1, message.data(), message.size(), 0);
    } else if (d.mode == Mode::Server && peer != 0) {
        d.NetDriver::send(peer, message.data(), message.size(), 0);
    }
}

void sendData(Driver& d, const std::string& channel, const std::string& payload, std::uint32_t peer) {
    if (d.mode != Mode::Client && d.mode != Mode::Server) {
        return;
    }
    Net::Writer writer;
    writer.u8(d.mode == Mode::Server ? 6 : 3);
    writer.string(channel);
    writer.string(payload);
    if (d.mode == Mode::Client) {
        d.NetDriver::send(1, writer.bytes.data(), writer.bytes.size(), 0);
    } else if (peer != 0) {
        d.NetDriver::send(peer, writer.bytes.data(), writer.bytes.size(), 0);
    } else {
        d.broadcast(writer.bytes.data(), writer.bytes.size(), 0);
    }
}

std::vector<DataMessage> takeDataMessages(Driver& d) {
    std::vector<DataMessage> taken;
    taken.swap(d.dataMessages);
    return taken;
}

void setReplaySpeed(Driver& d, float speed) {
    d.replaySpeed = std::isnan(speed) ? 0.0f : std::clamp(speed, 0.0f, 16.0f);
}

bool isRecording(const Driver& d) {
    return d.replayFile.is_open();
}

void stopRecording(Driver& d) {
    if (!d.replayFile.is_open()) {
        return;
    }
    d.replayFile.close();
    Log::print(0, "LogNet", "Replay recorded: %d snapshots", d.replaySnapshots);
}

bool travel(Driver& d, GameWorld& world, const std::string& level) {
    if (d.mode == Mode::Client || d.mode == Mode::Replay) {
        return false;
    }
    if (d.mode == Mode::Server) {
        Net::Writer writer;
        writer.u8(10);
        writer.string(level);
        d.broadcast(writer.bytes.data(), writer.bytes.size(), 0);
        d.flush();
        d.travelling = true;
        Log::print(0, "LogNet", "Travelling to %s with %u client(s)", level.c_str(), unsigned(d.peerRecords.size()));
    }
    world.requestLevel(level);
    return true;
}

void setEmulation(Driver& d, const NetEmulation& settings) {
    d.settings.emulation = settings;
    d.settings.emulationOn = true;
    d.emulation = settings;
}

} // namespace GameNet
