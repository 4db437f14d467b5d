// The particle step on the processor.
//
// ParticleStep/Simulate: one `ParticleState::simulate` of 100,000 live
// particles with the noise field on (three simplex samples per particle, plus
// the motion, rotation and compaction of the step). ParticleStep/BareNoise:
// the yardstick, three bare `glm::simplex` calls per particle at the same
// points and nothing else. The ratio Simulate / BareNoise is the step's
// overhead over the noise it cannot avoid.

#include "assets/particles/emitter/ParticleState.h"

#include <benchmark/benchmark.h>

#include <glm/gtc/noise.hpp>

namespace {

constexpr int kParticles = 100000;

ParticleState noisyEmitter() {
    ParticleState e;
    e.noiseStrength = 1.6f;
    e.drag = 0.6f;
    e.acceleration = glm::vec3(0.0f, 0.8f, 0.0f);
    e.boxExtents = glm::vec3(20.0f, 5.0f, 20.0f);
    e.maxParticles = kParticles;
    e.lifetimeMin = e.lifetimeMax = 1e9f;
    std::uint32_t rng = 1;
    e.simulate(glm::vec3(0.0f), 1.0f, 0.016f, 0.0f, kParticles, rng, true);
    return e;
}

void simulateStep(benchmark::State& state) {
    ParticleState e = noisyEmitter();
    std::uint32_t rng = 1;
    float time = 0.0f;
    for (auto _ : state) {
        time += 0.016f;
        e.simulate(glm::vec3(0.0f), 1.0f, 0.016f, time, 0, rng, true);
        benchmark::DoNotOptimize(e.particles.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void bareNoise(benchmark::State& state) {
    const ParticleState e = noisyEmitter();
    float time = 0.0f;
    for (auto _ : state) {
        time += 0.016f;
        float sum = 0.0f;
        for (const Particle& p : e.particles) {
            const glm::vec3 q(1.3f * p.position.x, 1.3f * p.position.y + 1.5f * time,
                              1.3f * p.position.z + 10.0f * p.seed);
            sum += glm::simplex(q) + glm::simplex(q + 31.7f) + glm::simplex(q + 71.3f);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

} // namespace

BENCHMARK(simulateStep)->Name("ParticleStep/Simulate")->Unit(benchmark::kMillisecond);
BENCHMARK(bareNoise)->Name("ParticleStep/BareNoise")->Unit(benchmark::kMillisecond);
