// The level's environment and the time of day.
//
// Every level has a sun, a sky, a height fog and post-process settings, each on an actor of its own, made on demand
// (ensureEnvironment). The level's one of each type is the component that stands last in its storage.
//
// The sun's clock drives either the sun alone (the physical sun: elevation and azimuth from the hour and the
// latitude, with a fixed declination) or the stylised day, which takes over seven values of the environment (sun
// intensity and colour, sky light and tint, fog density and colour, exposure). The first stylised step remembers
// the level's own values of those seven fields, and every later step computes from the remembered values, never
// from what the components show, so the day never drifts. restoreEnvironment (or a step on which the sun no longer
// asks for the stylised day) writes them back. While they are remembered, the entity writer saves them in place of
// the driven values, so a level saved at dusk keeps its own lighting.

#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
const glm::vec3 kMoonColor(0.7f, 0.74f, 1.0f);

float smooth(float x) {
    return x * x * (3.0f - 2.0f * x);
}

float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

template <typename Component> void ensureActor(Scene& scene, const char* actorName, const glm::vec3& position) {
    if (!scene.registry.storage<Component>().empty()) {
        return;
    }
    const entt::entity entity = scene.createEntity(actorName);
    scene.registry.emplace<Component>(entity);
    scene.registry.get<TransformComponent>(entity).position = position;
}

} // namespace

void Scene::ensureEnvironment() {
    ensureActor<DirectionalLightComponent>(*this, "DirectionalLight", glm::vec3(0.0f, 8.0f, 0.0f));
    ensureActor<SkyAtmosphereComponent>(*this, "SkyAtmosphere", glm::vec3(0.0f, 9.0f, 0.0f));
    ensureActor<HeightFogComponent>(*this, "ExponentialHeightFog", glm::vec3(0.0f, 10.0f, 0.0f));
    ensureActor<PostProcessComponent>(*this, "PostProcessVolume", glm::vec3(0.0f, 11.0f, 0.0f));
}

float Scene::nightFactorForHour(float hour) {
    if (hour >= 7.0f) {
        if (hour <= 17.5f) {
            return 0.0f;
        }
        return hour < 19.5f ? smooth((hour - 17.5f) * 0.5f) : 1.0f;
    }
    return hour <= 4.5f ? 1.0f : 1.0f - smooth((hour - 4.5f) / 2.5f);
}

float Scene::twilightForHour(float hour) {
    const float dusk = std::fabs(hour - 18.3f) / 1.6f;
    if (dusk <= 1.0f) {
        return 1.0f - dusk;
    }
    const float dawn = std::fabs(hour - 5.9f) / 1.4f;
    return dawn <= 1.0f && 1.0f - dawn > 0.0f ? 1.0f - dawn : 0.0f;
}

float Scene::nightFactor() {
    const DirectionalLightComponent& light = sun();
    if (light.useTimeOfDay && light.timeStyle == 1) {
        return nightFactorForHour(light.timeOfDay);
    }
    const float x = (light.elevation + 1.0f) * -0.125f;
    if (x < 0.0f) {
        return 0.0f;
    }
    return x > 1.0f ? 1.0f : smooth(x);
}

void Scene::applyTimeOfDay() {
    DirectionalLightComponent& light = sun();
    SkyAtmosphereComponent& atmosphere = sky();
    HeightFogComponent& heightFog = fog();
    PostProcessComponent& post = postProcess();
    // Taking the four may have made actors, which moves no existing component of these types.
    if (!environmentRemembered) {
        baseSunIntensity = light.intensity;
        baseSunColor = light.color;
        baseSkyLight = atmosphere.skyLight;
        baseSkyLightTint = atmosphere.skyLightTint;
        baseFogDensity = heightFog.density;
        baseFogColor = heightFog.color;
        baseExposure = post.exposure;
        environmentRemembered = true;
    }

    const float clock = light.timeOfDay;
    const float north = light.northOffset;
    const float v = nightFactorForHour(clock);
    const float w = 1.0f - v;
    const float f = twilightForHour(clock);
    const float t = 64.0f * std::sin(kPi * (clock - 6.0f) / 12.0f);
    const float sunAzimuth = -90.0f - (15.0f * (clock - 12.0f) - 38.0f) + north;
    const float moonHour = std::fmod(clock + 12.0f, 24.0f);
    const float moonElevation =
        moonHour >= 6.0f && moonHour <= 18.0f ? 38.0f + 14.0f * std::sin(kPi * (moonHour - 6.0f) / 12.0f) : 38.0f;
    const float moonAzimuth = -90.0f - (8.0f * (moonHour - 12.0f) + 150.0f) + north;
    const float haze = w * (1.0f - smooth(clamp01((t - 6.0f) / 26.0f)));
    const float height = 0.08f + 0.92f * clamp01((t - 2.0f) / 14.0f);
    const float strength = baseSunIntensity * height * (1.0f - haze + 0.72f * haze);
    const float k = std::min(1.1f * f, 1.0f);
    const glm::vec3 color = (1.0f - k) * baseSunColor + k * glm::vec3(1.0f, 0.6f, 0.38f);
    const float moonLight = baseSunIntensity * (0.12f + 0.20f * clamp01((2.0f - t) / 10.0f));

    float weight = 0.0f;
    if (t >= 2.0f) {
        light.elevation = t;
        light.azimuth = sunAzimuth;
        light.intensity = strength * smooth(clamp01((t - 2.0f) / 6.0f));
        light.color = color;
    } else {
        light.elevation = moonElevation;
        light.azimuth = moonAzimuth;
        light.color = kMoonColor;
        weight = 1.0f - smooth(clamp01((4.0f + t) / 6.0f));
        light.intensity = weight * moonLight;
    }

    sunAngles = glm::vec2(t, sunAzimuth);
    sunStrength = strength;
    sunColor = color;
    moonAngles = glm::vec2(moonElevation, moonAzimuth);
    moonStrength = moonLight * (1.0f - smooth(clamp01((2.0f + t) / 12.0f)));
    moonColor = kMoonColor;
    nightLevel = v;
    moonWeight = weight;
    timeOfDayActive = true;
    nightOverride = smooth(clamp01((v - 0.05f) / 0.55f));

    const float tintShare = 0.4f * f;
    const float glow = 0.6f * f;
    atmosphere.skyLight = baseSkyLight * (1.3f * w + 2.0f * v) * (1.0f + 0.9f * haze) / 1.3f;
    atmosphere.skyLightTint = baseSkyLightTint * glm::vec3((0.72f * v + w) * (1.0f - tintShare) + 0.4f * f,
                                                           (0.74f * v + w) * (1.0f - tintShare) + 0.86f * tintShare,
                                                           (v + w) * (1.0f - tintShare) + 0.78f * tintShare);
    heightFog.density = baseFogDensity * (0.7f * v + w);
    heightFog.color =
        (1.0f - glow) * (w * baseFogColor + v * glm::vec3(0.12f, 0.12f, 0.32f)) + glow * glm::vec3(0.9f, 0.55f, 0.4f);
    post.exposure = baseExposure * std::pow(2.0f, 1.1f * v + 0.3f * f - 0.15f * haze);
}

float Scene::tickTimeOfDay(float dt, bool advance) {
    DirectionalLightComponent* light = &sun();
    auto advanceClock = [&] {
        if (advance && light->dayLength > 0.0f) {
            light->timeOfDay = std::fmod(light->timeOfDay + dt * 24.0f / (light->dayLength * 60.0f), 24.0f);
        }
    };
    if (light->useTimeOfDay && light->timeStyle == 1) {
        advanceClock();
        applyTimeOfDay();
        return nightFactorForHour(sun().timeOfDay);
    }
    if (environmentRemembered) {
        restoreEnvironment();
        light = &sun();
    }
    if (light->useTimeOfDay) {
        advanceClock();
        const float latitude = light->latitude * kDegreesToRadians;
        const float hourAngle = 15.0f * (light->timeOfDay - 12.0f) * kDegreesToRadians;
        const float x = std::clamp(
            0.99026805f * std::cos(latitude) * std::cos(hourAngle) + 0.1391731f * std::sin(latitude), -1.0f, 1.0f);
        light->elevation = std::asin(x) * kRadiansToDegrees;
        const float bearing = std::atan2(std::sin(hourAngle),
                                         std::cos(hourAngle) * std::sin(latitude) - 0.14054084f * std::cos(latitude)) *
                              kRadiansToDegrees;
        light->azimuth = std::fmod(bearing + 180.0f + light->northOffset + 540.0f, 360.0f) - 180.0f;
    }
    return nightFactor();
}

void Scene::restoreEnvironment() {
    timeOfDayActive = false;
    if (!environmentRemembered) {
        return;
    }
    DirectionalLightComponent& light = sun();
    light.intensity = baseSunIntensity;
    light.color = baseSunColor;
    SkyAtmosphereComponent& atmosphere = sky();
    atmosphere.skyLight = baseSkyLight;
    atmosphere.skyLightTint = baseSkyLightTint;
    HeightFogComponent& heightFog = fog();
    heightFog.density = baseFogDensity;
    heightFog.color = baseFogColor;
    postProcess().exposure = baseExposure;
    environmentRemembered = false;
    nightOverride = -1.0f;
}
