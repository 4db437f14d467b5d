#include "audio/assets/SoundAttenuation.h"

#include "audio/assets/AudioCatalogues.h"
#include "audio/assets/AudioJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <string>

using nlohmann::json;

namespace {

const char* const functionDisplayNames = "Natural|Linear|Logarithmic|Inverse|Log Reverse|Custom";

// The plain members of the file, each under its key; "function" and "curve" have rules of their own.
struct BoolField {
    const char* key;
    bool SoundAttenuation::*member;
};
struct FloatField {
    const char* key;
    float SoundAttenuation::*member;
};

constexpr BoolField boolFields[] = {
    {"attenuate", &SoundAttenuation::attenuate},
    {"spatialize", &SoundAttenuation::spatialize},
    {"lowPassByDistance", &SoundAttenuation::lowPassByDistance},
    {"occlusion", &SoundAttenuation::occlusion},
    {"reverbSend", &SoundAttenuation::reverbSend},
    {"priorityByDistance", &SoundAttenuation::priorityByDistance},
};

constexpr FloatField floatFields[] = {
    {"innerRadius", &SoundAttenuation::innerRadius},
    {"falloffDistance", &SoundAttenuation::falloffDistance},
    {"nonSpatializedRadius", &SoundAttenuation::nonSpatializedRadius},
    {"lowPassNear", &SoundAttenuation::lowPassNear},
    {"lowPassFar", &SoundAttenuation::lowPassFar},
    {"occlusionVolume", &SoundAttenuation::occlusionVolume},
    {"occlusionLowPass", &SoundAttenuation::occlusionLowPass},
    {"occlusionInterpolation", &SoundAttenuation::occlusionInterpolation},
    {"reverbSendNear", &SoundAttenuation::reverbSendNear},
    {"reverbSendFar", &SoundAttenuation::reverbSendFar},
};

} // namespace

SoundAttenuation SoundAttenuation::fromJson(const json& document) {
    SoundAttenuation settings;
    for (const auto& field : boolFields) {
        Audio::readBool(document, field.key, settings.*field.member);
    }
    for (const auto& field : floatFields) {
        Audio::readFloat(document, field.key, settings.*field.member);
    }
    std::string function;
    Audio::readString(document, "function", function);
    const auto displayNames = Audio::splitOptions(functionDisplayNames);
    for (int value = 0; value <= 5; ++value) {
        if (function == Audio::attenuationFunctionName(value) || function == displayNames[size_t(value)]) {
            settings.function = value;
            break;
        }
    }
    if (document.is_object()) {
        auto curve = document.find("curve");
        if (curve != document.end() && curve->is_array()) {
            settings.curve.clear();
            for (const json& point : *curve) {
                if (point.is_array() && point.size() == 2 && point[0].is_number() && point[1].is_number()) {
                    float x = 0, y = 0;
                    Audio::toFloat(point[0], x);
                    Audio::toFloat(point[1], y);
                    settings.curve.emplace_back(x, y);
                }
            }
            // A NaN x would break the ordering; it sorts as the smallest.
            std::sort(settings.curve.begin(), settings.curve.end(), [](const auto& a, const auto& b) {
                const bool aNan = std::isnan(a.first), bNan = std::isnan(b.first);
                if (aNan || bNan) {
                    return aNan && !bNan;
                }
                return a.first < b.first;
            });
        }
    }
    if (!(settings.innerRadius >= 0)) {
        settings.innerRadius = 0;
    }
    if (!(settings.falloffDistance >= 0.01f)) {
        settings.falloffDistance = 0.01f;
    }
    return settings;
}

json SoundAttenuation::toJson(const SoundAttenuation& settings) {
    json curve = json::array();
    for (const auto& [x, y] : settings.curve) {
        curve.push_back(json::array({double(x), double(y)}));
    }
    json document = json::object();
    document["type"] = "SoundAttenuation";
    document["version"] = 1;
    for (const auto& field : boolFields) {
        document[field.key] = settings.*field.member;
    }
    for (const auto& field : floatFields) {
        document[field.key] = double(settings.*field.member);
    }
    document["function"] = Audio::attenuationFunctionName(settings.function);
    document["curve"] = std::move(curve);
    return document;
}

float SoundAttenuation::distanceFraction(float distance) const {
    if (distance <= innerRadius) {
        return 0;
    }
    const float t = (distance - innerRadius) / std::max(falloffDistance, 0.01f);
    return t > 0 ? std::min(t, 1.0f) : 0.0f;
}

float SoundAttenuation::gainAt(float distance) const {
    if (!attenuate) {
        return 1;
    }
    return Audio::attenuationCurve(function, distanceFraction(distance), curve);
}

float SoundAttenuation::lowPassAt(float distance) const {
    if (!lowPassByDistance) {
        return 20000;
    }
    auto held = [](float hz) { return hz >= 20 ? std::min(hz, 20000.0f) : 20.0f; };
    const float n = held(lowPassNear), f = held(lowPassFar);
    const float t = distanceFraction(distance);
    return std::exp(std::log(n) + (std::log(f) - std::log(n)) * t);
}

float SoundAttenuation::reverbSendAt(float distance) const {
    if (!reverbSend) {
        return 0;
    }
    return reverbSendNear + (reverbSendFar - reverbSendNear) * distanceFraction(distance);
}
