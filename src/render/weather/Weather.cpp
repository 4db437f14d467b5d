// Weather presets and precipitation.
//
// A preset is a row of a constant table: it sets the sun's clock, the sky's
// clouds and wind, the height fog and, when it brings rain or snow, the
// level's weather component (made on demand). Surface wetness and snow cover
// follow the precipitation unless the level sets them; the renderers read them
// through `surfaceParams` and raise their cloud cover to `cloudFloor`.
//
// The falling rain or snow is a transient actor named "__WeatherFX" with a
// built-in particle preset, moved to the camera every tick and removed as soon
// as the weather no longer calls for it. Being transient, level files never
// hold it.

#include "render/weather/Weather.h"

#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/PartitionState.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace Weather {
namespace {

struct Preset {
    const char* name;
    float timeOfDay;
    float cloudCoverage;
    float cloudDensity;
    float fogDensity;
    float rain;
    float snow;
    float puddles; ///< 0 leaves the component's puddles alone
    float windSpeed;
};

constexpr Preset kPresets[] = {
    {"Clear Day", 13.0f, 0.15f, 0.8f, 0.0025f, 0.0f, 0.0f, 0.0f, 8.0f},
    {"Cloudy", 12.0f, 0.75f, 1.2f, 0.006f, 0.0f, 0.0f, 0.0f, 14.0f},
    {"Dusk", 19.2f, 0.35f, 0.9f, 0.006f, 0.0f, 0.0f, 0.0f, 10.0f},
    {"Night", 23.0f, 0.25f, 0.8f, 0.004f, 0.0f, 0.0f, 0.0f, 8.0f},
    {"Rain", 14.0f, 0.85f, 1.4f, 0.012f, 0.7f, 0.0f, 0.6f, 16.0f},
    {"Storm", 16.0f, 0.95f, 1.8f, 0.02f, 1.0f, 0.0f, 0.8f, 26.0f},
    {"Snow", 12.0f, 0.8f, 1.2f, 0.015f, 0.0f, 0.7f, 0.0f, 10.0f},
    {"Fog", 9.0f, 0.5f, 1.0f, 0.06f, 0.0f, 0.0f, 0.0f, 4.0f},
};

constexpr const char* kPresetNames[] = {"Clear Day", "Cloudy", "Dusk", "Night", "Rain",
                                        "Storm",     "Snow",   "Fog",  nullptr};

constexpr float kActiveSurface = 0.001f;
constexpr float kActivePrecipitation = 0.01f;

char foldLetter(char c) {
    if (c == '_' || c == '-')
        return ' ';
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

const Preset* findPreset(const char* name) {
    if (!name)
        return nullptr;
    for (const Preset& preset : kPresets)
        if (namesMatch(name, preset.name))
            return &preset;
    if (namesMatch(name, "day") || namesMatch(name, "clear"))
        return &kPresets[0];
    return nullptr;
}

entt::entity findEffectActor(Scene& scene) {
    for (auto [entity, name] : scene.registry.view<NameComponent, World::TransientComponent>().each())
        if (name.name == effectActorName())
            return entity;
    return entt::null;
}

/// `v` within 0..1; NaN gives 0 (std::clamp would keep it).
float unitRange(float v) {
    return std::fmin(std::fmax(v, 0.0f), 1.0f);
}

/// The particle rate for an intensity: 0.2 at none, 2.5 at full.
float rateScaleFor(float intensity) {
    return 0.2f + 2.3f * unitRange(intensity);
}

} // namespace

const char* const* presetNames() {
    return kPresetNames;
}

const char* effectActorName() {
    return "__WeatherFX";
}

bool namesMatch(const char* a, const char* b) {
    if (!a || !b)
        return false;
    for (; *a && *b; ++a, ++b)
        if (foldLetter(*a) != foldLetter(*b))
            return false;
    return *a == '\0' && *b == '\0';
}

WeatherComponent* find(Scene& scene) {
    auto& storage = scene.registry.storage<WeatherComponent>();
    // Storage iteration starts at the last entity of the packed order.
    return storage.empty() ? nullptr : &storage.get(*storage.begin());
}

bool applyPreset(Scene& scene, const char* name) {
    const Preset* preset = findPreset(name);
    if (!preset)
        return false;
    DirectionalLightComponent& sun = scene.sun();
    sun.useTimeOfDay = true;
    sun.timeOfDay = preset->timeOfDay;
    SkyAtmosphereComponent& sky = scene.sky();
    sky.clouds = true;
    sky.cloudCoverage = preset->cloudCoverage;
    sky.cloudDensity = preset->cloudDensity;
    sky.windSpeed = preset->windSpeed;
    scene.fog().density = preset->fogDensity;

    WeatherComponent* weather = find(scene);
    if (!weather) {
        if (preset->rain <= 0.0f && preset->snow <= 0.0f)
            return true;
        weather = &scene.registry.emplace<WeatherComponent>(scene.createEntity("Weather"));
    }
    weather->rain = preset->rain;
    weather->snow = preset->snow;
    weather->wetness = -1.0f;
    weather->snowCover = -1.0f;
    if (preset->puddles > 0.0f)
        weather->puddles = preset->puddles;
    return true;
}

SurfaceWeather surfaceParams(Scene& scene) {
    SurfaceWeather surface;
    const WeatherComponent* weather = find(scene);
    if (!weather)
        return surface;
    const float wetness = weather->wetness >= 0.0f ? weather->wetness : weather->rain;
    const float snowCover = weather->snowCover >= 0.0f ? weather->snowCover : 0.85f * weather->snow;
    surface.wetness = unitRange(wetness);
    surface.snowCover = unitRange(snowCover);
    surface.active = surface.wetness > kActiveSurface || surface.snowCover > kActiveSurface ? 1.0f : 0.0f;
    surface.puddles = unitRange(weather->puddles);
    return surface;
}

float cloudFloor(const entt::registry& registry) {
    float floor = 0.0f;
    for (auto [entity, weather] : registry.view<const WeatherComponent>().each()) {
        const float x = std::max(weather.rain, weather.snow);
        if (!(x > 0.0f))
            continue;
        floor = std::max(floor, 0.62f + 0.33f * std::min(x, 1.0f));
    }
    return floor;
}

void updateEffects(Scene& scene, glm::vec3 cameraPosition) {
    const WeatherComponent* weather = find(scene);
    const bool active =
        weather && weather->particles && (weather->rain > kActivePrecipitation || weather->snow > kActivePrecipitation);
    entt::entity actor = findEffectActor(scene);
    if (!active) {
        if (actor != entt::null)
            scene.destroyEntity(actor);
        return;
    }
    if (actor == entt::null) {
        actor = scene.createEntity(effectActorName());
        scene.registry.emplace<World::TransientComponent>(actor);
        scene.registry.emplace<ParticleSystemComponent>(actor);
    }
    ParticleSystemComponent& particles = scene.registry.get_or_emplace<ParticleSystemComponent>(actor);
    const bool rain = weather->rain >= weather->snow;
    const float intensity = rain ? weather->rain : weather->snow;
    particles.preset = rain ? "rain" : "snow";
    particles.asset.clear();
    particles.rateScale = rateScaleFor(intensity);
    particles.scale = 1.6f;
    particles.playing = true;
    particles.time = 0.0f;
    scene.registry.get<TransformComponent>(actor).position = cameraPosition;
}

} // namespace Weather
