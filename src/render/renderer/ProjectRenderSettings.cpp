// The project's render settings.
//
// "rendering" holds two kinds of keys. Seven are the project's own switches: the project writes them and a reader
// takes them as they are, strictly typed (a wrong type is the JSON library's type error, an answer the caller gets
// rather than a silently ignored file). Five only restrict what a machine chose (GI, shadow quality, lightmaps, far
// shadows, shadow method): they are never written from a record, only carried over, and a reader skips them when
// their type is wrong.
//
// The reader applies everything to its own copy and touches process state (the texture compression switch) only
// after every strictly typed key has been read, so a type error changes nothing anywhere. Numbers from the file are
// clamped in double precision before they are narrowed, so no value of the file can overflow a conversion.

#include "render/renderer/ProjectRenderSettings.h"

#include "core/AsciiText.h"
#include "render/lighting/LightingShared.h"
#include "assets/texture/TextureUpload.h"
#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace RenderSettings {
namespace {

using nlohmann::json;

const char* const kCarriedKeys[] = {"giMethod", "shadowQuality", "lightmaps", "farShadows", "shadowMethod"};

/// A number or boolean of the file (the library's type error for anything else), clamped into [lo, hi].
double clampedNumber(const json& value, double lo, double hi) {
    const double number = value.is_boolean() ? (value.get<bool>() ? 1.0 : 0.0) : value.get<double>();
    return std::clamp(number, lo, hi);
}

/// Applies the seven strictly typed keys; throws on a wrong type.
void applyProjectSwitches(const json& rendering, GraphicsSettings& s) {
    if (const auto it = rendering.find("motionVectors"); it != rendering.end()) {
        s.motionVectors = it->get<bool>();
    }
    if (const auto it = rendering.find("occlusion"); it != rendering.end()) {
        s.occlusion = it->get<bool>();
    }
    if (const auto it = rendering.find("upscaler"); it != rendering.end()) {
        s.upscaler = static_cast<int>(clampedNumber(*it, 0.0, 2.0));
    }
    if (const auto it = rendering.find("screenPercentage"); it != rendering.end()) {
        s.screenPercentage = static_cast<float>(clampedNumber(*it, 33.0, 100.0));
    }
    if (const auto it = rendering.find("frameGeneration"); it != rendering.end()) {
        s.frameGeneration = it->get<bool>();
    }
    if (const auto it = rendering.find("textureStreaming"); it != rendering.end()) {
        s.textureStreaming = it->get<bool>();
    }
    if (const auto it = rendering.find("textureBudgetMB"); it != rendering.end()) {
        s.textureBudgetMB = static_cast<int>(clampedNumber(*it, 0.0, static_cast<double>(INT_MAX)));
    }
}

/// Applies the five keys that can only lower the machine's choice; wrong types are skipped.
void applyRestrictions(const json& rendering, GraphicsSettings& s) {
    if (const auto it = rendering.find("giMethod"); it != rendering.end() && it->is_string()) {
        int method = 0;
        if (Lighting::parseGIMethod(AsciiText::lowerCase(it->get_ref<const std::string&>()), method)) {
            s.giMethod = Lighting::applyGIMethod(s.giMethod, method);
        }
    }
    if (const auto it = rendering.find("shadowQuality"); it != rendering.end() && it->is_number_integer()) {
        const int64_t wanted = it->is_number_unsigned()
                                   ? static_cast<int64_t>(std::min<uint64_t>(it->get<uint64_t>(), 3))
                                   : std::clamp<int64_t>(it->get<int64_t>(), 0, 3);
        s.shadowQuality = std::min(s.shadowQuality, static_cast<int>(wanted));
    }
    if (const auto it = rendering.find("lightmaps"); it != rendering.end() && it->is_boolean()) {
        s.lightmaps = s.lightmaps && it->get<bool>();
    }
    if (const auto it = rendering.find("farShadows"); it != rendering.end() && it->is_boolean()) {
        s.farShadows = s.farShadows && it->get<bool>();
    }
    if (const auto it = rendering.find("shadowMethod"); it != rendering.end() && it->is_string()) {
        s.shadowMethod = it->get_ref<const std::string&>() == "VirtualShadowMaps" ? 1 : 0;
    }
}

} // namespace

void saveToProject(const GraphicsSettings& settings) {
    json& section = Projects::editDescriptor().Settings;
    if (!section.is_null() && !section.is_object()) {
        // The library's own error, thrown before anything changed.
        (void)section["rendering"];
    }
    json& rendering = section["rendering"];
    json kept = json::object();
    if (rendering.is_object()) {
        for (const char* key : kCarriedKeys) {
            if (const auto it = rendering.find(key); it != rendering.end()) {
                kept[key] = *it;
            }
        }
    }
    kept["motionVectors"] = settings.motionVectors;
    kept["occlusion"] = settings.occlusion;
    kept["upscaler"] = settings.upscaler;
    kept["screenPercentage"] = static_cast<double>(settings.screenPercentage);
    kept["frameGeneration"] = settings.frameGeneration;
    kept["textureStreaming"] = settings.textureStreaming;
    kept["textureBudgetMB"] = settings.textureBudgetMB;
    rendering = std::move(kept);
}

GraphicsSettings withProjectSettings(GraphicsSettings settings) {
    const json& section = Projects::descriptor().Settings;
    if (!section.is_object()) {
        return settings;
    }
    const auto rendering = section.find("rendering");
    if (rendering != section.end() && rendering->is_object()) {
        applyProjectSwitches(*rendering, settings);
        applyRestrictions(*rendering, settings);
    }
    if (const auto it = section.find("textureCompression"); it != section.end() && it->is_boolean()) {
        Textures::setCompression(it->get<bool>());
    }
    return settings;
}

} // namespace RenderSettings
