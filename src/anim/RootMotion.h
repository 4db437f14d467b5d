#pragma once
/// Root motion and sync markers: how far a clip's root travelled and turned
/// between two playback times, locking the root in place in a sampled pose,
/// and the marker positions through which clips of different lengths stay
/// in step. Used by the blend space evaluation and the graph runtime.
///
/// Pure functions over the model and clip settings, apart from one scratch
/// pose per thread reused by the root sampling.

#include "anim/ClipSettings.h"
#include "render/model/Model.h"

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

SyncPosition syncPositionAt(const std::vector<ClipMarker>& markers, float time, float length, bool looping);
/// The follower's time (seconds) that matches the leader's position.
float syncTimeFromMarkers(const std::vector<ClipMarker>& markers, float length, const SyncPosition& leader,
                          float currentTime, bool looping);

} // namespace Anim
