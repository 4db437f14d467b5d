#pragma once
/// The pose player of one skinned actor.
///
/// The scene makes one `Animator` per skeletal mesh component with a known
/// model and keeps it through a shared pointer. Every frame one driver fills
/// its pose: the game world (play / startLocomotion / update), the animation
/// graph runtime (setPoseBlended / setPose) or code that builds poses itself
/// (setPose). Corrections (foot IK, crouch, reaching, imposed node
/// transforms) follow, and the renderers then read `boneMatrices` and the
/// skin matrices. Everything here runs on the thread that runs the scene's
/// frame; the Animator has no lock. `gatherShadowCapsules` is the exception:
/// its per-model cache is shared by the process and guarded by its own mutex.
///
/// Conventions: quaternions glm::vec4 stored x, y, z, w; matrices 4 x 4
/// column-major with the translation in the fourth column; times in seconds;
/// distances in metres; node and clip indices int32, -1 for none.

#include "assets/model/Model.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

/// Three node indices of one leg (or any three-bone chain); -1 = unset.
struct LegChain {
    int32_t upper = -1; ///< hip
    int32_t middle = -1; ///< knee
    int32_t end = -1; ///< foot
};

/// One row of the built-in humanoid ragdoll table.
struct HumanoidBody {
    std::string bone;
    std::string endBone; ///< empty: no end bone (the head)
    float radius = 0.0f; ///< metres
    float mass = 0.0f; ///< kilograms
    int32_t parent = -1; ///< row of the parent body, -1 for the root
    float swing = 0.0f; ///< degrees, on both swing axes
    float twist = 0.0f; ///< degrees, from minus to plus
};

/// Casts straight down from `origin` over `maxDistance`; fills the hit point
/// and normal (world space) and returns true on a hit.
using GroundProbe =
    std::function<bool(const glm::vec3& origin, float maxDistance, glm::vec3& hitPoint, glm::vec3& hitNormal)>;

class Animator {
public:
    enum class Mode : int32_t { Clip = 0, Locomotion = 1 };

    std::shared_ptr<ModelAsset> model;
    Mode mode = Mode::Clip;
    int32_t idleClip = -1;
    int32_t idleAltClip = -1;
    int32_t walkClip = -1;
    int32_t runClip = -1;
    float walkSpeed = 1.3f; ///< m/s at which the walk cycle plays at its own rate
    float runSpeed = 3.1f; ///< m/s at which the run cycle plays at its own rate
    int32_t clip = -1; ///< played in Clip mode; -1 plays the rest pose
    float time = 0.0f; ///< clip time, seconds, never wrapped here
    float rate = 1.0f;
    bool loop = true;
    float phase = 0.0f; ///< shared normalised phase [0, 1) of walk and run
    int32_t footstep = -1; ///< pending footstep: -1 none, 0 left, 1 right (reader resets it)
    float footstepStrength = 0.0f;
    float idleTime = 0.0f;
    float idleAltTime = 0.0f;
    float idleAltWeight = 0.0f;
    float idleAltTarget = 0.0f;
    float idleAltCountdown = 6.0f; ///< seconds of standing still until the alternative idle toggles
    Pose previousPose; ///< snapshot a cross-fade starts from
    float fadeElapsed = 0.0f;
    float fadeDuration = 0.0f; ///< 0 = no cross-fade
    LegChain leftLeg;
    LegChain rightLeg;
    float footOffset[2] = {0.0f, 0.0f}; ///< left, right; metres
    float pelvisOffset = 0.0f; ///< metres
    float fadeWeight = 1.0f; ///< weight of the new pose in the running cross-fade
    float ikWeight = 0.0f;
    Pose pose; ///< the current local pose
    Pose idlePose, walkPose, runPose; ///< scratch of the locomotion blend
    std::vector<glm::mat4> boneMatrices; ///< model-space matrix per node
    float idleWeight = 1.0f;
    float runWeight = 0.0f;
    float rateScale = 1.0f;

    // ---- Playback ----
    void setModel(std::shared_ptr<ModelAsset> newModel);
    void play(int clipIndex, float fade, bool loopClip, float playRate);
    void startLocomotion(float fade);
    void crossFade(float seconds);
    void update(float dt, float speed);
    void setPose(const Pose& newPose);
    void setPoseBlended(const Pose& newPose, float dt);
    bool isFinished() const;
    std::string stateName() const;
    void blendLocomotion(float dt, float speed, Pose& out);

    // ---- Matrices, skinning and body shapes ----
    /// Recomputes boneMatrices from pose (no model: nothing).
    void updateMatrices();
    void computeSkinMatrices(int skin, std::vector<glm::mat4>& out) const;
    void applyOverrides(const std::vector<int>& nodes, const std::vector<glm::mat4>& matrices);
    static const std::vector<HumanoidBody>& humanoidBodies();

    // ---- Corrections ----
    int32_t pelvisBone() const;
    void applyFootIK(const glm::mat4& world, const glm::vec3& position, const GroundProbe& probe, bool grounded,
                     float dt);
    void applyCrouch(const glm::mat4& world, const glm::vec3& facing, float weight);
    void reachTarget(const LegChain& chain, const glm::mat4& world, const glm::vec3& target, float weight);

private:
    void beginCrossFade(float seconds);
    /// Advances a running cross-fade into `next`; false when none runs.
    bool stepCrossFade(const Pose& next, float dt);
    void movePelvis(int32_t pelvis, const glm::vec3& offset);
    void applyDelta(int32_t bone, const glm::vec4& delta, const glm::mat4& matrix);
    void solveChain(const LegChain& chain, const glm::vec3& target, const glm::vec3& axis);

    Pose clipPose_; ///< scratch: the pose the update builds before the cross-fade
    std::vector<int32_t> order_; ///< parents-first node order of the model, for the matrices
    const ModelAsset* orderModel_ = nullptr; ///< the node list order_ was made for
    size_t orderNodes_ = 0;
    const ModelNode* orderData_ = nullptr;
};

/// Gives a skeletal mesh an animator of `model`: one that already holds the model is kept as it is (clip, time and
/// pose); otherwise a new animator with its defaults, bound to the model, replaces it. The scene's model cache
/// calls this through its hooks.
void bindAnimator(std::shared_ptr<Animator>& animator, const std::shared_ptr<ModelAsset>& model);

/// Shows the clip of that name on a skeletal mesh outside play: unless it is already the clip playing (and the
/// animator is not in locomotion), it starts with a 0.2 s cross-fade, looping, at rate 1. A name the model lacks
/// plays the rest pose.
void showEditorClip(Animator& animator, const std::string& clipName);

/// Rotation of a matrix's upper 3 x 3 (columns normalised) as a unit
/// quaternion x, y, z, w; identity for a degenerate matrix.
glm::vec4 matrixRotation(const glm::mat4& m);

/// Analytic two-bone solve: model-space joints a (upper), b (middle), c (end),
/// target t, fallback bend axis; outputs model-space rotation deltas for the
/// upper and middle joints (identity when a bone is degenerate).
void solveTwoBoneIK(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 t, glm::vec3 axis, glm::vec4& upperDelta,
                    glm::vec4& middleDelta);

/// Appends the world-space shadow capsules of one actor: start (x, y, z,
/// radius) and end (x, y, z, 0). Any thread; the per-model cache is locked.
void gatherShadowCapsules(const ModelAsset& model, const std::vector<glm::mat4>& boneMatrices, const glm::mat4& world,
                          float scale, std::vector<glm::vec4>& starts, std::vector<glm::vec4>& ends);

/// Hamilton product of two x, y, z, w quaternions (a applied after b).
glm::vec4 quatMultiply(const glm::vec4& a, const glm::vec4& b);
