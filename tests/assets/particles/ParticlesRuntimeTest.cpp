#include "assets/particles/ParticleCache.h"
#include "assets/particles/emitter/ParticleAppearance.h"
#include "assets/particles/emitter/ParticlePresets.h"
#include "render/particles/Particles.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

/// Restores graphics-card availability after a test that switched it off.
struct GpuAvailability {
    ~GpuAvailability() { Particles::setGpuAvailable(true); }
};

ParticleSystemComponent& addSystem(Scene& scene, const std::string& preset, glm::vec3 position = glm::vec3(0.0f)) {
    const entt::entity actor = scene.createEntity("Effect");
    scene.registry.get<TransformComponent>(actor).position = position;
    ParticleSystemComponent& c = scene.registry.emplace<ParticleSystemComponent>(actor);
    c.preset = preset;
    return c;
}

std::size_t liveParticles(const ParticleSystemComponent& c) {
    std::size_t n = 0;
    for (const ParticleState& e : c.emitters)
        n += e.particles.size();
    return n;
}

/// FNV-1a over every particle's bytes of every emitter, with the generator.
std::uint64_t hashParticles(const ParticleSystemComponent& c) {
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    };
    for (const ParticleState& e : c.emitters)
        add(e.particles.data(), e.particles.size() * sizeof(Particle));
    add(&c.rng, sizeof c.rng);
    return h;
}

/// A noisy, attracted, colliding campfire at an odd place, ticked unevenly.
std::uint64_t runScenario() {
    Scene scene;
    ParticleSystemComponent& c = addSystem(scene, "Campfire", glm::vec3(3.25f, -1.5f, 7.0f));
    Particles::tick(scene, 0.016f);
    for (ParticleState& e : c.emitters) {
        e.attractStrength = 2.0f;
        e.collideFloor = true;
        e.floorHeight = 0.4f;
    }
    for (int i = 0; i < 120; ++i)
        Particles::tick(scene, 0.01f + 0.0001f * static_cast<float>(i % 7));
    return hashParticles(c);
}

} // namespace

TEST(ParticlePresets, NamesAndEmitterLists) {
    const std::vector<std::string> expected = {"Campfire", "Fire",          "Explosion", "Smoke",
                                               "Sparks",   "Fountain",      "Snow",      "Rain",
                                               "Magic",    "Sparks Shower", "Snowstorm", "Fireflies"};
    EXPECT_EQ(Particles::presetNames(), expected);
    EXPECT_EQ(Particles::presetEmitters("Campfire").size(), 3u);
    EXPECT_EQ(Particles::presetEmitters("Explosion")[2].bursts[0].count, 26);
    EXPECT_TRUE(Particles::presetEmitters("Sparks Shower")[0].gpuSceneCollision);
    EXPECT_EQ(Particles::presetEmitters("Rain")[0].spawnOffset, glm::vec3(0.0f, 9.0f, 0.0f));
    // "Magic", "magic" and empty all give the one fallback emitter.
    for (const char* name : {"Magic", "magic", ""}) {
        const std::vector<ParticleState> e = Particles::presetEmitters(name);
        ASSERT_EQ(e.size(), 1u) << name;
        EXPECT_EQ(e[0].spawnRate, 60.0f) << name;
        EXPECT_EQ(e[0].colourStart, glm::vec4(0.6f, 1.5f, 5.0f, 1.0f)) << name;
    }
}

TEST(ParticleRuntime, TickBuildsClampsAndIgnoresNonPositiveSteps) {
    Scene scene;
    ParticleSystemComponent& c = addSystem(scene, "Smoke");
    for (float dt : {0.0f, -1.0f}) {
        Particles::tick(scene, dt);
        EXPECT_TRUE(c.emitters.empty());
        EXPECT_EQ(c.time, 0.0f);
    }
    Particles::tick(scene, 0.5f);
    ASSERT_EQ(c.emitters.size(), 1u);
    EXPECT_EQ(c.builtPreset, "Smoke");
    EXPECT_FLOAT_EQ(c.time, 0.1f);
    EXPECT_FLOAT_EQ(c.emitters[0].elapsed, 0.1f);
    EXPECT_EQ(c.emitters[0].particles.size(), 1u) << "14 per second over 0.1 s";

    c.preset = "Sparks";
    Particles::tick(scene, 0.01f);
    EXPECT_EQ(c.builtPreset, "Sparks");
    EXPECT_LE(c.emitters[0].particles.size(), 1u) << "a preset change drops the live particles";

    // A missing file leaves no emitters and is not retried every frame.
    c.asset = "fx/missing.kfx";
    Particles::tick(scene, 0.01f);
    EXPECT_TRUE(c.emitters.empty());
    EXPECT_EQ(c.builtAsset, "fx/missing.kfx");
    EXPECT_EQ(c.builtGeneration, Particles::cacheGeneration());
    EXPECT_TRUE(c.builtPreset.empty());
}

TEST(ParticleRuntime, ExplosionBurstsOnceUntilRestart) {
    Scene scene;
    ParticleSystemComponent& c = addSystem(scene, "Explosion");
    Particles::tick(scene, 0.02f);
    ASSERT_EQ(c.emitters.size(), 3u);
    EXPECT_EQ(c.emitters[0].particles.size(), 70u);
    EXPECT_EQ(c.emitters[1].particles.size(), 90u);
    EXPECT_EQ(c.emitters[2].particles.size(), 0u);
    Particles::tick(scene, 0.02f);
    EXPECT_EQ(c.emitters[2].particles.size(), 0u);
    Particles::tick(scene, 0.02f);
    EXPECT_EQ(c.emitters[2].particles.size(), 26u);
    for (int i = 0; i < 60; ++i)
        Particles::tick(scene, 0.1f);
    EXPECT_EQ(liveParticles(c), 0u) << "no further bursts, everything aged out";

    Particles::restart(c);
    EXPECT_EQ(c.rng, 1u);
    EXPECT_EQ(c.time, 0.0f);
    Particles::tick(scene, 0.02f);
    EXPECT_EQ(c.emitters[0].particles.size(), 70u);
    EXPECT_EQ(c.emitters[1].particles.size(), 90u);
}

TEST(ParticleRuntime, RestartReplaysBitForBitAndTwoProcessesAgree) {
    Scene scene;
    ParticleSystemComponent& c = addSystem(scene, "Fire", glm::vec3(1.0f, 2.0f, 3.0f));
    std::vector<std::uint64_t> first;
    // A renderer draws the system every frame, so the noise field stays on.
    for (int i = 0; i < 50; ++i) {
        c.unseenTime = 0.0f;
        Particles::tick(scene, 0.02f);
        first.push_back(hashParticles(c));
    }
    Particles::restart(c);
    for (int i = 0; i < 50; ++i) {
        c.unseenTime = 0.0f;
        Particles::tick(scene, 0.02f);
        ASSERT_EQ(hashParticles(c), first[static_cast<std::size_t>(i)]) << i;
    }

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::uint64_t h = runScenario();
        const ssize_t written = write(pipeEnds[1], &h, sizeof h);
        _exit(written == sizeof h ? 0 : 1);
    }
    close(pipeEnds[1]);
    const std::uint64_t mine = runScenario();
    std::uint64_t theirs = 0;
    EXPECT_EQ(read(pipeEnds[0], &theirs, sizeof theirs), static_cast<ssize_t>(sizeof theirs));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(mine, theirs);
}

TEST(ParticleRuntime, GpuCapacityIsASquareOfAMultipleOf16) {
    struct Case {
        float spawnRate;
        float lifetimeMax;
        std::int32_t maxParticles;
        std::int32_t capacity;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 0, 256},      {0.0f, 1.0f, 256, 256},   {0.0f, 1.0f, 257, 1024},
        {0.0f, 1.0f, 1025, 2304},  {0.0f, 1.0f, 4096, 4096}, {0.0f, 1.0f, 2000000000, 262144},
        {1e30f, 1e30f, 0, 262144}, {100.0f, 2.0f, 0, 1024},  {std::nanf(""), 1.0f, 3000, 4096},
    };
    ParticleSystemComponent c;
    for (const Case& k : cases) {
        ParticleState e;
        e.spawnRate = k.spawnRate;
        e.lifetimeMax = k.lifetimeMax;
        e.maxParticles = k.maxParticles;
        EXPECT_EQ(Particles::gpuCapacity(c, e), k.capacity) << k.spawnRate << " " << k.maxParticles;
    }
}

TEST(ParticleRuntime, GraphicsCardHandOffStopsAtItsLimits) {
    GpuAvailability restore;
    Scene scene;
    ParticleSystemComponent& c = addSystem(scene, "Sparks Shower");
    c.rateScale = 1e9f;
    Particles::tick(scene, 0.05f);
    ASSERT_EQ(c.emitters.size(), 1u);
    ParticleState& e = c.emitters[0];
    EXPECT_TRUE(Particles::usesGpu(c, e));
    EXPECT_TRUE(e.particles.empty());
    EXPECT_EQ(e.gpuPendingSpawns, 262144);
    for (int i = 0; i < 10; ++i)
        Particles::tick(scene, 0.1f);
    EXPECT_EQ(e.gpuPendingSpawns, 262144);
    EXPECT_FLOAT_EQ(e.gpuTimeAccum, 0.25f);

    ParticleBurst burst;
    burst.count = 5;
    for (int i = 0; i < 65; ++i)
        Particles::emitBurst(c, 0, burst);
    EXPECT_EQ(e.gpuBursts.size(), 64u);

    // A small emitter: pending births stop at 256.
    c.rateScale = 1.0f;
    e.spawnRate = 0.0f;
    e.maxParticles = 0;
    e.gpuPendingSpawns = 0;
    e.bursts = {{0.0f, 1000}};
    e.elapsed = 0.0f;
    Particles::tick(scene, 0.01f);
    EXPECT_EQ(e.gpuPendingSpawns, 256);

    Particles::setGpuAvailable(false);
    EXPECT_FALSE(Particles::usesGpu(c, e));
    EXPECT_FALSE(Particles::gpuSceneCollision(c, e));
    e.maxParticles = 5000;
    e.spawnRate = 100000.0f;
    Particles::tick(scene, 0.1f);
    EXPECT_EQ(e.particles.size(), 3000u) << "a graphics-card emitter on the processor keeps at most 3000";
}

TEST(ParticleRuntime, GpuQueriesFollowTheComponentAndTheEmitter) {
    GpuAvailability restore;
    ParticleSystemComponent c;
    ParticleState e;
    EXPECT_FALSE(Particles::usesGpu(c, e));
    c.gpu = true;
    EXPECT_TRUE(Particles::usesGpu(c, e));
    EXPECT_FALSE(Particles::gpuSceneCollision(c, e));
    e.gpuSceneCollision = true;
    EXPECT_TRUE(Particles::gpuSceneCollision(c, e));
    e.gpuSceneCollision = false;
    c.collide = true;
    EXPECT_TRUE(Particles::gpuSceneCollision(c, e));
    Particles::setGpuAvailable(false);
    EXPECT_FALSE(Particles::usesGpu(c, e));
    EXPECT_FALSE(Particles::gpuSceneCollision(c, e));
}

TEST(ParticleRuntime, ProcessorBurstsAreWorldSpaceAndBudgeted) {
    ParticleSystemComponent c;
    c.emitters.resize(3);
    ParticleBurst b;
    b.position = glm::vec3(10.0f, 0.0f, 0.0f);
    b.radius = 1.0f;
    b.count = 700;
    Particles::emitBurst(c, 9, b);
    Particles::emitBurst(c, -1, b);
    EXPECT_EQ(c.rng, 1u) << "an index out of range does nothing";
    Particles::emitBurst(c, 1, b);
    ASSERT_EQ(c.emitters[1].particles.size(), 700u);
    for (const Particle& p : c.emitters[1].particles) {
        EXPECT_LE(std::fabs(p.position.x - 10.0f), 1.0f);
        EXPECT_LE(std::fabs(p.spin), 1.0f);
    }
    c.emitters[2].maxParticles = 50;
    Particles::emitBurst(c, 2, b);
    EXPECT_EQ(c.emitters[2].particles.size(), 50u);
}

TEST(ParticleRuntime, PresetLights) {
    struct Case {
        const char* preset;
        float time;
        bool playing;
        bool lit;
        glm::vec3 colour;
        float radius;
    };
    const Case cases[] = {
        {"Campfire", 0.0f, true, true, glm::vec3(18.0f, 9.0f, 3.24f) * 0.8f * 2.0f, 16.0f},
        {"Magic", 0.0f, true, true, glm::vec3(8.0f, 10.0f, 20.0f) * 0.8f * 2.0f, 16.0f},
        {"Campfire", 0.0f, false, false, {}, 0.0f},
        {"magic", 0.0f, true, false, {}, 0.0f},
        {"Explosion", 0.0f, true, true, glm::vec3(60.0f, 33.0f, 12.0f) * 2.0f, 28.0f},
        {"Explosion", 0.25f, true, true, glm::vec3(60.0f, 33.0f, 12.0f) * 0.25f * 2.0f, 28.0f},
        {"Explosion", 0.5f, true, false, {}, 0.0f},
        {"Smoke", 0.0f, true, false, {}, 0.0f},
    };
    for (const Case& k : cases) {
        ParticleSystemComponent c;
        c.preset = k.preset;
        c.time = k.time;
        c.playing = k.playing;
        c.scale = 2.0f;
        glm::vec3 colour(-1.0f);
        float radius = -1.0f;
        EXPECT_EQ(Particles::presetLight(c, colour, radius), k.lit) << k.preset << " " << k.time;
        if (k.lit) {
            EXPECT_NEAR(colour.x, k.colour.x, 1e-4f) << k.preset;
            EXPECT_NEAR(colour.y, k.colour.y, 1e-4f) << k.preset;
            EXPECT_NEAR(colour.z, k.colour.z, 1e-4f) << k.preset;
            EXPECT_EQ(radius, k.radius) << k.preset;
        } else {
            EXPECT_EQ(colour, glm::vec3(-1.0f)) << k.preset;
            EXPECT_EQ(radius, -1.0f) << k.preset;
        }
    }
}

TEST(ParticleAppearance, RampsAndCurves) {
    ParticleState e;
    e.sizeStart = 2.0f;
    e.sizeEnd = 4.0f;
    EXPECT_FLOAT_EQ(Particles::sizeAtAge(e, 0.25f), 2.5f);
    EXPECT_FLOAT_EQ(Particles::sizeAtAge(e, -2.0f), 2.0f);
    EXPECT_FLOAT_EQ(Particles::colourAtAge(e, 0.5f).a, 0.5f);

    e.useCurves = true;
    for (int i = 0; i < ParticleState::kCurveSamples; ++i) {
        e.sizeCurve[static_cast<std::size_t>(i)] = static_cast<float>(i);
        e.colourCurve[static_cast<std::size_t>(i)] = glm::vec4(static_cast<float>(i));
    }
    e.colourStart = glm::vec4(1.0f, 2.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(Particles::sizeAtAge(e, 1.0f), 31.0f * 2.0f) << "entry 31 at the end of life";
    EXPECT_FLOAT_EQ(Particles::sizeAtAge(e, -2.0f), 0.0f);
    EXPECT_FLOAT_EQ(Particles::sizeAtAge(e, 10.5f / 31.0f), 10.5f * 2.0f);
    EXPECT_FLOAT_EQ(Particles::colourAtAge(e, 1.0f).g, 62.0f);
}
