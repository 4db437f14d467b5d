#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
    }
}

TEST(Environment, FirstSunMakesAllFourActors) {
    Scene scene;
    EXPECT_EQ(scene.registry.alive(), 0u);
    scene.sun();
    const struct {
        const char* name;
        float y;
    } expected[] = {
        {"DirectionalLight", 8}, {"SkyAtmosphere", 9}, {"ExponentialHeightFog", 10}, {"PostProcessVolume", 11}};
    for (std::uint64_t uid = 1; uid <= 4; ++uid) {
        const entt::entity actor = scene.findByUid(uid);
        ASSERT_NE(actor, entt::null);
        EXPECT_EQ(scene.registry.get<NameComponent>(actor).name, expected[uid - 1].name);
        EXPECT_EQ(scene.registry.get<TransformComponent>(actor).position, glm::vec3(0, expected[uid - 1].y, 0));
    }
    EXPECT_TRUE(scene.registry.all_of<PostProcessComponent>(scene.findByUid(4)));
    scene.ensureEnvironment();
    EXPECT_EQ(scene.registry.alive(), 4u);

    const entt::entity second = scene.createEntity("Sun2");
    scene.registry.emplace<DirectionalLightComponent>(second).intensity = 3.0f;
    EXPECT_EQ(scene.sun().intensity, 3.0f);
}

TEST(Environment, HourCurves) {
    const std::pair<float, float> night[] = {{12, 0}, {18.5f, 0.5f}, {19.5f, 1}, {3, 1}, {5.75f, 0.5f}, {7, 0}};
    for (auto [hour, value] : night) {
        EXPECT_NEAR(Scene::nightFactorForHour(hour), value, 1e-6f) << hour;
    }
    const std::pair<float, float> twilight[] = {{18.3f, 1}, {19.1f, 0.5f}, {5.9f, 1}, {12, 0}, {8, 0}};
    for (auto [hour, value] : twilight) {
        EXPECT_NEAR(Scene::twilightForHour(hour), value, 1e-5f) << hour;
    }
    Scene scene;
    const std::pair<float, float> elevations[] = {{-1, 0}, {-5, 0.5f}, {-9, 1}, {-30, 1}, {20, 0}};
    for (auto [elevation, value] : elevations) {
        scene.sun().elevation = elevation;
        EXPECT_NEAR(scene.nightFactor(), value, 1e-6f) << elevation;
    }
}

TEST(Environment, StylisedNoon) {
    Scene scene;
    DirectionalLightComponent& sun = scene.sun();
    sun.useTimeOfDay = true;
    sun.timeStyle = 1;
    sun.timeOfDay = 12.0f;
    scene.sky().skyLight = 1.5f;
    scene.fog().density = 0.01f;
    EXPECT_EQ(scene.tickTimeOfDay(0.0f, true), 0.0f);
    EXPECT_NEAR(sun.elevation, 64.0f, 1e-4f);
    EXPECT_NEAR(sun.azimuth, -52.0f, 1e-4f);
    EXPECT_NEAR(sun.intensity, 9.0f, 1e-4f);
    expectNear(sun.color, glm::vec3(1.0f));
    EXPECT_NEAR(scene.sky().skyLight, 1.5f, 1e-5f);
    EXPECT_NEAR(scene.fog().density, 0.01f, 1e-7f);
    EXPECT_NEAR(scene.postProcess().exposure, 1.0f, 1e-6f);
    EXPECT_EQ(scene.nightOverride, 0.0f);
    EXPECT_EQ(scene.moonWeight, 0.0f);
    EXPECT_EQ(scene.moonStrength, 0.0f);
    EXPECT_NEAR(scene.moonAngles.x, 38.0f, 1e-4f);
    EXPECT_NEAR(scene.moonAngles.y, -144.0f, 1e-4f);
}

TEST(Environment, StylisedMidnightAndRestore) {
    Scene scene;
    DirectionalLightComponent& sun = scene.sun();
    sun.useTimeOfDay = true;
    sun.timeStyle = 1;
    sun.timeOfDay = 0.0f;
    const HeightFogComponent fogBefore = scene.fog();
    const SkyAtmosphereComponent skyBefore = scene.sky();
    EXPECT_EQ(scene.tickTimeOfDay(0.0f, false), 1.0f);
    EXPECT_NEAR(sun.elevation, 52.0f, 1e-4f);
    EXPECT_NEAR(sun.azimuth, -240.0f, 1e-4f);
    EXPECT_NEAR(sun.intensity, 2.88f, 1e-4f);
    expectNear(sun.color, glm::vec3(0.7f, 0.74f, 1.0f));
    EXPECT_EQ(scene.nightOverride, 1.0f);
    EXPECT_EQ(scene.moonWeight, 1.0f);
    EXPECT_NEAR(scene.sunStrength, 0.72f, 1e-5f);
    EXPECT_NEAR(scene.postProcess().exposure, std::pow(2.0f, 1.1f), 1e-5f);
    EXPECT_NEAR(scene.fog().density, 0.7f * fogBefore.density, 1e-7f);
    expectNear(scene.fog().color, glm::vec3(0.12f, 0.12f, 0.32f));
    EXPECT_NEAR(scene.sky().skyLight, 2.0f / 1.3f, 1e-5f);
    expectNear(scene.sky().skyLightTint, glm::vec3(0.72f, 0.74f, 1.0f));

    // The saved level keeps its own values while the clock drives them.
    const nlohmann::json written = scene.writeEntity(scene.findByUid(1));
    EXPECT_EQ(written["directionalLight"]["intensity"], 9.0);
    const nlohmann::json fogWritten = scene.writeEntity(scene.findByUid(3));
    EXPECT_EQ(fogWritten["heightFog"]["density"], double(fogBefore.density));
    EXPECT_EQ(scene.writeEntity(scene.findByUid(4))["postProcess"]["exposure"], 1.0);

    sun.useTimeOfDay = false;
    scene.tickTimeOfDay(0.0f, true);
    EXPECT_EQ(sun.intensity, 9.0f);
    EXPECT_EQ(sun.color, glm::vec3(1.0f));
    EXPECT_EQ(scene.fog().density, fogBefore.density);
    EXPECT_EQ(scene.fog().color, fogBefore.color);
    EXPECT_EQ(scene.sky().skyLightTint, skyBefore.skyLightTint);
    EXPECT_EQ(scene.postProcess().exposure, 1.0f);
    EXPECT_EQ(scene.nightOverride, -1.0f);
    EXPECT_FALSE(scene.environmentRemembered);
}

TEST(Environment, RememberedValuesOnlyForTheLevelSun) {
    Scene scene;
    scene.sun().useTimeOfDay = true;
    scene.sun().timeStyle = 1;
    scene.sun().timeOfDay = 20.0f;
    scene.applyTimeOfDay();
    const entt::entity other = scene.createEntity("Other");
    scene.registry.emplace<DirectionalLightComponent>(other).intensity = 2.0f;
    // The newer sun is now the level's: it gets the remembered values, the first keeps its live ones.
    const float live = scene.registry.get<DirectionalLightComponent>(scene.findByUid(1)).intensity;
    EXPECT_EQ(scene.writeEntity(other)["directionalLight"]["intensity"], 9.0);
    EXPECT_EQ(scene.writeEntity(scene.findByUid(1))["directionalLight"]["intensity"], double(live));
}

TEST(Environment, ClockAdvanceAndSunrise) {
    Scene scene;
    DirectionalLightComponent& sun = scene.sun();
    sun.useTimeOfDay = true;
    sun.timeStyle = 1;
    sun.dayLength = 24.0f;
    sun.timeOfDay = 10.0f;
    scene.tickTimeOfDay(1.0f, true);
    EXPECT_NEAR(sun.timeOfDay, 10.0f + 1.0f / 60.0f, 1e-5f);
    sun.timeOfDay = 23.99f;
    scene.tickTimeOfDay(0.02f * 3600.0f / 60.0f, true); // 0.02 hours at one day per 24 minutes
    EXPECT_NEAR(sun.timeOfDay, 0.01f, 1e-4f);
    sun.dayLength = 0.0f;
    sun.timeOfDay = 6.0f;
    scene.tickTimeOfDay(100.0f, true);
    EXPECT_EQ(sun.timeOfDay, 6.0f);
    EXPECT_NEAR(scene.moonWeight, 1.0f - (2.0f / 3) * (2.0f / 3) * (3.0f - 4.0f / 3), 1e-5f);
}

TEST(Environment, PhysicalSunAtTheEquator) {
    Scene scene;
    DirectionalLightComponent& sun = scene.sun();
    sun.useTimeOfDay = true;
    sun.latitude = 0.0f;
    sun.timeOfDay = 12.0f;
    EXPECT_EQ(scene.tickTimeOfDay(0.0f, false), 0.0f);
    EXPECT_NEAR(sun.elevation, 82.0f, 1e-3f);
    EXPECT_NEAR(std::fabs(sun.azimuth), 0.0f, 1e-3f);
    EXPECT_FALSE(scene.environmentRemembered);
}

} // namespace
