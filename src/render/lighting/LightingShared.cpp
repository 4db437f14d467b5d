// The small shared pieces of the lighting code.
//
// Words from level files, project settings and the environment are compared
// after an ASCII lower-casing of every byte, never through the C locale, and
// never trimmed: " static" is not a mobility. The environment overrides keep
// -1 for every variable that is absent or unreadable, so a caller can take
// exactly the fields that were given.
//
// The octahedral mapping puts +Y at the centre of the square; the probe GI
// shaders use the same mapping, so bake and renderer agree on probe tiles.

#include "render/lighting/LightingShared.h"
#include "core/AsciiText.h"

#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace Lighting {
namespace {

constexpr float kDegrees = 0.017453292f;
constexpr float kPi = 3.14159265358979f;

using AsciiText::isOneOf;
using AsciiText::lowerCase;

float signOf(float v) {
    return v >= 0.0f ? 1.0f : -1.0f;
}

/// The lower-cased value of a variable, or false when it is not set.
bool readVariable(const char* name, std::string& value) {
    const char* text = std::getenv(name);
    if (text == nullptr) {
        return false;
    }
    value = lowerCase(text);
    return true;
}

int readFlag(const char* name) {
    std::string value;
    if (!readVariable(name, value)) {
        return -1;
    }
    if (isOneOf(value, {"0", "off"})) {
        return 0;
    }
    if (isOneOf(value, {"1", "on"})) {
        return 1;
    }
    return -1;
}

} // namespace

const char* mobilityName(int mobility) {
    switch (mobility) {
    case 0:
        return "Static";
    case 1:
        return "Stationary";
    default:
        return "Movable";
    }
}

int parseMobility(std::string_view text) {
    const std::string word = lowerCase(text);
    if (word == "static") {
        return 0;
    }
    if (word == "stationary") {
        return 1;
    }
    if (isOneOf(word, {"movable", "moveable", "dynamic"})) {
        return 2;
    }
    return -1;
}

const char* giMethodName(int method) {
    switch (method) {
    case GIMethodNone:
        return "None";
    case GIMethodSSGI:
        return "SSGI";
    case GIMethodVoxel:
        return "Voxel GI";
    default:
        return "Probes+SSGI";
    }
}

bool parseGIMethod(std::string_view text, int& method) {
    const std::string word = lowerCase(text);
    if (isOneOf(word, {"none", "off", "0", "sky"})) {
        method = GIMethodNone;
    } else if (isOneOf(word, {"ssgi", "screen", "screenspace", "screen space"})) {
        method = GIMethodSSGI;
    } else if (isOneOf(word, {"probes", "probes+ssgi", "probes + ssgi", "2", "1"})) {
        method = GIMethodProbesSSGI;
    } else if (isOneOf(word, {"voxel gi", "voxelgi", "voxels", "voxel", "vxgi", "3"})) {
        method = GIMethodVoxel;
    } else {
        return false;
    }
    return true;
}

int applyGIMethod(int level, int method) {
    if (level <= 0) {
        return GIOff;
    }
    switch (method) {
    case GIMethodNone:
        return GIOff;
    case GIMethodSSGI:
        return GISSGI;
    case GIMethodVoxel:
        return level == GIProbes ? GIProbes : GIVoxels;
    default:
        return level == GIVoxels ? GIProbesSSGI : level;
    }
}

EnvironmentOverrides environmentOverrides() {
    EnvironmentOverrides result;
    std::string value;
    if (readVariable("KELMOR_GI", value)) {
        if (isOneOf(value, {"none", "off", "0"})) {
            result.giLevel = GIOff;
        } else if (isOneOf(value, {"probes", "1"})) {
            result.giLevel = GIProbes;
        } else if (isOneOf(value, {"probes+ssgi", "all", "2"})) {
            result.giLevel = GIProbesSSGI;
        } else if (isOneOf(value, {"ssgi", "3"})) {
            result.giLevel = GISSGI;
        } else if (isOneOf(value, {"voxels", "voxelgi", "vxgi", "4"})) {
            result.giLevel = GIVoxels;
        }
    }
    result.farShadowsFlag = readFlag("KELMOR_FAR_SHADOWS");
    result.lightmapsFlag = readFlag("KELMOR_LIGHTMAPS");
    if (readVariable("KELMOR_SHADOWS", value) && value.size() == 1 && value[0] >= '0' && value[0] <= '3') {
        result.shadowLevel = value[0] - '0';
    }
    return result;
}

glm::vec2 octEncode(glm::vec3 n) {
    n /= std::max(std::abs(n.x) + std::abs(n.y) + std::abs(n.z), 1e-8f);
    glm::vec2 e(n.x, n.z);
    if (n.y < 0.0f) {
        e = glm::vec2((1.0f - std::abs(e.y)) * signOf(e.x), (1.0f - std::abs(e.x)) * signOf(e.y));
    }
    return e;
}

glm::vec3 octDecode(glm::vec2 e) {
    glm::vec3 v(e.x, 1.0f - std::abs(e.x) - std::abs(e.y), e.y);
    if (v.y < 0.0f) {
        const float x = (1.0f - std::abs(v.z)) * signOf(v.x);
        const float z = (1.0f - std::abs(v.x)) * signOf(v.z);
        v.x = x;
        v.z = z;
    }
    return glm::normalize(v);
}

float chebyshevVisibility(float meanDistance, float meanSquaredDistance, float distance) {
    if (meanDistance >= distance) {
        return 1.0f;
    }
    const float variance = std::abs(meanSquaredDistance - meanDistance * meanDistance);
    const float d = distance - meanDistance;
    const float w = variance / (variance + d * d);
    return w * w * w;
}

Environment environmentOf(Scene& scene) {
    const DirectionalLightComponent& sun = scene.sun();
    const SkyAtmosphereComponent& sky = scene.sky();
    Environment env;
    const float elevation = sun.elevation * kDegrees;
    const float azimuth = sun.azimuth * kDegrees;
    env.sunDirection = glm::normalize(glm::vec3(std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                                                std::cos(elevation) * std::cos(azimuth)));
    float y = env.sunDirection.y;
    glm::vec3 tint;
    if (y < 0.0f) {
        tint = {1.0f, 0.45f, 0.2f};
        y = 0.0f;
    } else if (3.0f * y > 1.0f) {
        tint = glm::vec3(1.0f);
    } else {
        const float s = std::sqrt(3.0f * y);
        tint = {1.0f, 0.45f + 0.55f * s, 0.2f + 0.8f * s};
    }
    env.sunRadiance = sun.elevation > 0.0f ? sun.color * sun.intensity * tint : glm::vec3(0.0f);
    const float a = (0.15f + 0.85f * std::sqrt(y)) * sun.intensity * sky.intensity;
    env.zenith = a * glm::vec3(0.035f, 0.065f, 0.14f);
    env.horizon = a * glm::vec3(0.07f, 0.085f, 0.11f);
    const float g = sky.groundBounce ? sky.groundBounceScale : 0.3f;
    env.ground = 0.3f * g * ((env.zenith + env.horizon) / 2.0f + y * env.sunRadiance / kPi);
    env.skyScale = sky.skyLight < 0.0f ? 0.0f : 0.75f * sky.skyLight;
    env.skyTint = glm::max(sky.skyLightTint, glm::vec3(0.0f));
    return env;
}

glm::vec3 skyRadiance(const Environment& environment, glm::vec3 d) {
    glm::vec3 colour;
    if (d.y >= 0.0f) {
        const float t = std::sqrt(std::min(d.y, 1.0f));
        colour = environment.zenith * t + environment.horizon * (1.0f - t);
    } else {
        const float k = std::min(-6.0f * d.y, 1.0f);
        colour = environment.horizon * (1.0f - k) + environment.ground * k;
    }
    return colour * environment.skyScale * environment.skyTint;
}

float smoothUnit(float t) {
    return t <= 0.0f ? 0.0f : (t >= 1.0f ? 1.0f : t * t * (3.0f - 2.0f * t));
}

} // namespace Lighting
