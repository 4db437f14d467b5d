#include "PoseTestModels.h"

#include "game/poses/Locomotion.h"
#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

using namespace tavrok;

namespace {

constexpr float kFrame = 1.0f / 60.0f;

glm::vec2 heading(float degrees, float speed) {
    const float a = glm::radians(degrees);
    return {speed * std::sin(a), speed * std::cos(a)};
}

LocomotionBlend settle(LocomotionState& state, glm::vec2 velocity, bool sprint, bool crouch, int frames) {
    LocomotionBlend b;
    for (int i = 0; i < frames; ++i)
        b = computeLocomotionBlend(state, LocomotionSpeeds{}, velocity, sprint, crouch, kFrame);
    return b;
}

} // namespace

TEST(Locomotion, StandingStillIsIdleAndDecays) {
    LocomotionState state;
    state.legYaw = 0.5f;
    state.lean = 0.1f;
    const LocomotionBlend b = settle(state, {0.1f, 0.1f}, false, false, 1);
    EXPECT_EQ(b.idle, 1.0f);
    EXPECT_EQ(b.walk, 0.0f);
    EXPECT_EQ(b.run, 0.0f);
    EXPECT_EQ(b.playRate, 1.0f);
    EXPECT_NEAR(b.legYaw, 0.4f, 1e-6f);
    EXPECT_NEAR(b.lean, 0.088f, 1e-6f);
}

TEST(Locomotion, BackwardHasHysteresis) {
    LocomotionState state;
    const struct {
        float degrees;
        bool backward;
        float legYaw;
    } steps[] = {{0, false, 0}, {100, false, -1.5707964f}, {120, true, 1.0471976f}, {100, true, 1.3962634f},
                 {90, false, -1.5707964f}};
    for (const auto& step : steps) {
        const LocomotionBlend b = settle(state, heading(step.degrees, 3.0f), false, false, 200);
        EXPECT_EQ(state.backward, step.backward) << step.degrees;
        EXPECT_EQ(b.playRate < 0.0f, step.backward) << step.degrees;
        EXPECT_NEAR(b.legYaw, step.legYaw, 1e-3f) << step.degrees;
    }
}

TEST(Locomotion, SprintClimbsIntoTheRunAndCrouchIntoTheWalk) {
    LocomotionState state;
    settle(state, heading(0, 4.9f), false, false, 10);
    EXPECT_EQ(state.runWeight, 0.0f);
    for (int i = 1; i <= 10; ++i) {
        const LocomotionBlend b = settle(state, heading(0, 4.9f), true, false, 1);
        EXPECT_NEAR(state.runWeight, 0.1f * float(i), 1e-5f);
        EXPECT_NEAR(b.run, 0.1f * float(i), 1e-5f);
        EXPECT_NEAR(b.walk + b.run, 1.0f, 1e-5f);
        EXPECT_EQ(b.idle, 0.0f);
    }
    const LocomotionBlend fast = settle(state, heading(0, 4.9f), true, false, 1);
    EXPECT_NEAR(fast.playRate, 1.0f, 1e-5f); // expected speed 4.9 x runScale 1
    // Sprinting slower than the walk speed fades the run out.
    settle(state, heading(0, 4.0f), true, false, 3);
    EXPECT_NEAR(state.runWeight, 0.7f, 1e-5f);

    LocomotionState crouch;
    for (int i = 1; i <= 8; ++i) {
        const LocomotionBlend b = settle(crouch, heading(0, 0.65f), false, true, 1);
        EXPECT_NEAR(crouch.crouchSpeed, std::min(0.65f, 0.078f * float(i)), 1e-5f);
        EXPECT_NEAR(b.crouchWalk, crouch.crouchSpeed / 0.65f, 1e-5f);
        EXPECT_EQ(b.playRate, 1.0f);
    }
}

TEST(Locomotion, TwistTurnsThePelvisAndGivesTheChestBack) {
    auto model = PoseTest::fighter();
    const int spine[3] = {model->findNode("spine_01"), model->findNode("spine_02"), model->findNode("spine_03")};
    const int pelvis = model->findNode("pelvis");
    Pose pose = model->restPose();
    twistLowerBody(*model, pose, pelvis, spine, 0.0019f, -0.0019f);
    EXPECT_TRUE(PoseTest::sameBits(pose, model->restPose()));

    twistLowerBody(*model, pose, pelvis, spine, 0.6f, 0.0f);
    std::vector<glm::mat4> globals;
    model->globalMatrices(pose, globals);
    const glm::vec3 pelvisX = glm::normalize(glm::vec3(globals[size_t(pelvis)][0]));
    EXPECT_NEAR(std::atan2(-pelvisX.z, pelvisX.x), 0.6f, 1e-5f);
    const glm::vec3 chestX = glm::normalize(glm::vec3(globals[size_t(spine[2])][0]));
    EXPECT_NEAR(glm::length(chestX - glm::vec3(1, 0, 0)), 0.0f, 1e-5f);

    // A pelvis without a parent turns about model +y directly.
    auto bare = PoseTest::fighter();
    bare->nodes[size_t(bare->findNode("pelvis"))].parent = -1;
    bare->nodes[0].children.clear();
    bare->roots = {0, bare->findNode("pelvis")};
    bare->nodes[size_t(bare->findNode("pelvis"))].rotation = rotX(0.3f);
    Pose tilted = bare->restPose();
    const int noSpine[3] = {-1, -1, -1};
    twistLowerBody(*bare, tilted, bare->findNode("pelvis"), noSpine, 0.5f, 0.0f);
    const glm::vec4 expected = quatMul(rotY(0.5f), rotX(0.3f));
    EXPECT_NEAR(glm::length(tilted.rotations[size_t(bare->findNode("pelvis"))] - expected), 0.0f, 1e-6f);
}
