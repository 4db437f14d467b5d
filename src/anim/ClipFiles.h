#pragma once
/// Clip files: one animation clip in a JSON document of its own, naming
/// bones and morph targets so it can be read against any model with those
/// names; the clip compression settings; and the adding of a skeleton
/// asset's clip files to a model, once per model object and path.
///
/// Conversions keep no state. The record of clip files already added is
/// process-wide, holds its models by weak reference and belongs to the main
/// thread.

#include "anim/AnimRigRecords.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

class ModelAsset;
struct AnimClip;

namespace Anim {

/// How far key reduction may thin a clip's keys.
struct ClipCompressionSettings {
    float rotationTolerance = 0.0005f; ///< quaternion distance; <= 0 keeps every rotation key
    float translationTolerance = 0.0005f; ///< model units; <= 0 keeps every translation key
    float scaleTolerance = 0.0005f; ///< <= 0 keeps every scale key
    int32_t frameStrip = 1; ///< keep every n-th key (and the last); at least 1
    int32_t stripAboveKeys = 0; ///< strip only channels with more keys; at least 0
};

nlohmann::json compressionSettingsToJson(const ClipCompressionSettings& settings);
/// Applies the keys present (nothing for a non-object), then clamps the counts.
/// Raises nlohmann's type error for a value of the wrong type.
void compressionSettingsFromJson(ClipCompressionSettings& settings, const nlohmann::json& value);

/// The clip file document of `clip`, bone and morph names taken from `model`.
nlohmann::json clipToJson(const ModelAsset& model, const AnimClip& clip);
/// Fills `clip` from a document, resolving names against `model`; false with
/// "a clip needs a \"channels\" list" (clip unchanged) or "a channel of <bone>
/// has fewer values than keys". Raises nlohmann's type error for wrong types.
bool clipFromJson(const ModelAsset& model, const nlohmann::json& value, AnimClip& clip, std::string* error = nullptr);
/// readJsonFile, then clipFromJson; never throws.
bool readClipFile(const ModelAsset& model, const std::string& path, AnimClip& clip, std::string* error = nullptr);
/// The compact document and one "\n", replaced safely.
bool writeClipFile(const ModelAsset& model, const AnimClip& clip, const std::string& path,
                   std::string* error = nullptr);

/// SkeletonAsset::addClipFiles reads paths only where Assets::liesInside
/// allows. This forgets which clip files were added to which models.
void clearClipFileRecord();

} // namespace Anim
