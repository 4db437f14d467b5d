// The frame's sun, sky and fog state.
//
// Once per frame, before any pass draws, `updateEnvironmentLighting` turns
// the scene's sun, sky and height fog components into the sky state that
// `setSkyUniforms` hands to the programs, plus the values other stages read:
// the night factor and night-lights level, the fog's daylight, the cloud
// settings copy, the sun's shadow distance and penumbra.
//
// The sun follows its component's elevation and azimuth; more than about
// five degrees below the horizon a moon takes its place, high in the
// opposite sky. With the scene's time of day running, the atmosphere is lit
// by the time of day's sun and moon instead, while the shading sun keeps
// following the component. The sun colour and the simple sky colours come
// from the CPU atmosphere model, so they agree with the captured sky.
//
// Everything is recomputed each frame except the ground colour, which
// follows the landscape under the camera with a short lag and is rounded so
// that the environment signature does not move every frame.

#include "render/renderer/LocalLights.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/SunSky.h"

#include "assets/texture/TextureCache.h"
#include "render/lighting/LightingShared.h"
#include "render/weather/Weather.h"
#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"
#include "world/landscape/Landscape.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSunFogPi = 3.14159265358979f;
constexpr float kSunFogDegrees = kSunFogPi / 180.0f;
const glm::vec3 kNightFloor(0.0015f, 0.002f, 0.004f);
const glm::vec3 kNoGround(0.3f);

glm::vec3 directionFromAngles(float elevationDegrees, float azimuthDegrees) {
    const float e = elevationDegrees * kSunFogDegrees;
    const float a = azimuthDegrees * kSunFogDegrees;
    return glm::normalize(glm::vec3(std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)));
}

bool isZero(const glm::vec3& v) {
    return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
}

/// The sky for a view, lit by the atmosphere's sun and moon (times their raw radiance).
glm::vec3 litSky(const glm::vec3& view, const Renderer::SkyState& sky) {
    glm::vec3 c = atmosphereSkyColor(view, sky.atmosphereSunDirection, sky.mieScale) * sky.atmosphereSunRaw;
    if (!isZero(sky.atmosphereMoonRaw)) {
        c += atmosphereSkyColor(view, sky.atmosphereMoonDirection, sky.mieScale) * sky.atmosphereMoonRaw;
    }
    return c;
}

/// The painted layer colour of the landscape sample nearest to (u, v).
glm::vec3 paintedColorAt(const LandscapeComponent& land, float u, float v) {
    const int n = land.resolution;
    const int x = std::clamp(static_cast<int>(std::lround(u * static_cast<float>(n - 1))), 0, n - 1);
    const int z = std::clamp(static_cast<int>(std::lround(v * static_cast<float>(n - 1))), 0, n - 1);
    const size_t sample = static_cast<size_t>(z) * static_cast<size_t>(n) + static_cast<size_t>(x);
    float w[8] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    if (sample * 4 + 3 < land.weights.size()) {
        for (int k = 0; k < 4; ++k) {
            w[k] = land.weights[sample * 4 + static_cast<size_t>(k)] / 255.0f;
        }
        if (sample * 4 + 3 < land.weights2.size()) {
            for (int k = 0; k < 4; ++k) {
                w[4 + k] = land.weights2[sample * 4 + static_cast<size_t>(k)] / 255.0f;
            }
        }
    }
    float sum = 0.0f;
    glm::vec3 c(0.0f);
    for (int k = 0; k < 8; ++k) {
        sum += w[k];
        c += land.layerColors[static_cast<size_t>(k)] * w[k];
    }
    return c / std::max(sum, 0.001f);
}

} // namespace

glm::vec3 Renderer::groundAlbedoAround(Scene& scene, const Camera& camera) {
    scene.registry.storage<LandscapeComponent>();
    const LandscapeComponent* land = nullptr;
    glm::vec3 origin(0.0f);
    for (auto [entity, transform, candidate] : scene.registry.view<TransformComponent, LandscapeComponent>().each()) {
        (void)entity;
        if (candidate.resolution <= 1 || !(candidate.size > 0.0f)) {
            continue;
        }
        const glm::vec3 p = transform.position;
        if (camera.position.x >= p.x - 150.0f && camera.position.x <= p.x + candidate.size + 150.0f &&
            camera.position.z >= p.z - 150.0f && camera.position.z <= p.z + candidate.size + 150.0f) {
            land = &candidate;
            origin = p;
            break;
        }
    }
    if (!land) {
        return kNoGround;
    }
    const std::vector<Textures::LinearColor>* map = nullptr;
    glm::vec4 rect(0.0f, 0.0f, 1.0f, 1.0f);
    if (!land->colorMap.empty()) {
        std::string path = land->colorMap;
        Landscape::splitTextureRect(land->colorMap, path, rect);
        map = Textures::loadImageCached(path, 128);
    }
    glm::vec3 sum(0.0f);
    float weights = 0.0f;
    for (int j = -3; j <= 3; ++j) {
        for (int i = -3; i <= 3; ++i) {
            const float weight = 1.0f / (static_cast<float>(i * i + j * j) * 0.15f + 1.0f);
            const float u =
                std::clamp((camera.position.x + 40.0f * static_cast<float>(i) - origin.x) / land->size, 0.0f, 0.9999f);
            const float v =
                std::clamp((camera.position.z + 40.0f * static_cast<float>(j) - origin.z) / land->size, 0.0f, 0.9999f);
            glm::vec3 c;
            if (map && map->size() >= 128u * 128u) {
                const float mu = std::clamp(rect.x + u * rect.z, 0.0f, 0.9999f);
                const float mv = std::clamp(rect.y + v * rect.w, 0.0f, 0.9999f);
                const Textures::LinearColor& texel =
                    (*map)[static_cast<size_t>(mv * 128.0f) * 128u + static_cast<size_t>(mu * 128.0f)];
                c = glm::vec3(texel.r, texel.g, texel.b);
            } else {
                c = paintedColorAt(*land, u, v);
            }
            sum += c * weight;
            weights += weight;
        }
    }
    return glm::clamp(sum / weights, glm::vec3(0.04f), glm::vec3(0.85f));
}

bool Renderer::updateEnvironmentLighting(Scene& scene, const Camera& camera) {
    SunSkyState& state = SunSky::state(*this);
    const DirectionalLightComponent& sun = scene.sun();
    const SkyAtmosphereComponent& skyComponent = scene.sky();
    const HeightFogComponent& fog = scene.fog();

    // 1. Clouds.
    state.clouds = skyComponent;
    state.cloudFloor = Weather::cloudFloor(scene.registry);
    cloudCoverageOverride = state.cloudFloor;
    cloudsEnabled = skyComponent.clouds || state.cloudFloor > 0.0f;

    // 2, 3. Sun direction and the sky's scalars.
    glm::vec3 direction = directionFromAngles(sun.elevation, sun.azimuth);
    sky.mieScale = (3.0f * skyComponent.turbidity + 0.6f) * 0.19f;
    sky.skyScale = skyComponent.intensity;
    glm::vec3 raw = sun.color * sun.intensity;

    // 4. Night factor: 0 above -1 degree, 1 below -9 degrees.
    nightFactor = Lighting::smoothUnit((sun.elevation + 1.0f) * -0.125f);
    state.nightLights = LocalLights::nightLightsLevel(scene, nightFactor);

    // 5. The moon takes the sun's place at night.
    const bool moonLit = nightFactor > 0.5f;
    const float moonShare = Lighting::smoothUnit((nightFactor - 0.5f) * 2.0f);
    if (moonLit && !scene.timeOfDayActive) {
        direction = directionFromAngles(std::clamp(18.0f - 1.4f * sun.elevation, 22.0f, 62.0f), sun.azimuth + 160.0f);
        sky.skyScale = skyComponent.intensity * 0.45f;
        raw = glm::vec3(0.62f, 0.74f, 1.0f) * 0.022f * sun.intensity * sun.moonIntensity * moonShare;
    }

    // 6, 7.
    sky.whiteBalance = glm::vec3(1.0f);
    sky.sunDirection = direction;
    sky.sunRaw = raw;
    sky.sunColor = raw * atmosphereTransmittance(direction, sky.mieScale);

    // 8. What lights the atmosphere, and the discs.
    if (!scene.timeOfDayActive) {
        sky.atmosphereSunDirection = direction;
        sky.atmosphereSunRaw = raw;
        sky.atmosphereMoonDirection = direction;
        sky.atmosphereMoonRaw = glm::vec3(0.0f);
        sky.night = nightFactor;
        sky.sunDiskColor = sky.sunColor;
        sky.sunDiskDirection = glm::vec4(direction, moonLit ? 0.0f : 1.0f);
        sky.moonDiskDirection = glm::vec4(direction, moonLit ? moonShare : 0.0f);
    } else {
        sky.atmosphereSunDirection = directionFromAngles(scene.sunAngles.x, scene.sunAngles.y);
        sky.atmosphereSunRaw = scene.sunColor * std::max(scene.sunStrength, 0.0f);
        sky.atmosphereMoonDirection = directionFromAngles(scene.moonAngles.x, scene.moonAngles.y);
        sky.atmosphereMoonRaw = scene.moonColor * std::max(scene.moonStrength, 0.0f);
        sky.night = scene.nightLevel;
        sky.sunDiskColor = atmosphereTransmittance(sky.atmosphereSunDirection, sky.mieScale) * sky.atmosphereSunRaw;
        sky.sunDiskDirection = glm::vec4(sky.atmosphereSunDirection, 1.0f);
        sky.moonDiskDirection = glm::vec4(sky.atmosphereMoonDirection, scene.moonWeight);
    }

    // 9, 10. Zenith and horizon.
    sky.skyZenith = litSky(glm::vec3(0.0f, 1.0f, 0.0f), sky) * sky.skyScale + kNightFloor;
    glm::vec3 horizon(0.0f);
    for (int i = 0; i < 4; ++i) {
        const float a = static_cast<float>(i) * 0.5f * kSunFogPi;
        horizon += litSky(glm::normalize(glm::vec3(std::cos(a), 0.05f, std::sin(a))), sky);
    }
    sky.skyHorizon = horizon * 0.25f * sky.skyScale + kNightFloor;

    // 11. Ground albedo, smoothed and rounded so the environment signature stays still.
    if (!skyComponent.groundBounce) {
        sky.groundAlbedo = kNoGround;
    } else {
        const glm::vec3 g = groundAlbedoAround(scene, camera);
        if (g == kNoGround || !state.groundAlbedoValid) {
            state.smoothedGroundAlbedo = g;
            state.groundAlbedoValid = g != kNoGround;
        } else {
            const float w = 1.0f - std::exp(-clampedFrameTime / 0.325f);
            state.smoothedGroundAlbedo += (g - state.smoothedGroundAlbedo) * w;
        }
        const glm::vec3 rounded = glm::round(state.smoothedGroundAlbedo * 40.0f) / 40.0f;
        const float luminance = 0.2126f * rounded.r + 0.7152f * rounded.g + 0.0722f * rounded.b;
        sky.groundAlbedo = glm::vec3(0.6f * luminance) + 0.4f * rounded;
    }

    // 12. Sky light and style.
    sky.skyLightIntensity = std::max(skyComponent.skyLight, 0.0f) * 0.75f;
    sky.skyLightColor = glm::max(skyComponent.skyLightTint, glm::vec3(0.0f));
    sky.skyStyle = skyComponent.style;
    sky.skyStyleBrightness = skyComponent.styleBrightness;

    // 13, 14. What the ground sends back up.
    const float sunHeight = std::max(direction.y, 0.0f);
    const float bounce = std::max(skyComponent.groundBounceScale, 0.0f);
    sky.groundColor =
        (sky.sunColor * sunHeight / kSunFogPi + (sky.skyZenith + sky.skyHorizon) * 0.5f) * sky.groundAlbedo * bounce;
    sky.groundSun = skyComponent.groundBounce ? sky.sunColor * sky.groundAlbedo * sunHeight / kSunFogPi * bounce *
                                                    sky.skyLightIntensity * sky.skyLightColor
                                              : glm::vec3(0.0f);

    // 15. Fog daylight.
    if (!scene.timeOfDayActive) {
        state.fogDaylight = 0.35f + 0.65f * std::clamp(3.0f * direction.y, 0.0f, 1.0f);
    } else {
        const float h = 0.35f + 0.65f * std::clamp(3.0f * sky.atmosphereSunDirection.y, 0.0f, 1.0f);
        state.fogDaylight = (1.0f - scene.nightLevel) * h + scene.nightLevel;
    }

    // 16, 17. Fog colour and the fog at the eye. The exponent is capped: far under
    // the fog's base it would overflow to infinity (or NaN with no density).
    sky.skyFogColor =
        fog.color * 0.2f * state.fogDaylight * ((1.0f - nightFactor) + 0.015f * sun.moonIntensity * nightFactor);
    const float falloff = std::max(fog.heightFalloff, 0.001f);
    const float eyeHeight = std::round(camera.position.y / 16.0f) * 16.0f;
    const float rise = -falloff * (eyeHeight - fog.height);
    float exponent = 0.0f; // a height that is not a number: the base density
    if (rise < 80.0f) {
        exponent = rise;
    } else if (rise >= 80.0f) {
        exponent = 80.0f;
    }
    sky.skyFog =
        glm::vec4(fog.density * std::exp(exponent), falloff, fog.maxOpacity, std::clamp(fog.skyFog, 0.0f, 1.0f));

    // 18. Sun shape.
    state.shadowDistance = sun.shadowDistance;
    sunPenumbra = std::tan(sun.sourceAngle * kSunFogDegrees / 2.0f);
    sky.sunDiskAngle = std::clamp(sun.sourceAngle, 0.2f, 20.0f);
    sunContactShadows = sun.contactShadows;
    return sun.contactShadows;
}
