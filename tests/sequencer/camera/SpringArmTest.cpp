// The spring arm on a real physics world: walls that cut the arm at once, regrowth at the recovery rate, the
// shortest arm a hit allows, ignored bodies, the field of view's rates and the placement without a world.

#include "sequencer/camera/SpringArm.h"
#include "physics/Physics.h"
#include "render/renderer/Camera.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace {

/// A world with one wall across the +Z axis, its near face `distance` metres from the origin.
struct WallWorld {
    Physics world;
    std::int32_t wall = -1;

    explicit WallWorld(float distance) {
        wall = world.addBox({5.0f, 5.0f, 0.5f}, {0.0f, 0.0f, distance + 0.5f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                            BodyDesc{});
        world.step(0.0f);
    }
};

/// Looks along -Z from the origin: the arm reaches back along +Z.
SpringArmInput straightBack(float length) {
    SpringArmInput input;
    input.pivot = {0.0f, 0.0f, 0.0f};
    input.length = length;
    input.fovTarget = 70.0f;
    return input;
}

} // namespace

TEST(SpringArm, AWallBehindTheShoulderCutsTheArmInOneFrameAndItGrowsBack) {
    WallWorld scene(2.0f);
    SpringArm arm;
    arm.length = 4.0f;
    Camera camera;
    arm.update(straightBack(4.0f), &scene.world, 0.05f, camera);
    EXPECT_NEAR(arm.length, 1.75f, 1e-3f);
    EXPECT_NEAR(camera.position.z, 1.75f, 1e-3f);
    EXPECT_NEAR(camera.position.x, 0.0f, 1e-6f);

    scene.world.removeBody(std::uint32_t(scene.wall));
    const float before = arm.length;
    arm.update(straightBack(4.0f), &scene.world, 0.05f, camera);
    EXPECT_NEAR(arm.length, before + (4.0f - before) * 6.0f * 0.05f, 1e-5f);
    for (int i = 0; i < 200; ++i) {
        arm.update(straightBack(4.0f), &scene.world, 0.05f, camera);
    }
    EXPECT_NEAR(arm.length, 4.0f, 1e-4f);
}

TEST(SpringArm, AHitNeverLetsTheCameraPassIt) {
    struct Case {
        float wall; ///< metres from the shoulder
        float length; ///< expected arm length
    };
    const Case cases[] = {{0.58f, 0.35f}, {0.4f, 0.2f}, {1.2f, 0.95f}};
    for (const Case& c : cases) {
        WallWorld scene(c.wall);
        SpringArm arm;
        arm.length = 3.0f;
        Camera camera;
        arm.update(straightBack(3.0f), &scene.world, 0.016f, camera);
        EXPECT_NEAR(arm.length, c.length, 1e-3f) << "wall at " << c.wall;
    }
}

TEST(SpringArm, IgnoredBodiesAndNoWorldLeaveTheArmLong) {
    WallWorld scene(2.0f);
    SpringArm arm;
    arm.length = 4.0f;
    Camera camera;
    SpringArmInput input = straightBack(4.0f);
    input.ignoreBody = scene.wall;
    arm.update(input, &scene.world, 0.05f, camera);
    EXPECT_EQ(arm.length, 4.0f);

    arm.update(straightBack(4.0f), nullptr, 0.05f, camera);
    EXPECT_EQ(arm.length, 4.0f);
    arm.update(straightBack(2.0f), nullptr, 0.05f, camera);
    EXPECT_EQ(arm.length, 2.0f) << "a shorter wanted length is taken at once";
    arm.update(straightBack(3.0f), nullptr, 0.1f, camera);
    EXPECT_NEAR(arm.length, 2.0f + 1.0f * 0.6f, 1e-5f) << "a longer one at the recovery rate";
}

TEST(SpringArm, PlacesTheCameraFromTheShoulderTowardTheWantedPoint) {
    SpringArm arm;
    arm.length = 3.0f;
    Camera camera;
    camera.roll = 7.0f;
    SpringArmInput input = straightBack(3.0f);
    input.pivot = {1.0f, 2.0f, 3.0f};
    input.yaw = 90.0f; // looks toward -X: back is +X, right is -Z
    input.pitch = 0.0f;
    arm.update(input, nullptr, 0.016f, camera);
    EXPECT_NEAR(glm::distance(camera.position, glm::vec3(4.0f, 2.0f, 3.0f)), 0.0f, 1e-5f);
    EXPECT_EQ(camera.yaw, 90.0f);
    EXPECT_EQ(camera.roll, 7.0f);

    input.sideOffset = 1.0f;
    arm.update(input, nullptr, 0.016f, camera);
    const glm::vec3 shoulder = input.pivot + glm::vec3(0.0f, 0.0f, -0.35f);
    const glm::vec3 wanted = input.pivot + glm::vec3(3.0f, 0.0f, -1.0f);
    const glm::vec3 expected = shoulder + glm::normalize(wanted - shoulder) * 3.0f;
    EXPECT_NEAR(glm::distance(camera.position, expected), 0.0f, 1e-5f);

    SpringArmInput still = straightBack(0.0f);
    arm.length = 0.0f;
    still.pitch = 30.0f;
    arm.update(still, nullptr, 0.016f, camera);
    EXPECT_EQ(camera.position, glm::vec3(0.0f));
}

TEST(SpringArm, FieldOfViewEasesAtItsRates) {
    struct Case {
        float from;
        float target;
        float rate;
        float dt;
        float expected;
    };
    const Case cases[] = {{70.0f, 52.0f, 0.0f, 0.01f, 70.0f * 0.86f + 52.0f * 0.14f},
                          {52.0f, 70.0f, 0.0f, 0.01f, 52.0f * 0.94f + 70.0f * 0.06f},
                          {70.0f, 52.0f, 1000.0f, 0.001f, 52.0f},
                          {70.0f, 52.0f, 1000.0f, 0.02f, 52.0f},
                          {70.0f, 52.0f, 2.0f, -0.1f, 70.0f}};
    for (const Case& c : cases) {
        SpringArm arm;
        arm.fov = c.from;
        SpringArmInput input = straightBack(2.0f);
        input.fovTarget = c.target;
        input.fovRate = c.rate;
        Camera camera;
        arm.update(input, nullptr, c.dt, camera);
        EXPECT_NEAR(arm.fov, c.expected, 1e-4f) << c.from << " -> " << c.target << " rate " << c.rate;
        EXPECT_EQ(camera.fov, arm.fov);
    }
}
