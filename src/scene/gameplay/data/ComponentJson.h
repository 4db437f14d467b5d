#pragma once
/// The sixteen gameplay components in an actor's entity object: "abilitySystem", "viewModel", "inventory",
/// "pickup", "perception", "coverPoint", "navLink", "buildArea", "buildPiece", "safeZone", "lootContainer",
/// "lootSpawner", "constraint", "vehicle", "carrier" and "characterMovement", handled in this order; and the
/// copy of an actor's gameplay components onto another actor.
///
/// The scene calls these through its `gameFramework` hook, which `registerSceneHooks` fills at the program's
/// start-up. Reading replaces a component that the actor has with a fresh one (its play state reset) and raises
/// the JSON library's type error for a value of the wrong type, which the scene's entity reader passes on. A
/// copy carries every stored setting and leaves the play state that ties an actor to others behind. Called by
/// the thread that owns the scene.

#include "ecs/Entity.h"

#include <nlohmann/json_fwd.hpp>

class Scene;
struct SceneHooks;

namespace GameFramework {

/// Adds a block for each gameplay component the actor has (replacing what the object held under its key).
void writeComponents(Scene& scene, entt::entity actor, nlohmann::json& object);
/// Reads each block the object holds into the actor. Does nothing unless `object` is a JSON object.
void readComponents(Scene& scene, entt::entity actor, const nlohmann::json& object);
/// Gives `target` a copy of each gameplay component `source` has, play state reset; components `source` lacks
/// stay as `target` has them.
void copyComponents(Scene& scene, entt::entity source, entt::entity target);

/// Fills the scene's `gameFramework` hook with the three functions above.
void registerSceneHooks(SceneHooks& hooks);

} // namespace GameFramework
