// The sun cascades and the sky on the software driver. One context and one
// initialised Renderer for the whole program (the driver compiles slowly),
// with the program-binary cache in the build tree. The cascade layers are
// read back and compared with the analytic silhouettes of their casters; the
// captured sky is compared with the CPU atmosphere; the environment's
// capture and blend decisions are driven with fixed time steps.

#include "render/renderer/Renderer.h"
#include "render/renderer/SunSky.h"

#include "GLTestSupport.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/SharedRenderer.h"
#include "scene/EnvironmentComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr int kCascadeSize = 512;

GraphicsSettings skySettings(int shadowQuality) {
    GraphicsSettings s;
    s.upscaler = 0;
    s.antiAliasing = 0;
    s.occlusion = false;
    s.shadowQuality = shadowQuality;
    return s;
}

/// The direction of texel (x, y) of a cube face, as the capture programs define it.
glm::vec3 faceDirection(int face, int x, int y, int size) {
    const float s = (static_cast<float>(x) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
    const float t = (static_cast<float>(y) + 0.5f) / static_cast<float>(size) * 2.0f - 1.0f;
    const glm::vec3 d[6] = {{1.0f, -t, -s}, {-1.0f, -t, s}, {s, 1.0f, t},
                            {s, -1.0f, -t}, {s, -t, 1.0f},  {-s, -t, -1.0f}};
    return glm::normalize(d[face]);
}

std::vector<float> readCubeFace(uint32_t cube, int face, int level, int size) {
    std::vector<float> texels(static_cast<size_t>(size * size * 4));
    glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
    glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), level, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return texels;
}

std::vector<float> readShadowLayer(uint32_t array, int layer) {
    std::vector<float> depth(static_cast<size_t>(kCascadeSize * kCascadeSize));
    glGetTextureSubImage(array, 0, 0, 0, layer, kCascadeSize, kCascadeSize, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                         static_cast<GLsizei>(depth.size() * sizeof(float)), depth.data());
    return depth;
}

/// True when the segment from `a` to `a + d` meets an axis-aligned box.
bool segmentMeetsBox(const glm::vec3& a, const glm::vec3& d, const glm::vec3& lo, const glm::vec3& hi) {
    float t0 = 0.0f;
    float t1 = 1.0f;
    for (int k = 0; k < 3; ++k) {
        if (std::abs(d[k]) < 1e-9f) {
            if (a[k] < lo[k] || a[k] > hi[k]) {
                return false;
            }
            continue;
        }
        float u = (lo[k] - a[k]) / d[k];
        float v = (hi[k] - a[k]) / d[k];
        if (u > v) {
            std::swap(u, v);
        }
        t0 = std::max(t0, u);
        t1 = std::min(t1, v);
    }
    return t0 <= t1;
}

/// True when the ray through a layer texel, from the box's near plane to its far plane, meets an axis-aligned box.
bool texelSeesBox(const glm::mat4& inverseViewProj, int x, int y, const glm::vec3& lo, const glm::vec3& hi) {
    const float nx = (static_cast<float>(x) + 0.5f) / kCascadeSize * 2.0f - 1.0f;
    const float ny = (static_cast<float>(y) + 0.5f) / kCascadeSize * 2.0f - 1.0f;
    const glm::vec4 a4 = inverseViewProj * glm::vec4(nx, ny, -1.0f, 1.0f);
    const glm::vec4 b4 = inverseViewProj * glm::vec4(nx, ny, 1.0f, 1.0f);
    const glm::vec3 a = glm::vec3(a4) / a4.w;
    return segmentMeetsBox(a, glm::vec3(b4) / b4.w - a, lo, hi);
}

class SunSkyGLTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestSupport::startSharedRenderer(context_, renderer_, initialised_, kCascadeSize);
        cube_ = Mesh::cube();
    }

    static void TearDownTestSuite() {
        cube_.reset();
        TestSupport::stopSharedRenderer(context_, renderer_);
    }

    void SetUp() override {
        ASSERT_TRUE(initialised_);
        renderer_->applySettings(skySettings(3));
        renderer_->shaderHook = nullptr;
        renderer_->drawItems.clear();
    }

    /// A clear day sky lit by a sun of radiance 1, without fog over the sky.
    static void setPlainSky(Renderer& r, const glm::vec3& sun, float mieScale) {
        Renderer::SkyState sky;
        sky.atmosphereSunDirection = sun;
        sky.atmosphereSunRaw = glm::vec3(1.0f);
        sky.atmosphereMoonRaw = glm::vec3(0.0f);
        sky.sunDirection = sun;
        sky.sunColor = glm::vec3(1.0f);
        sky.mieScale = mieScale;
        sky.skyScale = 1.0f;
        sky.skyFog = glm::vec4(0.0f);
        r.sky = sky;
    }

    /// Starts the environment over, as after `init`.
    static void restartEnvironment(Renderer& r) {
        SunSky::state(r).environment = EnvironmentCaptureState{};
        r.environmentReady = false;
    }

    /// A unit box scaled to `size` at `position`, casting shadows.
    static DrawItem boxItem(const glm::vec3& position, float size) {
        DrawItem item;
        item.mesh = cube_.get();
        item.model = glm::scale(glm::translate(glm::mat4(1.0f), position), glm::vec3(size));
        item.centre = position;
        item.radius = size * 0.87f;
        return item;
    }

    static inline GLContext::HeadlessContext* context_ = nullptr;
    static inline Renderer* renderer_ = nullptr;
    static inline bool initialised_ = false;
    static inline std::shared_ptr<Mesh> cube_;
};

// --- sun shadow cascades ---------------------------------------------------------------------------------------

TEST_F(SunSkyGLTest, CascadeLayersHoldTheirCastersWhereTheMatricesPutThem) {
    Renderer& r = *renderer_;
    r.sky.sunDirection = glm::normalize(glm::vec3(0.3f, 0.8f, 0.2f));
    r.sky.sunColor = glm::vec3(3.0f);
    SunSky::state(r).shadowDistance = 90.0f;
    Camera camera;
    camera.position = glm::vec3(0.0f, 3.0f, 10.0f);
    camera.pitch = -10.0f;
    // A box 3 m ahead (cascade 0) and one 80 m ahead (cascade 3).
    const glm::vec3 nearBox(0.3f, 2.0f, 7.0f);
    const glm::vec3 farBox(-2.0f, 1.0f, -70.0f);
    r.drawItems = {boxItem(nearBox, 1.0f), boxItem(farBox, 4.0f)};
    r.shadowPass(camera, 1.0f);
    const SunSkyState& state = SunSky::state(r);
    ASSERT_EQ(state.cascades.count, 4);
    EXPECT_FALSE(state.cascadesCleared);
    EXPECT_GT(state.shadowDraws, 0);

    struct Row {
        int layer;
        glm::vec3 centre;
        float size;
    };
    for (const Row& row : {Row{0, nearBox, 1.0f}, Row{3, farBox, 4.0f}}) {
        const glm::mat4 inverse = glm::inverse(state.cascades.cascades[static_cast<size_t>(row.layer)].viewProj);
        const std::vector<float> depth = readShadowLayer(r.shadowArray, row.layer);
        // Either box may reach into a layer; the row's own box must cover a good part of it.
        const auto seen = [&](int x, int y) {
            return texelSeesBox(inverse, x, y, nearBox - glm::vec3(0.5f), nearBox + glm::vec3(0.5f)) ||
                   texelSeesBox(inverse, x, y, farBox - glm::vec3(2.0f), farBox + glm::vec3(2.0f));
        };
        const glm::vec3 lo = row.centre - glm::vec3(0.5f * row.size);
        const glm::vec3 hi = row.centre + glm::vec3(0.5f * row.size);
        // Where the analytic silhouettes and the layer disagree, an analytic edge is within 2 texels.
        int covered = 0;
        int wrong = 0;
        for (int y = 2; y < kCascadeSize - 2; ++y) {
            for (int x = 2; x < kCascadeSize - 2; ++x) {
                const bool drawn = depth[static_cast<size_t>(y * kCascadeSize + x)] < 1.0f;
                const bool expected = seen(x, y);
                covered += texelSeesBox(inverse, x, y, lo, hi) ? 1 : 0;
                if (drawn == expected) {
                    continue;
                }
                bool nearEdge = false;
                for (int dy = -2; dy <= 2 && !nearEdge; ++dy) {
                    for (int dx = -2; dx <= 2 && !nearEdge; ++dx) {
                        nearEdge = seen(x + dx, y + dy) != expected;
                    }
                }
                wrong += nearEdge ? 0 : 1;
            }
        }
        EXPECT_GT(covered, 100) << "layer " << row.layer;
        EXPECT_EQ(wrong, 0) << "layer " << row.layer;
    }
}

/// The lighting target's colour sums of a scene rendered at a picture size, in view mode 23 (direct light only).
std::vector<float> directLight(Renderer& r, Scene& scene, const Camera& camera, int side) {
    ViewOptions options;
    options.showGrid = false;
    options.viewMode = 23;
    r.resize(side, side);
    for (int i = 0; i < 3; ++i) {
        r.render(scene, camera, options);
    }
    std::vector<float> rgba(static_cast<size_t>(side * side * 4));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.lightingTarget.framebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, side, side, GL_RGBA, GL_FLOAT, rgba.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::vector<float> sums(static_cast<size_t>(side * side));
    for (size_t i = 0; i < sums.size(); ++i) {
        sums[i] = rgba[4 * i] + rgba[4 * i + 1] + rgba[4 * i + 2];
    }
    return sums;
}

TEST_F(SunSkyGLTest, LitPictureIsShadowedWhereTheSunIsHiddenInTheNearLastAndFarCascades) {
    Renderer& r = *renderer_;
    constexpr int kSide = 128;
    // A slab over wide ground, its shadow seen in the first cascade, the last one and the far cascade (4) beyond.
    struct Row {
        const char* name;
        glm::vec3 camera;
        float pitch;
        glm::vec3 centre;
        glm::vec3 size;
        int cascade;
    };
    for (const Row& row : {Row{"near", {0.0f, 2.5f, 2.5f}, -50.0f, {0.0f, 0.8f, 0.0f}, {1.2f, 0.2f, 1.2f}, 0},
                           Row{"middle", {0.0f, 14.0f, 55.0f}, -16.0f, {0.0f, 4.0f, 0.0f}, {20.0f, 1.0f, 20.0f}, 3},
                           Row{"far", {0.0f, 40.0f, 120.0f}, -20.0f, {0.0f, 8.0f, 0.0f}, {50.0f, 1.0f, 50.0f}, 4}}) {
        Scene scene;
        scene.postProcess().taa = false;
        scene.postProcess().autoExposure = false;
        scene.postProcess().bloomIntensity = 0.0f;
        scene.sun().elevation = 50.0f;
        scene.sun().farShadowDistance = 400.0f; // the far cascade past the last one
        const entt::entity ground = scene.createEntity("Ground");
        TransformComponent& g = scene.registry.get<TransformComponent>(ground);
        g.position = glm::vec3(0.0f, -0.1f, 0.0f);
        g.scale = glm::vec3(600.0f, 0.2f, 600.0f);
        scene.registry.emplace<StaticMeshComponent>(ground);
        const entt::entity slab = scene.createEntity("Slab");
        TransformComponent& t = scene.registry.get<TransformComponent>(slab);
        t.position = row.centre;
        t.scale = row.size;
        scene.registry.emplace<StaticMeshComponent>(slab);
        Camera camera;
        camera.position = row.camera;
        camera.pitch = row.pitch;

        r.applySettings(skySettings(0));
        const std::vector<float> unshadowed = directLight(r, scene, camera, kSide);
        r.applySettings(skySettings(3));
        const std::vector<float> shadowed = directLight(r, scene, camera, kSide);

        // The analytic answer per pixel: 0 not ground (sky, or the slab in front), 1 lit ground, 2 ground hidden
        // from the sun by the slab.
        const glm::mat4 inverse = glm::inverse(r.viewProjection);
        const glm::vec3 toSun = glm::normalize(r.sky.sunDirection);
        const glm::vec3 lo = row.centre - 0.5f * row.size;
        const glm::vec3 hi = row.centre + 0.5f * row.size;
        const SunSkyState& state = SunSky::state(r);
        std::vector<int> expected(static_cast<size_t>(kSide * kSide), 0);
        std::vector<int> cascadeOf(expected.size(), 4);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const glm::vec4 p4 =
                    inverse * glm::vec4((static_cast<float>(x) + 0.5f) / kSide * 2.0f - 1.0f,
                                        (static_cast<float>(y) + 0.5f) / kSide * 2.0f - 1.0f, 0.5f, 1.0f);
                const glm::vec3 d = glm::normalize(glm::vec3(p4) / p4.w - camera.position);
                if (d.y >= -1e-4f) {
                    continue;
                }
                const glm::vec3 hit = camera.position + d * (-camera.position.y / d.y);
                if (segmentMeetsBox(camera.position, hit - camera.position, lo, hi)) {
                    continue;
                }
                const size_t i = static_cast<size_t>(y * kSide + x);
                expected[i] = segmentMeetsBox(hit, toSun * 1000.0f, lo, hi) ? 2 : 1;
                const float depth = glm::dot(hit - camera.position, camera.forward());
                for (int c = 3; c >= 0; --c) {
                    cascadeOf[i] = depth <= state.cascades.cascades[static_cast<size_t>(c)].split ? c : cascadeOf[i];
                }
            }
        }
        // Away from 2 px of an analytic edge, hidden ground is dark and lit ground keeps its light.
        int hidden = 0, wrong = 0;
        for (int y = 2; y < kSide - 2; ++y) {
            for (int x = 2; x < kSide - 2; ++x) {
                const size_t i = static_cast<size_t>(y * kSide + x);
                bool sure = expected[i] != 0;
                for (int dy = -2; dy <= 2 && sure; ++dy) {
                    for (int dx = -2; dx <= 2 && sure; ++dx) {
                        sure = expected[static_cast<size_t>((y + dy) * kSide + x + dx)] == expected[i];
                    }
                }
                if (!sure) {
                    continue;
                }
                const bool dark = shadowed[i] < 0.25f * unshadowed[i];
                const bool light = shadowed[i] > 0.8f * unshadowed[i] && unshadowed[i] > 0.05f;
                if (expected[i] == 2 && cascadeOf[i] == row.cascade) {
                    ++hidden;
                }
                wrong += (expected[i] == 2 ? dark : light) ? 0 : 1;
            }
        }
        EXPECT_GT(hidden, 40) << row.name << ": shadowed ground in cascade " << row.cascade;
        EXPECT_EQ(wrong, 0) << row.name;
    }
}

TEST_F(SunSkyGLTest, APlateLyingOnTheGroundKeepsItsShortShadowWithoutAcne) {
    Renderer& r = *renderer_;
    constexpr int kSide = 128;
    // A plate 5.5 texels of the first cascade thick lies on the ground under a sun 35 degrees up, seen from close
    // above its shadow side: its shadow is a strip a few centimetres long whose ground lies only a few texels below
    // the plate's top along the sun's rays. The cascades alone are judged (no screen-space contact shadows).
    Scene scene;
    scene.postProcess().taa = false;
    scene.postProcess().autoExposure = false;
    scene.postProcess().bloomIntensity = 0.0f;
    scene.sun().elevation = 35.0f;
    scene.sun().contactShadows = false;
    const entt::entity ground = scene.createEntity("Ground");
    TransformComponent& g = scene.registry.get<TransformComponent>(ground);
    g.position = glm::vec3(0.0f, -0.1f, 0.0f);
    g.scale = glm::vec3(600.0f, 0.2f, 600.0f);
    scene.registry.emplace<StaticMeshComponent>(ground);
    Camera camera;
    camera.position = {-0.5f, 0.5f, 0.0f};
    camera.pitch = -70.0f;
    camera.yaw = -90.0f;
    r.applySettings(skySettings(3));
    directLight(r, scene, camera, kSide);
    const float texel = SunSky::state(r).cascades.cascades[0].size / static_cast<float>(kCascadeSize);
    const float thickness = 5.5f * texel;
    const entt::entity plate = scene.createEntity("Plate");
    TransformComponent& t = scene.registry.get<TransformComponent>(plate);
    t.position = {0.0f, 0.5f * thickness, 0.0f};
    t.scale = {0.6f, thickness, 0.6f};
    scene.registry.emplace<StaticMeshComponent>(plate);

    r.applySettings(skySettings(0));
    const std::vector<float> unshadowed = directLight(r, scene, camera, kSide);
    r.applySettings(skySettings(3));
    const std::vector<float> shadowed = directLight(r, scene, camera, kSide);

    // 1 lit ground, 2 ground the plate hides from the sun, 0 anything else.
    const glm::mat4 inverse = glm::inverse(r.viewProjection);
    const glm::vec3 toSun = glm::normalize(r.sky.sunDirection);
    const glm::vec3 lo(-0.3f, 0.0f, -0.3f), hi(0.3f, thickness, 0.3f);
    std::vector<int> expected(static_cast<size_t>(kSide * kSide), 0);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const glm::vec4 p4 =
                inverse * glm::vec4((static_cast<float>(x) + 0.5f) / kSide * 2.0f - 1.0f,
                                    (static_cast<float>(y) + 0.5f) / kSide * 2.0f - 1.0f, 0.5f, 1.0f);
            const glm::vec3 d = glm::normalize(glm::vec3(p4) / p4.w - camera.position);
            const glm::vec3 hit = camera.position + d * (-camera.position.y / d.y);
            if (d.y >= -1e-4f || segmentMeetsBox(camera.position, hit - camera.position, lo, hi)) {
                continue;
            }
            expected[static_cast<size_t>(y * kSide + x)] = segmentMeetsBox(hit, toSun * 1000.0f, lo, hi) ? 2 : 1;
        }
    }
    int strip = 0, dark = 0, litGround = 0, acne = 0;
    for (int y = 2; y < kSide - 2; ++y) {
        for (int x = 2; x < kSide - 2; ++x) {
            const size_t i = static_cast<size_t>(y * kSide + x);
            if (expected[i] == 2) {
                ++strip;
                dark += shadowed[i] < 0.25f * unshadowed[i] ? 1 : 0;
                continue;
            }
            bool awayFromEdges = expected[i] == 1;
            for (int dy = -2; dy <= 2 && awayFromEdges; ++dy) {
                for (int dx = -2; dx <= 2 && awayFromEdges; ++dx) {
                    awayFromEdges = expected[static_cast<size_t>((y + dy) * kSide + x + dx)] == 1;
                }
            }
            if (awayFromEdges) {
                ++litGround;
                acne += shadowed[i] > 0.8f * unshadowed[i] && unshadowed[i] > 0.05f ? 0 : 1;
            }
        }
    }
    EXPECT_GT(strip, 1000) << "the strip of shadow in view (a texel is " << texel << " m)";
    EXPECT_GT(dark, strip / 5) << "the middle of the strip is in full shadow";
    EXPECT_GT(litGround, 5000);
    EXPECT_EQ(acne, 0) << "lit ground stays lit";
}

TEST_F(SunSkyGLTest, QualityZeroClearsTheLayersOnceThenNothing) {
    Renderer& r = *renderer_;
    r.sky.sunDirection = glm::vec3(0.0f, 1.0f, 0.0f);
    r.sky.sunColor = glm::vec3(3.0f);
    Camera camera;
    r.drawItems = {boxItem(glm::vec3(0.0f, 0.0f, -3.0f), 1.0f)};
    r.applySettings(skySettings(3));
    r.shadowPass(camera, 1.0f);
    EXPECT_FALSE(SunSky::state(r).cascadesCleared);
    const float marker = 0.25f;
    const auto markLayers = [&] { glClearTexImage(r.shadowArray, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &marker); };
    const auto layerCorner = [&](int layer) { return readShadowLayer(r.shadowArray, layer)[0]; };

    r.applySettings(skySettings(0));
    markLayers();
    r.shadowPass(camera, 1.0f); // clears once
    EXPECT_TRUE(SunSky::state(r).cascadesCleared);
    for (int layer = 0; layer < 4; ++layer) {
        EXPECT_EQ(layerCorner(layer), 1.0f) << layer;
    }
    markLayers();
    r.shadowPass(camera, 1.0f); // then leaves them alone
    r.sky.sunColor = glm::vec3(0.0f);
    r.applySettings(skySettings(3));
    r.shadowPass(camera, 1.0f); // no sun light: still nothing to do
    for (int layer = 0; layer < 4; ++layer) {
        EXPECT_EQ(layerCorner(layer), marker) << layer;
    }
    // A drawing frame lowers the flag, so the next frame without sun clears again.
    r.sky.sunColor = glm::vec3(3.0f);
    r.shadowPass(camera, 1.0f);
    EXPECT_FALSE(SunSky::state(r).cascadesCleared);
    markLayers();
    r.sky.sunColor = glm::vec3(0.0f);
    r.shadowPass(camera, 1.0f);
    EXPECT_EQ(layerCorner(2), 1.0f);
}

TEST_F(SunSkyGLTest, LocalCubePassRedrawsChangedLightsAndOneFaceOfStillOnes) {
    Renderer& r = *renderer_;
    SunSkyState& state = SunSky::state(r);
    state.localShadowSlots = {};
    const auto centreDepth = [&](int layer) {
        float depth = 0.0f;
        glGetTextureSubImage(r.localShadowArray, 0, 256, 256, layer, 1, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                             sizeof(depth), &depth);
        return depth;
    };
    const float marker = 0.25f;
    const auto markFaces = [&] { glClearTexImage(r.localShadowArray, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &marker); };
    LocalLight light;
    light.position = glm::vec3(0.0f, 1.0f, 0.0f);
    light.range = 10.0f;
    light.shadowSlot = 1;
    r.localLights = {light};
    // A box beside the light (+X) and one above it (+Y); one out of reach.
    r.drawItems = {boxItem(glm::vec3(3.0f, 1.0f, 0.0f), 1.0f), boxItem(glm::vec3(0.0f, 4.0f, 0.0f), 1.0f),
                   boxItem(glm::vec3(-30.0f, 1.0f, 0.0f), 1.0f)};
    r.localShadowPass();
    EXPECT_EQ(state.localShadowFaces, 6);
    EXPECT_LT(centreDepth(6 + 0), 1.0f); // +X sees the box
    EXPECT_LT(centreDepth(6 + 2), 1.0f); // +Y sees the other
    EXPECT_EQ(centreDepth(6 + 1), 1.0f); // -X: the far box is out of reach

    // A still light refreshes one face in turn.
    markFaces();
    r.localShadowPass();
    EXPECT_EQ(state.localShadowFaces, 1);
    int refreshed = 0;
    for (int face = 0; face < 6; ++face) {
        refreshed += std::abs(centreDepth(6 + face) - marker) > 1e-3f ? 1 : 0; // 16-bit depth
    }
    EXPECT_EQ(refreshed, 1);

    // Turned into a spot pointing down: redrawn, and the face against its axis only cleared.
    r.localLights[0].cone = 0.7f;
    r.localLights[0].forward = glm::vec3(0.0f, -1.0f, 0.0f);
    markFaces();
    r.localShadowPass();
    EXPECT_EQ(state.localShadowFaces, 5);
    EXPECT_EQ(centreDepth(6 + 2), 1.0f);
    EXPECT_LT(centreDepth(6 + 0), 1.0f);
}

// --- the sky and the environment captures ----------------------------------------------------------------------

TEST_F(SunSkyGLTest, CapturedSkyMatchesTheCpuAtmosphere) {
    Renderer& r = *renderer_;
    const glm::vec3 sun = glm::normalize(glm::vec3(0.4f, 0.45f, -0.3f));
    const float mie = 0.1995f;
    setPlainSky(r, sun, mie);
    restartEnvironment(r);
    r.updateEnvironment(0.016f, false);
    ASSERT_EQ(SunSky::state(r).environment.captureCount > 0, true);
    const int size = r.environmentSize;
    const glm::vec3 floor(0.0015f, 0.002f, 0.004f);
    int checked = 0;
    for (int face : {0, 1, 2, 4, 5}) {
        const std::vector<float> texels = readCubeFace(r.environment.cube, face, 0, size);
        for (int y = 3; y < size; y += 8) {
            for (int x = 5; x < size; x += 8) {
                const glm::vec3 d = faceDirection(face, x, y, size);
                if (d.y < 0.02f) {
                    continue;
                }
                const glm::vec3 expected = atmosphereSkyColor(d, sun, mie) + floor;
                const float* t = &texels[static_cast<size_t>((y * size + x) * 4)];
                for (int c = 0; c < 3; ++c) {
                    ASSERT_NEAR(t[c], expected[c], 0.01f * expected[c])
                        << "face " << face << " texel " << x << "," << y << " channel " << c;
                }
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 300);
    // The irradiance of the upward face is the sky light: positive and bluish.
    const std::vector<float> up = readCubeFace(r.environment.irradiance, 2, 0, 32);
    EXPECT_GT(up[2], up[0]);
    EXPECT_GT(up[0], 0.0f);
}

TEST_F(SunSkyGLTest, StillSkyNeverRecaptures) {
    Renderer& r = *renderer_;
    setPlainSky(r, glm::normalize(glm::vec3(0.1f, 0.6f, 0.2f)), 0.2f);
    restartEnvironment(r);
    for (bool gameView : {true, false}) {
        for (int frame = 0; frame < 12; ++frame) {
            r.updateEnvironment(0.05f, gameView);
        }
    }
    EXPECT_EQ(SunSky::state(r).environment.captureCount, 1);
}

TEST_F(SunSkyGLTest, GameViewBlendsAChangeInAndMakesTheNextWait) {
    Renderer& r = *renderer_;
    setPlainSky(r, glm::normalize(glm::vec3(0.1f, 0.6f, 0.2f)), 0.2f);
    restartEnvironment(r);
    const EnvironmentCaptureState& e = SunSky::state(r).environment;
    const int blendsBefore = e.blendCount;
    // Steps of 1/16 s add up exactly.
    const float dt = 0.0625f;
    r.updateEnvironment(dt, true); // the first capture goes straight to the output
    EXPECT_EQ(e.captureCount, 1);
    EXPECT_EQ(e.blendProgress, 1.0f);
    for (int frame = 0; frame < 4; ++frame) {
        r.updateEnvironment(dt, true);
    }
    // A change starts a capture and a blend of 0.25 s.
    r.sky.atmosphereSunRaw = glm::vec3(2.0f);
    r.updateEnvironment(dt, true);
    EXPECT_EQ(e.captureCount, 2);
    EXPECT_EQ(e.blendProgress, 0.0f);
    // Another change 0.125 s later waits for the blend.
    r.updateEnvironment(dt, true);
    r.sky.atmosphereSunRaw = glm::vec3(3.0f);
    r.updateEnvironment(dt, true);
    EXPECT_EQ(e.captureCount, 2);
    EXPECT_EQ(e.blendProgress, 0.5f);
    r.updateEnvironment(dt, true);
    EXPECT_EQ(e.captureCount, 2);
    EXPECT_EQ(e.blendProgress, 0.75f);
    // 0.25 s after the first change its blend completes, and the waiting change starts the next.
    r.updateEnvironment(dt, true);
    EXPECT_EQ(e.captureCount, 3);
    EXPECT_EQ(e.blendProgress, 0.0f);
    EXPECT_EQ(e.blendCount, blendsBefore + 5);
    // An editor view captures every change at once.
    r.sky.atmosphereSunRaw = glm::vec3(4.0f);
    r.updateEnvironment(0.0f, false);
    EXPECT_EQ(e.captureCount, 4);
    EXPECT_EQ(e.blendProgress, 1.0f);
}

TEST_F(SunSkyGLTest, FirstBlendShowsTheNewCaptureNeverTheUnwrittenSet) {
    Renderer& r = *renderer_;
    setPlainSky(r, glm::normalize(glm::vec3(0.2f, 0.7f, 0.1f)), 0.2f);
    restartEnvironment(r);
    // Set A holds infinities, as a never-written texture may hold anything.
    const uint16_t infinity[4] = {0x7C00, 0x7C00, 0x7C00, 0x7C00};
    const Renderer::EnvironmentSet& a = r.environmentBlend[0];
    for (int level = 0; level < 8; ++level) {
        glClearTexImage(a.cube, level, GL_RGBA, GL_HALF_FLOAT, infinity);
    }
    for (int level = 0; level < r.environmentLevels; ++level) {
        glClearTexImage(a.prefiltered, level, GL_RGBA, GL_HALF_FLOAT, infinity);
    }
    glClearTexImage(a.irradiance, 0, GL_RGBA, GL_HALF_FLOAT, infinity);
    r.updateEnvironment(0.05f, true);
    struct Row {
        uint32_t cube;
        int level;
        int size;
    };
    for (const Row& row :
         {Row{r.environment.cube, 0, r.environmentSize}, Row{r.environment.cube, 7, 1},
          Row{r.environment.prefiltered, 4, r.environmentSize >> 4}, Row{r.environment.irradiance, 0, 32}}) {
        for (int face = 0; face < 6; ++face) {
            const std::vector<float> texels = readCubeFace(row.cube, face, row.level, row.size);
            const bool finite = std::all_of(texels.begin(), texels.end(), [](float v) { return std::isfinite(v); });
            EXPECT_TRUE(finite) << "cube " << row.cube << " level " << row.level << " face " << face;
        }
    }
}

TEST_F(SunSkyGLTest, SkyProgramDrawsTheCapturedSkyAndItsSunDisc) {
    // The frame's sky pass reads the output cube; the sun disc sits where the sky state puts it.
    Renderer& r = *renderer_;
    const glm::vec3 sun = glm::normalize(glm::vec3(0.0f, 0.5f, -1.0f));
    setPlainSky(r, sun, 0.2f);
    r.sky.sunDiskColor = glm::vec3(1.0f);
    r.sky.sunDiskDirection = glm::vec4(sun, 1.0f);
    r.sky.sunDiskAngle = 4.0f;
    restartEnvironment(r);
    r.updateEnvironment(0.016f, false);
    ASSERT_NE(r.skyAtmosphere.program, 0u);
    Framebuffer target;
    target.create(64, 64,
                  {{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_NEAREST}, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_NEAREST}},
                  false, 0);
    target.bind();
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, buffers);
    Camera camera;
    camera.pitch = std::asin(sun.y) * 180.0f / 3.14159265f; // looking straight at the sun
    const glm::mat4 viewProj = camera.projection(1.0f) * camera.view();
    const glm::mat4 inverse = glm::inverse(viewProj);
    glUseProgram(r.skyAtmosphere.program);
    r.setSkyUniforms(r.skyAtmosphere);
    r.skyAtmosphere.setMat4("uInvViewProj", &inverse[0][0]);
    glUniform3f(r.skyAtmosphere.uniform("uCameraPos"), 0.0f, 0.0f, 0.0f);
    glUniform1i(r.skyAtmosphere.uniform("uViewMode"), 0);
    glUniform1i(r.skyAtmosphere.uniform("uSkyCube"), 0);
    glUniform1i(r.skyAtmosphere.uniform("uCloudsOn"), 0); // earlier frames of this program may have drawn clouds
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, r.environment.cube);
    glBindVertexArray(r.emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
    std::vector<float> centre(4);
    std::vector<float> corner(4);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(32, 32, 1, 1, GL_RGBA, GL_FLOAT, centre.data());
    glReadPixels(2, 60, 1, 1, GL_RGBA, GL_FLOAT, corner.data());
    const glm::vec3 cornerDirection =
        glm::normalize(glm::vec3(inverse * glm::vec4(2.5f / 32.0f - 1.0f, 60.5f / 32.0f - 1.0f, 1.0f, 1.0f)));
    const glm::vec3 expected = atmosphereSkyColor(cornerDirection, sun, 0.2f) + glm::vec3(0.0015f, 0.002f, 0.004f);
    EXPECT_NEAR(corner[2], expected.b, 0.03f * expected.b);
    EXPECT_GT(centre[0], 20.0f); // the disc: 30 x its colour
    target.release();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace
