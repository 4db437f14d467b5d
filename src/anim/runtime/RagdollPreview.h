#pragma once
/// A model's ragdoll run apart from any game world, for the editor's preview: its own physics world with a large
/// static floor, the ragdoll a physics asset describes made from a given pose, fixed 60 Hz steps (at most 0.25 s a
/// call), and the model pose read back from the simulated bodies. One owner; not copyable.

#include "anim/AnimRigRecords.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ModelAsset;
class Physics;
struct Pose;
struct RagdollPartDesc;

namespace Anim {

struct Ragdoll;

/// The physics world's part records of a ragdoll description, field for field.
std::vector<RagdollPartDesc> ragdollPartDescs(const Ragdoll& ragdoll);
/// Adds the ragdoll to a physics world; its index, or -1 when the world refuses it.
int addRagdollTo(Physics& world, const Ragdoll& ragdoll, const glm::vec3& initialVelocity);

class RagdollPreview {
public:
    RagdollPreview();
    ~RagdollPreview();
    RagdollPreview(const RagdollPreview&) = delete;
    RagdollPreview& operator=(const RagdollPreview&) = delete;

    /// Tears down a running preview, then makes the world, the floor (top face at `floorHeight`) and the ragdoll.
    bool start(const PhysicsAsset& asset, const ModelAsset& model, const Pose& pose, const glm::mat4& modelMatrix,
               const glm::vec3& initialVelocity, float floorHeight, std::string* error = nullptr);
    /// Advances by dt seconds (at most 0.25) in steps of 1/60 s.
    void step(float dt);
    /// Writes the bodies' placements into the pose; unchanged without a ragdoll.
    void readPose(const ModelAsset& model, Pose& pose) const;
    bool bodies(std::vector<glm::vec3>& positions, std::vector<glm::quat>& rotations) const;
    float maxSpeed() const;
    void applyImpulse(int32_t part, const glm::vec3& impulse);
    void reset();

    std::unique_ptr<Physics> world;
    int32_t ragdoll = -1;
    std::vector<int32_t> partNodes;
    glm::mat4 modelMatrix{1.0f};
    glm::vec3 scale{1.0f};
    float simulatedTime = 0.0f; ///< seconds since start
    float accumulator = 0.0f; ///< seconds received but not simulated
    int32_t stepsTaken = 0; ///< physics steps since start
};

} // namespace Anim
