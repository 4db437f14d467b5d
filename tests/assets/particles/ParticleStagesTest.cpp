#include "assets/particles/emitter/ParticleState.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <limits>

namespace {

ParticleState withStage(const SimStage& stage, std::vector<glm::vec3> positions,
                        std::vector<glm::vec3> velocities = {}) {
    ParticleState e;
    e.stages.push_back(stage);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        Particle p;
        p.position = positions[i];
        p.velocity = i < velocities.size() ? velocities[i] : glm::vec3(0.0f);
        p.lifetime = 100.0f;
        e.particles.push_back(p);
    }
    return e;
}

SimStage relaxStage(float radius, float stiffness) {
    SimStage s;
    s.relax = true;
    s.iterations = 1;
    s.radius = radius;
    s.stiffness = stiffness;
    return s;
}

} // namespace

TEST(ParticleRelax, CoincidentParticlesSplitAlongY) {
    ParticleState e = withStage(relaxStage(2.0f, 0.5f), {glm::vec3(1.0f), glm::vec3(1.0f)});
    e.runSimStages(1.0f, 0.1f);
    // h × 0.5 × stiffness each: the lower index up, the higher down.
    EXPECT_EQ(e.particles[0].position, glm::vec3(1.0f, 1.5f, 1.0f));
    EXPECT_EQ(e.particles[1].position, glm::vec3(1.0f, 0.5f, 1.0f));
}

TEST(ParticleRelax, HalfReachApartEndsAtTheReachAndLosesTheClosingSpeed) {
    // h = 2 × 0.5 (scale) = 1; h/2 apart along x, closing at 2 units/s, sliding along z.
    ParticleState e = withStage(relaxStage(2.0f, 1.0f), {glm::vec3(0.0f), glm::vec3(0.5f, 0.0f, 0.0f)},
                                {glm::vec3(1.0f, 0.0f, 3.0f), glm::vec3(-1.0f, 0.0f, 0.0f)});
    e.runSimStages(0.5f, 0.1f);
    EXPECT_FLOAT_EQ(e.particles[0].position.x, -0.25f);
    EXPECT_FLOAT_EQ(e.particles[1].position.x, 0.75f);
    EXPECT_FLOAT_EQ(e.particles[0].velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(e.particles[1].velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(e.particles[0].velocity.z, 3.0f);

    ParticleState parting = withStage(relaxStage(2.0f, 1.0f), {glm::vec3(0.0f), glm::vec3(0.5f, 0.0f, 0.0f)},
                                      {glm::vec3(-1.0f, 0.0f, 0.0f), glm::vec3(1.0f, 0.0f, 0.0f)});
    parting.runSimStages(0.5f, 0.1f);
    EXPECT_EQ(parting.particles[0].velocity, glm::vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(parting.particles[1].velocity, glm::vec3(1.0f, 0.0f, 0.0f));
}

TEST(ParticleFlock, SteersTowardsNeighboursAndRespectsTheSpeedLimit) {
    SimStage flock;
    flock.radius = 4.0f;
    flock.separation = 0.0f;
    flock.alignment = 1.0f;
    flock.cohesion = 0.0f;
    flock.maxSpeed = 4.0f;
    // Two neighbours 3 apart (more than half the reach: no separation), and a loner far away.
    ParticleState e = withStage(flock, {glm::vec3(0.0f), glm::vec3(3.0f, 0.0f, 0.0f), glm::vec3(100.0f)},
                                {glm::vec3(0.0f), glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(1.0f, 0.0f, 0.0f)});
    e.runSimStages(1.0f, 0.5f);
    // Alignment: (V/m − v) × dt = (0, 10, 0) × 0.5 = (0, 5, 0), limited to 4.
    EXPECT_FLOAT_EQ(e.particles[0].velocity.y, 4.0f);
    EXPECT_FLOAT_EQ(e.particles[1].velocity.y, 4.0f) << "10 − 5 = 5, limited to 4";
    EXPECT_EQ(e.particles[2].velocity, glm::vec3(1.0f, 0.0f, 0.0f)) << "no neighbour: unchanged";

    flock.maxSpeed = 4.0f;
    ParticleState scaled = withStage(flock, {glm::vec3(100.0f)}, {glm::vec3(0.0f, 3.0f, 0.0f)});
    scaled.particles.push_back(scaled.particles[0]);
    scaled.particles[1].position = glm::vec3(-100.0f);
    scaled.runSimStages(0.5f, 0.1f);
    EXPECT_FLOAT_EQ(scaled.particles[0].velocity.y, 2.0f) << "limit 4 × scale 0.5";
}

TEST(ParticleStages, DegenerateInputsDoNothingHarmful) {
    ParticleState single = withStage(relaxStage(1.0f, 1.0f), {glm::vec3(0.0f)});
    single.runSimStages(1.0f, 0.1f);
    EXPECT_EQ(single.particles[0].position, glm::vec3(0.0f));

    ParticleState noTime = withStage(relaxStage(1.0f, 1.0f), {glm::vec3(0.0f), glm::vec3(0.0f)});
    noTime.runSimStages(1.0f, 0.0f);
    EXPECT_EQ(noTime.particles[1].position, glm::vec3(0.0f));

    // Far, infinite and NaN positions, a zero radius: cells saturate, nothing crashes.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    SimStage flock;
    flock.radius = 0.0f;
    for (const SimStage& stage : {relaxStage(0.0f, 1.0f), flock}) {
        ParticleState wild = withStage(stage, {glm::vec3(1e30f), glm::vec3(-1e30f), glm::vec3(nan), glm::vec3(inf),
                                               glm::vec3(0.0f), glm::vec3(0.0f, 0.0005f, 0.0f)});
        wild.runSimStages(1.0f, 0.1f);
        EXPECT_EQ(wild.particles.size(), 6u);
    }
}
