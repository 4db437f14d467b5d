// Day and night during a match.
//
// The level's sun follows a stylised clock: one game hour lasts `secondsPerHour` real seconds, so that the whole
// storm runs through about one day. The fighters' models glow a little (their `albedoEmissive`), less at night
// and a little less at dusk and dawn. The level's own sky is saved before the match changes it and put back at
// clear. TAVROK_HOUR fixes the start hour and stops the clock.

#include "game/match/Match.h"

#include "assets/material/Material.h"
#include "assets/model/Model.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tavrok {

namespace {

float glowForHour(float hour)
{
    const float n = Scene::nightFactorForHour(hour);
    const float w = Scene::twilightForHour(hour);
    return (1.0f - n + 0.35f * n) * 0.45f * (1.0f - w + 0.7f * w);
}

} // namespace

float hourFromText(const char* text)
{
    float value = 0.0f;
    const char* end = text + std::strlen(text);
    const auto result = std::from_chars(text, end, value);
    if (result.ec != std::errc() || !std::isfinite(value))
        return 0.0f;
    return std::clamp(value, 0.0f, 24.0f);
}

void setModelGlow(ModelAsset& model, float glow)
{
    for (Material& material : model.materials)
        material.albedoEmissive = glow;
}

void Match::startDayNight()
{
    if (scene == nullptr)
        return;
    scene->sun();
    scene->restoreEnvironment();
    DirectionalLightComponent& sun = scene->sun();
    if (skySaved == 0) {
        skyUseTimeOfDay = sun.useTimeOfDay ? 1 : 0;
        skyTimeOfDay = sun.timeOfDay;
        skyTimeStyle = sun.timeStyle;
        skyDayLength = sun.dayLength;
        skyElevation = sun.elevation;
        skyAzimuth = sun.azimuth;
        skySaved = 1;
    }
    float total = 0.0f;
    for (const StormPhase& phase : stormPhases)
        total += phase.wait + phase.shrink;
    secondsPerHour = stormPhases.empty() ? 20.0f : std::max(20.0f, total / 24.0f);
    float hour = setup.startHour >= 0.0f ? setup.startHour : randomRange(rng, 6.5f, 16.5f);
    float dayLength = 24.0f * secondsPerHour / 60.0f;
    if (const char* fixed = std::getenv("TAVROK_HOUR")) {
        hour = hourFromText(fixed);
        dayLength = 0.0f;
    }
    sun.useTimeOfDay = true;
    sun.timeStyle = 1;
    sun.timeOfDay = hour;
    sun.dayLength = dayLength;
    scene->tickTimeOfDay(0.0f, false);
    clockHour = scene->sun().timeOfDay;
    nightFactor = Scene::nightFactorForHour(clockHour);
    const float glow = glowForHour(clockHour);
    for (const std::shared_ptr<ModelAsset>& model : daylightMeshes)
        setModelGlow(*model, glow);
    char line[128];
    std::snprintf(line, sizeof(line), "Day / night: the match starts at %02d:%02d, %.1f s per hour", static_cast<int>(hour),
                  static_cast<int>(std::floor(std::fmod(hour, 1.0f) * 60.0f)), static_cast<double>(secondsPerHour));
    logGame(line);
}

float Match::updateDaylight()
{
    if (scene == nullptr)
        return 0.0f;
    clockHour = scene->sun().timeOfDay;
    nightFactor = Scene::nightFactorForHour(clockHour);
    const float glow = glowForHour(clockHour);
    for (const std::shared_ptr<ModelAsset>& model : daylightMeshes)
        setModelGlow(*model, glow);
    return glow;
}

void Match::restoreSky()
{
    if (skySaved == 0 || scene == nullptr)
        return;
    scene->restoreEnvironment();
    DirectionalLightComponent& sun = scene->sun();
    sun.useTimeOfDay = skyUseTimeOfDay != 0;
    sun.timeOfDay = skyTimeOfDay;
    sun.timeStyle = skyTimeStyle;
    sun.dayLength = skyDayLength;
    sun.elevation = skyElevation;
    sun.azimuth = skyAzimuth;
    skySaved = 0;
}

} // namespace tavrok
