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

} // namespace

SoundAttenuation SoundAttenuation::fromJson(const json& document) {
    SoundAttenuation settings;
    Audio::readBool(document, "attenuate", settings.attenuate);
    Audio::readBool(document, "spatialize", settings.spatialize);
    std::string function;
    Audio::readString(document, "function", function);
    const auto displayNames = Audio::splitOptions(functionDisplayNames);
    for (int value = 0; value <= 5; ++value) {
        if (function == Audio::attenuationFunctionName(value) || function == displayNames[size_t(value)]) {
            settings.function = value;
            break;
        }
    }
    Audio::readFloat(document, "innerRadius", settings.innerRadius);
    Audio::readFloat(document, "falloffDistance", settings.falloffDistance);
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
    Audio::readFloat(document, "nonSpatializedRadius", settings.nonSpatializedRadius);
    Audio::readBool(document, "lowPassByDistance", settings.lowPassByDistance);
    Audio::readFloat(document, "lowPassNear", settings.lowPassNear);
    Audio::readFloat(document, "lowPassFar", settings.lowPassFar);
    Audio::readBool(document, "occlusion", settings.occlusion);
    Audio::readFloat(document, "occlusionVolume", settings.occlusionVolume);
    Audio::readFloat(document, "occlusionLowPass", settings.occlusionLowPass);
    Audio::readFloat(document, "occlusionInterpolation", settings.occlusionInterpolation);
    Audio::readBool(document, "reverbSend", settings.reverbSend);
    Audio::readFloat(document, "reverbSendNear", settings.reverbSendNear);
    Audio::readFloat(document, "reverbSendFar", settings.reverbSendFar);
    Audio::readBool(document, "priorityByDistance", settings.priorityByDistance);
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
    document["attenuate"] = settings.attenuate;
    document["spatialize"] = settings.spatialize;
    document["function"] = Audio::attenuationFunctionName(settings.function);
    document["innerRadius"] = double(settings.innerRadius);
    document["falloffDistance"] = double(settings.falloffDistance);
    document["curve"] = std::move(curve);
    document["nonSpatializedRadius"] = double(settings.nonSpatializedRadius);
    document["lowPassByDistance"] = settings.lowPassByDistance;
    document["lowPassNear"] = double(settings.lowPassNear);
    document["lowPassFar"] = double(settings.lowPassFar);
    document["occlusion"] = settings.occlusion;
    document["occlusionVolume"] = double(settings.occlusionVolume);
    document["occlusionLowPass"] = double(settings.occlusionLowPass);
    document["occlusionInterpolation"] = double(settings.occlusionInterpolation);
    document["reverbSend"] = settings.reverbSend;
    document["reverbSendNear"] = double(settings.reverbSendNear);
    document["reverbSendFar"] = double(settings.reverbSendFar);
    document["priorityByDistance"] = settings.priorityByDistance;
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
