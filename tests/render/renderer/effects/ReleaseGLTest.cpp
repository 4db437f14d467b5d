// Releasing the renderer's GPU objects: after `releaseGpu` no GL name of the
// effect passes lives any more, no name of any kind that a frame made is left
// (the first 4096 names of every kind are scanned), and the renderer starts
// again; a second release deletes nothing (names the driver hands out again
// in between stay alive); forgetting the scene captures the sky again and
// restarts every temporal history.

#include "EffectsGL.h"

#include "assets/mesh/Mesh.h"
#include "render/renderer/SunSky.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <algorithm>
#include <functional>

namespace {

TEST_F(EffectsGLTest, ReleaseLeavesNoNameOfTheEffectPasses) {
    r->resize(32, 32);
    Scene scene;
    const entt::entity land = scene.createEntity("Land");
    LandscapeComponent& landscape = scene.registry.emplace<LandscapeComponent>(land);
    landscape.resolution = 3;
    landscape.size = 4.0f;
    landscape.heights.assign(9, 0.0f);
    landscape.holes = {1, 0, 0, 0};
    r->updateGpuParticleGround(scene);
    Renderer::GpuParticleSet& set = r->ensureGpuParticleSet({&scene, 1, 0}, 256);
    std::vector<uint32_t> textures = {r->cloudNoise,
                                      r->gpuParticleGround.heights,
                                      r->gpuParticleGround.holes,
                                      set.positions[0],
                                      set.positions[1],
                                      set.velocities[0],
                                      set.velocities[1]};
    for (const auto* pair : {&r->cloudTargets, &r->giHistory, &r->taaHistory, &r->postTargets, &r->dofTargets,
                             &r->focusTargets, &r->adaptedLuminance}) {
        for (const Framebuffer& target : *pair) {
            textures.insert(textures.end(), target.colorTextures.begin(), target.colorTextures.end());
        }
    }
    for (const Framebuffer* target :
         {&r->rawAoTarget, &r->aoTarget, &r->compositeTarget, &r->volumetricFogTarget, &r->giTraceTarget,
          &r->lightShaftTarget, &r->sceneColorCopy, &r->luminanceTarget, &r->histogramTarget}) {
        textures.insert(textures.end(), target->colorTextures.begin(), target->colorTextures.end());
    }
    for (const Framebuffer& level : r->bloomChain) {
        textures.insert(textures.end(), level.colorTextures.begin(), level.colorTextures.end());
    }
    const std::vector<uint32_t> framebuffers = {set.framebuffers[0], set.framebuffers[1]};
    const uint32_t gridVao = r->waterGrid->vao;
    const uint32_t gridBuffer = r->waterGrid->vbo;
    const uint32_t instances = r->particleInstanceVbo;
    for (uint32_t name : textures) {
        ASSERT_TRUE(glIsTexture(name)) << name;
    }
    r->releaseGpu();
    for (uint32_t name : textures) {
        EXPECT_FALSE(glIsTexture(name)) << name;
    }
    for (uint32_t name : framebuffers) {
        EXPECT_FALSE(glIsFramebuffer(name)) << name;
    }
    EXPECT_FALSE(glIsVertexArray(gridVao));
    EXPECT_FALSE(glIsBuffer(gridBuffer));
    EXPECT_FALSE(glIsBuffer(instances));
    EXPECT_TRUE(r->gpuParticleSets.empty());
    EXPECT_FALSE(r->gpuParticleGround.present);
    EXPECT_EQ(r->particleInstanceBytes, 0u);
    ASSERT_TRUE(r->init()) << "and the renderer starts again";
}

/// The GL object kinds a renderer makes, each with its creator, its test and its deleter.
struct NameKind {
    const char* what;
    std::function<uint32_t()> create;
    GLboolean (*alive)(GLuint);
    std::function<void(uint32_t)> destroy;
};

std::vector<NameKind> nameKinds() {
    return {
        {"texture", [] { GLuint n = 0; glCreateTextures(GL_TEXTURE_2D, 1, &n); return n; }, glIsTexture,
         [](uint32_t n) { glDeleteTextures(1, &n); }},
        {"buffer", [] { GLuint n = 0; glCreateBuffers(1, &n); return n; }, glIsBuffer,
         [](uint32_t n) { glDeleteBuffers(1, &n); }},
        {"framebuffer", [] { GLuint n = 0; glCreateFramebuffers(1, &n); return n; }, glIsFramebuffer,
         [](uint32_t n) { glDeleteFramebuffers(1, &n); }},
        {"vertex array", [] { GLuint n = 0; glCreateVertexArrays(1, &n); return n; }, glIsVertexArray,
         [](uint32_t n) { glDeleteVertexArrays(1, &n); }},
        {"renderbuffer", [] { GLuint n = 0; glCreateRenderbuffers(1, &n); return n; }, glIsRenderbuffer,
         [](uint32_t n) { glDeleteRenderbuffers(1, &n); }},
        {"sampler", [] { GLuint n = 0; glCreateSamplers(1, &n); return n; }, glIsSampler,
         [](uint32_t n) { glDeleteSamplers(1, &n); }},
        {"program", [] { return static_cast<uint32_t>(glCreateProgram()); }, glIsProgram,
         [](uint32_t n) { glDeleteProgram(n); }},
    };
}

TEST_F(EffectsGLTest, ASecondReleaseDeletesNothing) {
    // A frame of a lit level makes the size-dependent targets, the environment and the frame's buffers.
    r->resize(32, 32);
    Scene scene;
    EffectsGL::plainLevel(scene);
    EffectsGL::addMesh(scene, "Cube", glm::vec3(0.0f, 0.5f, -4.0f), glm::vec3(1.0f), glm::vec3(0.7f));
    Camera camera;
    camera.position = glm::vec3(0.0f, 1.0f, 2.0f);
    r->render(scene, camera, ViewOptions{});
    r->releaseGpu();
    // The driver hands the freed names out again: whatever the renderer still remembered now names these.
    const std::vector<NameKind> kinds = nameKinds();
    std::vector<std::vector<uint32_t>> made(kinds.size());
    for (size_t k = 0; k < kinds.size(); ++k) {
        for (int i = 0; i < 400; ++i) {
            made[k].push_back(kinds[k].create());
        }
    }
    r->releaseGpu();
    for (size_t k = 0; k < kinds.size(); ++k) {
        int deleted = 0;
        for (uint32_t name : made[k]) {
            deleted += kinds[k].alive(name) ? 0 : 1;
        }
        EXPECT_EQ(deleted, 0) << kinds[k].what << " names deleted by the second release";
        for (uint32_t name : made[k]) {
            kinds[k].destroy(name);
        }
    }
    ASSERT_TRUE(r->init()) << "and the renderer starts again";
}

TEST_F(EffectsGLTest, ForgettingTheSceneCapturesTheSkyAgainAndRestartsHistories) {
    r->resize(32, 32);
    Scene scene;
    EffectsGL::plainLevel(scene);
    Camera camera;
    ViewOptions game;
    game.gameView = true; // game views blend sky changes; a forgotten scene is captured at once
    r->render(scene, camera, game);
    r->render(scene, camera, game);
    const EnvironmentCaptureState& environment = SunSky::state(*r).environment;
    const int captures = environment.captureCount;
    const int blends = environment.blendCount;
    r->render(scene, camera, game);
    EXPECT_EQ(environment.captureCount, captures) << "an unchanged sky is not captured again";
    EXPECT_FALSE(r->resetTemporalHistories);

    r->forgetScene();
    EXPECT_TRUE(r->resetTemporalHistories);
    EXPECT_TRUE(r->resetTaaHistory);
    EXPECT_TRUE(r->eyeAdaptationRestart);
    EXPECT_TRUE(r->giHistoryReset);
    EXPECT_TRUE(r->motionHistory.empty());
    EXPECT_EQ(r->captureSceneHash, 0u);
    r->render(scene, camera, game);
    EXPECT_EQ(environment.captureCount, captures + 1) << "the same sky is captured again";
    EXPECT_EQ(environment.blendProgress, 1.0f) << "straight to the output, without a blend";
    EXPECT_GE(environment.blendCount, blends);
    EXPECT_FALSE(r->resetTemporalHistories) << "the frame took the restart";
}

/// Every live name of each kind among the first `limit` names.
std::vector<std::vector<uint32_t>> liveNames(const std::vector<NameKind>& kinds, uint32_t limit) {
    std::vector<std::vector<uint32_t>> live(kinds.size());
    for (size_t k = 0; k < kinds.size(); ++k) {
        for (uint32_t name = 1; name <= limit; ++name) {
            if (kinds[k].alive(name)) {
                live[k].push_back(name);
            }
        }
    }
    return live;
}

TEST_F(EffectsGLTest, AfterAReleaseNoNameTheRendererMadeLives) {
    const std::vector<NameKind> kinds = nameKinds();
    r->releaseGpu();
    Scene::releaseCaches();
    const std::vector<std::vector<uint32_t>> before = liveNames(kinds, 4096);
    ASSERT_TRUE(r->init());
    r->resize(32, 32);
    {
        Scene scene;
        EffectsGL::plainLevel(scene);
        EffectsGL::addMesh(scene, "Cube", glm::vec3(0.0f, 0.5f, -4.0f), glm::vec3(1.0f), glm::vec3(0.7f));
        Camera camera;
        camera.position = glm::vec3(0.0f, 1.0f, 2.0f);
        r->render(scene, camera, ViewOptions{});
        r->render(scene, camera, ViewOptions{});
    }
    r->releaseGpu();
    Scene::releaseCaches();
    const std::vector<std::vector<uint32_t>> after = liveNames(kinds, 4096);
    for (size_t k = 0; k < kinds.size(); ++k) {
        std::vector<uint32_t> left;
        for (uint32_t name : after[k]) {
            if (std::find(before[k].begin(), before[k].end(), name) == before[k].end()) {
                left.push_back(name);
            }
        }
        EXPECT_TRUE(left.empty()) << left.size() << " " << kinds[k].what << " names left, the first "
                                  << (left.empty() ? 0 : left[0]);
    }
    ASSERT_TRUE(r->init()) << "and the renderer starts again";
}

} // namespace
