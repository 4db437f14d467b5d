#include "PoseTestModels.h"

#include "game/poses/BodyPoses.h"
#include "game/poses/FighterSkeleton.h"
#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace tavrok;

namespace {

/// A pose off the rest pose, as clips would leave it.
Pose clipPose(const ModelAsset& model) {
    Pose pose = model.restPose();
    for (size_t i = 0; i < pose.rotations.size(); ++i)
        pose.rotations[i] = quatNormalizeOr(glm::vec4(0.02f * float(i % 5), 0.01f * float(i % 3), 0.0f, 1.0f));
    return pose;
}

glm::mat3 orientation(const ModelAsset& model, const Pose& pose, int node) {
    std::vector<glm::mat4> globals;
    model.globalMatrices(pose, globals);
    return orthonormalBasis(globals[size_t(node)]);
}

} // namespace

TEST(BodyPoses, WeightZeroLeavesThePoseBitForBit) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    using Call = std::function<void(Pose&)>;
    const Call calls[] = {
        [&](Pose& p) { applyRelaxedStance(*model, s, p, 0.0f, 1.0f, 1.0f); },
        [&](Pose& p) { applyCrouchPose(*model, s, p, 0.0f); },
        [&](Pose& p) { applySlidePose(*model, s, p, 0.001f); },
        [&](Pose& p) { applyAirborneArms(*model, s, p, 0.0f); },
        [&](Pose& p) { applySkydivePose(*model, s, p, 0.0f, 1.0f, 3.0f); },
        [&](Pose& p) { applyBank(*model, s, p, 0.001f); },
        [&](Pose& p) { applyHangingArms(*model, s, p, {0.3f, 2, 0.1f}, {-0.3f, 2, 0.1f}, 0.0f); },
    };
    for (const Call& call : calls) {
        Pose pose = clipPose(*model);
        call(pose);
        EXPECT_TRUE(PoseTest::sameBits(pose, clipPose(*model)));
        // ... and weight 1 changes it.
    }
    Pose pose = clipPose(*model);
    applyAirborneArms(*model, s, pose, 1.0f);
    EXPECT_FALSE(PoseTest::sameBits(pose, clipPose(*model)));
}

TEST(BodyPoses, SkydivePitchesThePelvisByTheDive) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    const glm::mat3 rest = orientation(*model, model->restPose(), s.pelvis);
    for (auto [dive, pitch] : {std::pair{0.0f, 1.3264502f}, std::pair{1.0f, 2.8274333f}}) {
        Pose pose = clipPose(*model);
        applySkydivePose(*model, s, pose, 1.0f, dive, 0.0f);
        const glm::mat3 turned = orientation(*model, pose, s.pelvis) * glm::transpose(rest);
        const glm::vec4 q = quatNormalizeOr(quatFromMat3(turned));
        EXPECT_NEAR(2.0f * std::acos(std::fabs(q.w)), pitch, 1e-4f);
        EXPECT_NEAR(std::fabs(q.x), std::sin(pitch * 0.5f), 1e-4f); // about the model's x axis
    }
    // The flutter: the same pose again one period (2 pi / 9 s) later.
    Pose a = model->restPose(), b = model->restPose();
    applySkydivePose(*model, s, a, 1.0f, 0.0f, 0.3f);
    applySkydivePose(*model, s, b, 1.0f, 0.0f, 0.3f + 6.2831853f / 9.0f);
    EXPECT_LT(PoseTest::poseDifference(a, b), 1e-4f);
}

TEST(BodyPoses, SlideSetsThePelvisHeightFromTheLeg) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    for (float raised : {0.0f, 0.3f}) {
        Pose pose = model->restPose();
        pose.translations[size_t(s.pelvis)].y += raised;
        const glm::vec3 pelvis = PoseTest::positionOf(*model, pose, "pelvis");
        const glm::vec3 thigh = PoseTest::positionOf(*model, pose, "thigh_l");
        const glm::vec3 calf = PoseTest::positionOf(*model, pose, "calf_l");
        applySlidePose(*model, s, pose, 1.0f);
        const float expected = 0.96f * glm::length(calf - thigh) + 0.09f + (pelvis.y - thigh.y);
        EXPECT_NEAR(PoseTest::positionOf(*model, pose, "pelvis").y, expected, 1e-5f);
    }
}

TEST(BodyPoses, CrouchAimsAHeadLookingUpAtTheGroundAhead) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    Pose pose = model->restPose();
    // Forward turned straight up once the crouch has bent the spine 3 x 0.17 rad forward.
    pose.rotations[size_t(s.head)] = rotX(-1.5707964f + 0.51f);
    applyCrouchPose(*model, s, pose, 1.0f);
    const glm::mat3 rest = orientation(*model, model->restPose(), s.head);
    const glm::vec3 face = orientation(*model, pose, s.head) * glm::transpose(rest) * glm::vec3(0, 0, 1);
    EXPECT_NEAR(glm::length(face - glm::vec3(0, -0.11971220f, 0.99280864f)), 0.0f, 1e-4f);
}

TEST(BodyPoses, BankNeedsOnlyThePelvis) {
    auto model = PoseTest::fighter({"thigh_l"});
    const FighterSkeleton s = buildFighterSkeleton(*model);
    ASSERT_FALSE(s.valid);
    Pose pose = model->restPose();
    applyBank(*model, s, pose, 0.3f);
    const glm::vec4 q = quatFromMat3(orientation(*model, pose, s.pelvis));
    EXPECT_NEAR(glm::length(q - rotZ(0.3f)), 0.0f, 1e-5f);
}

TEST(BodyPoses, HangingArmsPutBothGripsOnTheBar) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    const glm::vec3 left(0.3f, 1.8f, 0.15f), right(-0.3f, 1.8f, 0.15f);
    Pose pose = model->restPose();
    applyHangingArms(*model, s, pose, left, right, 1.0f);
    std::vector<glm::mat4> globals;
    model->globalMatrices(pose, globals);
    for (int side = 0; side < 2; ++side) {
        const glm::mat4& hand = globals[size_t(s.hand[side])];
        const glm::vec3 grip = glm::vec3(hand[3]) + orthonormalBasis(hand) * s.grip[side];
        EXPECT_LT(glm::length(grip - (side == 0 ? left : right)), 0.002f) << side;
    }
}
