#pragma once
/// Root motion, sync markers and inertialization: how far a clip's (or a
/// composite's) root travelled and turned between two playback times,
/// locking the root in place in a sampled pose, the marker positions through
/// which clips of different lengths stay in step, and the decaying pose
/// offsets that replace a cross-fade. Used by the blend space evaluation,
/// the graph runtime and motion matching.
///
/// Pure functions over the model and clip settings, apart from one scratch
/// pose per thread reused by the root sampling. An Inertialization belongs
/// to the graph node or player that started it.

#include "anim/ClipSettings.h"
#include "anim/Composite.h"
#include "assets/model/Model.h"

#include <glm/mat4x4.hpp>

#include <string>
#include <utility>
#include <vector>

namespace Anim {

/// The motion of one stretch of playback.
struct RootMotionDelta {
    glm::vec3 translation{0.0f}; ///< metres, in the heading frame of the stretch's start
    float yaw = 0.0f; ///< radians about +Y
    bool valid = false;

    /// Composes `other` after this delta (its travel turned by this yaw).
    void add(const RootMotionDelta& other);
    void addIfValid(const RootMotionDelta& other);
    /// Moves linearly toward `other` by w clamped to [0, 1].
    void blend(const RootMotionDelta& other, float w);
};

/// Where a playing clip stands between its named markers.
struct SyncPosition {
    std::string marker; ///< the marker at or before the position
    std::string nextMarker; ///< the one after it, cyclically
    float markerPhase = 0.0f; ///< 0..1 from marker to nextMarker
    float phase = 0.0f; ///< time / clip length
    bool valid = false; ///< the clip has markers
};

glm::vec4 quatFromAxes(const glm::vec3& x, const glm::vec3& y, const glm::vec3& z);
glm::mat4 nodeModelMatrix(const ModelAsset& model, const Pose& pose, int32_t node);
std::pair<glm::vec3, glm::vec4> sampleRootTransform(const ModelAsset& model, int32_t clip, int32_t root, float time);
std::pair<glm::vec3, glm::vec4> rootReference(const ModelAsset& model, int32_t clip, int32_t root, int32_t lock);
int32_t findRootMotionNode(const ModelAsset& model, int32_t clip, const RootMotionSettings& settings);

RootMotionDelta clipRootMotion(const ModelAsset& model, int32_t clip, const RootMotionSettings& settings, float from,
                               float to, bool looping);
/// Locks the root of a pose sampled from `clip` at its reference.
void removeRootMotion(const ModelAsset& model, int32_t clip, const RootMotionSettings& settings, Pose& pose);

/// Root motion of a composite between two of its times (from < to; else a
/// zero, invalid delta), segment by segment with each clip's settings.
RootMotionDelta compositeRootMotion(const Composite& composite, const ModelAsset& model,
                                    const ClipSettingsFile& clipSettings, float from, float to);
/// Samples the composite at `time` into the pose and locks the root of the
/// segment playing then.
void compositeRemoveRootMotion(const Composite& composite, const ModelAsset& model,
                               const ClipSettingsFile& clipSettings, float time, Pose& pose);

SyncPosition syncPositionAt(const std::vector<ClipMarker>& markers, float time, float length, bool looping);
/// The follower's time (seconds) that matches the leader's position.
float syncTimeFromMarkers(const std::vector<ClipMarker>& markers, float length, const SyncPosition& leader,
                          float currentTime, bool looping);

/// A quintic decay of one offset to zero, starting with a given velocity.
struct InertialCurve {
    float offset = 0.0f; ///< X
    float velocity = 0.0f; ///< V, per second
    float acceleration = 0.0f;
    float c5 = 0.0f, c4 = 0.0f, c3 = 0.0f;
    float duration = 0.0f; ///< seconds; 0 = inactive

    /// Inactive for an offset below 1e-6 or a time of 1e-4 or less; shortened
    /// so a fast approach does not overshoot.
    static InertialCurve make(float offset, float velocity, float blendTime);
    /// The remaining offset t seconds after the start (never negative).
    float evaluate(float t) const;
};

/// The offsets of one bone: a rotation about an axis and a translation along
/// a direction, each decaying on its own curve.
struct InertialBone {
    glm::vec3 axis{0.0f}; ///< unit rotation axis
    glm::vec3 direction{0.0f}; ///< unit translation direction
    InertialCurve rotationCurve; ///< radians
    InertialCurve translationCurve; ///< metres
};

/// Per-bone offsets from a target pose back to the source pose, decaying to zero.
struct Inertialization {
    std::vector<InertialBone> bones;

    /// `previous` is the source pose one update (dt seconds) before `source`;
    /// its velocity is used when it has as many bones and dt > 1e-5.
    void start(const Pose& source, const Pose& previous, float dt, const Pose& target, float blendTime);
    /// Adds the offsets remaining t seconds after the start to the pose.
    void apply(Pose& pose, float t) const;
    /// The largest remaining offset of any curve at t.
    float remaining(float t) const;
};

} // namespace Anim
