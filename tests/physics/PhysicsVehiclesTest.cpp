// Vehicles: gear changes, braking distance, turning circle, a car on its roof,
// removal and the descriptor's limits.

#include "PhysicsScene.h"

#include <cmath>

using namespace PhysicsScene;

namespace {

/// A 1500 kg car settled on flat ground of friction 1.
struct CarScene {
    Physics world;
    int car = -1;

    explicit CarScene(const glm::quat& rotation = kIdentity, float height = 1.0f) {
        addGround(world, 1.0f);
        VehicleDesc desc;
        desc.position = glm::vec3(0.0f, height, 0.0f);
        desc.rotation = rotation;
        car = world.addVehicle(desc);
        EXPECT_EQ(car, 0);
    }
    VehicleState state() {
        VehicleState s;
        EXPECT_TRUE(world.vehicleState(car, s));
        return s;
    }
    std::uint32_t body() const { return std::uint32_t(world.vehicleBody(car)); }
};

} // namespace

TEST(PhysicsVehicles, GearboxShiftsUpAboveFourThousandRpm) {
    CarScene scene;
    run(scene.world, 60);
    EXPECT_EQ(scene.state().wheelsInContact, 4);
    EXPECT_NEAR(scene.world.mass(scene.body()), 1500.0f, 0.5f);
    float rpmBefore = 0;
    int shifted = 0;
    for (int i = 0; i < 600 && shifted == 0; ++i) {
        scene.world.setVehicleInput(scene.car, 1.0f, 0.0f, 0.0f, 0.0f);
        const VehicleState before = scene.state();
        scene.world.step(kStep);
        const VehicleState after = scene.state();
        if (before.gear == 1 && after.gear == 2) {
            rpmBefore = after.engineRpm; // the engine speed that made it shift
            shifted = i;
        }
    }
    ASSERT_GT(shifted, 0);
    EXPECT_GT(rpmBefore, 4000.0f);
    EXPECT_GT(scene.state().forwardSpeed, 5.0f);
}

TEST(PhysicsVehicles, BrakingFromTwentyStopsWithinTheFrictionDistance) {
    CarScene scene;
    run(scene.world, 60);
    scene.world.setLinearVelocity(scene.body(), glm::vec3(0.0f, 0.0f, 20.0f));
    const float start = scene.state().position.z;
    int steps = 0;
    while (scene.state().forwardSpeed > 0.05f && steps < 600) {
        scene.world.setVehicleInput(scene.car, 0.0f, 0.0f, 1.0f, 0.0f);
        scene.world.step(kStep);
        ++steps;
    }
    const float distance = scene.state().position.z - start;
    const float mu = 1.0f; // grip on ground of friction 1 (its peak is 1.2)
    const float ideal = 20.0f * 20.0f / (2 * mu * 9.81f);
    EXPECT_GE(distance, ideal);
    EXPECT_LE(distance, 1.5f * ideal);
}

TEST(PhysicsVehicles, FullLockTurnsOnTheBicycleRadius) {
    CarScene scene;
    run(scene.world, 60);
    scene.world.setLinearVelocity(scene.body(), glm::vec3(0.0f, 0.0f, 5.0f));
    for (int i = 0; i < 60; ++i) {
        scene.world.setVehicleInput(scene.car, 0.1f, 1.0f, 0.0f, 0.0f);
        scene.world.step(kStep);
    }
    const float yawRate = scene.world.angularVelocity(scene.body()).y;
    const float speed = glm::length(scene.state().velocity);
    const float radius = speed / std::abs(yawRate);
    const float expected = 2.8f / std::tan(glm::radians(30.0f));
    EXPECT_NEAR(radius, expected, expected * 0.15f);
    EXPECT_LT(yawRate, 0.0f); // right turn: clockwise seen from above
    const VehicleState s = scene.state();
    // Front axles turn by the full 30 degrees, rear ones not at all.
    EXPECT_NEAR(std::abs(glm::dot(s.wheelRotation[0] * glm::vec3(0, 1, 0), s.rotation * glm::vec3(0, 0, 1))), 0.5f,
                1e-3f);
    EXPECT_NEAR(glm::dot(s.wheelRotation[2] * glm::vec3(0, 1, 0), s.rotation * glm::vec3(0, 0, 1)), 0.0f, 1e-3f);
}

TEST(PhysicsVehicles, CarOnItsRoofHasNoWheelOnTheGroundAndRemovalEndsIt) {
    CarScene scene(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 0, 1)), 0.6f);
    scene.world.step(kStep);
    EXPECT_EQ(scene.state().wheelsInContact, 0);
    const std::uint32_t body = scene.body();
    scene.world.removeVehicle(scene.car);
    VehicleState s;
    EXPECT_FALSE(scene.world.vehicleState(scene.car, s));
    EXPECT_EQ(scene.world.vehicleBody(scene.car), -1);
    EXPECT_EQ(scene.world.mass(body), 0.0f);
    EXPECT_EQ(scene.world.bodyCount(), 1);
    // The world steps on without it.
    run(scene.world, 5);
}

TEST(PhysicsVehicles, DescriptorLimits) {
    Physics world;
    VehicleDesc desc;
    desc.mass = 10;
    desc.halfExtents = glm::vec3(0.05f, 0.6f, 2.0f);
    const int car = world.addVehicle(desc);
    ASSERT_EQ(car, 0);
    EXPECT_NEAR(world.mass(std::uint32_t(world.vehicleBody(car))), 50.0f, 1e-3f);
    // The centre of mass sits 0.54 m below the chassis origin: the body rotates about it.
    world.setGravity(glm::vec3(0.0f));
    world.setAngularVelocity(std::uint32_t(world.vehicleBody(car)), glm::vec3(0.0f, 0.0f, 1.0f));
    world.step(0.1f);
    glm::vec3 p;
    glm::quat q;
    ASSERT_TRUE(world.bodyTransform(std::uint32_t(world.vehicleBody(car)), p, q));
    const glm::vec3 pivot = p + q * glm::vec3(0.0f, -0.54f, 0.0f);
    EXPECT_NEAR(glm::length(pivot - glm::vec3(0.0f, -0.54f, 0.0f)), 0.0f, 1e-3f);
    EXPECT_EQ(world.addVehicle(VehicleDesc{}), 1);
    world.clear();
    EXPECT_EQ(world.vehicleBody(0), -1);
}
