// Particles on the software driver: GPU sets and their sizes, births that
// wrap around a set, landing on a landscape (and falling through its holes),
// the same frames drawn twice, CPU sprites ordered back to front, and the
// light a fire-like particle system casts on the floor.

#include "EffectsGL.h"

#include "LogSupport.h"
#include "assets/particles/emitter/ParticleState.h"
#include "render/particles/Particles.h"
#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kParticleWidth = 64;
constexpr int kParticleHeight = 48;

class ParticlesGLTest : public EffectsGLTest {
protected:
    void SetUp() override {
        EffectsGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        r->resize(kParticleWidth, kParticleHeight);
        EffectsGL::plainLevel(scene);
        options.showGrid = false;
        for (auto& entry : r->gpuParticleSets) {
            r->releaseGpuParticleSet(entry.second);
        }
        r->gpuParticleSets.clear();
        r->gpuEmitters.clear();
        emitter.lifetimeMin = 50.0f;
        emitter.lifetimeMax = 50.0f;
        emitter.velocity = glm::vec3(0.0f);
        emitter.velocitySpread = 0.0f;
        emitter.boxExtents = glm::vec3(0.0f);
        emitter.acceleration = glm::vec3(0.0f, -9.81f, 0.0f);
        emitter.bounce = 0.2f;
        emitter.friction = 0.5f;
    }

    /// One GPU job of the test's emitter on a set, stepped once.
    void step(Renderer::GpuParticleSet& set, int spawnCount, float dt,
              std::vector<Renderer::GpuParticleSpawn> spawns = {}, bool collide = false) {
        Renderer::GpuParticleJob job;
        job.set = &set;
        job.emitter = &emitter;
        job.dt = dt;
        job.spawnCount = spawnCount;
        job.spawns = std::move(spawns);
        job.collide = collide;
        r->gpuEmitters.assign(1, job);
        r->simulateGpuParticles(camera, camera.projection(4.0f / 3.0f) * camera.view());
    }

    std::vector<float> state(const Renderer::GpuParticleSet& set, bool velocity = false) {
        const auto half = static_cast<size_t>(set.current);
        return EffectsGL::readTexture(velocity ? set.velocities[half] : set.positions[half], 4);
    }

    Scene scene;
    Camera camera;
    ViewOptions options;
    ParticleState emitter;
};

TEST_F(ParticlesGLTest, SetsAreSquaresOfTheRequestedCapacity) {
    Log::clear();
    Renderer::GpuParticleSet& big = r->ensureGpuParticleSet({&scene, 7, 0}, 10000);
    EXPECT_EQ(big.side, 100);
    EXPECT_EQ(TestSupport::countLogged("GPU particles: room for 10000 on the card (100 x 100)"), 1);
    Renderer::GpuParticleSet& odd = r->ensureGpuParticleSet({&scene, 7, 1}, 5000);
    EXPECT_EQ(odd.side, 71);
    // The same request again keeps the set; a key differs by scene, entity and emitter alike.
    r->ensureGpuParticleSet({&scene, 7, 0}, 10000);
    EXPECT_EQ(TestSupport::countLogged("GPU particles: room for"), 2);
    r->ensureGpuParticleSet({&scene, 8, 0}, 256);
    r->ensureGpuParticleSet({&scene, 7, 64}, 256);
    EXPECT_EQ(r->gpuParticleSets.size(), 4u) << "emitter 64 of one actor is not emitter 0 of the next";
}

TEST_F(ParticlesGLTest, BirthsPastTheCapacityWrapOverTheOldestSlots) {
    Renderer::GpuParticleSet& set = r->ensureGpuParticleSet({&scene, 1, 0}, 256);
    ASSERT_EQ(set.side, 16);
    step(set, 300, 0.1f, {{glm::vec3(0.0f), 20, glm::vec4(0.0f), 0.0f}});
    EXPECT_EQ(set.cursor, 0) << "300 births are cut to the 256 slots, the extra request finds no room";
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(state(set)[i * 4 + 3], 0.0f) << "slot " << i << " was born and not moved";
    }
    step(set, 100, 0.1f);
    EXPECT_EQ(set.cursor, 100);
    const std::vector<float> positions = state(set);
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_FLOAT_EQ(positions[i * 4 + 3], i < 100 ? 0.0f : 0.1f) << "slot " << i;
    }
}

TEST_F(ParticlesGLTest, ParticlesLandOnTheLandscapeAndFallThroughItsHoles) {
    const entt::entity land = scene.createEntity("Land");
    LandscapeComponent& landscape = scene.registry.emplace<LandscapeComponent>(land);
    landscape.resolution = 9;
    landscape.size = 16.0f;
    landscape.heights.assign(81, 0.0f);
    landscape.holes.assign(64, 0);
    landscape.holes[2 + 8 * 2] = 1; // the cell from (-4, -4) to (-2, -2)
    r->updateGpuParticleGround(scene);
    ASSERT_TRUE(r->gpuParticleGround.present);
    EXPECT_TRUE(r->gpuParticleGround.holed);
    const float sky = 1.0f;
    glClearTexImage(r->sceneDepthCopy.depthTexture, 0, GL_DEPTH_COMPONENT, GL_FLOAT, &sky);
    Renderer::GpuParticleSet& set = r->ensureGpuParticleSet({&scene, 2, 0}, 256);
    step(set, 0, 0.0f,
         {{glm::vec3(3.0f, 2.0f, 3.0f), 10, glm::vec4(0.0f), 0.3f},
          {glm::vec3(-3.0f, 2.0f, -3.0f), 10, glm::vec4(0.0f), 0.3f}},
         true);
    for (int i = 0; i < 60; ++i) {
        step(set, 0, 1.0f / 30.0f, {}, true);
    }
    const std::vector<float> positions = state(set);
    for (size_t i = 0; i < 20; ++i) {
        const float y = positions[i * 4 + 1];
        if (i < 10) {
            EXPECT_NEAR(y, 0.05f, 0.1f) << "slot " << i << " rests on the ground";
        } else {
            EXPECT_LT(y, -5.0f) << "slot " << i << " fell through the hole";
        }
    }
}

TEST_F(ParticlesGLTest, TheSameFramesDrawTheSamePicture) {
    EffectsGL::addMesh(scene, "Plane", glm::vec3(0.0f), glm::vec3(20.0f, 1.0f, 20.0f), glm::vec3(0.4f));
    const entt::entity sparks = scene.createEntity("Sparks");
    scene.registry.get<TransformComponent>(sparks).position = glm::vec3(0.0f, 0.5f, -4.0f);
    ParticleSystemComponent& system = scene.registry.emplace<ParticleSystemComponent>(sparks);
    system.preset = "Sparks";
    system.gpu = true;
    system.collide = true;
    Particles::rebuild(system);
    for (ParticleState& e : system.emitters) {
        e.maxParticles = 256; // a small set keeps the software driver quick
        e.spawnRate = std::min(e.spawnRate, 100.0f);
    }
    camera.position = glm::vec3(0.0f, 1.5f, 0.0f);
    camera.pitch = -10.0f;
    const auto run = [&] {
        for (auto& entry : r->gpuParticleSets) {
            r->releaseGpuParticleSet(entry.second);
        }
        r->gpuParticleSets.clear();
        Particles::restart(system);
        r->motionFrame = 1000;
        r->frameCounter = 1000;
        r->animationClock = 0.0;
        r->cloudClock = 0.0;
        options.cameraCut = true;
        for (int frame = 0; frame < 8; ++frame) {
            Particles::tick(scene, 1.0f / 30.0f);
            r->render(scene, camera, options);
            options.cameraCut = false;
        }
        return EffectsGL::readTexture(r->lightingTarget.colorTextures[0], 4);
    };
    const std::vector<float> first = run();
    ASSERT_FALSE(r->gpuEmitters.empty());
    EXPECT_GT(r->gpuEmitters.front().set->side, 0);
    EXPECT_EQ(run(), first);
}

TEST_F(ParticlesGLTest, CpuSpritesAreOrderedBackToFrontUnlessAdditive) {
    const entt::entity smoke = scene.createEntity("Smoke");
    ParticleSystemComponent& system = scene.registry.emplace<ParticleSystemComponent>(smoke);
    system.preset = "Smoke";
    ParticleState& e = system.emitters.emplace_back();
    for (float z : {-3.0f, -9.0f, -5.0f, -12.0f, -4.0f}) {
        Particle& p = e.particles.emplace_back();
        p.position = glm::vec3(0.0f, 0.0f, z);
        p.lifetime = 2.0f;
        p.age = 0.5f;
    }
    const auto depths = [&] {
        r->gatherAndDraw(scene, camera, options);
        std::vector<float> out;
        for (size_t i = 0; i < r->particleVertices.size(); i += 3) {
            out.push_back(-r->particleVertices[i].z);
        }
        return out;
    };
    EXPECT_EQ(depths(), (std::vector<float>{12.0f, 9.0f, 5.0f, 4.0f, 3.0f}));
    ASSERT_EQ(r->particleBatches.size(), 1u);
    EXPECT_EQ(r->particleBatches[0].instanceCount, 5u);
    EXPECT_EQ(system.unseenTime, 0.0f);
    e.additive = true;
    EXPECT_EQ(depths(), (std::vector<float>{3.0f, 9.0f, 5.0f, 12.0f, 4.0f})) << "additive sprites keep their order";
}

TEST_F(ParticlesGLTest, AFirePresetLightsTheFloor) {
    EffectsGL::addMesh(scene, "Plane", glm::vec3(0.0f), glm::vec3(20.0f, 1.0f, 20.0f), glm::vec3(0.5f));
    scene.sun().intensity = 0.5f;
    camera.position = glm::vec3(0.0f, 3.0f, 0.0f);
    camera.pitch = -40.0f;
    const auto floorAt = [&](const glm::vec3& point) {
        r->render(scene, camera, options);
        const std::vector<float> lit = EffectsGL::readTexture(r->lightingTarget.colorTextures[0], 4);
        const glm::ivec2 p = EffectsGL::pixelOf(r->viewProjection, point, kParticleWidth, kParticleHeight);
        return EffectsGL::texelOf(lit, kParticleWidth, 4, p.x, p.y);
    };
    const glm::vec3 near(0.5f, 0.0f, -3.5f);
    const glm::vec4 dark = floorAt(near);
    const entt::entity fire = scene.createEntity("Fire");
    scene.registry.get<TransformComponent>(fire).position = glm::vec3(0.0f, 0.0f, -4.0f);
    scene.registry.emplace<ParticleSystemComponent>(fire).preset = "Fire";
    options.cameraCut = true; // the new light at once
    const glm::vec4 lit = floorAt(near);
    bool found = false;
    for (const LocalLight& light : r->localLights) {
        found = found || light.kind() == LocalLightParticles;
    }
    EXPECT_TRUE(found);
    EXPECT_GT(lit.r, dark.r * 1.5f);
    EXPECT_GT(lit.r, lit.b) << "a warm light";
}

} // namespace
