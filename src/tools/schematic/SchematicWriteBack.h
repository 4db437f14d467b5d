#pragma once
/// Writing an actor made from a Schematic class back into a class asset: its root's and parts' component data, the
/// offsets of its parts, and plain actors attached to it as new components, so that new copies of the class look
/// like the actor. Only the asset in memory changes; saving it is the caller's.

#include "ecs/Entity.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

class Scene;

namespace KGraph {
struct Asset;
}

namespace Schematic {

/// False with "not a copy of a Schematic class" when the actor is gone or has no class; the asset is then unchanged.
bool applyActorToClass(Scene& scene, entt::entity actor, KGraph::Asset& asset, std::string* error = nullptr);
/// An entity of the actor as component data: without actor keys and (on the root) script; a part's own script and
/// its offset to its parent; otherwise the default transform when it has keys.
nlohmann::json partRecord(Scene& scene, entt::entity actor, entt::entity entity, const nlohmann::json& defaultTransform);
/// The JSON merge patch that turns `from` into `to`.
nlohmann::json mergePatchDiff(const nlohmann::json& from, const nlohmann::json& to);
/// An own component's record replaced, or an inherited one's override set to the difference (removed when none).
void storeComponentRecord(KGraph::Asset& asset, const std::string& name, const nlohmann::json& record);

} // namespace Schematic
