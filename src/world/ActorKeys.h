#pragma once
/// The world's keys of one actor's entity object, at the end of the scene's entity pass (the scene's `worldKeys`
/// hook): written, read and copied in a fixed order. Today that is the landscape's edit layers
/// ("landscapeLayers"). Called by the scene on the thread that owns it.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

class Scene;

namespace World {

/// Adds the world's keys of the actor to its entity object.
void writeActorKeys(Scene& scene, entt::entity entity, nlohmann::json& object);
/// Reads them back, after the actor's scene components (its landscape among them) were read. Throws the JSON
/// library's type errors.
void readActorKeys(Scene& scene, entt::entity entity, const nlohmann::json& object);
/// Gives a duplicated actor copies of the source's world components.
void copyActorKeys(Scene& scene, entt::entity source, entt::entity copy);

} // namespace World
