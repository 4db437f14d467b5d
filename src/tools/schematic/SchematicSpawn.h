#pragma once
/// Construction of an actor from a Schematic class: the actor's own entity stands for the class's root component
/// and runs the class as its script; every other component becomes a part entity attached to its parent
/// component's entity. Main thread of the scene.

#include "ecs/Entity.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <string>
#include <vector>

class Scene;
struct SchematicComponent;

namespace KGraph {
struct Component;
}

namespace Schematic {

struct Class;

/// A new actor of the class at the position, turned by the yaw, with the instance's property values; named after
/// the class (a number appended when the name is taken). The null entity when the root cannot be made (logged).
entt::entity spawnFromClass(Scene& scene, const Class& cls, const glm::vec3& position, float yaw,
                            const nlohmann::json& properties);
/// The root entity's record: the root component's data, the actor keys of `actorRecord`, and the class as its
/// script with the record's script properties.
nlohmann::json rootRecord(const Class& cls, const nlohmann::json& actorRecord);
/// Makes every component but the root as a part of the actor, parents before children (at most 16 passes; what is
/// left then, cycles included, hangs on the actor), then places the new parts on their parents.
void makeComponents(Scene& scene, entt::entity actor, const Class& cls);
/// Sets the actor's class marker (added or replaced).
void markActor(Scene& scene, entt::entity actor, const SchematicComponent& marker);
/// loadClass then spawnFromClass: the null entity with the loader's text, or "the root component of " + path +
/// " cannot be made".
entt::entity spawnByPath(Scene& scene, const std::string& path, const glm::vec3& position, float yaw,
                         const nlohmann::json& properties, std::string* error);
/// Whether a Schematic actor no longer matches its class: another revision, or another count of component parts.
bool isStale(Scene& scene, entt::entity actor);
/// Makes the actor again from its class, keeping its uid, name, placement and actor keys; its parts are made anew.
/// The null entity when it is no Schematic actor or its class cannot be loaded (nothing changes), or when the new
/// actor cannot be made (logged; the old one is gone).
entt::entity remakeActor(Scene& scene, entt::entity actor);
/// Makes again the stale (or, with force, all) actors of the classes the filter selects (empty: every class; else
/// the class of that path and those derived from it); gives how many were made.
int remakeActors(Scene& scene, const std::string& classFilter, bool force);
/// The root component of a list: the first entry without a parent, else the first; null for an empty list.
const KGraph::Component* rootEntry(const std::vector<KGraph::Component>& components);
/// A transform's "scale" when it holds at least three values (a value that is no number reads 1), else the fallback.
glm::vec3 readScale(const nlohmann::json& transform, const glm::vec3& fallback);

} // namespace Schematic
