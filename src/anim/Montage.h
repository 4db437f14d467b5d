#pragma once
/// Montages: one-off animations played over a character's animation graph,
/// a timeline of clip segments cut into named sections that may jump to one
/// another, with notifies, curves, a blend-in and blend-out, a graph slot and
/// an optional bone mask; and `MontagePlayback`, one playing montage.
///
/// Montage assets are shared and constant once loaded. Playback records are
/// owned by value by a graph instance and ticked on the thread that
/// evaluates it; nothing here locks.

#include "anim/AnimRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ModelAsset;

namespace Anim {

/// Shape of blend-ins, blend-outs and state-machine transitions.
enum class BlendCurve : int32_t { Linear = 0, Smooth = 1, EaseIn = 2, EaseOut = 3, EaseInOut = 4 };

/// Exact names; anything else reads as Smooth.
BlendCurve blendCurveFromName(const std::string& name);
/// "linear" for 0 and any value outside the table.
const char* blendCurveName(int32_t curve);
/// 0 below t = 0, 1 above t = 1, the curve's shape between.
float blendCurveValue(int32_t curve, float t);

struct Section {
    std::string name;
    float start = 0.0f; ///< seconds on the montage timeline
    std::string next; ///< section jumped to at the end; empty: none
};

struct MontageMask {
    std::string bone; ///< empty: the whole skeleton
    int32_t depth = 0;
};

struct Montage {
    std::string name;
    std::string slot = "DefaultSlot";
    std::vector<Segment> segments;
    std::vector<Notify> notifies;
    std::vector<Curve> curves;
    std::vector<Section> sections; ///< sorted by start after reading
    float blendIn = 0.25f; ///< seconds
    float blendOut = 0.25f; ///< seconds
    int32_t blendCurve = int32_t(BlendCurve::Smooth);
    float rate = 1.0f;
    MontageMask mask;

    /// False with "a montage needs a \"segments\" list" (montage unchanged).
    /// Raises nlohmann's type error for a value of the wrong type.
    bool fromJson(const nlohmann::json& j, std::string* error = nullptr);
    nlohmann::json toJson() const;

    /// Timeline length for this model: the sum of the segment lengths.
    float length(const ModelAsset& model) const;
    int32_t sectionAt(float time) const;
    float sectionEnd(const ModelAsset& model, int32_t index) const;
    int32_t findSection(const std::string& sectionName) const;
};

/// Length of one segment on the montage timeline (0 when the clip is missing).
float segmentLength(const ModelAsset& model, const Segment& segment);

/// One playing montage.
struct MontagePlayback {
    std::shared_ptr<const Montage> montage;
    float position = 0.0f; ///< seconds on the timeline
    float playRate = 1.0f;
    float weight = 0.0f;
    float blendTime = 0.0f;
    bool blendingOut = false;
    bool finished = false;
    bool started = false;
    float blendOutStartWeight = 1.0f;
    std::map<std::string, std::string> nextSectionOverrides;
    std::vector<std::string> activeNotifyStates;
    std::vector<std::pair<float, float>> playedRanges; ///< positions advanced in the last tick
    float blendOutTime = -1.0f; ///< of a stop request; -1: the montage's blendOut
    bool jumped = false;
    bool wasBlendingOut = false;

    void start(std::shared_ptr<const Montage> played, float rate, const std::string& startSection);
    void tick(const ModelAsset& model, float dt, std::vector<Event>& events);
    void blendOut(float time);
    bool jumpToSection(const std::string& section);
    void setNextSection(const std::string& section, const std::string& next);

private:
    void report(EventType type, const std::string& name, std::vector<Event>& events) const;
    void closeNotifyStates(std::vector<Event>& events);
    void collect(float from, float to, std::vector<Event>& events);
    /// The section that follows section i: -1 none; the name in `follower`.
    bool followerOf(int32_t i, std::string& follower) const;
};

} // namespace Anim
