#pragma once
/// `Anim::Instance`: the running animation graph of one animated entity. It holds the graph's parameter values,
/// one runtime record per graph node, the montages playing on top of the graph, the events raised since the owner
/// last took them, the last output pose and the root motion of the last update.
///
/// The entity's `AnimGraphComponent` owns its instance through a shared pointer and makes it again when its graph,
/// skeleton or model changes; pointers handed out by `Anim::instanceFor` are valid until then (never keep one past
/// the frame). The model, graph, clip settings, skeleton and the assets resolved into node states are shared,
/// read-only assets. Main thread only; no locks.
///
/// Also here: the record graph nodes return their results in (`EvaluatedPose`) and the least of motion matching
/// the instance keeps (the motion input, the trajectory and the state of a motion-matching node).

#include "anim/AnimGraphRecords.h"
#include "anim/AnimRecords.h"
#include "anim/BlendSpace.h"
#include "anim/ClipSettings.h"
#include "anim/ControlRig.h"
#include "anim/Montage.h"
#include "anim/RootMotion.h"
#include "assets/model/Model.h"

#include <glm/mat4x4.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Anim {

struct Composite;
struct PoseAsset;

/// The desired motion that motion matching follows; filled by the actor update or a script.
struct MotionInput {
    float desiredVelocityX = 0.0f; ///< m/s
    float desiredVelocityZ = 0.0f;
    bool facesMovement = true;
    float desiredFacingYaw = 0.0f; ///< degrees
    bool active = false; ///< set by the actor update
    glm::vec3 position{0.0f}; ///< world position of the actor
    float facingYaw = 0.0f; ///< degrees
    bool hasVelocity = false;
    float velocityX = 0.0f; ///< current velocity, m/s
    float velocityZ = 0.0f;
};

/// The trajectory history motion matching searches with; kept by the instance, advanced by updateTrajectory.
struct Trajectory {
    std::vector<glm::vec3> points;
};

/// The runtime state of one motion-matching node.
struct MotionMatchingState {
    std::shared_ptr<const PoseSearchDatabase> database; ///< may be null
    int32_t clip = -1; ///< index into the database's clips
    float time = 0.0f; ///< seconds into that clip
    float cost = 0.0f; ///< of the last search's best match
    uint32_t jumps = 0;
};

/// The result of one graph node: a pose, named curve values and root motion.
struct EvaluatedPose {
    Pose pose;
    std::map<std::string, float> curves;
    RootMotionDelta rootMotion;
};

class Instance {
public:
    struct NodeState {
        float time = 0.0f; ///< seconds, or a blend-space phase 0..1
        uint64_t lastTick = 0;
        float weight = 0.0f; ///< largest weight of the current update
        int32_t clip = -2; ///< -2 not looked up, -1 missing
        BlendSpaceState player;
        float axisValues[2] = {0.0f, 0.0f};
        std::shared_ptr<const BlendSpace> blendSpace;
        std::shared_ptr<const MirrorTable> mirrorTable;
        std::shared_ptr<const PoseAsset> poseAsset;
        std::shared_ptr<const Composite> composite;
        bool prepared = false;
        std::vector<float> boneWeights;
        // State machines.
        int32_t state = -1;
        float timeInState = 0.0f;
        int32_t previousState = -1;
        bool fromSnapshot = false;
        EvaluatedPose snapshot;
        float blendElapsed = 0.0f;
        float blendDuration = 0.0f;
        int32_t blendCurve = 1;
        bool blending = false;
        bool inertial = false;
        bool inertialStarted = false;
        Inertialization inertialization;
        Pose inertialSource, inertialPrevious;
        float inertialDeltaTime = 0.0f;
        EvaluatedPose lastOutput;
        Pose previousOutput;
        float previousDeltaTime = 0.0f;
        // Select, save_pose, sync groups.
        std::vector<float> selectWeights;
        uint64_t cachedTick = 0;
        uint64_t syncTick = 0;
        float syncPrevious = 0.0f;
        float syncTime = 0.0f;
        std::shared_ptr<const ControlRig> controlRig;
        std::shared_ptr<ControlRigState> rigState;
        std::shared_ptr<MotionMatchingState> motionState;
    };

    struct SyncGroup {
        int32_t leaderNode = -1;
        SyncPosition leaderPosition;
        uint64_t leaderTick = 0;
        int32_t candidateNode = -1;
        float candidateWeight = -1.0f;
        uint64_t candidateTick = 0;
    };

    /// A change to one control override.
    struct ControlChange {
        glm::vec3 target{0.0f};
        float weight = 1.0f;
        bool setTarget = false;
        bool setWeight = false;
        bool world = true;
    };

    std::shared_ptr<ModelAsset> model;
    std::shared_ptr<const Graph> graph;
    std::shared_ptr<const ClipSettingsFile> clipSettings;
    std::vector<int32_t> boneOrder;
    std::vector<std::pair<int32_t, int32_t>> translationModes; ///< node, 1 rest translation / 2 rest length
    std::map<std::string, float> parameters;
    std::vector<std::string> firedTriggers;
    std::vector<NodeState> nodeStates;
    std::vector<MontagePlayback> montages; ///< oldest first
    std::vector<uint8_t> montageApplied;
    std::vector<Event> events;
    EvaluatedPose pose;
    uint64_t tick = 1;
    int32_t depth = 0;
    int32_t rootMotionMode = RootMotionMontages;
    bool rootMotionOverride = false;
    RootMotionDelta rootMotionDelta;
    std::map<std::string, ControlOverride> controlOverrides;
    std::map<std::string, SyncGroup> syncGroups;
    glm::mat4 worldMatrix{1.0f};
    bool hasWorld = false;
    GroundProbe groundProbe;
    std::shared_ptr<const SkeletonAsset> skeleton;
    float lastDeltaTime = 0.0f;
    std::shared_ptr<MotionInput> motionInput;
    bool hasMotionInput = false;
    std::string motionTags;
    bool hasMotionTags = false;
    std::shared_ptr<Trajectory> trajectory;
    bool hasMotionMatching = false;

    // ---- Binding and update ----
    void bind(std::shared_ptr<ModelAsset> boundModel, std::shared_ptr<const Graph> boundGraph);
    void resetNodes();
    /// One update by dt seconds; `fallbackPose` (may be null) is the base of montages without a graph.
    void update(float dt, const Pose* fallbackPose);
    void setWorldContext(const glm::mat4& matrix, GroundProbe probe);
    std::vector<Event> takeEvents();
    void readTranslationModes(const SkeletonAsset& asset);

    // ---- Parameters and triggers ----
    void setParameter(const std::string& name, float value);
    float floatParameter(const std::string& name, float fallback) const;
    void fireTrigger(const std::string& name);
    float curveValue(const std::string& name, float fallback) const;

    // ---- Control overrides ----
    void setControlOverride(const std::string& name, const ControlChange& change);
    void clearControlOverrides(const std::string& name);

    // ---- Queries (read-only; empty values without a graph) ----
    int32_t stateMachineIndex(const std::string& name) const;
    std::string currentStateName(const std::string& machine) const;
    float timeInState(const std::string& machine) const;
    bool isTransitioning(const std::string& machine) const;
    float nodeWeight(int32_t id) const;
    float nodeTime(int32_t id) const;
    std::pair<float, float> blendSpacePosition(int32_t id) const;
    MotionMatchingState* motionMatchingState(int32_t id) const;
    const std::vector<ClipMarker>* syncMarkers(const std::string& clip) const;
    const RootMotionSettings* rootMotionSettings(const std::string& clip) const;
    SyncPosition syncGroupPosition(const std::string& group) const;
    std::string syncGroupLeader(const std::string& group) const;

    // ---- Montages ----
    void playMontage(std::shared_ptr<const Montage> montage, float rate, const std::string& startSection);
    void playAnimation(const std::string& clip, float blendIn, float blendOut, float rate, bool loop,
                       const std::string& slot);
    void stopMontages(const std::string& name, float blendOut);
    const MontagePlayback* findMontage(const std::string& name) const;
    bool isMontagePlaying(const std::string& name) const;
    bool jumpToSection(const std::string& section, const std::string& name);
    void setNextSection(const std::string& section, const std::string& next, const std::string& name);
    void applySlotMontages(const std::string& slot, bool allRemaining, EvaluatedPose& pose);

    // ---- Root motion and sync groups ----
    int32_t effectiveRootMotionMode() const;
    bool extractsAllRootMotion() const;
    bool removesRootMotion() const;
    float effectiveRate(const Graph::Node& node) const;
    void registerSyncNode(int32_t index, const Graph::Node& node, float weight, const SyncPosition& position);
    bool syncLeaderPosition(int32_t index, const Graph::Node& node, float dt, SyncPosition& position);

    // ---- Evaluation ----
    void evaluate(int32_t nodeIndex, float dt, float weight, EvaluatedPose& out);
    void evaluateInput(const Graph::Node& node, size_t inputIndex, float dt, float weight, EvaluatedPose& out);
    void prepareNode(const Graph::Node& node, NodeState& state);
    void updateStateMachine(int32_t index, const Graph::Node& node, NodeState& state, float dt, float weight,
                            EvaluatedPose& out, bool restarted);
    bool transitionAllowed(const Graph::Transition& transition, int32_t nodeIndex) const;
    float timeRemaining(int32_t nodeIndex) const;

    // ---- Motion matching (least form) ----
    void updateTrajectory(float dt);
    void setMotionInput(const MotionInput& input);
    void evaluateMotionMatching(const Graph::Node& node, NodeState& state, float dt, EvaluatedPose& out,
                                bool restarted);

private:
    void evaluateClip(int32_t index, const Graph::Node& node, NodeState& state, float dt, float weight,
                      EvaluatedPose& out, bool restarted);
    void evaluateComposite(const Graph::Node& node, NodeState& state, float dt, float weight, EvaluatedPose& out,
                           bool restarted);
    void evaluateBlendSpaceNode(int32_t index, const Graph::Node& node, NodeState& state, float dt, float weight,
                                EvaluatedPose& out);
    void evaluateKind(int32_t index, const Graph::Node& node, NodeState& state, float dt, float weight,
                      EvaluatedPose& out, bool restarted);
    int32_t nodeIndexOf(int32_t id) const;
    /// Sets `out` to the rest pose with no curves and no root motion.
    void restPose(EvaluatedPose& out) const;
    /// A scratch pose of the current depth (two per level), valid during one node's evaluation.
    EvaluatedPose& scratch(int slot);

    std::deque<EvaluatedPose> scratch_;
};

/// The labels of a node kind's input pins in pin order.
std::vector<std::string> nodeInputLabels(int32_t kind);
/// One of the 17 file names; false otherwise.
bool parseNodeKind(const std::string& text, int32_t& kind);

} // namespace Anim
