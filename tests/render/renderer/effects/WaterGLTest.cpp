// Water on the software driver: the shared grid mesh, where the grid lies for
// a body and a camera, and the drawn surface read back through the depth it
// leaves behind (its outline, its height at the grid's centre against the
// Gerstner sum on the CPU) and the attachments it leaves empty.

#include "EffectsGL.h"

#include "assets/mesh/Mesh.h"
#include "render/renderer/EffectsMath.h"
#include "scene/EnvironmentComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>

#include <cmath>

namespace {

constexpr int kWaterSide = 96;

class WaterGLTest : public EffectsGLTest {
protected:
    void SetUp() override {
        EffectsGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        r->resize(kWaterSide, kWaterSide);
        EffectsGL::plainLevel(scene);
        options.showGrid = false;
    }

    WaterComponent& addWater(const glm::vec3& position) {
        const entt::entity entity = scene.createEntity("Water");
        scene.registry.get<TransformComponent>(entity).position = position;
        return scene.registry.emplace<WaterComponent>(entity);
    }

    /// The window depth the frame left behind (the water's, where it drew), bottom row first.
    std::vector<float> depthAfterFrame() {
        r->render(scene, camera, options);
        std::vector<float> depth(static_cast<size_t>(kWaterSide * kWaterSide));
        glGetTextureImage(r->sceneDepthCopy.depthTexture, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
                          static_cast<GLsizei>(depth.size() * sizeof(float)), depth.data());
        return depth;
    }

    Scene scene;
    Camera camera;
    ViewOptions options;
};

TEST_F(WaterGLTest, TheGridIsOnePolarMeshOfRingsAndSegments) {
    ASSERT_TRUE(r->waterGrid);
    const Mesh& grid = *r->waterGrid;
    EXPECT_EQ(grid.name, "WaterGrid");
    EXPECT_EQ(grid.vertices.size(), 161u * 193u);
    EXPECT_EQ(grid.indices.size(), 184320u);
    ASSERT_EQ(grid.lods.size(), 1u);
    EXPECT_EQ(grid.lods[0].indexCount, 184320u);
    EXPECT_EQ(grid.vertices[193 * 160 + 192].position, glm::vec3(1.0f, 0.0f, 1.0f));
    EXPECT_EQ((std::vector<uint32_t>(grid.indices.begin(), grid.indices.begin() + 6)),
              (std::vector<uint32_t>{0, 193, 1, 1, 193, 194}));
    EXPECT_EQ(grid.boundsMax, glm::vec3(1.0f, 0.0f, 1.0f));
    EXPECT_EQ(grid.radius, 1.0f);
    EXPECT_NE(grid.vao, 0u);
}

TEST_F(WaterGLTest, PlacementOfTheGridForABodyAndACamera) {
    struct Case {
        const char* what;
        float cameraY;
        bool infinite;
        float firstRing;
        glm::vec2 extent;
        float reach;
    };
    const Case cases[] = {
        {"100 m above", 100.0f, false, 4.35f, {60.0f, 120.0f}, 0.0f},
        {"1000 m above: the cap", 1000.0f, false, 40.0f, {60.0f, 120.0f}, 0.0f},
        {"an infinite sea", 2.0f, true, 0.43f, {400000.0f, 800000.0f}, 5000.0f},
    };
    for (const Case& c : cases) {
        const EffectsMath::WaterPlacement p =
            EffectsMath::placeWater(glm::vec3(10.0f, 0.0f, 0.0f), 60.0f, c.infinite, 1.0f, 2.0f, 0.0f,
                                    glm::vec3(500.0f, c.cameraY, 3.0f), 5000.0f);
        EXPECT_NEAR(p.firstRing, c.firstRing, 1e-4f) << c.what;
        EXPECT_EQ(p.extent, c.extent) << c.what;
        if (c.reach > 0.0f) {
            EXPECT_EQ(p.reach, c.reach) << c.what;
        }
    }
    // A camera beside the rectangle: the centre snaps to the nearest edge point.
    const EffectsMath::WaterPlacement beside =
        EffectsMath::placeWater(glm::vec3(0.0f), 10.0f, false, 1.0f, 1.0f, 0.0f, glm::vec3(20.0f, 3.0f, 2.0f), 500.0f);
    EXPECT_NEAR(beside.centre.x, 5.0f, 1e-5f);
    EXPECT_NEAR(beside.centre.z, 2.0f, 1e-5f);
    EXPECT_NEAR(beside.reach, std::hypot(10.0f, 7.0f), 1e-4f);
}

TEST_F(WaterGLTest, ARoundBodyStaysInsideItsCircleAndASquareOneFillsItsCorners) {
    WaterComponent& water = addWater(glm::vec3(0.0f));
    water.size = 20.0f;
    water.waveHeight = 0.0f;
    camera.position = glm::vec3(0.0f, 50.0f, 0.0f);
    camera.pitch = -89.9f;
    camera.orthographic = true;
    camera.orthoHalfHeight = 12.0f;
    const glm::mat4 inverse = glm::inverse(camera.projection(1.0f) * camera.view());
    for (const bool round : {true, false}) {
        water.round = round;
        const std::vector<float> depth = depthAfterFrame();
        int outside = 0;
        int corners = 0;
        for (int y = 0; y < kWaterSide; ++y) {
            for (int x = 0; x < kWaterSide; ++x) {
                const float window = depth[static_cast<size_t>(y * kWaterSide + x)];
                if (window >= 1.0f) {
                    continue;
                }
                const glm::vec4 p =
                    inverse * glm::vec4((x + 0.5f) / kWaterSide * 2.0f - 1.0f, (y + 0.5f) / kWaterSide * 2.0f - 1.0f,
                                        window * 2.0f - 1.0f, 1.0f);
                const float d = glm::length(glm::vec2(p.x, p.z) / p.w);
                outside += d > 10.0f + 0.3f ? 1 : 0;
                corners += d > 11.0f ? 1 : 0;
            }
        }
        if (round) {
            EXPECT_EQ(outside, 0) << "every water pixel lies within the disc";
        } else {
            EXPECT_GT(corners, 20) << "the square reaches its corners";
        }
    }
}

TEST_F(WaterGLTest, TheSurfaceAtTheGridCentreIsTheSumOfTheFadedWavesAndWritesNoSpecularOrGI) {
    WaterComponent& water = addWater(glm::vec3(0.0f));
    water.size = 200.0f;
    water.waveHeight = 0.6f;
    water.waveLength = 9.0f;
    camera.position = glm::vec3(0.3f, 2.0f, -0.2f);
    camera.pitch = -89.9f;
    camera.fov = 40.0f;
    options.deltaSeconds = 0.1f;
    r->animationClock = 0.0;
    for (int i = 0; i < 4; ++i) {
        r->render(scene, camera, options);
    }
    const std::vector<float> depth = depthAfterFrame();
    EXPECT_FLOAT_EQ(EffectsGL::uniformFloat(r->water, "uTime"), 0.5f) << "the animation clock, not the frame time";
    // Where the vertex at the grid's centre lands, and its height there.
    const EffectsMath::WaterPlacement p =
        EffectsMath::placeWater(glm::vec3(0.0f), 200.0f, false, 1.0f, 1.0f, 0.0f, camera.position, camera.farPlane);
    const glm::vec3 shift = EffectsMath::waterCentreDisplacement(glm::vec2(p.centre.x, p.centre.z), p.firstRing,
                                                                 p.reach, 0.6f, 9.0f, 1.0f, glm::vec2(0.0f), 0.5f);
    const glm::vec3 vertex = p.centre + shift;
    const glm::ivec2 pixel = EffectsGL::pixelOf(r->viewProjection, vertex, kWaterSide, kWaterSide);
    const float window = depth[static_cast<size_t>(pixel.y * kWaterSide + pixel.x)];
    const glm::vec4 world = glm::inverse(r->viewProjection) * glm::vec4((pixel.x + 0.5f) / kWaterSide * 2.0f - 1.0f,
                                                                        (pixel.y + 0.5f) / kWaterSide * 2.0f - 1.0f,
                                                                        window * 2.0f - 1.0f, 1.0f);
    EXPECT_GT(std::abs(shift.y), 0.05f) << "the waves lift or lower the centre";
    EXPECT_NEAR(world.y / world.w, shift.y, 0.01f);
    // Open sea: nothing behind the water, so the specular, diffuse and irradiance attachments stay empty.
    for (int attachment = 1; attachment <= 3; ++attachment) {
        const std::vector<float> values = EffectsGL::readTexture(r->lightingTarget.colorTextures[attachment], 4);
        for (float v : values) {
            ASSERT_EQ(v, 0.0f) << "attachment " << attachment;
        }
    }
}

} // namespace
