#pragma once
/// Clip settings: per-clip loop, rate, notifies, curves, root-motion options
/// and named sync markers for the clips of one model, kept beside the clip
/// data. Shared and constant once loaded; looked up by clip name.

#include "anim/AnimRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace Anim {

/// Where an extracted root is held.
enum class RootLock : int32_t { FirstFrame = 0, RefPose = 1, Zero = 2 };

/// "ref_pose" for 1, "zero" for 2, "first_frame" for anything else.
const char* rootLockName(int32_t lock);
/// 1 for exactly "ref_pose", 2 for exactly "zero", else 0.
int32_t parseRootLock(const std::string& text);

struct RootMotionSettings {
    bool enabled = false;
    std::string bone; ///< empty: chosen automatically
    bool rotation = true; ///< extract the yaw too
    bool vertical = false; ///< extract vertical travel too
    int32_t lock = int32_t(RootLock::FirstFrame);
};

struct ClipMarker {
    std::string name;
    float time = 0.0f; ///< clip seconds
};

struct ClipSettings {
    std::string clip;
    std::vector<Notify> notifies;
    std::vector<Curve> curves;
    bool loop = true;
    float rate = 1.0f;
    RootMotionSettings rootMotion;
    std::vector<ClipMarker> markers; ///< sorted by time (stable) after reading
};

struct ClipSettingsFile {
    std::vector<ClipSettings> clips;

    /// Empties `clips`, then false with "no \"clips\" list" when there is
    /// none; raises nlohmann's type error for a value of the wrong type.
    bool fromJson(const nlohmann::json& j, std::string* error = nullptr);
    nlohmann::json toJson() const;
    /// The first entry for `clip`; a new default entry when there is none.
    ClipSettings& entryFor(const std::string& clip);
};

/// The first entry whose clip name equals `clip`, or null.
const ClipSettings* findByName(const ClipSettingsFile& file, const std::string& clip);
ClipSettings* findByName(ClipSettingsFile& file, const std::string& clip);
const ClipSettings* findByName(const std::vector<ClipSettings>& clips, const std::string& clip);

} // namespace Anim
