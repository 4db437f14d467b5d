// The volumetric fog and the deferred composite on the software driver. The
// analytic height fog is driven directly, with a black lit picture and a
// cleared depth, so that the composite's colour is the fog's share of its
// in-scattered colour, and compared with the closed form evaluated on the
// CPU; reflections and view modes are checked through whole frames.

#include "EffectsGL.h"

#include "render/renderer/SunSky.h"
#include "scene/EnvironmentComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFogWidth = 64;
constexpr int kFogHeight = 32;

/// The fog share of a ray on the CPU: the composite's closed form.
float fogShare(const HeightFogComponent& fog, const glm::vec3& eye, const glm::vec3& point, bool sky, bool volumetric) {
    const glm::vec3 ray = point - eye;
    const double dist = sky ? 30000.0 : glm::length(ray);
    const glm::dvec3 dir = glm::normalize(glm::dvec3(ray));
    const double falloff = std::max(static_cast<double>(fog.heightFalloff), 0.001);
    double start = std::min(static_cast<double>(std::max(fog.startDistance, 0.0f)), dist);
    if (volumetric) {
        start = std::max(start, std::min(dist, static_cast<double>(fog.viewDistance)));
    }
    const double exponent = std::min(-falloff * (eye.y + dir.y * start - fog.height), 80.0);
    const double k = fog.density * std::exp(exponent);
    const double length = dist - start;
    const double t = falloff * dir.y * length;
    const double integral = std::abs(t) <= 1e-3 ? k * length : k * length * (1.0 - std::exp(std::min(-t, 80.0))) / t;
    double share = std::clamp(1.0 - std::exp(-std::max(integral, 0.0)), 0.0, static_cast<double>(fog.maxOpacity));
    if (sky) {
        share *= std::clamp(fog.skyFog, 0.0f, 1.0f);
    }
    return static_cast<float>(share);
}

class CompositeGLTest : public EffectsGLTest {
protected:
    void SetUp() override {
        EffectsGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        r->resize(kFogWidth, kFogHeight);
        EffectsGL::plainLevel(scene);
        camera.fov = 70.0f;
        camera.farPlane = 2000.0f;
    }

    /// A composite of a black picture with geometry at window depth `depth` (1 for the sky everywhere).
    std::vector<float> fogOnly(float depth) {
        r->sky.sunColor = glm::vec3(0.0f);
        r->nightFactor = 0.0f;
        SunSky::state(*r).fogDaylight = 1.0f;
        r->volumetricFogDrawn = false;
        r->ssgiEnabled = false;
        const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        const GLfloat facing[4] = {0.5f, 0.5f, 1.0f, 1.0f};
        glBindFramebuffer(GL_FRAMEBUFFER, r->lightingTarget.framebuffer);
        for (int i = 0; i < 4; ++i) {
            glClearBufferfv(GL_COLOR, i, black);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, r->prepassTarget.framebuffer);
        glClearBufferfv(GL_COLOR, 0, facing);
        glClearBufferfv(GL_DEPTH, 0, &depth);
        const glm::mat4 proj = camera.projection(static_cast<float>(kFogWidth) / kFogHeight);
        const glm::mat4 view = camera.view();
        r->compositePass(scene, camera, proj, view, proj * view, DebugViewLit);
        return EffectsGL::readTexture(r->compositeTarget.colorTextures[0], 4);
    }

    /// Every pixel's fog share against the CPU, for geometry at window depth `depth`.
    void expectClosedForm(float depth, const char* what) {
        const std::vector<float> picture = fogOnly(depth);
        const HeightFogComponent& fog = scene.fog();
        const float inscatter = 0.2f * fog.color.r;
        const glm::mat4 inverse =
            glm::inverse(camera.projection(static_cast<float>(kFogWidth) / kFogHeight) * camera.view());
        for (int y = 0; y < kFogHeight; y += 3) {
            for (int x = 0; x < kFogWidth; x += 3) {
                const glm::vec2 uv((x + 0.5f) / kFogWidth, (y + 0.5f) / kFogHeight);
                const glm::vec4 p = inverse * glm::vec4(uv * 2.0f - 1.0f, depth * 2.0f - 1.0f, 1.0f);
                const float expected = fogShare(fog, camera.position, glm::vec3(p) / p.w, depth >= 1.0f, false);
                const float got = EffectsGL::texelOf(picture, kFogWidth, 4, x, y).r / inscatter;
                ASSERT_TRUE(std::isfinite(got)) << what;
                ASSERT_NEAR(got, expected, 1.0f / 255.0f) << what << " at " << x << " " << y;
                ASSERT_LE(got, fog.maxOpacity + 1.0f / 255.0f) << what;
            }
        }
    }

    Scene scene;
    Camera camera;
};

TEST_F(CompositeGLTest, HeightFogFollowsTheClosedFormInEveryCase) {
    HeightFogComponent& fog = scene.fog();
    fog.color = glm::vec3(1.0f);
    fog.skyFog = 0.6f;
    struct Case {
        const char* what;
        float density, falloff, height, maxOpacity, start, cameraY, pitch, depth;
    };
    const Case cases[] = {
        {"thin fog over a near wall", 0.02f, 0.2f, 0.0f, 0.85f, 0.0f, 2.0f, 0.0f, 0.995f},
        {"falloff 0 acts as 0.001", 0.002f, 0.0f, 0.0f, 0.85f, 0.0f, 2.0f, 10.0f, 0.999f},
        {"level rays use the linear integral", 0.01f, 0.001f, 0.0f, 0.85f, 0.0f, 2.0f, 0.0f, 0.99f},
        {"dense fog stops at its most opaque", 0.5f, 0.2f, 0.0f, 0.4f, 0.0f, 2.0f, -20.0f, 0.998f},
        {"no fog before the start distance", 0.05f, 0.2f, 0.0f, 0.85f, 40.0f, 2.0f, 0.0f, 0.999f},
        {"the sky over 30 km, by its share", 0.004f, 0.2f, 0.0f, 0.85f, 0.0f, 2.0f, 5.0f, 1.0f},
        {"445 m under the fog", 0.004f, 0.2f, 0.0f, 0.85f, 0.0f, -445.0f, 30.0f, 0.999f},
        {"445 m under the fog, nearer than its start", 0.004f, 0.2f, 0.0f, 0.85f, 50.0f, -445.0f, 30.0f, 0.9f},
    };
    for (const Case& c : cases) {
        fog.density = c.density;
        fog.heightFalloff = c.falloff;
        fog.height = c.height;
        fog.maxOpacity = c.maxOpacity;
        fog.startDistance = c.start;
        camera.position = glm::vec3(0.0f, c.cameraY, 0.0f);
        camera.pitch = c.pitch;
        expectClosedForm(c.depth, c.what);
    }
}

TEST_F(CompositeGLTest, ATwoDimensionalViewHasNoFog) {
    HeightFogComponent& fog = scene.fog();
    fog.density = 0.5f;
    fog.color = glm::vec3(1.0f);
    camera.orthographic = true;
    camera.offCenter = true;
    for (float v : fogOnly(0.5f)) {
        ASSERT_TRUE(v == 0.0f || v == 1.0f) << "the black picture stays black";
    }
    fog.volumetric = true;
    r->volumetricFogPass(scene, camera, glm::mat4(1.0f), true);
    EXPECT_FALSE(r->volumetricFogDrawn);
    camera.offCenter = false;
    r->volumetricFogPass(scene, camera, camera.projection(2.0f) * camera.view(), true);
    EXPECT_TRUE(r->volumetricFogDrawn);
    r->volumetricFogPass(scene, camera, camera.projection(2.0f) * camera.view(), false);
    EXPECT_FALSE(r->volumetricFogDrawn) << "not in the other view modes";
}

TEST_F(CompositeGLTest, VolumetricFogScattersAndLetsLightThroughWithinBounds) {
    HeightFogComponent& fog = scene.fog();
    fog.density = 0.05f;
    fog.volumetric = true;
    fog.viewDistance = 60.0f;
    EffectsGL::addMesh(scene, "Plane", glm::vec3(0.0f), glm::vec3(100.0f, 1.0f, 100.0f), glm::vec3(0.5f));
    camera.position = glm::vec3(0.0f, 2.0f, 0.0f);
    ViewOptions options;
    options.showGrid = false;
    r->render(scene, camera, options);
    ASSERT_TRUE(r->volumetricFogDrawn);
    const std::vector<float> volume = EffectsGL::readTexture(r->volumetricFogTarget.colorTextures[0], 4);
    float least = 1.0f;
    for (size_t i = 0; i < volume.size(); i += 4) {
        ASSERT_TRUE(std::isfinite(volume[i]) && volume[i] >= 0.0f);
        ASSERT_GT(volume[i + 3], 0.0f);
        ASSERT_LE(volume[i + 3], 1.0f);
        least = std::min(least, volume[i + 3]);
    }
    EXPECT_LT(least, 0.5f) << "60 m of dense fog takes most of the light";
}

TEST_F(CompositeGLTest, OutsideTheLitModesTheCompositeIsTheLitPicture) {
    EffectsGL::addMesh(scene, "Plane", glm::vec3(0.0f), glm::vec3(100.0f, 1.0f, 100.0f), glm::vec3(0.5f));
    EffectsGL::addMesh(scene, "Cube", glm::vec3(0.0f, 0.5f, -5.0f), glm::vec3(1.0f), glm::vec3(0.8f, 0.2f, 0.1f));
    scene.fog().density = 0.05f;
    scene.postProcess().ssr = true;
    camera.position = glm::vec3(0.0f, 1.5f, 0.0f);
    camera.pitch = -10.0f;
    for (uint32_t mode : {static_cast<uint32_t>(DebugViewNormals), static_cast<uint32_t>(DebugViewUnlit),
                          static_cast<uint32_t>(DebugViewBaseColour)}) {
        ViewOptions options;
        options.viewMode = mode;
        options.showGrid = false;
        r->render(scene, camera, options);
        EXPECT_EQ(EffectsGL::readTexture(r->compositeTarget.colorTextures[0], 4),
                  EffectsGL::readTexture(r->lightingTarget.colorTextures[0], 4))
            << "view mode " << mode;
    }
}

TEST_F(CompositeGLTest, AMirrorFloorReflectsABoxAndARoughOneDoesNot) {
    const entt::entity floor =
        EffectsGL::addMesh(scene, "Plane", glm::vec3(0.0f), glm::vec3(60.0f, 1.0f, 60.0f), glm::vec3(0.9f));
    const entt::entity box =
        EffectsGL::addMesh(scene, "Cube", glm::vec3(0.0f, 1.5f, -8.0f), glm::vec3(2.0f), glm::vec3(0.0f));
    scene.registry.get<StaticMeshComponent>(box).material.emissive = glm::vec3(4.0f, 0.0f, 0.0f);
    Material& mirror = scene.registry.get<StaticMeshComponent>(floor).material;
    mirror.metallic = 1.0f;
    scene.postProcess().ssr = true;
    camera.position = glm::vec3(0.0f, 1.2f, 0.0f);
    camera.pitch = -8.0f;
    ViewOptions options;
    options.showGrid = false;
    // Where the box's mirror image lies on the floor: its base seen over the floor, below the box.
    const auto reflectedRed = [&](float roughness) {
        mirror.roughness = roughness;
        r->render(scene, camera, options);
        const std::vector<float> lit = EffectsGL::readTexture(r->lightingTarget.colorTextures[0], 4);
        const std::vector<float> picture = EffectsGL::readTexture(r->compositeTarget.colorTextures[0], 4);
        const glm::ivec2 p = EffectsGL::pixelOf(r->viewProjection, glm::vec3(0.0f, 0.0f, -6.6f), kFogWidth, kFogHeight);
        float added = 0.0f;
        for (int dy = -3; dy <= -1; ++dy) {
            const glm::vec4 before = EffectsGL::texelOf(lit, kFogWidth, 4, p.x, p.y + dy);
            const glm::vec4 after = EffectsGL::texelOf(picture, kFogWidth, 4, p.x, p.y + dy);
            added += (after.r - before.r) - (after.g - before.g);
        }
        return std::make_pair(added, picture == lit);
    };
    const auto [smooth, smoothUnchanged] = reflectedRed(0.2f);
    EXPECT_GT(smooth, 0.05f) << "the red box shows in the floor";
    EXPECT_FALSE(smoothUnchanged);
    const auto [rough, roughUnchanged] = reflectedRed(0.7f);
    EXPECT_TRUE(roughUnchanged) << "no screen reflection on a floor rougher than 0.6";
    EXPECT_EQ(rough, 0.0f);
}

} // namespace
