#pragma once
/// The game world's calls into the network play session. The session sits above the game world, so the world
/// declares here what it calls and the network fills the table at start-up; the inline `GameNet` functions keep the
/// session's names at the call sites. With nothing registered the world plays standalone: no driver, no replication,
/// no client or server work, never client side, never predicting (key 0), and the gameplay senders stay silent.
///
/// The table is process-wide, filled once before any world is made, then only read. Main thread.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <string>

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

    // Client-predicted abilities and the gameplay messages of the runtime. A prediction key is 1..65535, 0 none.
    std::function<std::uint16_t(const GameWorld&)> predictionKey; ///< the key in force
    std::function<void(GameWorld&, std::uint16_t key)> setPredictionKey;
    /// Client: records the activation (its costs and cooldown) for a later confirmation or rollback; the new key.
    std::function<std::uint16_t(GameWorld&, entt::entity actor, const std::string& ability)> recordPrediction;
    std::function<void(GameWorld&, entt::entity actor, const std::string& ability, entt::entity target,
                       std::uint16_t key)>
        sendActivateAbility; ///< client: asks the server to run the activation
    std::function<void(GameWorld&, entt::entity actor, const std::string& ability)> sendCancelAbility;
    std::function<void(GameWorld&, entt::entity actor, const std::string& ability, float heldSeconds)>
        sendReleaseAbility;
    std::function<void(GameWorld&, entt::entity target, entt::entity instigator, float dealt, const std::string& type,
                       float health, const glm::vec3& hitPoint, bool headshot, bool killed)>
        sendDamage; ///< server: a hit to the clients
    std::function<void(GameWorld&, entt::entity actor, entt::entity killer, const glm::vec3& direction)> sendDeath;
    std::function<void(GameWorld&, entt::entity actor)> sendRevive;
    /// Client: asks the server to act on the player's inventory (action 3 uses an item); whether it was sent.
    std::function<bool(GameWorld&, std::uint8_t action, std::int64_t slot, std::int64_t count)> sendItemRequest;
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
inline std::uint16_t predictionKey(const GameWorld& world) {
    return hooks().predictionKey ? hooks().predictionKey(world) : 0;
}
inline void setPredictionKey(GameWorld& world, std::uint16_t key) {
    if (hooks().setPredictionKey) {
        hooks().setPredictionKey(world, key);
    }
}
inline std::uint16_t recordPrediction(GameWorld& world, entt::entity actor, const std::string& ability) {
    return hooks().recordPrediction ? hooks().recordPrediction(world, actor, ability) : 0;
}
inline void sendActivateAbility(GameWorld& world, entt::entity actor, const std::string& ability, entt::entity target,
                                std::uint16_t key) {
    if (hooks().sendActivateAbility) {
        hooks().sendActivateAbility(world, actor, ability, target, key);
    }
}
inline void sendCancelAbility(GameWorld& world, entt::entity actor, const std::string& ability) {
    if (hooks().sendCancelAbility) {
        hooks().sendCancelAbility(world, actor, ability);
    }
}
inline bool sendItemRequest(GameWorld& world, std::uint8_t action, std::int64_t slot, std::int64_t count) {
    return hooks().sendItemRequest ? hooks().sendItemRequest(world, action, slot, count) : false;
}
inline void sendReleaseAbility(GameWorld& world, entt::entity actor, const std::string& ability, float heldSeconds) {
    if (hooks().sendReleaseAbility) {
        hooks().sendReleaseAbility(world, actor, ability, heldSeconds);
    }
}
inline void sendDamage(GameWorld& world, entt::entity target, entt::entity instigator, float dealt,
                       const std::string& type, float health, const glm::vec3& hitPoint, bool headshot, bool killed) {
    if (hooks().sendDamage) {
        hooks().sendDamage(world, target, instigator, dealt, type, health, hitPoint, headshot, killed);
    }
}
inline void sendDeath(GameWorld& world, entt::entity actor, entt::entity killer, const glm::vec3& direction) {
    if (hooks().sendDeath) {
        hooks().sendDeath(world, actor, killer, direction);
    }
}
inline void sendRevive(GameWorld& world, entt::entity actor) {
    if (hooks().sendRevive) {
        hooks().sendRevive(world, actor);
    }
}

} // namespace GameNet
