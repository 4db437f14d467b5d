// Weather presets applied to a scene in memory, the surface values the renderers read, the cloud floor, and the
// precipitation actor that appears, follows the camera and goes with the weather.

#include "render/weather/Weather.h"

#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/PartitionState.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

size_t weatherActors(Scene& scene) {
    return scene.registry.storage<WeatherComponent>().size();
}

entt::entity effectActor(Scene& scene) {
    for (auto [entity, name] : scene.registry.view<NameComponent, World::TransientComponent>().each())
        if (name.name == "__WeatherFX")
            return entity;
    return entt::null;
}

WeatherComponent& addWeather(Scene& scene, float rain, float snow) {
    WeatherComponent& weather = scene.registry.emplace<WeatherComponent>(scene.createEntity("Weather"));
    weather.rain = rain;
    weather.snow = snow;
    return weather;
}

TEST(WeatherPresets, NamesMatchCaseBlindWithSeparatorsAlike) {
    struct Case {
        const char* name;
        float timeOfDay; ///< 0: no preset matches
    };
    const Case cases[] = {
        {"Clear Day", 13.0f}, {"clear_day", 13.0f}, {"CLEAR-DAY", 13.0f}, {"clear", 13.0f}, {"Day", 13.0f},
        {"fog", 9.0f},        {"DUSK", 19.2f},      {"Clear Days", 0.0f}, {"Clear", 13.0f}, {"", 0.0f},
        {"Fo", 0.0f},         {"Clear  Day", 0.0f}, {nullptr, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        Scene scene;
        scene.sun().timeOfDay = 7.0f;
        EXPECT_EQ(Weather::applyPreset(scene, c.name), c.timeOfDay > 0.0f);
        EXPECT_FLOAT_EQ(scene.sun().timeOfDay, c.timeOfDay > 0.0f ? c.timeOfDay : 7.0f);
        EXPECT_EQ(scene.sun().useTimeOfDay, c.timeOfDay > 0.0f);
    }
    const char* const* names = Weather::presetNames();
    int count = 0;
    for (; names[count]; ++count)
        EXPECT_TRUE(Weather::namesMatch(names[count], names[count]));
    EXPECT_EQ(count, 8);
    EXPECT_STREQ(names[7], "Fog");
}

TEST(WeatherPresets, WeatherActorOnlyForPrecipitationAndPuddlesKeptByDryPresets) {
    Scene scene;
    ASSERT_TRUE(Weather::applyPreset(scene, "Clear Day"));
    EXPECT_FLOAT_EQ(scene.sky().cloudCoverage, 0.15f);
    EXPECT_FLOAT_EQ(scene.sky().cloudDensity, 0.8f);
    EXPECT_FLOAT_EQ(scene.sky().windSpeed, 8.0f);
    EXPECT_TRUE(scene.sky().clouds);
    EXPECT_FLOAT_EQ(scene.fog().density, 0.0025f);
    EXPECT_EQ(weatherActors(scene), 0u);

    ASSERT_TRUE(Weather::applyPreset(scene, "Rain"));
    ASSERT_EQ(weatherActors(scene), 1u);
    WeatherComponent* weather = Weather::find(scene);
    ASSERT_NE(weather, nullptr);
    EXPECT_EQ(scene.registry.get<NameComponent>(*scene.registry.view<WeatherComponent>().begin()).name, "Weather");
    EXPECT_FLOAT_EQ(weather->rain, 0.7f);
    EXPECT_FLOAT_EQ(weather->puddles, 0.6f);

    weather->wetness = 0.3f;
    weather->puddles = 0.9f;
    ASSERT_TRUE(Weather::applyPreset(scene, "clear"));
    EXPECT_EQ(weatherActors(scene), 1u);
    EXPECT_FLOAT_EQ(weather->rain, 0.0f);
    EXPECT_FLOAT_EQ(weather->snow, 0.0f);
    EXPECT_FLOAT_EQ(weather->wetness, -1.0f);
    EXPECT_FLOAT_EQ(weather->puddles, 0.9f); // a dry preset leaves puddles alone

    ASSERT_TRUE(Weather::applyPreset(scene, "Storm"));
    EXPECT_FLOAT_EQ(weather->puddles, 0.8f);
}

TEST(WeatherSurface, FollowsPrecipitationClampsAndCountsTheLastComponent) {
    Scene scene;
    const Weather::SurfaceWeather none = Weather::surfaceParams(scene);
    EXPECT_EQ(none.wetness + none.snowCover + none.active + none.puddles, 0.0f);

    addWeather(scene, 0.9f, 0.0f);
    WeatherComponent& last = addWeather(scene, 0.4f, 0.5f);
    Weather::SurfaceWeather surface = Weather::surfaceParams(scene);
    EXPECT_FLOAT_EQ(surface.wetness, 0.4f);
    EXPECT_FLOAT_EQ(surface.snowCover, 0.425f);
    EXPECT_EQ(surface.active, 1.0f);
    EXPECT_FLOAT_EQ(surface.puddles, 0.6f);

    last.wetness = 3.0f;
    last.snowCover = 0.0005f;
    last.puddles = std::numeric_limits<float>::quiet_NaN();
    surface = Weather::surfaceParams(scene);
    EXPECT_EQ(surface.wetness, 1.0f);
    EXPECT_EQ(surface.puddles, 0.0f);
    last.wetness = 0.0f;
    EXPECT_EQ(Weather::surfaceParams(scene).active, 0.0f);
}

TEST(WeatherSurface, CloudFloorTakesTheWettestComponent) {
    Scene scene;
    EXPECT_EQ(Weather::cloudFloor(scene.registry), 0.0f);
    addWeather(scene, 0.0f, 0.0f);
    EXPECT_EQ(Weather::cloudFloor(scene.registry), 0.0f);
    addWeather(scene, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(Weather::cloudFloor(scene.registry), 0.785f);
    addWeather(scene, 0.0f, 7.0f);
    EXPECT_FLOAT_EQ(Weather::cloudFloor(scene.registry), 0.95f);
    addWeather(scene, std::numeric_limits<float>::quiet_NaN(), 0.0f);
    EXPECT_FLOAT_EQ(Weather::cloudFloor(scene.registry), 0.95f);
}

TEST(WeatherEffects, PrecipitationActorFollowsTheCameraAndGoesWithTheWeather) {
    Scene scene;
    WeatherComponent& weather = addWeather(scene, 0.005f, 0.0f);
    Weather::updateEffects(scene, glm::vec3(1.0f));
    EXPECT_EQ(effectActor(scene), entt::null);

    weather.rain = 0.02f;
    Weather::updateEffects(scene, glm::vec3(1.0f, 2.0f, 3.0f));
    const entt::entity actor = effectActor(scene);
    ASSERT_NE(actor, entt::null);
    ParticleSystemComponent& particles = scene.registry.get<ParticleSystemComponent>(actor);
    EXPECT_EQ(particles.preset, "rain");
    EXPECT_TRUE(particles.asset.empty());
    EXPECT_FLOAT_EQ(particles.rateScale, 0.246f);
    EXPECT_FLOAT_EQ(particles.scale, 1.6f);
    EXPECT_EQ(scene.registry.get<TransformComponent>(actor).position, glm::vec3(1.0f, 2.0f, 3.0f));

    particles.time = 5.0f;
    particles.playing = false;
    weather.rain = 0.5f;
    weather.snow = 0.5f;
    Weather::updateEffects(scene, glm::vec3(4.0f));
    ASSERT_EQ(effectActor(scene), actor); // the same actor, not a second one
    EXPECT_EQ(particles.preset, "rain");
    EXPECT_EQ(particles.time, 0.0f);
    EXPECT_TRUE(particles.playing);
    EXPECT_EQ(scene.registry.get<TransformComponent>(actor).position, glm::vec3(4.0f));

    weather.snow = 3.0f;
    Weather::updateEffects(scene, glm::vec3(4.0f));
    EXPECT_EQ(particles.preset, "snow");
    EXPECT_FLOAT_EQ(particles.rateScale, 2.5f);

    weather.particles = false;
    Weather::updateEffects(scene, glm::vec3(4.0f));
    EXPECT_EQ(effectActor(scene), entt::null);
    EXPECT_FALSE(scene.registry.valid(actor));
}

} // namespace
