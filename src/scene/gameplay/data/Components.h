#pragma once
/// Components of an actor by their level-file name ("character", "cloth", "heightFog", ...): read, written
/// (a JSON merge patch over the current values) and removed without knowing any component type, through the
/// scene's entity reader and writer. What scripts use to reach any component.
///
/// Nothing here throws: a failure is a message (empty on success) and leaves the actor as it was. Called by the
/// thread that owns the scene.

#include "ecs/Entity.h"

#include <nlohmann/json_fwd.hpp>

#include <string>

class Scene;

namespace Components {

/// Whether the name's component holds a physics body (read only through this interface).
bool holdsBody(const std::string& name);
/// The component's values as the level file holds them; null for a dead actor, a name that is no component
/// ("id", "name", "transform", "prefab", "script") or a component the actor lacks.
nlohmann::json read(Scene& scene, entt::entity actor, const std::string& name);
/// Whether `read` gives a value.
bool has(Scene& scene, entt::entity actor, const std::string& name);
/// Applies `value` (an object as a merge patch, null as nothing, else replacing the whole value) and puts the
/// result on the actor, adding the component when missing. The message; empty on success.
std::string write(Scene& scene, entt::entity actor, const std::string& name, const nlohmann::json& value);
/// Removes the component (no error when the actor lacks it). The message; empty on success.
std::string remove(Scene& scene, entt::entity actor, const std::string& name);

} // namespace Components
