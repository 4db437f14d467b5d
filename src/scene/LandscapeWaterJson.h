#pragma once
/// Writers and readers of the landscape, particle, water, mist wall and scene capture components in the entity
/// object (internal to the scene layer), called by the entity pass at their fixed places. A writer adds the keys of
/// the components the actor carries; a reader adds and fills the components whose keys the object holds and
/// throws the JSON library's errors on values of the wrong type.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

class Scene;

namespace SceneComponentsJson {

/// "landscape" (only while the landscape hooks are registered), then "particles".
void writeLandscapeParticles(Scene& scene, entt::entity entity, nlohmann::json& object);
void readLandscapeParticles(Scene& scene, entt::entity entity, const nlohmann::json& object);
/// "mistWall", then "sceneCapture".
void writeMistWallSceneCapture(Scene& scene, entt::entity entity, nlohmann::json& object);
void readMistWallSceneCapture(Scene& scene, entt::entity entity, const nlohmann::json& object);
/// "water".
void writeWater(Scene& scene, entt::entity entity, nlohmann::json& object);
void readWater(Scene& scene, entt::entity entity, const nlohmann::json& object);

} // namespace SceneComponentsJson
