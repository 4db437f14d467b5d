#pragma once
/// The ragdoll a physics asset becomes on a posed model (`PhysicsAsset::buildRagdoll`): one part per body, in world
/// space, parents before children, with its shape, mass, damping and the limits of the joint that hangs it from its
/// parent part, and the part pairs that must not or must collide. The physics world takes the parts field for field
/// as its own part records. Also the way back: a model pose from the simulated parts (`poseFromBodies`).
///
/// Plain values and pure functions; any thread.

#include "anim/AnimRigRecords.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <utility>
#include <vector>

class ModelAsset;
struct Pose;

namespace Anim {

/// One body of a ragdoll. Distances are world units, angles degrees, quaternions x, y, z, w.
struct RagdollPart {
    glm::vec3 position{0.0f}; ///< the bone's world position, the joint to the parent
    glm::vec4 rotation{0.0f, 0.0f, 0.0f, 1.0f}; ///< the bone's world rotation, scale removed
    glm::vec3 segment{0.0f}; ///< capsule axis from the body's origin (shape codes other than 1 to 3)
    float radius = 0.05f;
    float mass = 1.0f; ///< kilograms
    int32_t parent = -1; ///< lower than the part's own index; -1 for a root
    float swing1 = 45.0f;
    float fallbackTwist = 20.0f; ///< twist range used when twistMin > twistMax
    uint8_t shape = 1; ///< 1 capsule, 2 box, 3 sphere
    glm::vec3 offset{0.0f}; ///< shape centre in the body's frame
    glm::vec4 localRotation{0.0f, 0.0f, 0.0f, 1.0f}; ///< shape orientation in the body's frame
    float halfLength = 0.1f; ///< capsule: half the straight length
    glm::vec3 halfExtents{0.05f}; ///< box
    glm::vec3 twistAxis{0.0f, 1.0f, 0.0f}; ///< in the body's frame
    float swing2 = 45.0f;
    float twistMin = -20.0f;
    float twistMax = 20.0f;
    float linearDamping = 0.15f;
    float angularDamping = 0.8f;
};

struct Ragdoll {
    std::vector<RagdollPart> parts; ///< a part's parent always has a smaller index
    std::vector<int32_t> partNodes; ///< model node of each part
    std::vector<std::pair<int32_t, int32_t>> noCollide; ///< part pairs that never collide
    std::vector<std::pair<int32_t, int32_t>> collidePairs; ///< parent, child parts of joints that keep colliding
    bool selfCollision = false;
};

/// Writes simulated part placements into a pose: body-carrying nodes follow their parts, every other node keeps its
/// local transform under its (moved) parent. A pose of the wrong size becomes the rest pose first.
void poseFromBodies(const ModelAsset& model, const glm::mat4& modelMatrix, const std::vector<int32_t>& partNodes,
                    const std::vector<glm::vec3>& positions, const std::vector<glm::quat>& rotations,
                    const glm::vec3& scale, Pose& pose);

} // namespace Anim
