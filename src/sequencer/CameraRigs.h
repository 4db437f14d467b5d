#pragma once
/// Camera rigs: a rail (`CameraRigRailComponent`) along which a mounted actor rides, and a crane
/// (`CameraRigCraneComponent`) carrying it at the end of an arm. `updateCameraRigs` moves every mounted actor to
/// its rig's mount point; the entity-object keys "cameraRigRail" and "cameraRigCrane" are written, read and copied
/// here through the scene's hooks.
///
/// Runs on the thread that owns the scene; keeps nothing between calls (the rail curve is sampled afresh each
/// time, so edited points take effect at once).

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

class Scene;
struct CameraRigRailComponent;

namespace Sequencer {

/// Where a rig puts its mounted actor.
struct RigMount {
    glm::vec3 position{0.0f}; ///< world space, metres
    glm::vec3 rotation{0.0f}; ///< Euler degrees (pitch, yaw, roll 0)
    bool applyRotation = false; ///< whether the mounted actor takes `rotation`
};

/// Places every mounted actor: rails first, then cranes, each kind from the last in its storage to the first, so
/// when two rigs carry one actor the last handled (a crane over a rail) wins. Mounted actors that are missing, the
/// rig itself or without a transform are skipped.
void updateCameraRigs(Scene& scene);
/// The mount of a rig actor; false when the actor is not alive, has no transform or carries no rig. An actor with
/// both rigs counts as a rail.
bool rigMount(Scene& scene, entt::entity rig, RigMount& mount);
/// As `rigMount`, the rotation as a quaternion of the mount's Euler angles.
bool rigMountRotation(Scene& scene, entt::entity rig, glm::vec3& position, glm::quat& rotation, bool& applyRotation);
/// The rail curve at `position` (0..1 of its length; above 1 or NaN the end) in the rail's local space, and the
/// unit tangent there when `tangent` is given ((0, 0, 1) where the curve has no direction).
glm::vec3 railPoint(const CameraRigRailComponent& rail, float position, glm::vec3* tangent = nullptr);

/// Adds "cameraRigRail" and "cameraRigCrane" for the rig components the actor has, every field written.
void writeRigJson(Scene& scene, entt::entity entity, nlohmann::json& object);
/// Applies those keys: each one present as an object gives the actor a fresh component (added or replaced) with
/// the defaults for missing fields. Throws the JSON library's type error for a value of the wrong kind.
void readRigJson(Scene& scene, entt::entity entity, const nlohmann::json& object);
/// Gives `target` a copy of each rig component of `source`, replacing one it has.
void copyRigs(Scene& scene, entt::entity source, entt::entity target);

} // namespace Sequencer
