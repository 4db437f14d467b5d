#pragma once
/// The play session's calls into the systems above it: the item store's session state (server-kept wallets and
/// store requests, message type 32 in both directions) and the online subsystems (the local-network beacon and the
/// registry that remembers drivers). Those libraries sit above the session, so the session declares here what it
/// calls and their owners fill the table at start-up. With nothing registered every call does nothing: a server
/// keeps no wallets, store messages are ignored, no beacon runs.
///
/// The table is process-wide, filled once before any world is made, then only read. Main thread.

#include <cstdint>
#include <functional>
#include <string>

class GameWorld;
class Scene;

namespace Net {
class Reader;
} // namespace Net

namespace GameNet {

struct Driver;

struct SessionHooks {
    // ---- the item store's session state ----
    /// Hosting began (the port is open, the session is about to become a server): read the store settings.
    std::function<void(Driver&)> storeLoadSettings;
    /// The session disconnected: wallets, peers and the mirror are emptied.
    std::function<void(Driver&)> storeClearSession;
    /// Play in the world ended: the code listeners are dropped.
    std::function<void(Driver&)> storeClearListeners;
    /// The driver is being destroyed: the store's state of this session is removed.
    std::function<void(Driver&)> storeDropSession;
    /// Server: a peer joined with its name and the uid of its pawn.
    std::function<void(Driver&, std::uint32_t peer, const std::string& name, std::uint64_t pawn)> storePlayerJoined;
    /// Server: a known peer left.
    std::function<void(Driver&, std::uint32_t peer)> storePeerLeft;
    /// Server: a store message from a joined peer, the reader after the type byte.
    std::function<void(Driver&, Scene*, std::uint32_t peer, Net::Reader&)> storeHandleRequest;
    /// Client: a store message from the server, the reader after the type byte.
    std::function<void(Driver&, GameWorld*, Net::Reader&)> storeHandleAnswer;

    // ---- the online subsystems ----
    /// The local-network session beacon's frame step, run first in every client/server receive tick.
    std::function<void(Driver&, float dt)> onlineTickBeacon;
    /// The driver is being destroyed: online sessions forget it.
    std::function<void(Driver&)> onlineForgetDriver;
};

/// The process's table.
SessionHooks& sessionHooks();

} // namespace GameNet
