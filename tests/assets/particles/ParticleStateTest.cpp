#include "assets/particles/emitter/ParticleState.h"
#include "assets/particles/emitter/ParticleRandom.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>
#include <glm/gtc/noise.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

/// Ticks `e` by dt until `seconds` have passed; returns the elapsed clock of
/// every tick that gave at least `atLeast` particles.
std::vector<float> ticksWithBirths(ParticleState& e, float dt, float seconds, std::int32_t atLeast,
                                   std::int32_t* total = nullptr) {
    std::vector<float> when;
    for (float t = 0.0f; t < seconds; t += dt) {
        const std::int32_t n = e.spawnCount(dt, 1.0f);
        if (total)
            *total += n;
        if (n >= atLeast)
            when.push_back(e.elapsed);
    }
    return when;
}

ParticleState burstOnly(float loopDuration, std::int32_t loops, float time, std::int32_t count) {
    ParticleState e;
    e.spawnRate = 0.0f;
    e.loopDuration = loopDuration;
    e.loops = loops;
    e.bursts.push_back({time, count});
    return e;
}

} // namespace

TEST(ParticleRandom, DrawsAreTheLinearCongruentialSequenceWithZFirst) {
    std::uint32_t state = 1;
    std::uint32_t expected = 1;
    std::vector<float> units;
    for (int i = 0; i < 3; ++i) {
        expected = expected * 1664525u + 1013904223u;
        units.push_back(static_cast<float>(expected >> 8) / 16777216.0f);
    }
    const glm::vec3 r = Particles::randomCube(state);
    EXPECT_EQ(state, expected);
    EXPECT_EQ(r.z, 2.0f * units[0] - 1.0f);
    EXPECT_EQ(r.y, 2.0f * units[1] - 1.0f);
    EXPECT_EQ(r.x, 2.0f * units[2] - 1.0f);
}

TEST(ParticleClock, BurstsOfACycleFireOncePerCycleAfterTheDelay) {
    ParticleState e = burstOnly(2.0f, 0, 0.0f, 5);
    e.delay = 1.0f;
    const std::vector<float> when = ticksWithBirths(e, 0.1f, 6.05f, 1);
    ASSERT_EQ(when.size(), 3u);
    for (std::size_t i = 0; i < when.size(); ++i)
        EXPECT_NEAR(when[i], 1.0f + 2.0f * static_cast<float>(i), 0.1001f) << i;
}

TEST(ParticleClock, CyclesAndBurstEdgeCases) {
    struct Case {
        const char* name;
        ParticleState emitter;
        std::int32_t expectedTotal;
    };
    ParticleState late = burstOnly(1.0f, 3, 5.0f, 2); // a burst time past the cycle fires at 0.9999 s of each
    ParticleState negative = burstOnly(1.0f, 0, 0.0f, -7);
    ParticleState once = burstOnly(0.0f, 0, 0.5f, 4); // no cycles: fires once
    ParticleState beforeStart = burstOnly(0.0f, 0, -1.0f, 3);
    ParticleState oneLoop = burstOnly(2.0f, 1, 0.0f, 6); // the next cycle's burst never fires
    const Case cases[] = {{"late", late, 6},
                          {"negative", negative, 0},
                          {"once", once, 4},
                          {"beforeStart", beforeStart, 3},
                          {"oneLoop", oneLoop, 6}};
    for (const Case& c : cases) {
        ParticleState e = c.emitter;
        std::int32_t total = 0;
        ticksWithBirths(e, 0.05f, 5.0f, 1, &total);
        EXPECT_EQ(total, c.expectedTotal) << c.name;
    }
}

TEST(ParticleClock, OneLoopStopsRateBirthsAfterItsCycle) {
    ParticleState e;
    e.spawnRate = 10.0f;
    e.loopDuration = 2.0f;
    e.loops = 1;
    std::int32_t total = 0;
    const std::vector<float> when = ticksWithBirths(e, 0.05f, 5.0f, 1, &total);
    ASSERT_FALSE(when.empty());
    EXPECT_LE(when.back(), 2.0f + 0.05f + 1e-4f);
    EXPECT_GE(total, 19);
    EXPECT_LE(total, 20);
}

TEST(ParticleClock, RateScaleAndHugeCountsSaturate) {
    ParticleState negativeScale;
    negativeScale.bursts.push_back({0.0f, 3});
    EXPECT_EQ(negativeScale.spawnCount(1.0f, -2.0f), 3) << "a negative rate scale stops the rate, not the bursts";

    ParticleState huge;
    huge.spawnRate = 1e30f;
    EXPECT_EQ(huge.spawnCount(0.1f, 1e9f), INT32_MAX);
    EXPECT_EQ(huge.spawnCarry, 0.0f);

    ParticleState manyBursts = burstOnly(0.0f, 0, 0.0f, INT32_MAX);
    manyBursts.bursts.push_back({0.0f, INT32_MAX});
    manyBursts.spawnRate = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(manyBursts.spawnCount(0.1f, 1.0f), INT32_MAX);

    ParticleState tinyCycle = burstOnly(1e-30f, 0, 0.0f, 1000);
    EXPECT_EQ(tinyCycle.spawnCount(0.1f, 1.0f), INT32_MAX) << "counted in closed form, without a hang";
}

TEST(ParticleStep, BirthsStopAtTheBudgetAndAreNotCarried) {
    ParticleState e;
    e.maxParticles = 100;
    std::uint32_t rng = 1;
    e.simulate(glm::vec3(0.0f), 1.0f, 0.01f, 0.0f, 150, rng, true);
    EXPECT_EQ(e.particles.size(), 100u);
    e.simulate(glm::vec3(0.0f), 1.0f, 0.01f, 0.0f, 0, rng, true);
    EXPECT_EQ(e.particles.size(), 100u);

    ParticleState gpuOnProcessor;
    gpuOnProcessor.gpu = true;
    gpuOnProcessor.maxParticles = 5000;
    gpuOnProcessor.simulate(glm::vec3(0.0f), 1.0f, 0.01f, 0.0f, 4000, rng, true);
    EXPECT_EQ(gpuOnProcessor.particles.size(), 3000u);
}

TEST(ParticleStep, FloorBounceKeepsAShareOfTheFallingSpeed) {
    ParticleState e;
    e.collideFloor = true;
    Particle p;
    p.position = glm::vec3(0.0f, 0.001f, 0.0f);
    p.velocity = glm::vec3(2.0f, -10.0f, -4.0f);
    p.lifetime = 10.0f;
    e.particles.push_back(p);
    std::uint32_t rng = 1;
    e.simulate(glm::vec3(0.0f), 1.0f, 0.01f, 0.0f, 0, rng, true);
    ASSERT_EQ(e.particles.size(), 1u);
    EXPECT_EQ(e.particles[0].position.y, 0.0f);
    EXPECT_FLOAT_EQ(e.particles[0].velocity.y, 3.5f);
    EXPECT_FLOAT_EQ(e.particles[0].velocity.x, 1.5f);
    EXPECT_FLOAT_EQ(e.particles[0].velocity.z, -3.0f);
}

TEST(ParticleStep, TheNoiseFieldIsSimplexNoiseAtThreeOffsetsOfThePlace) {
    // The field at a particle: simplex noise of q, q + 31.7 and q + 71.3, where q is the position times the
    // frequency, moved by 1.5 x the clock on y and by 10 x the particle's seed on z. Saved effects move the same
    // way only while every one of these numbers holds.
    struct Case {
        glm::vec3 position;
        float seed, time;
    };
    const Case cases[] = {{{1.0f, 2.0f, 3.0f}, 0.25f, 0.4f}, {{-7.5f, 0.3f, 12.0f}, 0.9f, 3.0f}, {{0.2f, -4.0f, -1.0f}, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        ParticleState e;
        e.noiseStrength = 2.0f;
        e.noiseFrequency = 0.7f;
        Particle p;
        p.position = c.position;
        p.seed = c.seed;
        p.lifetime = 10.0f;
        e.particles.push_back(p);
        std::uint32_t rng = 1;
        e.simulate(glm::vec3(0.0f), 1.5f, 0.1f, c.time, 0, rng, true);
        const glm::vec3 q = 0.7f * c.position + glm::vec3(0.0f, 1.5f * c.time, 10.0f * c.seed);
        const glm::vec3 field(glm::simplex(q), glm::simplex(q + 31.7f), glm::simplex(q + 71.3f));
        ASSERT_EQ(e.particles.size(), 1u);
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_NEAR(e.particles[0].velocity[axis], 2.0f * 1.5f * field[axis] * 0.1f, 1e-6f) << axis;
        EXPECT_GT(std::fabs(field.x - field.z), 0.05f); // the offsets draw different numbers here

        e.particles[0] = p;
        e.simulate(glm::vec3(0.0f), 1.5f, 0.1f, c.time, 0, rng, false);
        EXPECT_EQ(e.particles[0].velocity, glm::vec3(0.0f)) << "an unseen system skips the field";
    }
}

TEST(ParticleStep, KillVolumes) {
    struct Case {
        std::uint8_t shape;
        bool killInside;
        glm::vec3 position;
        bool killed;
    };
    const Case cases[] = {
        {ParticleState::KillBox, true, {0.5f, 0.5f, 0.5f}, true},
        {ParticleState::KillBox, true, {0.5f, 2.5f, 0.5f}, false},
        {ParticleState::KillBox, false, {0.5f, 2.5f, 0.5f}, true},
        {ParticleState::KillBox, false, {0.5f, 0.5f, 0.5f}, false},
        {ParticleState::KillSphere, true, {0.9f, 0.9f, 0.0f}, false},
        {ParticleState::KillSphere, true, {0.6f, 0.6f, 0.0f}, true},
        {ParticleState::KillSphere, false, {0.9f, 0.9f, 0.0f}, true},
        {ParticleState::KillNone, true, {0.0f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases) {
        ParticleState e;
        e.killShape = c.shape;
        e.killInside = c.killInside;
        e.killCenter = glm::vec3(5.0f, 0.0f, 0.0f); // relative to the actor, scaled by 2 below
        e.killExtents = glm::vec3(0.5f);
        Particle p;
        p.position = glm::vec3(10.0f, 0.0f, 0.0f) + c.position; // actor at the origin, scale 2: centre at x = 10
        p.lifetime = 10.0f;
        e.particles.push_back(p);
        std::uint32_t rng = 1;
        e.simulate(glm::vec3(0.0f), 2.0f, 0.0001f, 0.0f, 0, rng, true);
        EXPECT_EQ(e.particles.empty(), c.killed) << int(c.shape) << " " << c.killInside << " " << c.position.y;
    }
}

TEST(ParticleStep, ConeBirthsAreUniformOverTheCap) {
    ParticleState e;
    e.shape = ParticleState::Cone;
    e.coneAngle = 30.0f;
    e.velocity = glm::vec3(1.0f, 2.0f, 0.5f);
    e.velocitySpread = 0.0f;
    e.maxParticles = 100000;
    e.lifetimeMin = e.lifetimeMax = 100.0f;
    std::uint32_t rng = 1;
    e.simulate(glm::vec3(0.0f), 1.0f, 0.001f, 0.0f, 100000, rng, true);
    ASSERT_EQ(e.particles.size(), 100000u);
    const glm::vec3 axis = glm::normalize(e.velocity);
    const float speed = glm::length(e.velocity);
    const double cosAlpha = std::cos(30.0 * 3.14159265358979323846 / 180.0);
    double sum = 0.0;
    for (const Particle& p : e.particles) {
        EXPECT_NEAR(glm::length(p.velocity), speed, 1e-4f);
        const double c = glm::dot(glm::normalize(p.velocity), axis);
        EXPECT_GE(c, cosAlpha - 1e-5);
        sum += c;
    }
    EXPECT_NEAR(sum / 100000.0, (1.0 + cosAlpha) / 2.0, 1e-3);
}

TEST(ParticleStep, ShapesAndRandomRangesStayInside) {
    struct Case {
        std::uint8_t shape;
        bool surface;
    };
    for (const Case c : {Case{ParticleState::Box, false}, Case{ParticleState::Sphere, false},
                         Case{ParticleState::Sphere, true}, Case{ParticleState::Ring, false}}) {
        ParticleState e;
        e.shape = c.shape;
        e.shapeSurface = c.surface;
        e.shapeRadius = 2.0f;
        e.boxExtents = glm::vec3(1.0f, 2.0f, 3.0f);
        e.sizeRandom = 0.5f;
        e.radialSpeed = 1.0f;
        std::uint32_t rng = 7;
        e.simulate(glm::vec3(0.0f), 1.0f, 0.01f, 0.0f, 2000, rng, true);
        ASSERT_EQ(e.particles.size(), 2000u);
        int outsideSphere = 0;
        for (const Particle& p : e.particles) {
            const glm::vec3 o = p.position;
            if (c.shape == ParticleState::Box) {
                EXPECT_LE(std::fabs(o.x), 1.0f);
                EXPECT_LE(std::fabs(o.y), 2.0f);
                EXPECT_LE(std::fabs(o.z), 3.0f);
            } else if (c.shape == ParticleState::Ring) {
                EXPECT_EQ(o.y, 0.0f);
                EXPECT_NEAR(glm::length(o), 2.0f, 1e-4f);
            } else if (c.surface) {
                EXPECT_NEAR(glm::length(o), 2.0f, 1e-4f);
            } else {
                // Nine failed draws keep the last one: rarely outside, never past the cube's corner.
                outsideSphere += glm::length(o) > 2.0f + 1e-4f ? 1 : 0;
                EXPECT_LE(glm::length(o), 2.0f * std::sqrt(3.0f) + 1e-4f);
            }
            EXPECT_GE(p.lifetime, e.lifetimeMin);
            EXPECT_LE(p.lifetime, e.lifetimeMax);
            EXPECT_GE(p.sizeScale, 0.5f);
            EXPECT_LE(p.sizeScale, 1.5f);
            EXPECT_GE(p.seed, 0.0f);
            EXPECT_LT(p.seed, 1.0f);
        }
        EXPECT_LE(outsideSphere, 10);
    }
}
