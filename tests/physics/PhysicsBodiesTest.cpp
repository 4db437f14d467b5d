// Bodies: falling, damping, mass and inertia, friction, restitution,
// continuous collision, stacking and sleep, kinematic motion, the layer rule,
// refused shapes, the body limit and determinism.

#include "PhysicsScene.h"

#include "core/Log.h"
#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

using namespace PhysicsScene;

namespace {

bool logged(const std::string& text) {
    for (const Log::Entry& entry : Log::snapshot()) {
        if (entry.message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(PhysicsBodies, TenMetreDropLandsOnTimeAtFreeFallSpeed) {
    Physics world;
    addGround(world);
    BodyDesc desc = dynamicDesc();
    desc.linearDamping = 0;
    desc.angularDamping = 0;
    const std::int32_t ball = world.addSphere(0.5f, glm::vec3(0.0f, 10.5f, 0.0f), kIdentity, desc);
    // Landing: the first step after which the ball's bottom has reached the ground.
    float fallSpeed = 0;
    int landed = -1;
    for (int i = 1; i <= 120 && landed < 0; ++i) {
        world.step(kStep);
        if (positionOf(world, ball).y <= 0.5f) {
            landed = i;
        } else {
            fallSpeed = -world.linearVelocity(std::uint32_t(ball)).y;
        }
    }
    ASSERT_GT(landed, 0);
    EXPECT_NEAR(landed * kStep, std::sqrt(2 * 10 / 9.81f), kStep + 1e-4f);
    EXPECT_NEAR(fallSpeed, 14.0f, 0.14f);
    run(world, 60);
    EXPECT_NEAR(positionOf(world, ball).y, 0.5f, 0.02f);
}

TEST(PhysicsBodies, DampingScalesVelocityByOneMinusCDtEachStep) {
    for (const float damping : {0.05f, 2.0f}) {
        Physics world;
        BodyDesc desc = dynamicDesc();
        desc.linearDamping = damping;
        const std::int32_t body = world.addBox(glm::vec3(0.5f), glm::vec3(0.0f), kIdentity, desc);
        world.setLinearVelocity(std::uint32_t(body), glm::vec3(20.0f, 0.0f, 0.0f));
        glm::vec3 expected(20.0f, 0.0f, 0.0f);
        for (int i = 0; i < 120; ++i) {
            world.step(kStep);
            expected = (expected + glm::vec3(0.0f, -9.81f, 0.0f) * kStep) * (1 - damping * kStep);
        }
        const glm::vec3 v = world.linearVelocity(std::uint32_t(body));
        EXPECT_NEAR(v.x, expected.x, std::abs(expected.x) * 0.005f) << damping;
        EXPECT_NEAR(v.y, expected.y, std::abs(expected.y) * 0.005f) << damping;
    }
}

TEST(PhysicsBodies, MassComesFromVolumeUnlessGiven) {
    Physics world;
    const std::int32_t cube = world.addBox(glm::vec3(0.5f), glm::vec3(0.0f), kIdentity, dynamicDesc());
    const std::int32_t light = world.addBox(glm::vec3(0.5f), glm::vec3(3.0f, 0.0f, 0.0f), kIdentity, dynamicDesc(5));
    const std::int32_t ground = addGround(world);
    EXPECT_NEAR(world.mass(std::uint32_t(cube)), 1000.0f, 0.5f);
    EXPECT_NEAR(world.mass(std::uint32_t(light)), 5.0f, 1e-4f);
    EXPECT_EQ(world.mass(std::uint32_t(ground)), 0.0f);
    EXPECT_EQ(world.mass(0xFFFFFFFFu), 0.0f);
    EXPECT_TRUE(world.isDynamic(cube));
    EXPECT_FALSE(world.isDynamic(ground));
}

TEST(PhysicsBodies, TetrahedronHullHasExactInertiaAboutItsCentroid) {
    Physics world;
    world.setGravity(glm::vec3(0.0f));
    const std::vector<glm::vec3> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::int32_t hull = world.addConvexHull(corners, glm::vec3(2.0f, 0.0f, 0.0f), kIdentity, dynamicDesc());
    ASSERT_GE(hull, 0);
    const float m = 1000.0f / 6.0f;
    EXPECT_NEAR(world.mass(std::uint32_t(hull)), m, m * 0.01f);
    // Second moments of the unit corner tetrahedron about its centroid: E[x^2] = 3/80, E[xy] = -1/80.
    const glm::mat3 inertia(m * 6 / 80, m / 80, m / 80, m / 80, m * 6 / 80, m / 80, m / 80, m / 80, m * 6 / 80);
    for (const glm::vec3 impulse : {glm::vec3(1, 0, 0), glm::vec3(0, 0, 2), glm::vec3(1, -1, 0.5f)}) {
        world.setAngularVelocity(std::uint32_t(hull), glm::vec3(0.0f));
        world.addAngularImpulse(std::uint32_t(hull), impulse);
        const glm::vec3 expected = glm::inverse(inertia) * impulse;
        const glm::vec3 got = world.angularVelocity(std::uint32_t(hull));
        EXPECT_LT(glm::length(got - expected), glm::length(expected) * 0.01f) << impulse.x << impulse.y << impulse.z;
    }
    // The body's position is its origin, not its centre of mass.
    EXPECT_NEAR(glm::length(positionOf(world, hull) - glm::vec3(2.0f, 0.0f, 0.0f)), 0.0f, 1e-5f);
}

TEST(PhysicsBodies, SlopeHoldsWithHighFrictionAndSlidesWithLow) {
    const float angle = glm::radians(30.0f);
    const glm::quat tilt = glm::angleAxis(angle, glm::vec3(0, 0, 1));
    const glm::vec3 down = tilt * glm::vec3(-1, 0, 0); // down the slope
    for (const float mu : {0.8f, 0.3f}) {
        Physics world;
        BodyDesc slopeDesc;
        slopeDesc.friction = mu;
        world.addBox(glm::vec3(20.0f, 0.5f, 5.0f), tilt * glm::vec3(0.0f, -0.5f, 0.0f), tilt, slopeDesc);
        BodyDesc boxDesc = dynamicDesc();
        boxDesc.friction = mu;
        boxDesc.linearDamping = 0;
        boxDesc.angularDamping = 0;
        const std::int32_t box = world.addBox(glm::vec3(0.5f), tilt * glm::vec3(0.0f, 0.5f, 0.0f), tilt, boxDesc);
        run(world, 30);
        const glm::vec3 start = positionOf(world, box);
        const float v1 = glm::dot(world.linearVelocity(std::uint32_t(box)), down);
        run(world, 60);
        const float v2 = glm::dot(world.linearVelocity(std::uint32_t(box)), down);
        if (mu > 0.5f) {
            EXPECT_LT(glm::length(positionOf(world, box) - start), 0.01f);
        } else {
            const float expected = 9.81f * (std::sin(angle) - mu * std::cos(angle));
            EXPECT_NEAR((v2 - v1) / 1.0f, expected, expected * 0.05f);
        }
    }
}

TEST(PhysicsBodies, RestitutionTakesTheLargerOfTheTwo) {
    for (const float groundRestitution : {0.0f, 0.8f}) {
        Physics world;
        addGround(world, 0.2f, groundRestitution);
        BodyDesc desc = dynamicDesc();
        desc.linearDamping = 0;
        const std::int32_t ball = world.addSphere(0.25f, glm::vec3(0.0f, 3.25f, 0.0f), kIdentity, desc);
        float impact = 0;
        float rebound = 0;
        for (int i = 0; i < 90; ++i) {
            const float before = world.linearVelocity(std::uint32_t(ball)).y;
            world.step(kStep);
            const float after = world.linearVelocity(std::uint32_t(ball)).y;
            if (before < -1 && after > before + 1) {
                impact = -before;
                rebound = after;
                break;
            }
        }
        ASSERT_GT(impact, 5.0f);
        EXPECT_NEAR(rebound / impact, groundRestitution, 0.1f) << groundRestitution;
    }
}

TEST(PhysicsBodies, FastSmallSphereStopsAtAThinWallOnlyWithContinuousCollision) {
    for (const bool continuous : {false, true}) {
        Physics world;
        world.setGravity(glm::vec3(0.0f));
        world.addBox(glm::vec3(0.1f, 5.0f, 5.0f), glm::vec3(10.0f, 0.0f, 0.0f), kIdentity, staticDesc());
        BodyDesc desc = dynamicDesc();
        desc.continuous = continuous;
        // Without continuous collision the steps (5 m each) jump over the wall.
        const std::int32_t bullet = world.addSphere(0.1f, glm::vec3(0.3f, 0.0f, 0.0f), kIdentity, desc);
        world.setLinearVelocity(std::uint32_t(bullet), glm::vec3(300.0f, 0.0f, 0.0f));
        run(world, 10);
        const float x = positionOf(world, bullet).x;
        if (continuous) {
            EXPECT_LT(x, 10.0f);
        } else {
            EXPECT_GT(x, 10.1f);
        }
    }
}

TEST(PhysicsBodies, TowerStandsSleepsAndFallsWhenItsBaseGoes) {
    Physics world;
    addGround(world, 0.6f);
    std::vector<std::int32_t> boxes;
    BodyDesc desc = dynamicDesc();
    desc.friction = 0.6f;
    for (int i = 0; i < 10; ++i) {
        boxes.push_back(world.addBox(glm::vec3(0.5f), glm::vec3(0.0f, 0.5f + i * 1.0f, 0.0f), kIdentity, desc));
    }
    run(world, 600);
    for (int i = 0; i < 10; ++i) {
        const glm::vec3 p = positionOf(world, boxes[std::size_t(i)]);
        EXPECT_LT(glm::length(p - glm::vec3(0.0f, 0.5f + i * 1.0f, 0.0f)), 0.02f)
            << i << " " << p.x << " " << p.y << " " << p.z;
        EXPECT_TRUE(world.isAsleep(std::uint32_t(boxes[std::size_t(i)]))) << i;
    }
    world.removeBody(std::uint32_t(boxes[0]));
    EXPECT_FALSE(world.isAsleep(std::uint32_t(boxes[1])));
    run(world, 30);
    EXPECT_LT(positionOf(world, boxes[9]).y, 9.4f);
    EXPECT_TRUE(world.isAsleep(std::uint32_t(boxes[0])));
    EXPECT_EQ(world.linearVelocity(std::uint32_t(boxes[0])), glm::vec3(0.0f));
    EXPECT_EQ(world.bodyCount(), 10);
}

TEST(PhysicsBodies, KinematicBodyMovesInTheStepAndPushes) {
    Physics world;
    world.setGravity(glm::vec3(0.0f));
    BodyDesc kinematic;
    kinematic.kinematic = true;
    kinematic.dynamic = true;
    const std::int32_t pusher = world.addBox(glm::vec3(0.5f), glm::vec3(0.0f), kIdentity, kinematic);
    const std::int32_t crate = world.addBox(glm::vec3(0.5f), glm::vec3(1.2f, 0.0f, 0.0f), kIdentity, dynamicDesc());
    EXPECT_FALSE(world.isDynamic(pusher));
    world.moveKinematic(std::uint32_t(pusher), glm::vec3(0.5f, 0.0f, 0.0f), kIdentity, 0.0f);
    EXPECT_EQ(world.linearVelocity(std::uint32_t(pusher)), glm::vec3(0.0f));
    world.moveKinematic(std::uint32_t(pusher), glm::vec3(0.1f, 0.0f, 0.0f), kIdentity, kStep);
    world.step(kStep);
    EXPECT_NEAR(positionOf(world, pusher).x, 0.1f, 1e-4f);
    for (int i = 0; i < 30; ++i) {
        world.moveKinematic(std::uint32_t(pusher), positionOf(world, pusher) + glm::vec3(0.05f, 0, 0), kIdentity,
                            kStep);
        world.step(kStep);
    }
    EXPECT_NEAR(positionOf(world, pusher).x, 1.6f, 1e-3f);
    EXPECT_GT(positionOf(world, crate).x, 2.5f);
    // A static body never changes its motion type.
    const std::int32_t wall = world.addBox(glm::vec3(0.5f), glm::vec3(0.0f, 5.0f, 0.0f), kIdentity, staticDesc());
    world.setKinematic(std::uint32_t(wall), false);
    EXPECT_FALSE(world.isDynamic(wall));
    world.setKinematic(std::uint32_t(pusher), false);
    EXPECT_TRUE(world.isDynamic(pusher));
}

TEST(PhysicsBodies, BodiesMeetOnlyWhenEachMaskHoldsTheOtherLayer) {
    struct Case {
        std::uint8_t groundLayer, groundMask, boxLayer, boxMask;
        bool meet;
    };
    const Case cases[] = {{0, 0x02, 1, 0x01, true},
                          {0, 0x02, 1, 0x00, false},
                          {0, 0x00, 1, 0x01, false},
                          {3, 0xFF, 5, 0x08, true},
                          {3, 0xDF, 5, 0xFF, false}};
    for (const Case& c : cases) {
        Physics world;
        BodyDesc ground;
        ground.layer = c.groundLayer;
        ground.mask = c.groundMask;
        world.addBox(glm::vec3(10.0f, 1.0f, 10.0f), glm::vec3(0.0f, -1.0f, 0.0f), kIdentity, ground);
        BodyDesc desc = dynamicDesc();
        desc.layer = c.boxLayer;
        desc.mask = c.boxMask;
        const std::int32_t box = world.addBox(glm::vec3(0.5f), glm::vec3(0.0f, 0.6f, 0.0f), kIdentity, desc);
        run(world, 30);
        EXPECT_EQ(positionOf(world, box).y > 0.4f, c.meet) << int(c.groundMask) << " " << int(c.boxMask);
    }
}

TEST(PhysicsBodies, RefusedShapesAreLoggedAndMakeNothing) {
    Physics world;
    const std::vector<glm::vec3> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    const float nan = std::nanf("");
    struct Case {
        std::vector<glm::vec3> vertices;
        std::vector<std::uint32_t> indices;
    };
    const Case meshes[] = {{triangle, {0, 1}}, {triangle, {0, 1, 3}}, {{{0, 0, 0}, {1, nan, 0}, {0, 0, 1}}, {0, 1, 2}}};
    for (const Case& mesh : meshes) {
        Log::clear();
        EXPECT_EQ(world.addTriangleMesh(mesh.vertices, mesh.indices, glm::vec3(0.0f), staticDesc()), -1);
        EXPECT_TRUE(logged("Shape creation failed: "));
    }
    EXPECT_EQ(world.addConvexHull(triangle, glm::vec3(0.0f), kIdentity, dynamicDesc()), -1);
    EXPECT_EQ(world.addCylinder(-1.0f, 1.0f, glm::vec3(0.0f), kIdentity, dynamicDesc()), -1);
    EXPECT_EQ(world.bodyCount(), 0);
    // A mesh with a trailing partial triangle keeps its whole ones.
    EXPECT_GE(world.addTriangleMesh(triangle, {0, 1, 2, 0}, glm::vec3(0.0f), staticDesc()), 0);
}

TEST(PhysicsBodies, TheWorldHoldsAtMost16384Bodies) {
    Physics world;
    for (int i = 0; i < 16384; ++i) {
        ASSERT_GE(world.addSphere(0.1f, glm::vec3(float(i % 128), 0.0f, float(i / 128)), kIdentity, staticDesc()), 0);
    }
    EXPECT_EQ(world.addSphere(0.1f, glm::vec3(0.0f, 5.0f, 0.0f), kIdentity, staticDesc()), -1);
    EXPECT_EQ(world.bodyCount(), 16384);
}

TEST(PhysicsBodies, RemovedIdsStayDeadWhenTheirSlotIsReused) {
    Physics world;
    const std::int32_t first = world.addBox(glm::vec3(0.5f), glm::vec3(0.0f), kIdentity, dynamicDesc());
    world.removeBody(std::uint32_t(first));
    const std::int32_t second = world.addBox(glm::vec3(0.5f), glm::vec3(0.0f), kIdentity, dynamicDesc());
    EXPECT_NE(first, second);
    EXPECT_GE(second, 0);
    EXPECT_EQ(world.mass(std::uint32_t(first)), 0.0f);
    glm::vec3 p(7.0f);
    glm::quat q = kIdentity;
    EXPECT_FALSE(world.bodyTransform(std::uint32_t(first), p, q));
    EXPECT_EQ(p, glm::vec3(7.0f));
}

TEST(PhysicsBodies, TwoWorldsStepAlike) {
    auto build = [](Physics& world) {
        addGround(world, 0.5f);
        for (int i = 0; i < 12; ++i) {
            BodyDesc desc = dynamicDesc();
            desc.friction = 0.5f;
            const glm::quat spin = glm::angleAxis(0.3f * float(i), glm::normalize(glm::vec3(1, 2, 3)));
            world.addBox(glm::vec3(0.3f, 0.2f, 0.4f), glm::vec3(0.1f * float(i % 3), 1.0f + 0.7f * float(i), 0.0f),
                         spin, desc);
        }
    };
    auto first = std::make_unique<Physics>();
    auto second = std::make_unique<Physics>();
    build(*first);
    build(*second);
    run(*first, 600);
    first.reset(); // the other world lives on
    auto third = std::make_unique<Physics>();
    build(*third);
    run(*second, 600);
    run(*third, 600);
    EXPECT_EQ(second->stateHash(), third->stateHash());
}

TEST(PhysicsWorld, LayerNamesComeFromTheProjectOrTheBuiltInTable) {
    EXPECT_STREQ(Physics::layerName(8), "?");
    EXPECT_STREQ(Physics::layerName(-1), "?");
    EXPECT_STREQ(Physics::layerName(3), "Pickup");
    nlohmann::json& settings = Projects::editDescriptor().Settings;
    const nlohmann::json saved = settings;
    settings["collision"]["layers"] = {"", "Hero"};
    EXPECT_STREQ(Physics::layerName(0), "World");
    EXPECT_STREQ(Physics::layerName(1), "Hero");
    settings = saved;
    EXPECT_STREQ(Physics::layerName(1), "Player");
}

TEST(PhysicsWorld, GravityAndStartLine) {
    Log::clear();
    Physics world;
    EXPECT_EQ(world.gravity(), glm::vec3(0.0f, -9.81f, 0.0f));
    EXPECT_TRUE(logged("Bullet Physics initialised (steps on the calling thread, no worker threads)"));
    world.setGravity(glm::vec3(0.0f, -20.0f, 0.0f));
    BodyDesc desc = dynamicDesc();
    desc.linearDamping = 0;
    desc.gravityScale = 0.5f;
    const std::int32_t body = world.addSphere(0.5f, glm::vec3(0.0f), kIdentity, desc);
    run(world, 60);
    EXPECT_NEAR(world.linearVelocity(std::uint32_t(body)).y, -10.0f, 0.01f);
    world.clear();
    EXPECT_EQ(world.bodyCount(), 0);
    EXPECT_EQ(world.gravity(), glm::vec3(0.0f, -20.0f, 0.0f));
}
