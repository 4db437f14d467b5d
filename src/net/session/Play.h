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

/// Advances the session clock and, on a server, every peer's move budget (capped at `budgetSlack` seconds of moves).
void advance(Driver& d, float dt);
/// Polls the driver and handles what arrived; a client then interpolates.
void receiveTick(Driver& d, Scene& scene, GameWorld& world);
/// Sends what the frame queued.
void sendTick(Driver& d);

} // namespace GameNet
