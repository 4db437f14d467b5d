#pragma once
/// Blend spaces and aim offsets: clips ("samples") placed at points of a one-
/// or two-dimensional parameter space, the sample weights at a parameter
/// point (a line, or a Delaunay triangulation with barycentric weights), and
/// their per-frame evaluation into poses (blend spaces) or additive poses
/// (aim offsets) with synchronised clocks, speed matching, root motion,
/// curves and notifies.
///
/// Assets are shared and read-only apart from the triangulation cache,
/// filled on the first two-dimensional query without a lock: the first
/// query of an asset must not run beside other queries of it. States and
/// contexts belong to the graph node that evaluates them (scene thread).

#include "anim/AnimRecords.h"
#include "anim/ClipSettings.h"
#include "anim/RootMotion.h"
#include "assets/model/Model.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/vec2.hpp>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace Anim {

struct BlendSample {
    std::string clip;
    float x = 0.0f;
    float y = 0.0f;
    float rate = 1.0f;
    bool sync = true;
    float speed = -1.0f; ///< negative: not given (x is used)
};

/// The most samples a blend space holds: a file listing more is refused (real blend spaces hold tens).
constexpr size_t kMaxBlendSamples = 1024;

struct SampleWeight {
    int32_t index = 0;
    float weight = 0.0f;
};

struct BlendSpace {
    std::string name;
    int32_t dimensions = 1;
    std::string axisNames[2] = {"Speed", "Direction"};
    glm::vec2 axisMin{0.0f, -180.0f};
    glm::vec2 axisMax{1.0f, 180.0f};
    std::vector<BlendSample> samples;
    bool sync = true;
    bool loop = true;
    float smoothing = 0.0f; ///< seconds
    bool matchAxisSpeed = false;
    float matchSpeedMin = 0.55f;
    float matchSpeedMax = 1.75f;
    bool additive = false;
    bool meshSpace = true;
    std::string referenceClip;
    float referenceTime = 0.0f;
    std::vector<Notify> notifies;
    // Triangulation cache (derived from the samples).
    mutable std::vector<std::array<int32_t, 3>> triangles;
    mutable bool triangulated = false;
    mutable bool noTriangles = false;

    /// False with "a blend space needs a \"samples\" list" or "a blend space
    /// holds at most 1024 samples (this one lists N)" (unchanged); raises
    /// nlohmann's type error for a value of the wrong type.
    bool fromJson(const nlohmann::json& j, std::string* error = nullptr);
    nlohmann::json toJson() const;

    /// Clears `out`, then the weighted samples at `params` (x, y).
    void sampleWeights(const glm::vec2& params, std::vector<SampleWeight>& out) const;
    /// The cached Delaunay triangles of the normalised sample points (near n log n to build).
    const std::vector<std::array<int32_t, 3>>& triangulate() const;
};

/// Appends one or two entries interpolating x between sorted (key, index) pairs.
void lineWeights(const std::vector<std::pair<float, int32_t>>& sorted, float x, std::vector<SampleWeight>& out);

/// Per graph node, kept between frames.
struct BlendSpaceState {
    float time = 0.0f; ///< normalised play position of the synchronised samples
    glm::vec2 params{0.0f};
    bool hasParams = false;
    float rateScale = 1.0f;
    std::vector<SampleWeight> weights;
    std::vector<float> sampleClock; ///< seconds, per sample
    std::vector<float> previousTime; ///< seconds, per sample; -1 none
};

/// Where one evaluation's outputs go; null pointers switch an output off.
struct BlendSpaceContext {
    const ClipSettingsFile* clipSettings = nullptr;
    bool extractRootMotion = false;
    bool lockRootMotion = false;
    RootMotionDelta* rootMotionOut = nullptr;
    const SyncPosition* syncIn = nullptr;
    SyncPosition* syncOut = nullptr;
    std::vector<Event>* events = nullptr;
    float weight = 1.0f;
    std::map<std::string, float>* curves = nullptr;
};

void evaluateBlendSpace(BlendSpaceState& state, const ModelAsset& model, const BlendSpace& asset,
                        const glm::vec2& params, float dt, Pose& pose, const BlendSpaceContext& context);
void evaluateBlendSpace(BlendSpaceState& state, const ModelAsset& model, const BlendSpace& asset,
                        const glm::vec2& params, float dt, Pose& pose, std::vector<Event>* events, float weight,
                        std::map<std::string, float>* curves, const ClipSettingsFile* clipSettings);
void evaluateAimOffset(const ModelAsset& model, const std::vector<int32_t>& nodeOrder, const BlendSpace& asset,
                       const glm::vec2& params, float time, Pose& additive);
float blendSpaceCycleLength(const BlendSpaceState& state, const ModelAsset& model, const BlendSpace& asset);

} // namespace Anim
