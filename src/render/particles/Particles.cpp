// The particle runtime on the scene.
//
// A particle system is an actor's `ParticleSystemComponent`: it names a
// built-in preset or a particle system file, and keeps its emitters
// (`ParticleState`), its random generator, its clock and the time since a
// renderer last drew it. Once per frame `tick` visits every actor that has a
// transform and a particle system. It first rebuilds the emitters when the
// choice changed (another preset or file, a new cache generation, or changed
// parameters), then asks every emitter how many particles are due and either
// simulates it here or, when it runs on the graphics card, only accumulates
// births, time and bursts for the OpenGL renderer to take, up to fixed limits.
//
// Frames longer than 0.1 s are simulated as 0.1 s, so a hitch never throws
// particles across the level. A rebuild from the same file keeps each
// emitter's live particles, carry and clock by index, so tweaking a file or a
// parameter does not make a running effect blink; any other rebuild starts
// the emitters afresh. The generator is advanced only by births, in emitter
// order, so a system replays bit for bit after `restart`.

#include "render/particles/Particles.h"

#include "assets/particles/ParticleCache.h"
#include "assets/particles/ParticleSystemAsset.h"
#include "assets/particles/emitter/ParticleBuild.h"
#include "assets/particles/emitter/ParticlePresets.h"
#include "assets/particles/emitter/ParticleRandom.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <glm/gtc/noise.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Particles {

namespace {

bool& gpuFlag() {
    static bool available = true;
    return available;
}

constexpr float kMaxStep = 0.1f;
constexpr float kMaxGpuTime = 0.25f;
constexpr float kSeenFor = 0.5f;
constexpr std::size_t kMaxGpuBursts = 64;

bool needsRebuild(const ParticleSystemComponent& c) {
    if (c.asset.empty() && c.builtAsset.empty())
        return c.builtPreset != c.preset || c.emitters.empty();
    return c.builtAsset != c.asset || c.builtGeneration != cacheGeneration() || c.rebuild;
}

void rebuildFromAsset(ParticleSystemComponent& c) {
    std::vector<ParticleState> previous = std::move(c.emitters);
    c.emitters.clear();
    if (const ParticleSystemAsset* asset = findSystem(c.asset)) {
        c.emitters = buildEmitters(*asset, c.params).emitters;
        if (c.builtAsset == c.asset) {
            // The same file rebuilt (a cache change or new parameters): each
            // emitter keeps its particles and clock by index.
            const std::size_t kept = std::min(previous.size(), c.emitters.size());
            for (std::size_t i = 0; i < kept; ++i) {
                ParticleState& fresh = c.emitters[i];
                ParticleState& old = previous[i];
                fresh.particles = std::move(old.particles);
                fresh.spawnCarry = old.spawnCarry;
                fresh.elapsed = old.elapsed;
                fresh.gpuTimeAccum = old.gpuTimeAccum;
            }
        }
    }
    // A missing file leaves the system without emitters and is not looked up
    // again until its path, the cache generation or its parameters change.
    c.builtAsset = c.asset;
    c.builtGeneration = cacheGeneration();
    c.rebuild = false;
    c.builtPreset.clear();
}

void tickSystem(ParticleSystemComponent& c, const glm::vec3& origin, float dt) {
    if (needsRebuild(c))
        rebuild(c);
    c.time += dt;
    c.unseenTime += dt;
    const bool seen = c.unseenTime < kSeenFor;
    const float scale = std::max(c.scale, 0.01f);
    for (ParticleState& e : c.emitters) {
        const std::int32_t due = c.playing ? e.spawnCount(dt, c.rateScale) : 0;
        if (usesGpu(c, e)) {
            e.particles.clear();
            e.gpuTimeAccum = std::min(kMaxGpuTime, e.gpuTimeAccum + dt);
            e.gpuPendingSpawns = std::min(gpuCapacity(c, e), ParticleMath::addSaturating(e.gpuPendingSpawns, due));
        } else {
            e.simulate(origin, scale, dt, c.time, due, c.rng, seen);
        }
    }
}

Particle burstParticle(const ParticleState& e, const ParticleBurst& b, std::uint32_t& rng) {
    constexpr float kTwoPi = 6.28318530717958647692f;
    Particle p;
    p.position = b.position + b.radius * randomCube(rng);
    p.velocity = b.velocity + b.spread * randomCube(rng);
    const float u1 = randomUnit(rng);
    const float u2 = randomUnit(rng);
    const float u3 = randomUnit(rng);
    const float u4 = randomUnit(rng);
    p.lifetime = e.lifetimeMin + u1 * (e.lifetimeMax - e.lifetimeMin);
    p.rotation = kTwoPi * u2;
    p.spin = 2.0f * (u3 - 0.5f);
    p.seed = u4;
    p.age = 0.0f;
    p.sizeScale = 1.0f;
    return p;
}

} // namespace

void setGpuAvailable(bool on) {
    gpuFlag() = on;
}

bool gpuAvailable() {
    return gpuFlag();
}

void tick(Scene& scene, float dt) {
    if (!(dt > 0.0f))
        return;
    dt = std::min(dt, kMaxStep);
    auto view = scene.registry.view<TransformComponent, ParticleSystemComponent>();
    for (const entt::entity actor : view)
        tickSystem(view.get<ParticleSystemComponent>(actor), view.get<TransformComponent>(actor).position, dt);
}

void rebuild(ParticleSystemComponent& c) {
    if (!c.asset.empty()) {
        rebuildFromAsset(c);
        return;
    }
    c.builtAsset.clear();
    c.emitters = presetEmitters(c.preset);
    c.builtPreset = c.preset;
}

std::int32_t gpuCapacity(const ParticleSystemComponent& c, const ParticleState& e) {
    constexpr double kLow = 256.0;
    constexpr double kHigh = 262144.0;
    const double rateScale = c.rateScale > 0.0f ? c.rateScale : 0.0;
    const double demand = static_cast<double>(e.spawnRate) * rateScale * e.lifetimeMax * 1.25 + 256.0;
    double wanted = std::max(static_cast<double>(e.maxParticles), demand);
    wanted = std::isnan(wanted) ? kLow : std::clamp(std::trunc(wanted), kLow, kHigh);
    const auto needed = static_cast<std::int32_t>(wanted);
    std::int32_t side = 16;
    while (side * side < needed)
        side += 16;
    return side * side;
}

bool usesGpu(const ParticleSystemComponent& c, const ParticleState& e) {
    return gpuAvailable() && (c.gpu || e.gpu);
}

bool gpuSceneCollision(const ParticleSystemComponent& c, const ParticleState& e) {
    if (!usesGpu(c, e))
        return false;
    return c.collide || e.gpuSceneCollision;
}

void restart(ParticleSystemComponent& c) {
    c.rng = 1;
    c.time = 0.0f;
    for (ParticleState& e : c.emitters) {
        e.particles.clear();
        e.spawnCarry = 0.0f;
        e.elapsed = 0.0f;
        e.gpuPendingSpawns = 0;
        e.gpuBursts.clear();
    }
}

void emitBurst(ParticleSystemComponent& c, std::int32_t emitterIndex, const ParticleBurst& b) {
    if (emitterIndex < 0 || static_cast<std::size_t>(emitterIndex) >= c.emitters.size() || b.count <= 0)
        return;
    ParticleState& e = c.emitters[static_cast<std::size_t>(emitterIndex)];
    const bool wantsGpu = c.gpu || e.gpu;
    std::int32_t cap = e.maxParticles;
    if (gpuAvailable()) {
        if (wantsGpu) {
            if (e.gpuBursts.size() < kMaxGpuBursts)
                e.gpuBursts.push_back(b);
            return;
        }
    } else if (wantsGpu) {
        cap = std::min(cap, 3000);
    }
    for (std::int32_t i = 0; i < b.count; ++i) {
        if (static_cast<std::int64_t>(e.particles.size()) >= cap)
            break;
        e.particles.push_back(burstParticle(e, b, c.rng));
    }
}

bool presetLight(const ParticleSystemComponent& c, glm::vec3& colour, float& radius) {
    const bool flame = c.preset == "Campfire" || c.preset == "Fire";
    if (flame || c.preset == "Magic") {
        if (!c.playing)
            return false;
        const float flicker = 0.8f + 0.2f * glm::perlin(glm::vec2(6.0f * c.time, 0.0f)) +
                              0.1f * glm::perlin(glm::vec2(17.0f * c.time, 3.0f));
        const glm::vec3 base = flame ? glm::vec3(18.0f, 9.0f, 3.24f) : glm::vec3(8.0f, 10.0f, 20.0f);
        colour = base * flicker * c.scale;
        radius = 8.0f * c.scale;
        return true;
    }
    if (c.preset == "Explosion") {
        if (!c.playing)
            return false;
        const float fade = 1.0f - 2.0f * c.time;
        if (!(fade > 0.0f))
            return false;
        colour = glm::vec3(60.0f, 33.0f, 12.0f) * (fade * fade) * c.scale;
        radius = 14.0f * c.scale;
        return true;
    }
    return false;
}

} // namespace Particles
