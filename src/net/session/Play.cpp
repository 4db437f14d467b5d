// The session's least play: making drivers for worlds, hosting, connecting,
// disconnecting, the players list, and the ticks that poll the driver and
// hand each message to its handler. The welcome, snapshots and replays join
// here as the play sessions grow; until then a server counts a client as
// joined as soon as it connects.
//
// Message kinds handled here: 2 moves (server), 3 data (server), 6 data
// (client). Others are left to the handlers registered with
// `setMessageHandler`, which the gameplay replication uses for kind 33.

#include "net/session/Play.h"

#include "core/Log.h"
#include "core/netcodec/NetCodec.h"
#include "gameplay/GameWorld.h"
#include "net/session/GameplaySenders.h"
#include "net/session/Protocol.h"
#include "net/session/Replication.h"
#include "net/session/SessionHooks.h"

#include <chrono>

namespace GameNet {

namespace {

double playSteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Keeps the newest `maxQueuedDataMessages` until a script takes them; the first overflow is logged once.
void queueDataMessage(Driver& d, DataMessage message) {
    if (d.dataMessages.size() >= maxQueuedDataMessages) {
        if (!d.dataQueueWarned) {
            d.dataQueueWarned = true;
            Log::print(1, "LogNet", "Custom messages: nobody takes them; only the newest %zu are kept",
                       maxQueuedDataMessages);
        }
        d.dataMessages.erase(d.dataMessages.begin());
    }
    d.dataMessages.push_back(std::move(message));
}

MessageHandler& gameplayHandler() {
    static MessageHandler handler;
    return handler;
}

void resetSession(Driver& d) {
    d.mode = Mode::Standalone;
    d.status = "Standalone";
    d.connected = false;
    d.localPeer = 0;
    d.localPawn = 0;
    d.peerRecords.clear();
    d.variables.clear();
    d.owners.clear();
    d.remoteActors.clear();
    d.removedActors.clear();
    d.locallySimulated.clear();
    d.baselines.clear();
    d.moveHistory.clear();
    d.travelling = false;
    d.transportConnected = false;
    d.rejected = false;
    d.templatePawn = 0;
    d.serverDedicated = false;
}

void handleReceive(Driver& d, Scene& scene, GameWorld& world, const NetDriver::Event& event) {
    if (event.data.empty()) {
        return;
    }
    Net::Reader reader(event.data.data() + 1, event.data.size() - 1);
    const std::uint8_t kind = event.data[0];
    if (d.mode == Mode::Server && serverJoinMessage(d, event.peer, kind, reader)) {
        return;
    }
    if (d.mode == Mode::Client && clientJoinMessage(d, kind, reader)) {
        return;
    }
    if (d.mode == Mode::Server && kind == 2) {
        const auto peer = d.peerRecords.find(event.peer);
        if (peer != d.peerRecords.end()) {
            readMoves(d, scene, world, peer->second, reader);
        }
    } else if ((d.mode == Mode::Server && kind == 3) || (d.mode == Mode::Client && kind == 6)) {
        DataMessage message;
        message.channel = cutUtf8(reader.string(), maxPlayerNameBytes);
        message.payload = reader.string();
        message.from = d.mode == Mode::Client ? 1 : event.peer;
        if (!reader.error) {
            queueDataMessage(d, std::move(message));
        }
    } else if (kind == 32) {
        const auto peer = d.peerRecords.find(event.peer);
        if (d.mode == Mode::Server && peer != d.peerRecords.end() && peer->second.joined &&
            sessionHooks().storeHandleRequest) {
            sessionHooks().storeHandleRequest(d, &scene, event.peer, reader);
        } else if (d.mode == Mode::Client && sessionHooks().storeHandleAnswer) {
            sessionHooks().storeHandleAnswer(d, &world, reader);
        }
    } else if (kind == 33 && gameplayHandler()) {
        gameplayHandler()(d, scene, world, event.peer, reader);
    }
}

} // namespace

void setMessageHandler(MessageHandler handler) {
    gameplayHandler() = std::move(handler);
}

bool host(Driver& d, std::uint16_t port, int players, bool thisComputerOnly) {
    disconnect(d);
    d.emulation = d.settings.emulationOn ? d.settings.emulation : defaultEmulationRef();
    if (!d.listen(port, players, thisComputerOnly)) {
        d.status = "Could not open port " + std::to_string(port);
        return false;
    }
    if (sessionHooks().storeLoadSettings) {
        sessionHooks().storeLoadSettings(d);
    }
    d.mode = Mode::Server;
    d.time = 0.0;
    d.status = "Server on port " + std::to_string(d.boundPort());
    return true;
}

bool connect(Driver& d, const std::string& address, std::uint16_t port) {
    disconnect(d);
    d.emulation = d.settings.emulationOn ? d.settings.emulation : defaultEmulationRef();
    if (!d.NetDriver::connect(address, port)) {
        d.status = "Could not reach " + address;
        return false;
    }
    d.mode = Mode::Client;
    d.serverHost = address;
    d.serverPort = port;
    d.status = "Connecting to " + address + ":" + std::to_string(port);
    return true;
}

void disconnect(Driver& d) {
    if (d.mode != Mode::Standalone && sessionHooks().storeClearSession) {
        sessionHooks().storeClearSession(d);
    }
    d.close();
    resetSession(d);
}

std::vector<std::uint32_t> players(const Driver& d) {
    std::vector<std::uint32_t> list;
    for (const auto& entry : d.peerRecords) {
        if (entry.second.joined) {
            list.push_back(entry.first);
        }
    }
    return list;
}

void advance(Driver& d, float dt) {
    d.time += double(dt);
    if (d.mode == Mode::Server) {
        const double cap = double(d.settings.budgetSlack) * 60.0;
        for (auto& entry : d.peerRecords) {
            Peer& peer = entry.second;
            peer.moveBudget = std::min(peer.moveBudget + double(d.settings.budgetFactor) * 60.0 * double(dt), cap);
        }
    }
}

void receiveTick(Driver& d, Scene& scene, GameWorld& world) {
    d.scene = &scene;
    d.world = &world;
    const double now = playSteadySeconds();
    const float beaconDt = d.lastReceiveTick > 0.0 ? float(now - d.lastReceiveTick) : 0.0f;
    d.lastReceiveTick = now;
    if (sessionHooks().onlineTickBeacon) {
        sessionHooks().onlineTickBeacon(d, beaconDt);
    }
    std::vector<NetDriver::Event> events;
    d.poll(events, 0);
    for (const NetDriver::Event& event : events) {
        if (event.kind == NetDriver::EventKind::Connect) {
            if (d.mode == Mode::Server) {
                Peer& peer = d.peerRecords[event.peer];
                peer = Peer();
                peer.id = event.peer;
                Log::print(0, "LogNet", "Client %u connected", event.peer);
            } else if (d.mode == Mode::Client) {
                d.transportConnected = true;
                sendHello(d);
            }
        } else if (event.kind == NetDriver::EventKind::Disconnect) {
            const auto known = d.peerRecords.find(event.peer);
            if (d.mode == Mode::Server && known != d.peerRecords.end()) {
                Log::print(0, "LogNet", "%s left", known->second.name.c_str());
                const std::uint64_t pawn = known->second.pawn;
                d.peerRecords.erase(known);
                peerLeft(d, event.peer, pawn);
                if (sessionHooks().storePeerLeft) {
                    sessionHooks().storePeerLeft(d, event.peer);
                }
                dropPeerReplication(d, event.peer);
            } else if (d.mode == Mode::Client) {
                clientDisconnected(d);
            }
        } else {
            handleReceive(d, scene, world, event);
        }
    }
    if (d.mode == Mode::Client || d.mode == Mode::Replay) {
        interpolate(d, scene, world);
    }
}

void sendTick(Driver& d) {
    if (d.mode == Mode::Server || d.mode == Mode::Client) {
        d.flush();
    }
}

void installHooks() {
    Hooks& table = hooks();
    table.createDriver = [] { return new Driver(); };
    table.destroyDriver = [](Driver* d) {
        if (sessionHooks().storeDropSession) {
            sessionHooks().storeDropSession(*d);
        }
        if (sessionHooks().onlineForgetDriver) {
            sessionHooks().onlineForgetDriver(*d);
        }
        dropReplicationState(d);
        delete d;
    };
    table.beginReplication = [](Driver* d, Scene& scene) {
        d->scene = &scene;
        beginReplication(*d, scene);
    };
    table.endPlay = [](Driver* d) {
        if (sessionHooks().storeClearListeners) {
            sessionHooks().storeClearListeners(*d);
        }
        endReplication(*d);
        d->handlers.clear();
        if (!d->travelling) {
            disconnect(*d);
        }
        d->scene = nullptr;
        d->world = nullptr;
    };
    table.receiveTick = [](Driver* d, Scene& scene, GameWorld& world) { receiveTick(*d, scene, world); };
    table.tickGameplay = [](Driver* d, Scene&, GameWorld&, float dt) {
        advance(*d, dt);
        tickReplicationStats(*d, dt);
    };
    table.sendTick = [](Driver* d, Scene&, GameWorld&, float) { sendTick(*d); };
    table.isClientSide = [](const GameWorld& world) {
        return world.net != nullptr && (isConnectedClient(*world.net) || world.net->mode == Mode::Replay);
    };
    table.mode = [](const GameWorld& world) { return world.net != nullptr ? int(world.net->mode) : 0; };
    table.predictionKey = [](const GameWorld& world) {
        return world.net != nullptr ? replicationState(world.net).predictionKey : std::uint16_t(0);
    };
    table.setPredictionKey = [](GameWorld& world, std::uint16_t key) {
        if (world.net != nullptr) {
            replicationState(world.net).predictionKey = key;
        }
    };
    installGameplayHooks();
}

} // namespace GameNet
