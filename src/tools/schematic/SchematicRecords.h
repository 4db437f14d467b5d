#pragma once
/// The Schematic records in entity JSON: "schematic" {"file", "revision" as decimal text} on an actor made from a
/// class and "schematicPart" {"owner", "component", "constructed"} on each of its parts, written, read and carried
/// over to copies through the scene's `schematic` hook.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

class Scene;
struct SceneHooks;

namespace Schematic {

void writeComponents(Scene& scene, entt::entity actor, nlohmann::json& object);
/// Adds or replaces the records from the keys present. A "schematic" without a file changes nothing; a key of the
/// wrong JSON type for its field throws the JSON library's type error (the entity reader reports it).
void readComponents(Scene& scene, entt::entity actor, const nlohmann::json& object);
/// A copy of a Schematic actor names the same class with revision 0 (stale: made again from its class); a copy of
/// a part is a plain actor.
void copyComponents(Scene& scene, entt::entity source, entt::entity copy);
/// Fills the scene's `schematic` hook with the three.
void registerSceneHooks(SceneHooks& hooks);

} // namespace Schematic
