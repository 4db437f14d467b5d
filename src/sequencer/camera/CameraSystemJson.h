#pragma once
/// The camera system's keys of an actor's entity object in level and prefab files ("gameplayCamera" and
/// "cameraShakeSource"), the copy of its components when the scene duplicates an actor, and the registration of
/// these three as the scene's camera-system hook. Called by the scene's entity writer, reader and actor copy on the
/// thread that owns the scene.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

class Scene;
struct SceneHooks;

namespace CameraSystem {

/// Adds "gameplayCamera" and "cameraShakeSource" for the components the actor has (replacing earlier values).
void writeCameraComponents(Scene& scene, entt::entity actor, nlohmann::json& object);
/// Reads those keys when they hold objects: each replaces the actor's component by a default one, then reads it.
/// A value of a type that cannot be converted raises the JSON library's type error.
void readCameraComponents(Scene& scene, entt::entity actor, const nlohmann::json& object);
/// Gives `target` copies of the components `source` has (without a requested mode or a playing shake's id).
void copyCameraComponents(Scene& scene, entt::entity source, entt::entity target);

/// Fills the scene's `cameraSystem` entity hook with the three functions above.
void registerSceneHooks(SceneHooks& hooks);

} // namespace CameraSystem
