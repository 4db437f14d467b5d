#pragma once
/// Composites: clip segments strung end to end into one longer animation
/// that the graph plays like a clip, with notifies and curves on its own
/// timeline; and small lookups on montage playbacks.

#include "anim/AnimRecords.h"
#include "anim/Montage.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

class ModelAsset;
struct Pose;

namespace Anim {

struct Composite {
    std::string name;
    std::vector<Segment> segments;
    std::vector<Notify> notifies;
    std::vector<Curve> curves;

    /// False with "a composite needs a \"segments\" list" (unchanged);
    /// raises nlohmann's type error for a value of the wrong type.
    bool fromJson(const nlohmann::json& j, std::string* error = nullptr);
    nlohmann::json toJson() const;

    /// Seconds: the sum of the segment lengths for this model.
    float duration(const ModelAsset& model) const;
    /// Samples the segment playing at `time` (the last one past the end).
    void sample(const ModelAsset& model, float time, Pose& pose) const;
};

/// The name of the section holding the playback's position; empty when none.
std::string currentSectionName(const MontagePlayback& playback);

} // namespace Anim
