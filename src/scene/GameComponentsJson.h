#pragma once
/// Writers and readers of the scene's mesh, physics, gameplay, camera, sequence and audio components in the entity
/// object (internal to the scene layer). The entity pass calls each at its fixed place; a writer adds the keys of
/// the components the actor carries, a reader adds and fills the components whose keys the object holds and throws
/// the JSON library's errors on values of the wrong type. Also the small value helpers these readers share.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

#include <cstdint>
#include <string>

class Scene;

namespace SceneComponentsJson {

// --- value helpers -------------------------------------------------------------------------------------------------

/// `v` rounded to 1/`n` in single precision, halves away from zero.
float roundTo(float v, float n);
/// An integer read with a fallback, clamped to [lo, hi].
std::uint8_t valueByte(const nlohmann::json& object, const char* key, std::int32_t fallback, std::int32_t lo,
                       std::int32_t hi);

// --- mesh components: "staticMesh", "skeletalMesh", "instancedMesh", "foliage", "decal" -----------------------------

void writeStaticMesh(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeSkeletalMesh(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeFoliage(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeInstancedMesh(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeDecal(Scene& scene, entt::entity entity, nlohmann::json& object);
void readStaticMesh(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readSkeletalMesh(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readDecal(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readFoliage(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readInstancedMesh(Scene& scene, entt::entity entity, const nlohmann::json& object);

// --- physics and character: "rigidBody", "character", "playerStart", "physicalMaterial" -----------------------------

void writeBodyCharacterStart(Scene& scene, entt::entity entity, nlohmann::json& object);
void writePhysicalMaterial(Scene& scene, entt::entity entity, nlohmann::json& object);
void readBodyCharacterStart(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readPhysicalMaterial(Scene& scene, entt::entity entity, const nlohmann::json& object);

// --- gameplay: "tags", "replicated", "behaviorTree", "trigger", "interactable", "openable", "wanderAI", "script" ----

void writeReplicated(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeTags(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeBehaviorTree(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeTriggerInteractableOpenable(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeScript(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeWanderAI(Scene& scene, entt::entity entity, nlohmann::json& object);
void readBehaviorTree(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readTags(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readTriggerInteractableOpenable(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readReplicated(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readScript(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readWanderAI(Scene& scene, entt::entity entity, const nlohmann::json& object);

// --- cameras, sequences and audio: "camera", "cineCamera", "sequence", "audio", "audioVolume" -----------------------

void writeCamera(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeCineCameraSequence(Scene& scene, entt::entity entity, nlohmann::json& object);
void writeAudio(Scene& scene, entt::entity entity, nlohmann::json& object); ///< "audio", "audioVolume"
void readCamera(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readCineCameraSequence(Scene& scene, entt::entity entity, const nlohmann::json& object);
void readAudio(Scene& scene, entt::entity entity, const nlohmann::json& object); ///< "audio", "audioVolume"

} // namespace SceneComponentsJson
