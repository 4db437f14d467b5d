#pragma once
/// Construction of an actor from a Schematic class: the actor's own entity stands for the class's root component
/// and runs the class as its script; every other component becomes a part entity attached to its parent
/// component's entity. Main thread of the scene.

#include "ecs/Entity.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

class Scene;
struct SchematicComponent;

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
/// left then, cycles included, hangs on the actor), then places the attachments.
void makeComponents(Scene& scene, entt::entity actor, const Class& cls);
/// Sets the actor's class marker (added or replaced).
void markActor(Scene& scene, entt::entity actor, const SchematicComponent& marker);
/// A transform's "scale" when it holds at least three values (a value that is no number reads 1), else the fallback.
glm::vec3 readScale(const nlohmann::json& transform, const glm::vec3& fallback);

} // namespace Schematic
