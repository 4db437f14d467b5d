#pragma once
/// The locomotion blend of a fighter on foot and the lower-body twist. `computeLocomotionBlend` turns the
/// horizontal velocity in the body frame into the weights of the idle, walk, run and crouch clips, a signed play
/// rate for the cycles (negative: backward, with hysteresis between 95° and 110°), a leg yaw toward the motion and
/// a forward lean while running; `twistLowerBody` turns the pelvis by the leg yaw and the spine back by it, so the
/// chest keeps facing the aim. Radians; quaternions x, y, z, w. Main thread.

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <glm/mat4x4.hpp>

#include <vector>

class ModelAsset;
struct Pose;

namespace tavrok {

/// Per fighter (the record's `locomotion`), zero at creation.
struct LocomotionState {
    bool backward = false;
    float runWeight = 0.0f; ///< 0..1
    float crouchSpeed = 0.0f; ///< m/s, smoothed
    float legYaw = 0.0f; ///< radians
    float lean = 0.0f; ///< radians
};

struct LocomotionSpeeds {
    float walkSpeed = 4.3f; ///< m/s
    float runSpeed = 4.9f;
    float crouchSpeed = 0.65f;
    float runScale = 1.0f; ///< run clip duration / max(0.05, walk clip duration) when both exist
};

struct LocomotionBlend {
    float idle = 1.0f;
    float walk = 0.0f;
    float run = 0.0f;
    float crouchWalk = 0.0f; ///< crouch mode: crouch-walk weight (crouch idle gets 1 minus this)
    float playRate = 1.0f; ///< negative plays the cycles backward
    float legYaw = 0.0f;
    float lean = 0.0f;
};

/// localVelocity: y along the body's forward, x along (-cos bodyYaw, 0, sin bodyYaw); m/s. Updates the state.
LocomotionBlend computeLocomotionBlend(LocomotionState& state, const LocomotionSpeeds& speeds,
                                      const glm::vec2& localVelocity, bool sprinting, bool crouchMode, float dt);
/// Turns the pelvis by legYaw about +y and the three spine bones back (shares 0.30, 0.35, 0.35) with the lean.
void twistLowerBody(const ModelAsset& model, Pose& pose, int pelvis, const int spine[3], float legYaw, float lean);
/// Turns one node by q in model space (its parent staying) and recomputes `globals`. A negative node: nothing.
void rotateNodeInModelSpace(const ModelAsset& model, Pose& pose, std::vector<glm::mat4>& globals, int node,
                            const glm::vec4& q);

} // namespace tavrok
