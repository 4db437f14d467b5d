#pragma once
/// The session's least play operations: hosting, connecting, disconnecting, the players list, the per-frame ticks
/// that poll the driver and hand messages on, and the filling of the game world's `GameNet` hook table. Main thread.

#include "net/session/Session.h"

#include <functional>

namespace GameNet {

/// A handler of the gameplay messages (first byte 33): (driver, scene, world, sending peer, reader after the 33).
using MessageHandler = std::function<void(Driver&, Scene&, GameWorld&, std::uint32_t, Net::Reader&)>;
void setMessageHandler(MessageHandler handler);

/// Becomes a server; the status names the bound port.
bool host(Driver& d, std::uint16_t port, int players, bool thisComputerOnly);
/// Becomes a client connecting to the server.
bool connect(Driver& d, const std::string& address, std::uint16_t port);
/// Back to standalone: the connection closed, the peers and replicated state cleared.
void disconnect(Driver& d);
/// Ids of the joined peers, ascending.
std::vector<std::uint32_t> players(const Driver& d);

// ---- joining (Joining.cpp) ----

/// Client: says hello to the server with the protocol version and the player name.
void sendHello(Driver& d);
/// Server: where the pawn of a peer appears, on a golden-angle circle of 2.5 m around the template, 1.25 m up.
glm::vec3 spawnPointFor(std::uint32_t peer, const glm::vec3& templatePosition);
/// Server: gives the peer its pawn id, welcomes it and tells the store.
void playerJoined(Driver& d, Peer& peer);
/// Server: handles `Hello` and `Ready`; false for any other type.
bool serverJoinMessage(Driver& d, std::uint32_t peer, std::uint8_t type, Net::Reader& reader);
/// Client: handles `Welcome` and `Reject`; false for any other type.
bool clientJoinMessage(Driver& d, std::uint8_t type, Net::Reader& reader);
/// Server, after a known peer's record is gone: its pawn's `Despawn` to every connected peer, and the actors it
/// owned pass to the server (owner 0).
void peerLeft(Driver& d, std::uint32_t peer, std::uint64_t pawn);
/// Client: the status after the transport went down.
void clientDisconnected(Driver& d);

/// Advances the session clock and, on a server, every peer's move budget (capped at `budgetSlack` seconds of moves).
void advance(Driver& d, float dt);
/// Polls the driver and handles what arrived; a client then interpolates.
void receiveTick(Driver& d, Scene& scene, GameWorld& world);
/// Sends what the frame queued.
void sendTick(Driver& d);

} // namespace GameNet
