// The sun, sky and fog update, the CPU atmosphere and the cascade fit,
// without a GL context: the update's tables, fog far below its base, the
// ground colour under the camera, the vertical transmittance against its
// closed form, and the cascade splits, radii and texel snapping.

#include "render/renderer/SunSky.h"
#include "render/renderer/Renderer.h"

#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

constexpr float kDegrees = 3.14159265358979f / 180.0f;

float elevationOf(const glm::vec3& d) {
    return std::asin(d.y) / kDegrees;
}

float azimuthOf(const glm::vec3& d) {
    return std::atan2(d.x, d.z) / kDegrees;
}

struct SunSkyFixture : ::testing::Test {
    void SetUp() override {
        scene.ensureEnvironment();
        camera.position = glm::vec3(0.0f, 2.0f, 0.0f);
    }
    /// Runs the update and returns the renderer's record.
    SunSkyState& update() {
        renderer->updateEnvironmentLighting(scene, camera);
        return SunSky::state(*renderer);
    }
    std::unique_ptr<Renderer> renderer = std::make_unique<Renderer>();
    Scene scene;
    Camera camera;
};

TEST_F(SunSkyFixture, NightFactorAndMoonFollowTheSunsElevation) {
    struct Row {
        float elevation;
        float night;
        float moonElevation; ///< negative: the sun still lights
    };
    const Row rows[] = {{10.0f, 0.0f, -1.0f}, {-1.0f, 0.0f, -1.0f},  {-5.0f, 0.5f, -1.0f},  {-5.01f, 0.50188f, 25.014f},
                        {-9.0f, 1.0f, 30.6f}, {-30.0f, 1.0f, 60.0f}, {-31.5f, 1.0f, 62.0f}, {-80.0f, 1.0f, 62.0f}};
    scene.sun().azimuth = 40.0f;
    for (const Row& row : rows) {
        scene.sun().elevation = row.elevation;
        update();
        const Renderer::SkyState& sky = renderer->sky;
        EXPECT_NEAR(renderer->nightFactor, row.night, 1e-3f) << row.elevation;
        EXPECT_NEAR(sky.night, row.night, 1e-3f) << row.elevation;
        if (row.moonElevation < 0.0f) {
            EXPECT_NEAR(elevationOf(sky.sunDirection), row.elevation, 1e-3f) << row.elevation;
            EXPECT_EQ(sky.sunDiskDirection.w, 1.0f) << row.elevation;
            EXPECT_EQ(sky.moonDiskDirection.w, 0.0f) << row.elevation;
        } else {
            EXPECT_NEAR(elevationOf(sky.sunDirection), row.moonElevation, 1e-2f) << row.elevation;
            EXPECT_NEAR(azimuthOf(sky.sunDirection), 40.0f + 160.0f - 360.0f, 1e-2f) << row.elevation;
            EXPECT_EQ(sky.sunDiskDirection.w, 0.0f) << row.elevation;
            EXPECT_GT(sky.moonDiskDirection.w, 0.0f) << row.elevation;
            EXPECT_FLOAT_EQ(sky.skyScale, scene.sky().intensity * 0.45f) << row.elevation;
        }
        // The sun colour is the raw radiance through the atmosphere.
        const glm::vec3 through = sky.sunRaw * atmosphereTransmittance(sky.sunDirection, sky.mieScale);
        EXPECT_NEAR(sky.sunColor.b, through.b, 1e-6f) << row.elevation;
    }
}

TEST_F(SunSkyFixture, SunShapeFogAndGroundTables) {
    struct Row {
        float sourceAngle;
        float diskAngle;
    };
    for (const Row& row : {Row{0.0f, 0.2f}, Row{1.4f, 1.4f}, Row{90.0f, 20.0f}}) {
        scene.sun().sourceAngle = row.sourceAngle;
        update();
        EXPECT_FLOAT_EQ(renderer->sky.sunDiskAngle, row.diskAngle);
        EXPECT_NEAR(renderer->sunPenumbra, std::tan(row.sourceAngle * kDegrees / 2.0f), 1e-6f);
    }
    // A falloff of 0 behaves as 0.001; the eye height is taken in 16 m steps.
    scene.fog().heightFalloff = 0.0f;
    scene.fog().skyFog = 3.0f;
    camera.position.y = 7.0f; // rounds to 0
    update();
    EXPECT_FLOAT_EQ(renderer->sky.skyFog.y, 0.001f);
    EXPECT_FLOAT_EQ(renderer->sky.skyFog.x, scene.fog().density);
    EXPECT_FLOAT_EQ(renderer->sky.skyFog.w, 1.0f);
    // Fog daylight: 0.35 at the horizon, 1 from a third of the sky up.
    scene.sun().elevation = 0.0f;
    EXPECT_NEAR(update().fogDaylight, 0.35f, 1e-5f);
    scene.sun().elevation = 60.0f;
    EXPECT_NEAR(update().fogDaylight, 1.0f, 1e-5f);
    // Without ground bounce: 0.3 grey and no ground sun.
    scene.sky().groundBounce = false;
    update();
    EXPECT_EQ(renderer->sky.groundAlbedo, glm::vec3(0.3f));
    EXPECT_EQ(renderer->sky.groundSun, glm::vec3(0.0f));
    // Haze and sky light.
    scene.sky().turbidity = 1.0f;
    scene.sky().skyLight = -2.0f;
    update();
    EXPECT_FLOAT_EQ(renderer->sky.mieScale, 3.6f * 0.19f);
    EXPECT_FLOAT_EQ(renderer->sky.skyLightIntensity, 0.0f);
}

TEST_F(SunSkyFixture, SkyColoursComeFromTheAtmosphereModel) {
    scene.sun().elevation = 30.0f;
    update();
    const Renderer::SkyState& sky = renderer->sky;
    const glm::vec3 zenith =
        atmosphereSkyColor(glm::vec3(0.0f, 1.0f, 0.0f), sky.sunDirection, sky.mieScale) * sky.sunRaw * sky.skyScale +
        glm::vec3(0.0015f, 0.002f, 0.004f);
    EXPECT_NEAR(sky.skyZenith.b, zenith.b, 1e-5f);
    EXPECT_GT(sky.skyZenith.b, sky.skyZenith.r); // a blue sky
    EXPECT_GT(sky.skyHorizon.r, 0.0f);

    // With the time of day running, the atmosphere is lit by its sun and moon.
    scene.timeOfDayActive = true;
    scene.sunAngles = glm::vec2(50.0f, 10.0f);
    scene.sunStrength = 4.0f;
    scene.moonAngles = glm::vec2(20.0f, 190.0f);
    scene.moonStrength = 0.5f;
    scene.nightLevel = 0.25f;
    update();
    EXPECT_NEAR(elevationOf(sky.atmosphereSunDirection), 50.0f, 1e-3f);
    EXPECT_FLOAT_EQ(sky.atmosphereSunRaw.g, 4.0f);
    EXPECT_FLOAT_EQ(sky.atmosphereMoonRaw.g, 0.5f);
    EXPECT_FLOAT_EQ(sky.night, 0.25f);
    EXPECT_NEAR(elevationOf(sky.sunDirection), 30.0f, 1e-3f); // the shading sun still follows the component
}

TEST_F(SunSkyFixture, ExtremeFogStaysFinite) {
    // 445 m under the fog with falloff 0.2 the exponent would pass 88; it is capped at 80.
    struct Row {
        float density;
        float cameraY;
    };
    for (const Row& row :
         {Row{0.0f, -1000.0f}, Row{1.0f, -1000.0f}, Row{1.0f, -445.0f}, Row{0.02f, 1e30f}, Row{0.02f, std::nanf("")}}) {
        scene.fog().density = row.density;
        scene.fog().heightFalloff = 0.2f;
        camera.position.y = row.cameraY;
        update();
        const glm::vec4 fog = renderer->sky.skyFog;
        EXPECT_TRUE(std::isfinite(fog.x)) << row.density << " " << row.cameraY;
        EXPECT_LE(fog.x, row.density * std::exp(80.0f));
        const glm::vec4 signature = SunSky::environmentSignature(*renderer);
        EXPECT_TRUE(std::isfinite(signature.w)) << row.density << " " << row.cameraY;
    }
}

TEST_F(SunSkyFixture, GroundColourFollowsTheLandscapeUnderTheCamera) {
    const entt::entity land = scene.registry.create();
    scene.registry.emplace<TransformComponent>(land).position = glm::vec3(-100.0f, 0.0f, -100.0f);
    LandscapeComponent& landscape = scene.registry.emplace<LandscapeComponent>(land);
    landscape.resolution = 5;
    landscape.size = 200.0f;
    // Without painted weights every sample counts as layer 1.
    EXPECT_NEAR(renderer->groundAlbedoAround(scene, camera).g, landscape.layerColors[0].g, 1e-6f);
    // Far outside every landscape: grey, and no smoothing.
    Camera far = camera;
    far.position.x = 500.0f;
    EXPECT_EQ(renderer->groundAlbedoAround(scene, far), glm::vec3(0.3f));

    // The update smooths the colour with a 0.325 s time constant and rounds it to 1/40.
    update();
    const glm::vec3 first = SunSky::state(*renderer).smoothedGroundAlbedo;
    landscape.layerColors[0] = glm::vec3(0.8f, 0.8f, 0.8f);
    renderer->clampedFrameTime = 0.325f;
    update();
    const glm::vec3 expected = first + (glm::vec3(0.8f) - first) * (1.0f - std::exp(-1.0f));
    EXPECT_NEAR(SunSky::state(*renderer).smoothedGroundAlbedo.r, expected.r, 1e-5f);
    const glm::vec3 rounded = glm::round(expected * 40.0f) / 40.0f;
    const float luminance = 0.2126f * rounded.r + 0.7152f * rounded.g + 0.0722f * rounded.b;
    EXPECT_NEAR(renderer->sky.groundAlbedo.b, 0.6f * luminance + 0.4f * rounded.b, 1e-5f);
}

// --- the CPU atmosphere ----------------------------------------------------------------------------------------

TEST(Atmosphere, VerticalTransmittanceMatchesTheClosedForm) {
    const double rayleigh[3] = {5.8e-6, 13.5e-6, 33.1e-6};
    const double ozone[3] = {0.650e-6, 1.881e-6, 0.085e-6};
    const auto column = [](double scale) { return scale * (std::exp(-2.0 / scale) - std::exp(-60000.0 / scale)); };
    for (float mie : {0.1995f, 0.684f, 1.0f}) { // turbidity 0.15, 1 and beyond
        const glm::vec3 t = atmosphereTransmittance(glm::vec3(0.0f, 1.0f, 0.0f), mie);
        for (int c = 0; c < 3; ++c) {
            const double tau = rayleigh[c] * column(7994.0) + 21e-6 * mie * 1.1 * column(1200.0) + ozone[c] * 15000.0;
            EXPECT_NEAR(t[c], std::exp(-tau), 0.005 * std::exp(-tau)) << "mie " << mie << " channel " << c;
        }
    }
    // Down into the ground nothing gets through; along the horizon little does.
    EXPECT_EQ(atmosphereTransmittance(glm::normalize(glm::vec3(1.0f, -0.2f, 0.0f)), 1.0f), glm::vec3(0.0f));
    EXPECT_LT(atmosphereTransmittance(glm::vec3(1.0f, 0.0f, 0.0f), 1.0f).b, 0.1f);
}

TEST(Atmosphere, SkyIsBlueByDayAndDarkWithTheSunWellBelow) {
    const glm::vec3 sun = glm::normalize(glm::vec3(0.3f, 0.7f, 0.2f));
    const glm::vec3 day = atmosphereSkyColor(glm::vec3(0.0f, 1.0f, 0.0f), sun, 0.2f);
    EXPECT_GT(day.b, day.g);
    EXPECT_GT(day.g, day.r);
    const glm::vec3 night =
        atmosphereSkyColor(glm::vec3(0.0f, 1.0f, 0.0f), glm::normalize(glm::vec3(0.0f, -0.5f, 1.0f)), 0.2f);
    EXPECT_LT(night.b, day.b * 1e-3f);
}

// --- the cascade fit -------------------------------------------------------------------------------------------

CascadeInput cascadeInput(int quality) {
    CascadeInput in;
    in.nearPlane = 0.1f;
    in.farPlane = 5000.0f;
    in.shadowDistance = 90.0f;
    in.shadowQuality = quality;
    in.sunDirection = glm::normalize(glm::vec3(0.3f, 0.8f, 0.2f));
    in.cascadeSize = 2048;
    return in;
}

TEST(SunCascadeFit, SplitsFollowThePracticalScheme) {
    struct Row {
        int quality;
        float splits[4];
    };
    const Row rows[] = {{3, {3.6316f, 8.8871f, 23.584f, 90.0f}}, {2, {24.025f, 90.0f, 90.0f, 90.0f}}};
    for (const Row& row : rows) {
        const CascadeFit fit = SunSky::fitCascades(cascadeInput(row.quality));
        EXPECT_EQ(fit.count, row.quality >= 3 ? 4 : 2);
        for (int i = 0; i < 4; ++i) {
            const SunCascade& c = fit.cascades[static_cast<size_t>(i)];
            EXPECT_NEAR(c.split, row.splits[i], 2e-3f) << "quality " << row.quality << " cascade " << i;
            EXPECT_FLOAT_EQ(c.radius * 16.0f, std::round(c.radius * 16.0f)); // rounded up to 1/16 m
            EXPECT_FLOAT_EQ(c.size, 2.0f * c.radius);
            EXPECT_FLOAT_EQ(c.depthRange, 159.5f + 2.0f * c.radius);
        }
    }
    // Two cascades: the unused records mirror the last drawn one.
    const CascadeFit two = SunSky::fitCascades(cascadeInput(2));
    EXPECT_EQ(two.cascades[3].viewProj, two.cascades[1].viewProj);
}

TEST(SunCascadeFit, WorldMovesInWholeTexels) {
    // However the camera moves, a fixed world point lands on the cascade's texel grid at the same
    // fraction: the cascade moves in whole texels and its shadow edges do not crawl.
    const glm::vec4 point(3.3f, 0.7f, -5.1f, 1.0f);
    const CascadeFit base = SunSky::fitCascades(cascadeInput(3));
    for (float dx : {0.001f, 0.013f, 0.37f, 5.0f}) {
        CascadeInput moved = cascadeInput(3);
        moved.cameraPosition = glm::vec3(dx, 0.0f, -0.5f * dx);
        const CascadeFit fit = SunSky::fitCascades(moved);
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(fit.cascades[i].radius, base.cascades[i].radius);
            const float half = 2048.0f / 2.0f;
            const glm::vec4 a = base.cascades[i].viewProj * point;
            const glm::vec4 b = fit.cascades[i].viewProj * point;
            const float shiftX = (b.x - a.x) * half;
            const float shiftY = (b.y - a.y) * half;
            EXPECT_NEAR(shiftX, std::round(shiftX), 0.02f) << dx << " cascade " << i;
            EXPECT_NEAR(shiftY, std::round(shiftY), 0.02f) << dx << " cascade " << i;
        }
    }
}

TEST(SunCascadeFit, DegenerateViewsStayFinite) {
    CascadeInput overhead = cascadeInput(3);
    overhead.sunDirection = glm::vec3(0.0f, 1.0f, 0.0f);
    CascadeInput ortho = cascadeInput(3);
    ortho.orthographic = true;
    ortho.nearPlane = -50.0f;
    CascadeInput nothing = cascadeInput(3);
    nothing.shadowDistance = std::nanf("");
    for (const CascadeInput& in : {overhead, ortho, nothing}) {
        const CascadeFit fit = SunSky::fitCascades(in);
        for (const SunCascade& c : fit.cascades) {
            EXPECT_GT(c.split, 0.0f);
            for (int k = 0; k < 16; ++k) {
                EXPECT_TRUE(std::isfinite(c.viewProj[k / 4][k % 4]));
            }
        }
    }
}

} // namespace
