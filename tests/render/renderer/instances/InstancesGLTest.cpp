// Instanced meshes on the software driver: a hundred cubes drawn through one
// instanced-mesh component give the picture of a hundred plain cube actors
// with the same matrices, the cache is rebuilt only by its revision, matrix,
// count or entity, a move records the delta the velocity prepass reads, and
// the lit draws count their statistics. One context and one initialised
// Renderer for the whole program (the driver compiles slowly), with the
// program-binary cache the renderer tests share.

#include "render/renderer/InstancedMeshes.h"

#include "GLTestSupport.h"
#include "InstancesGL.h"
#include "LogSupport.h"
#include "render/renderer/Renderer.h"
#include "scene/EnvironmentComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

/// One placement of the grid: 10 x 10 cubes 3 m apart, across the cell lines x = 0 and z = 0, turned and scaled apart.
struct Placement {
    glm::vec3 position;
    float yaw;
    glm::vec3 scale;
};

std::vector<Placement> gridPlacements() {
    std::vector<Placement> out;
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) {
            const float k = static_cast<float>(i * 10 + j);
            out.push_back(
                {glm::vec3(-13.5f + 3.0f * static_cast<float>(i), 0.5f, -13.5f + 3.0f * static_cast<float>(j)),
                 std::fmod(k * 37.0f, 360.0f), glm::vec3(1.0f + 0.01f * k, 1.0f + 0.005f * k, 1.2f - 0.004f * k)});
        }
    }
    return out;
}

class SceneSetup {
public:
    SceneSetup() {
        camera.position = glm::vec3(0.0f, 30.0f, 26.0f);
        camera.pitch = -50.0f;
        options.showGrid = false;
        scene.postProcess().taa = false;
        scene.postProcess().motionBlur = 0.0f;
        scene.postProcess().autoExposure = false;
        scene.postProcess().bloomIntensity = 0.0f;
        scene.sky().clouds = false; // their shadows drift with the wind from frame to frame
        // A ground slab that the cubes shade, with a low sun from the side so that the shadows are long.
        const entt::entity ground = scene.createEntity("Ground");
        TransformComponent& t = scene.registry.get<TransformComponent>(ground);
        t.position = glm::vec3(0.0f, -0.1f, 0.0f);
        t.scale = glm::vec3(60.0f, 0.2f, 60.0f);
        scene.registry.emplace<StaticMeshComponent>(ground);
        scene.sun().elevation = 30.0f;
    }

    void addPlainCubes() {
        for (const Placement& p : gridPlacements()) {
            const entt::entity e = scene.createEntity("Cube");
            TransformComponent& t = scene.registry.get<TransformComponent>(e);
            t.position = p.position;
            t.rotation = glm::vec3(0.0f, p.yaw, 0.0f);
            t.scale = p.scale;
            StaticMeshComponent& mesh = scene.registry.emplace<StaticMeshComponent>(e);
            mesh.material.baseColor = glm::vec4(0.7f, 0.7f, 0.7f, 1.0f);
            mesh.material.roughness = 0.9f;
        }
    }

    /// The same cubes as instances of one actor standing 2 m to the side, so its matrix takes part.
    entt::entity addInstancedCubes() {
        const entt::entity e = scene.createEntity("Cubes");
        scene.registry.get<TransformComponent>(e).position = glm::vec3(2.0f, 0.0f, 0.0f);
        InstancedMeshComponent& mesh = scene.registry.emplace<InstancedMeshComponent>(e);
        mesh.model = "@primitive/Cube";
        for (const Placement& p : gridPlacements()) {
            MeshInstance instance;
            instance.position = p.position - glm::vec3(2.0f, 0.0f, 0.0f);
            instance.rotation = glm::angleAxis(glm::radians(p.yaw), glm::vec3(0.0f, 1.0f, 0.0f));
            instance.scale = p.scale;
            mesh.instances.push_back(instance);
        }
        return e;
    }

    Scene scene;
    Camera camera;
    ViewOptions options;
};

/// Depth of the four sun cascades (drawn by the sun's shadow pass), one layer after the other.
std::vector<float> readCascades(const Renderer& r) {
    const auto side = static_cast<size_t>(r.cascadeSize);
    std::vector<float> depth(side * side * 4);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glReadBuffer(GL_NONE);
    for (int layer = 0; layer < 4; ++layer) {
        glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, r.shadowArray, 0, layer);
        glReadPixels(0, 0, r.cascadeSize, r.cascadeSize, GL_DEPTH_COMPONENT, GL_FLOAT,
                     depth.data() + side * side * static_cast<size_t>(layer));
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return depth;
}


TEST_F(InstancesGLTest, HundredInstancedCubesMatchHundredPlainOnes) {
    Renderer& r = *renderer_;
    SceneSetup empty;
    r.render(empty.scene, empty.camera, empty.options);
    const std::vector<float> nothing = readLighting(r);

    SceneSetup plain;
    plain.addPlainCubes();
    r.render(plain.scene, plain.camera, plain.options);
    r.render(plain.scene, plain.camera, plain.options);
    const std::vector<float> expected = readLighting(r);

    SceneSetup instanced;
    instanced.addInstancedCubes();
    r.render(instanced.scene, instanced.camera, instanced.options);
    r.render(instanced.scene, instanced.camera, instanced.options);
    const std::vector<float> got = readLighting(r);

    // The grid straddles the cell lines x = 0 and z = 0: four clusters, all in view.
    ASSERT_TRUE(r.instancing);
    ASSERT_EQ(r.instancing->instancedCaches.size(), 1u);
    EXPECT_EQ(r.instancing->instancedCaches.begin()->second.clusters.size(), 4u);
    EXPECT_EQ(r.instancing->instancedDraws.size(), 4u);
    EXPECT_EQ(r.stats.instances[0], 101); // the ground and the hundred instances

    int covered = 0, differing = 0;
    for (size_t i = 0; i < got.size(); i += 4) {
        float change = 0.0f, error = 0.0f;
        for (size_t c = 0; c < 3; ++c) {
            change = std::max(change, std::abs(expected[i + c] - nothing[i + c]));
            error =
                std::max(error, std::abs(got[i + c] - expected[i + c]) / std::max(1e-3f, std::abs(expected[i + c])));
        }
        covered += change > 1e-3f ? 1 : 0;
        differing += error > 1e-3f ? 1 : 0;
    }
    EXPECT_GT(covered, kSide * kSide / 16) << "the cubes cover much of the picture";
    // Quaternion and Euler matrices differ in their last bits: an edge pixel may flip, nothing more.
    EXPECT_LE(differing, kSide * kSide / 200);
}

TEST_F(InstancesGLTest, InstancedCubesCastTheSunShadowsOfPlainOnes) {
    Renderer& r = *renderer_;
    const auto cascadeOf = [&r](SceneSetup& s) {
        r.render(s.scene, s.camera, s.options);
        r.shadowPass(s.camera, 1.0f);
        return readCascades(r);
    };
    SceneSetup groundOnly, plain, instanced;
    plain.addPlainCubes();
    instanced.addInstancedCubes();
    const std::vector<float> ground = cascadeOf(groundOnly);
    const std::vector<float> expected = cascadeOf(plain);
    const std::vector<float> got = cascadeOf(instanced);
    int covered = 0, differing = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        covered += std::abs(expected[i] - ground[i]) > 1e-5f ? 1 : 0;
        differing += std::abs(got[i] - expected[i]) > 1e-5f ? 1 : 0;
    }
    EXPECT_GT(covered, static_cast<int>(got.size() / 1000)) << "the cubes stand in the cascade";
    EXPECT_LE(differing, covered / 100);
}

TEST_F(InstancesGLTest, CachesRebuildOnlyForRevisionMatrixCountOrEntity) {
    Renderer& r = *renderer_;
    SceneSetup s;
    const entt::entity e = s.addInstancedCubes();
    const int logged = TestSupport::countLogged("Instanced mesh @primitive/Cube: 100 instances in 4 clusters, 1 parts");
    r.render(s.scene, s.camera, s.options);
    ASSERT_EQ(r.instancing->instancedCaches.size(), 1u);
    InstancedMeshCache& cache = r.instancing->instancedCaches.begin()->second;
    const uint32_t firstBuffer = cache.buffers.at(0);
    EXPECT_EQ(cache.entity, entt::to_integral(e));

    // An instance edited in place, same revision: nothing is rebuilt.
    InstancedMeshComponent& mesh = s.scene.registry.get<InstancedMeshComponent>(e);
    mesh.instances[0].position.x += 1000.0f;
    r.render(s.scene, s.camera, s.options);
    EXPECT_EQ(cache.clusters.size(), 4u);
    // A new revision rebuilds: the far instance makes a fifth cell.
    ++mesh.revision;
    r.render(s.scene, s.camera, s.options);
    EXPECT_EQ(cache.clusters.size(), 5u);
    EXPECT_EQ(cache.revision, mesh.revision);
    EXPECT_EQ(TestSupport::countLogged("Instanced mesh @primitive/Cube: 100 instances in 4 clusters, 1 parts"),
              logged + 1)
        << "one line per cache, not per rebuild";

    // A move of the entity alone records old x inverse(new) for this frame.
    TransformComponent& t = s.scene.registry.get<TransformComponent>(e);
    const glm::mat4 before = t.matrix();
    t.position.x += 0.5f;
    r.render(s.scene, s.camera, s.options);
    EXPECT_EQ(cache.deltaFrame, static_cast<int64_t>(r.frameCounter));
    const glm::vec4 now = t.matrix() * glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    const glm::vec4 back = cache.prevInstanceDelta * now;
    const glm::vec4 then = before * glm::vec4(1.0f, 2.0f, 3.0f, 1.0f);
    EXPECT_NEAR(glm::length(back - then), 0.0f, 1e-5f);
    EXPECT_EQ(r.instancing->movedMeshes, 1);

    // Hidden, then gone: the cache and its buffers go too.
    s.options.hidden = {entt::to_integral(e)};
    r.render(s.scene, s.camera, s.options);
    EXPECT_TRUE(r.instancing->instancedCaches.empty());
    EXPECT_TRUE(r.instancing->instancedDraws.empty());
    EXPECT_FALSE(glIsBuffer(firstBuffer));
}

TEST_F(InstancesGLTest, ALevelLoadedIntoTheClearedSceneRebuildsItsCaches) {
    // A level load clears the scene and makes its actors afresh: the same count, matrix and revision as before,
    // but other instances. The cleared entity's slot comes back with a new version, so the cache is rebuilt.
    Renderer& r = *renderer_;
    SceneSetup s;
    const entt::entity before = s.addInstancedCubes();
    r.render(s.scene, s.camera, s.options);
    ASSERT_EQ(r.instancing->instancedCaches.size(), 1u);
    EXPECT_EQ(r.instancing->instancedCaches.begin()->second.clusters.size(), 4u);

    s.scene.clear();
    const entt::entity after = s.addInstancedCubes();
    s.scene.registry.get<InstancedMeshComponent>(after).instances[0].position.x += 1000.0f;
    r.render(s.scene, s.camera, s.options);
    EXPECT_NE(entt::to_integral(after), entt::to_integral(before));
    ASSERT_EQ(r.instancing->instancedCaches.size(), 1u);
    const InstancedMeshCache& cache = r.instancing->instancedCaches.begin()->second;
    EXPECT_EQ(cache.entity, entt::to_integral(after));
    EXPECT_EQ(cache.clusters.size(), 5u) << "the far instance of the new level makes a fifth cell";
}

TEST_F(InstancesGLTest, ModelsThatDrawNothingLeaveEmptyCaches) {
    Renderer& r = *renderer_;
    SceneSetup s;
    const entt::entity missing = s.scene.createEntity("Missing");
    s.scene.registry.emplace<InstancedMeshComponent>(missing).model = "no/such/model.glb";
    s.scene.registry.get<InstancedMeshComponent>(missing).instances.resize(3);
    const entt::entity none = s.scene.createEntity("None");
    s.scene.registry.emplace<InstancedMeshComponent>(none).model = "@primitive/Cube";
    // A game view leaves out what is hidden in game.
    const entt::entity gameHidden = s.addInstancedCubes();
    s.scene.registry.get<InstancedMeshComponent>(gameHidden).hiddenInGame = true;
    s.options.gameView = true;
    r.render(s.scene, s.camera, s.options);
    ASSERT_TRUE(r.instancing);
    EXPECT_EQ(r.instancing->instancedCaches.size(), 2u);
    for (const auto& [entity, cache] : r.instancing->instancedCaches) {
        EXPECT_TRUE(cache.clusters.empty());
        EXPECT_TRUE(cache.buffers.empty());
    }
    EXPECT_TRUE(r.instancing->instancedDraws.empty());
}

TEST_F(InstancesGLTest, SelectedInstancedCubesFillTheSelectionMaskAsPlainOnesDo) {
    Renderer& r = *renderer_;
    const auto maskOf = [&r](SceneSetup& s) {
        r.render(s.scene, s.camera, s.options);
        std::vector<float> mask(static_cast<size_t>(kSide * kSide * 4));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, r.selectionMaskTarget.framebuffer);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_FLOAT, mask.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return mask;
    };
    SceneSetup plain, instanced;
    plain.addPlainCubes();
    for (auto [entity, mesh] : plain.scene.registry.view<StaticMeshComponent>().each()) {
        if (plain.scene.registry.get<TransformComponent>(entity).scale.x < 10.0f) { // not the ground
            plain.options.selection.push_back(entt::to_integral(entity));
        }
    }
    instanced.options.selection = {entt::to_integral(instanced.addInstancedCubes())};
    const std::vector<float> expected = maskOf(plain);
    const std::vector<float> got = maskOf(instanced);
    ASSERT_TRUE(r.selectionDrawn);
    int covered = 0, differing = 0;
    for (size_t i = 0; i < got.size(); i += 4) {
        covered += expected[i] > 0.5f ? 1 : 0;
        differing += (expected[i] > 0.5f) != (got[i] > 0.5f) ? 1 : 0;
    }
    EXPECT_GT(covered, kSide * kSide / 16) << "the selected cubes cover much of the mask";
    EXPECT_LE(differing, kSide * kSide / 200);

    // An instanced mesh that is not selected stays out of the mask.
    instanced.options.selection = {entt::to_integral(instanced.scene.createEntity("Other"))};
    const std::vector<float> none = maskOf(instanced);
    for (size_t i = 0; i < none.size(); i += 4) {
        ASSERT_EQ(none[i], 0.0f) << "pixel " << i / 4;
    }
}

} // namespace
