// The landscape ground drawn by the renderer on the software GPU: a four-layer landscape with painted trees and a
// decal. The same scene gives the same picture on every run, and the trees and the decal show in it.

#include "render/renderer/Camera.h"
#include "render/renderer/GraphicsSettings.h"
#include "render/renderer/ViewOptions.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/WorldGLSupport.h"
#include "world/WorldTestSupport.h"
#include "world/decals/Decals.h"
#include "world/landscape/Landscape.h"
#include "world/trees/Trees.h"

#include "GLTestSupport.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;

struct GroundScene {
    bool trees = true;
    bool decal = true;
};

/// Hills painted in four bands (grass, rock, dirt, snow from near to far), three trees and an arrow decal.
void buildGround(Scene& scene, const GroundScene& what) {
    scene.postProcess().taa = false;
    scene.postProcess().autoExposure = false;
    scene.sky().clouds = false;
    const entt::entity ground = scene.createEntity("Ground", 0);
    LandscapeComponent& land = scene.registry.emplace<LandscapeComponent>(ground);
    land.resolution = 65;
    land.size = 64.0f;
    land.chunkQuads = 32;
    land.grass = false;
    land.heights.resize(65 * 65);
    land.weights.assign(65 * 65 * 4, 0);
    for (int r = 0; r < 65; ++r) {
        for (int c = 0; c < 65; ++c) {
            const std::size_t k = std::size_t(r) * 65 + std::size_t(c);
            land.heights[k] = 1.5f * std::sin(float(c) * 0.2f) + 1.0f * std::cos(float(r) * 0.15f);
            land.weights[k * 4 + std::size_t(std::min(3, (64 - r) / 16))] = 255;
        }
    }
    Landscape::resizeChunks(land);
    if (what.trees) {
        FoliageComponent& foliage = scene.registry.emplace<FoliageComponent>(scene.createEntity("Trees", 0));
        const struct {
            std::uint8_t species;
            float x, z;
        } trees[] = {{0, -10.0f, 0.0f}, {1, 0.0f, -6.0f}, {2, 10.0f, 2.0f}};
        for (const auto& t : trees) {
            FoliageInstance& tree = foliage.instances.emplace_back();
            tree.species = t.species;
            tree.position = glm::vec3(t.x, land.heightAt(t.x, t.z) - 0.1f, t.z);
            tree.yaw = 30.0f * float(t.species);
        }
    }
    if (what.decal) {
        const entt::entity decal = scene.createEntity("Arrow", 0);
        scene.registry.emplace<DecalComponent>(decal).type = "Arrow";
        TransformComponent& place = scene.registry.get<TransformComponent>(decal);
        place.position = glm::vec3(0.0f, land.heightAt(0.0f, 14.0f), 14.0f);
        place.scale = glm::vec3(8.0f, 4.0f, 8.0f);
    }
}

/// The picture a renderer started afresh draws of the scene (its second frame, once its histories are filled).
TestSupport::Image drawGround(const GroundScene& what) {
    Renderer r;
    EXPECT_TRUE(r.init());
    GraphicsSettings settings;
    settings.upscaler = 0;
    settings.antiAliasing = 0;
    settings.occlusion = false;
    r.applySettings(settings);
    r.resize(kWidth, kHeight);
    Scene scene;
    buildGround(scene, what);
    Camera camera;
    camera.position = glm::vec3(0.0f, 14.0f, 34.0f);
    camera.pitch = -22.0f;
    ViewOptions options;
    options.timeStep = 0.0f; // the wind in the trees holds still
    r.render(scene, camera, options);
    r.render(scene, camera, options);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, r.presentedFramebuffer);
    TestSupport::Image image = TestSupport::readPixels(0, 0, kWidth, kHeight);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    scene.clear();
    r.releaseGpu();
    return image;
}

int differingPixels(const TestSupport::Image& a, const TestSupport::Image& b) {
    int count = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        count += !std::equal(a.rgba.begin() + std::ptrdiff_t(i), a.rgba.begin() + std::ptrdiff_t(i + 3),
                             b.rgba.begin() + std::ptrdiff_t(i));
    }
    return count;
}

TEST(GroundPictureGL, FourLayersTreesAndADecal) {
    ASSERT_NE(TestSupport::worldRenderer(), nullptr);
    const TestSupport::Image first = drawGround({});
    // Everything the picture holds is made again: renderer, species, atlas, chunks and textures.
    Trees::releaseAll();
    Decals::releaseAtlas();
    Scene::releaseCaches();
    const TestSupport::Image second = drawGround({});
    EXPECT_EQ(TestSupport::digest(first.rgba), TestSupport::digest(second.rgba)) << "the same picture on every run";

    // The bands: snow far away is brighter than grass near by.
    const std::uint8_t* near = first.at(kWidth / 2 - 40, kHeight - 6);
    const std::uint8_t* far = first.at(kWidth / 2 - 40, kHeight / 2 - 2);
    EXPECT_GT(far[0] + far[1] + far[2], near[0] + near[1] + near[2] + 60);
    EXPECT_GT(near[1], near[2]) << "grass is green";

    const int trees = differingPixels(first, drawGround({false, true}));
    const int decal = differingPixels(first, drawGround({true, false}));
    EXPECT_GT(trees, 300) << "the three trees show";
    EXPECT_GT(decal, 100) << "the arrow shows";
    EXPECT_LT(decal, kWidth * kHeight / 4);
}

} // namespace
