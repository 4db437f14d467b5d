#pragma once
/// The world's keys of one actor's entity object, at the end of the scene's entity pass (the scene's `worldKeys`
/// hook): the actor's partition keys ("spatiallyLoaded", "dataLayers", "levelInstance"), then, in this fixed order,
/// world generation's components, the landscape's edit layers ("landscapeLayers") and the streamed landscape
/// ("landscapeStream", "landscapePiece"). The level variant sets join the end of the chain once they exist. Every
/// actor passes the whole chain, whether or not it has any of these components. Called by the scene on the thread
/// that owns it.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

#include <cstdint>
#include <string>

class Scene;

namespace World {

/// Whether an actor goes to the cell under it.
struct PartitionActorComponent {
    std::int8_t spatiallyLoaded = -1; ///< -1: its kind decides; 0: stays in the level file; 1: goes to its cell
};

/// An actor that places the actors of another level.
struct LevelInstanceComponent {
    std::string level; ///< path of the level file whose actors the instance places
};

/// Adds the world's keys of the actor to its entity object.
void writeActorKeys(Scene& scene, entt::entity entity, nlohmann::json& object);
/// Reads them back, after the actor's scene components (its landscape among them) were read. The partition keys
/// are read only from an object; the chain runs for any value. Throws the JSON library's type errors.
void readActorKeys(Scene& scene, entt::entity entity, const nlohmann::json& object);
/// Gives a duplicated actor copies of the source's world components (a streamed landscape's are not copied).
void copyActorKeys(Scene& scene, entt::entity source, entt::entity copy);

} // namespace World
