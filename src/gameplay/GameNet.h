#pragma once
/// The game world's calls into the network play session. The session sits above the game world, so the world
/// declares here what it calls and the network fills the table at start-up; the inline `GameNet` functions keep the
/// session's names at the call sites. With nothing registered the world plays standalone: no driver, no replication,
/// no client or server work, never client side, never predicting.
///
/// The table is process-wide, filled once before any world is made, then only read. Main thread.

#include <functional>

class GameWorld;
class Scene;

namespace GameNet {

/// A world's network driver with its play-session state; owned through the hooks.
struct Driver;

struct Hooks {
    std::function<Driver*()> createDriver; ///< a driver in standalone mode
    std::function<void(Driver*)> destroyDriver;
    std::function<void(Driver*, Scene&)> beginReplication; ///< resets the gameplay replication for a new play
    std::function<void(Driver*)> endPlay; ///< drops per-play handlers; disconnects unless the server travels
    std::function<void(Driver*, Scene&, GameWorld&)> receiveTick; ///< the client's frame work
    std::function<void(Driver*, Scene&, GameWorld&, float dt)> tickGameplay; ///< gameplay replication
    std::function<void(Driver*, Scene&, GameWorld&, float dt)> sendTick; ///< the server's frame work
    std::function<bool(const GameWorld&)> isClientSide; ///< a connected client, or a replay playing
    std::function<int(const GameWorld&)> mode; ///< 0 standalone, 1 server, 2 client, 3 replay
};

/// The process's table.
Hooks& hooks();

inline Driver* createDriver() {
    return hooks().createDriver ? hooks().createDriver() : nullptr;
}
inline void destroyDriver(Driver* driver) {
    if (driver != nullptr && hooks().destroyDriver) {
        hooks().destroyDriver(driver);
    }
}
inline void beginReplication(Driver* driver, Scene& scene) {
    if (hooks().beginReplication) {
        hooks().beginReplication(driver, scene);
    }
}
inline void endPlay(Driver* driver) {
    if (hooks().endPlay) {
        hooks().endPlay(driver);
    }
}
inline void receiveTick(Driver* driver, Scene& scene, GameWorld& world) {
    if (hooks().receiveTick) {
        hooks().receiveTick(driver, scene, world);
    }
}
inline void tickGameplay(Driver* driver, Scene& scene, GameWorld& world, float dt) {
    if (hooks().tickGameplay) {
        hooks().tickGameplay(driver, scene, world, dt);
    }
}
inline void sendTick(Driver* driver, Scene& scene, GameWorld& world, float dt) {
    if (hooks().sendTick) {
        hooks().sendTick(driver, scene, world, dt);
    }
}
inline bool isClientSide(const GameWorld& world) {
    return hooks().isClientSide ? hooks().isClientSide(world) : false;
}
inline int mode(const GameWorld& world) {
    return hooks().mode ? hooks().mode(world) : 0;
}

} // namespace GameNet
