#pragma once
/// Camera modifiers: named, weighted changes of the view that fade in and out, stack by priority, drive some of
/// the level's post-process settings toward their own values and add a view offset. The table of the settings
/// they may drive, with the clamp each is written with, is here too.
///
/// Main thread only, like the camera manager that holds them.

#include "sequencer/camera/CameraView.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct PostProcessComponent;

namespace CameraSystem {

struct CameraModifier {
    std::string name; ///< one modifier per name
    std::int32_t priority = 0; ///< lower priorities are applied first
    float blendIn = 0.0f; ///< seconds; 0.0001 or less: full weight at once
    float blendOut = 0.0f; ///< seconds; 0.0001 or less: gone at once
    ViewOffset offset; ///< added with the modifier's weight
    std::map<std::string, glm::vec3> settings; ///< setting name to target value (scalars use x)
    float weight = 0.0f; ///< 0..1
    bool stopping = false; ///< removal asked: the modifier fades out
};

/// The eleven setting names, in table order (Exposure, Saturation, Contrast, Gain, Vignette, Bloom, Temperature,
/// ChromaticAberration, FilmGrain, MotionBlur, SceneColorTint).
const std::vector<std::string>& postProcessSettingNames();
/// The setting's value (a scalar reads as (value, 0, 0)); false for a name outside the table (exact case).
bool getPostProcessSetting(const PostProcessComponent& settings, const std::string& name, glm::vec3& out);
/// Writes the setting with its clamp; false for a name outside the table.
bool setPostProcessSetting(PostProcessComponent& settings, const std::string& name, const glm::vec3& value);

} // namespace CameraSystem
