// Screen-space ambient occlusion and GI on the software driver, through whole
// frames of a small level: a floor with a box (AO), a white floor beside a
// red wall in the sun (GI). The AO target and the GI targets are read back.

#include "EffectsGL.h"

#include "scene/EnvironmentComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

namespace {

constexpr int kGiWidth = 96;
constexpr int kGiHeight = 64;

class ScreenSpaceGLTest : public EffectsGLTest {
protected:
    void SetUp() override {
        EffectsGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        GraphicsSettings s = EffectsGL::plainSettings();
        s.ambientOcclusion = true;
        s.giMethod = 3;
        r->applySettings(s);
        r->resize(kGiWidth, kGiHeight);
        EffectsGL::plainLevel(scene);
        camera.position = glm::vec3(0.0f, 2.5f, 0.0f);
        camera.pitch = -25.0f;
        camera.fov = 60.0f;
    }

    void frame(uint32_t viewMode = DebugViewLit, bool cut = true) {
        ViewOptions options;
        options.viewMode = viewMode;
        options.cameraCut = cut;
        options.showGrid = false;
        r->render(scene, camera, options);
    }

    std::vector<float> ao() { return EffectsGL::readTexture(r->aoTarget.colorTextures[0], 1); }

    float aoAt(const std::vector<float>& values, const glm::vec3& world) {
        const glm::ivec2 p = EffectsGL::pixelOf(r->viewProjection, world, kGiWidth, kGiHeight);
        return values[static_cast<size_t>(p.y * kGiWidth + p.x)];
    }

    Scene scene;
    Camera camera;
};

TEST_F(ScreenSpaceGLTest, AoDarkensTheCreaseOfABoxOnTheFloorAndLeavesTheSkyAndOpenFloorAlone) {
    EffectsGL::addMesh(scene, "Plane", glm::vec3(0.0f), glm::vec3(40.0f, 1.0f, 40.0f), glm::vec3(0.7f));
    EffectsGL::addMesh(scene, "Cube", glm::vec3(0.0f, 0.5f, -6.0f), glm::vec3(1.0f), glm::vec3(0.7f));
    scene.postProcess().ssao = true;
    frame();
    const std::vector<float> values = ao();
    const float crease = aoAt(values, glm::vec3(0.0f, 0.0f, -5.45f));
    const float open = aoAt(values, glm::vec3(2.5f, 0.0f, -4.0f));
    EXPECT_LT(crease, open - 0.1f);
    EXPECT_GT(open, 0.9f);
    for (int x = 0; x < kGiWidth; ++x) {
        ASSERT_EQ(values[static_cast<size_t>((kGiHeight - 1) * kGiWidth + x)], 1.0f) << "sky at column " << x;
    }
    // The AO view computes it too; the normals view and a switched-off AO leave all ones.
    frame(DebugViewAmbientOcclusion);
    EXPECT_LT(aoAt(ao(), glm::vec3(0.0f, 0.0f, -5.45f)), open - 0.1f);
    for (uint32_t mode : {static_cast<uint32_t>(DebugViewNormals), static_cast<uint32_t>(DebugViewLit)}) {
        scene.postProcess().ssao = mode != DebugViewLit;
        frame(mode);
        for (float v : ao()) {
            ASSERT_EQ(v, 1.0f) << "view mode " << mode;
        }
    }
}

TEST_F(ScreenSpaceGLTest, GiStartsFromTheTraceAfterACutAndALitRedWallReddensTheFloorBesideIt) {
    EffectsGL::addMesh(scene, "Plane", glm::vec3(0.0f), glm::vec3(40.0f, 1.0f, 40.0f), glm::vec3(0.8f));
    EffectsGL::addMesh(scene, "Cube", glm::vec3(-1.2f, 1.5f, -6.0f), glm::vec3(0.3f, 3.0f, 8.0f),
                       glm::vec3(0.9f, 0.05f, 0.05f));
    scene.sun().azimuth = 270.0f;
    PostProcessComponent& pp = scene.postProcess();
    pp.screenSpaceGI = true;
    pp.giIntensity = 1.0f;
    frame();
    ASSERT_TRUE(r->ssgiEnabled);
    const uint32_t latest = r->giHistory[static_cast<size_t>(r->giHistoryIndex)].colorTextures[0];
    EXPECT_EQ(EffectsGL::readTexture(latest, 4), EffectsGL::readTexture(r->giTraceTarget.colorTextures[0], 4))
        << "the first frame after a cut is the trace alone";
    // The GI gathered on the floor beside the wall is red.
    const std::vector<float> gi = EffectsGL::readTexture(latest, 4);
    const glm::ivec2 size = EffectsGL::textureSize(latest);
    glm::ivec2 p = EffectsGL::pixelOf(r->viewProjection, glm::vec3(-0.6f, 0.0f, -5.0f), kGiWidth, kGiHeight) / 2;
    glm::vec4 beside(0.0f);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = 0; dx <= 2; ++dx) {
            beside += EffectsGL::texelOf(gi, size.x, 4, p.x + dx, p.y + dy);
        }
    }
    EXPECT_GT(beside.a, 0.0f) << "rays from the floor hit the wall";
    EXPECT_GT(beside.r, 3.0f * beside.g);
    // In the composite, the floor beside the wall is redder with GI than without.
    const auto floorColour = [&] {
        const std::vector<float> picture = EffectsGL::readTexture(r->compositeTarget.colorTextures[0], 4);
        const glm::ivec2 q = EffectsGL::pixelOf(r->viewProjection, glm::vec3(-0.5f, 0.0f, -5.0f), kGiWidth, kGiHeight);
        return EffectsGL::texelOf(picture, kGiWidth, 4, q.x, q.y);
    };
    const glm::vec4 with = floorColour();
    pp.screenSpaceGI = false;
    frame();
    EXPECT_FALSE(r->ssgiEnabled);
    const glm::vec4 without = floorColour();
    EXPECT_GT(with.r / with.g, without.r / without.g * 1.05f);
}

} // namespace
