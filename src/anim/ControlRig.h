#pragma once
/// Control rigs: the ".kctrlrig" file form of `Anim::ControlRig` (AnimRigRecords.h) with its cached loader and key
/// editing, the evaluation of a rig's controls on a pose (FK, two-bone IK, look-at, foot placement), the rotation
/// helpers the controls share, and the bake of a rig's keyed animation into a clip.
///
/// Loaded rigs are shared read-only through the process-wide cache (main thread, no lock). Evaluation writes only
/// the pose and state it is handed; any thread for data that thread owns.

#include "anim/Animator.h"
#include "anim/AnimRigRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/mat4x4.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

class ModelAsset;
struct AnimClip;
struct Pose;

namespace Anim {

enum ControlType : int32_t { FK = 0, IK = 1, LookAt = 2, FootPlacement = 3 };

/// "fk", "ik", "look_at", "foot_placement"; "fk" outside 0..3.
const char* controlTypeName(int32_t type);
/// "FK", "IK (Two Bone)", "Look At", "Foot Placement"; "FK" outside 0..3.
const char* controlTypeLabel(int32_t type);
/// Exact file id; false leaves `out` unchanged.
bool parseControlType(const std::string& text, int32_t& out);

/// Fills `rig` from a document; false with the reason (the rig then partly filled).
bool controlRigFromJson(ControlRig& rig, const nlohmann::json& document, std::string* error = nullptr);
nlohmann::json controlRigToJson(const ControlRig& rig);
bool readControlRigFile(ControlRig& rig, const std::string& path, std::string* error = nullptr);
bool writeControlRigFile(const ControlRig& rig, const std::string& path, std::string* error = nullptr);
/// A default rig named after the file's stem, written to `path`.
bool createControlRigFile(const std::string& path, std::string* error = nullptr);
/// The shared rig of a content path; null for an empty path or a failed load ("Control Rig %s: %s" logged once).
std::shared_ptr<const ControlRig> loadControlRig(const std::string& path);
void clearControlRigCache();

/// A script's override of one control of one graph instance.
struct ControlOverride {
    glm::vec3 target{0.0f}; ///< Euler degrees for FK, else a point
    float weight = 1.0f;
    bool hasTarget = false;
    bool hasWeight = false;
    bool world = true; ///< the target is a world-space point
};

/// The inputs of one evaluation, made by the caller for the call.
struct ControlRigContext {
    glm::mat4 worldMatrix{1.0f}; ///< model space to world space
    bool hasWorld = false;
    GroundProbe groundProbe; ///< may be empty
    const SkeletonAsset* skeleton = nullptr;
    const std::map<std::string, ControlOverride>* overrides = nullptr;
    float deltaTime = 0.0f; ///< seconds
};

/// What one evaluation site keeps between evaluations.
struct ControlRigState {
    float pelvisOffset = 0.0f; ///< world units, negative is down
    float leftFootOffset = 0.0f;
    float rightFootOffset = 0.0f;
    bool initialized = false;
    std::vector<glm::vec3> targets; ///< per control, the model-space point aimed at
};

/// Applies the controls in order to a pose holding one entry per model node (other poses are left alone).
void evaluateControlRig(const ModelAsset& model, const IKRig& ikRig, const std::vector<ControlRig::Control>& controls,
                        const ControlRigContext& context, ControlRigState& state, Pose& pose);
/// Copies of the rig's controls with their tracks sampled at `time` (seconds).
std::vector<ControlRig::Control> controlsAt(const ControlRig& rig, float time);
/// Turns q toward at most `maxAngle` degrees, scaled by the weight (x, y, z, w).
glm::vec4 clampRotation(const glm::vec4& q, float maxAngle, float weight);
/// The shortest rotation turning direction a onto direction b.
glm::vec4 rotationBetween(const glm::vec3& a, const glm::vec3& b);
/// Turns node b by the model-space rotation `delta` about its own position (its children follow).
void rotateBoneInModel(Pose& pose, const std::vector<glm::mat4>& matrices, int32_t b, const glm::vec4& delta);

/// The rig's keyed animation over its base clip, one frame per 1/fps, as a clip called `name`.
AnimClip bakeControlRig(const ModelAsset& model, const ControlRig& rig, const IKRig& ikRig, const std::string& name,
                        const SkeletonAsset* skeleton);

} // namespace Anim
