// Releasing the renderer's GPU objects: after `releaseGpu` no GL name of the
// effect passes lives any more, and the renderer starts again.

#include "EffectsGL.h"

#include "assets/mesh/Mesh.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>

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

} // namespace
