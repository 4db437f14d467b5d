#include "render/lighting/LightingShared.h"

#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <cstdlib>
#include <utility>

namespace {

TEST(LightingSharedTest, MobilityAndMethodWords) {
    const std::pair<const char*, int> mobilities[] = {{"Stationary", 1}, {"MOVEABLE", 2}, {"Dynamic", 2},
                                                      {"static", 0},     {" static", -1}, {"", -1}};
    for (const auto& [word, value] : mobilities) {
        EXPECT_EQ(Lighting::parseMobility(word), value) << word;
    }
    EXPECT_STREQ(Lighting::mobilityName(7), "Movable");
    EXPECT_STREQ(Lighting::mobilityName(1), "Stationary");
    EXPECT_STREQ(Lighting::giMethodName(5), "Probes+SSGI");
    EXPECT_STREQ(Lighting::giMethodName(3), "Voxel GI");

    const std::pair<const char*, int> methods[] = {{"Screen Space", 1}, {"PROBES + SSGI", 2}, {"1", 2},
                                                   {"VXGI", 3},         {"sky", 0},           {"3", 3}};
    for (const auto& [word, value] : methods) {
        int method = -7;
        EXPECT_TRUE(Lighting::parseGIMethod(word, method)) << word;
        EXPECT_EQ(method, value) << word;
    }
    int untouched = 9;
    EXPECT_FALSE(Lighting::parseGIMethod("ssgi2", untouched));
    EXPECT_EQ(untouched, 9);

    struct Fold {
        int level, method, result;
    };
    const Fold folds[] = {{0, 1, 0}, {0, 3, 0}, {4, 2, 2}, {1, 3, 1}, {2, 3, 4},
                          {2, 1, 3}, {3, 2, 3}, {4, 0, 0}, {2, 9, 2}, {-1, 2, 0}};
    for (const Fold& f : folds) {
        EXPECT_EQ(Lighting::applyGIMethod(f.level, f.method), f.result) << f.level << " " << f.method;
    }
}

TEST(LightingSharedTest, EnvironmentOverrides) {
    struct Case {
        const char* name;
        const char* value;
        int Lighting::EnvironmentOverrides::*field;
        int expected;
    };
    using O = Lighting::EnvironmentOverrides;
    const Case cases[] = {
        {"KELMOR_GI", "Voxels", &O::giLevel, 4},
        {"KELMOR_GI", "ALL", &O::giLevel, 2},
        {"KELMOR_GI", "voxel", &O::giLevel, -1},
        {"KELMOR_GI", "3", &O::giLevel, 3},
        {"KELMOR_SHADOWS", "4", &O::shadowLevel, -1},
        {"KELMOR_SHADOWS", "02", &O::shadowLevel, -1},
        {"KELMOR_SHADOWS", "2", &O::shadowLevel, 2},
        {"KELMOR_FAR_SHADOWS", "On", &O::farShadowsFlag, 1},
        {"KELMOR_FAR_SHADOWS", "true", &O::farShadowsFlag, -1},
        {"KELMOR_LIGHTMAPS", "OFF", &O::lightmapsFlag, 0},
    };
    for (const Case& c : cases) {
        setenv(c.name, c.value, 1);
        EXPECT_EQ(Lighting::environmentOverrides().*c.field, c.expected) << c.name << "=" << c.value;
        unsetenv(c.name);
    }
    const O unset = Lighting::environmentOverrides();
    EXPECT_EQ(unset.giLevel, -1);
    EXPECT_EQ(unset.farShadowsFlag, -1);
    EXPECT_EQ(unset.lightmapsFlag, -1);
    EXPECT_EQ(unset.shadowLevel, -1);
}

TEST(LightingSharedTest, OctahedralMappingAndVisibility) {
    EXPECT_EQ(Lighting::octEncode({0, 1, 0}), glm::vec2(0, 0));
    EXPECT_EQ(Lighting::octEncode({0, -1, 0}), glm::vec2(1, 1));
    EXPECT_EQ(Lighting::octEncode({0, 0, 0}), glm::vec2(0, 0));
    const glm::vec3 directions[] = {
        {1, 0, 0}, {0, 0, -1}, {0.3f, -0.8f, 0.52f}, {-0.6f, -0.1f, -0.79f}, {0.577f, 0.577f, -0.577f}};
    for (glm::vec3 d : directions) {
        d = glm::normalize(d);
        const glm::vec3 back = Lighting::octDecode(Lighting::octEncode(d));
        EXPECT_NEAR(back.x, d.x, 1e-5f);
        EXPECT_NEAR(back.y, d.y, 1e-5f);
        EXPECT_NEAR(back.z, d.z, 1e-5f);
    }
    EXPECT_EQ(Lighting::chebyshevVisibility(2, 4, 1), 1.0f);
    EXPECT_NEAR(Lighting::chebyshevVisibility(2, 4.25f, 3), 0.008f, 1e-6f);
}

TEST(LightingSharedTest, BakeSkyFromTheScene) {
    Scene scene;
    scene.sun().elevation = -10.0f;
    scene.sun().intensity = 2.0f;
    scene.sky().intensity = 3.0f;
    scene.sky().skyLight = 2.0f;
    scene.sky().skyLightTint = {1.0f, -1.0f, 0.5f};
    Lighting::Environment night = Lighting::environmentOf(scene);
    EXPECT_EQ(night.sunRadiance, glm::vec3(0.0f));
    EXPECT_NEAR(night.zenith.z, 0.15f * 6.0f * 0.14f, 1e-6f); // the sky's floor of 0.15 x the intensities
    EXPECT_EQ(night.skyScale, 1.5f);
    EXPECT_EQ(night.skyTint, glm::vec3(1.0f, 0.0f, 0.5f));

    scene.sun().elevation = 90.0f;
    scene.sun().color = {1.0f, 0.5f, 0.25f};
    const Lighting::Environment noon = Lighting::environmentOf(scene);
    EXPECT_NEAR(noon.sunDirection.y, 1.0f, 1e-6f);
    EXPECT_NEAR(noon.sunRadiance.y, 1.0f, 1e-5f); // colour x intensity x white tint

    const glm::vec3 tint = noon.skyScale * noon.skyTint;
    const glm::vec3 up = Lighting::skyRadiance(noon, {0, 1, 0});
    EXPECT_NEAR(up.x, noon.zenith.x * tint.x, 1e-6f);
    const glm::vec3 horizon = Lighting::skyRadiance(noon, {1, 0, 0});
    EXPECT_NEAR(horizon.z, noon.horizon.z * tint.z, 1e-6f);
    const glm::vec3 ground = Lighting::skyRadiance(noon, glm::normalize(glm::vec3(1, -1, 0)));
    EXPECT_NEAR(ground.x, noon.ground.x * tint.x, 1e-6f);
    scene.sky().skyLight = -1.0f;
    EXPECT_EQ(Lighting::environmentOf(scene).skyScale, 0.0f);
}

} // namespace
