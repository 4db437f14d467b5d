#include "PoseTestModels.h"

#include "game/poses/FighterSkeleton.h"
#include "game/poses/PoseRig.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tavrok;

namespace {

float angleBetween(const glm::vec4& a, const glm::vec4& b) {
    return 2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(a, b))));
}

} // namespace

TEST(PoseRig, RotationBetweenOppositeVectorsIsAHalfTurnAboutAPerpendicular) {
    const glm::vec3 cases[] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {0.6f, 0, 0.8f}};
    for (const glm::vec3& u : cases) {
        const glm::vec4 q = rotationBetween(u, -u);
        EXPECT_FLOAT_EQ(q.w, -4.371139e-8f);
        const glm::vec3 axis(q.x, q.y, q.z);
        EXPECT_NEAR(glm::dot(axis, u), 0.0f, 1e-6f);
        EXPECT_NEAR(glm::length(quatRotate(q, u) + u), 0.0f, 1e-5f);
        if (std::fabs(u.y) < 0.5f) {
            EXPECT_NEAR(axis.y, 0.0f, 1e-6f); // horizontal axis when u is not vertical
        }
    }
    const glm::vec4 q = rotationBetween({1, 0, 0}, {0, 1, 0});
    EXPECT_NEAR(glm::length(quatRotate(q, {1, 0, 0}) - glm::vec3(0, 1, 0)), 0.0f, 1e-6f);
}

TEST(PoseRig, TwoBoneIKClampsItsReach) {
    const glm::vec3 root(0.1f, 1.0f, 0.0f);
    const float l1 = 0.3f, l2 = 0.2f;
    const struct {
        glm::vec3 target;
        float reach;
        glm::vec3 dir;
    } cases[] = {
        {root + glm::vec3(2, 0, 0), 0.998f * 0.5f, {1, 0, 0}},
        {root, 0.1f + 0.005f, {0, 0, 1}},
        {root + glm::vec3(0, -0.4f, 0), 0.4f, {0, -1, 0}},
    };
    for (const auto& c : cases) {
        const TwoBoneSolution s = twoBoneIK(root, c.target, l1, l2, {0, 0, 1}, {0, 0, 0});
        EXPECT_NEAR(glm::length(s.end - (root + c.reach * c.dir)), 0.0f, 1e-5f);
        EXPECT_NEAR(glm::length(s.mid - root), l1, 1e-5f);
        EXPECT_NEAR(glm::length(s.end - s.mid), l2, 1e-5f);
    }
}

TEST(PoseRig, SolveArmPutsTheGripOnTheTargetAndBlendsByWeight) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    const glm::vec3 aims[] = {{-0.3f, 1.2f, 0.35f}, {-0.45f, 1.5f, 0.2f}, {-0.1f, 1.3f, 0.4f}};
    for (const glm::vec3& point : aims) {
        Pose pose = model->restPose();
        const HandTarget target = handTargetFromGrip(s, 1, point, {0, 0.3f, 1}, {0, -1, -0.3f});
        PoseRig rig(*model, pose);
        solveArm(rig, s, 1, target, 1.0f, {-0.8f, -1.3f, -0.55f});
        const glm::mat4& hand = rig.globals[size_t(s.hand[1])];
        const glm::vec3 grip = glm::vec3(hand[3]) + orthonormalBasis(hand) * s.grip[1];
        EXPECT_LT(glm::length(grip - point), 0.001f);
        const glm::mat3 turned = orthonormalBasis(hand);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(glm::length(turned[c] - target.rotation[c]), 0.0f, 1e-4f);

        Pose half = model->restPose();
        PoseRig halfRig(*model, half);
        solveArm(halfRig, s, 1, target, 0.5f, {-0.8f, -1.3f, -0.55f});
        const Pose rest = model->restPose();
        for (int bone : {s.upperarm[1], s.lowerarm[1], s.hand[1]}) {
            const float full = angleBetween(rest.rotations[size_t(bone)], pose.rotations[size_t(bone)]);
            const float part = angleBetween(rest.rotations[size_t(bone)], half.rotations[size_t(bone)]);
            EXPECT_NEAR(part, 0.5f * full, 1e-3f) << bone;
        }
    }
}

TEST(PoseRig, CurlsReachTheirShareOfTheCurlAngle) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    for (float weight : {0.25f, 1.0f}) {
        Pose pose = model->restPose();
        curlFingers(*model, s, pose, 1, weight);
        int seen = 0;
        for (const FingerCurl& curl : s.fingerCurl[1]) {
            EXPECT_NEAR(angleBetween(curl.rest, pose.rotations[size_t(curl.node)]), weight * curl.angle, 1e-4f);
            seen += curl.angle == 0.55f || curl.angle == 0.75f || curl.angle == 0.35f;
        }
        EXPECT_EQ(seen, 9);
    }
    Pose pose = model->restPose();
    curlFingers(*model, s, pose, 1, 0.003f);
    EXPECT_TRUE(PoseTest::sameBits(pose, model->restPose()));
}

TEST(PoseRig, BoneOperationsKeepTheParent) {
    auto model = PoseTest::fighter();
    Pose pose = model->restPose();
    PoseRig rig(*model, pose);
    const int arm = model->findNode("lowerarm_l"), hand = model->findNode("hand_l");
    const glm::vec3 elbow = rig.position(arm);
    aimBone(rig, arm, hand, {0, -1, 0}, 1.0f);
    EXPECT_NEAR(glm::length(rig.position(arm) - elbow), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(glm::normalize(rig.position(hand) - elbow) - glm::vec3(0, -1, 0)), 0.0f, 1e-5f);
    turnBone(rig, arm, 1.5707964f); // a yaw of the downward forearm leaves it pointing down
    EXPECT_NEAR(glm::normalize(rig.position(hand) - elbow).y, -1.0f, 1e-5f);
}

TEST(PoseRig, SubtreeRefreshesEqualAFullRecomputation) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    Pose pose = model->restPose();
    PoseRig rig(*model, pose);
    rotateBone(rig, s.spine[1], rotX(0.3f));
    relaxBone(rig, s.neck, -0.2f, 0.5f);
    solveArm(rig, s, 0, handTargetFromGrip(s, 0, {0.3f, 1.2f, 0.3f}, {0, 0.3f, 1}, {0, -1, 0}), 0.6f, {1, -1, 0});
    turnBone(rig, s.pelvis, 0.4f);
    const std::vector<glm::mat4> incremental = rig.globals;
    rig.refresh();
    ASSERT_EQ(incremental.size(), rig.globals.size());
    EXPECT_EQ(std::memcmp(incremental.data(), rig.globals.data(), incremental.size() * sizeof(glm::mat4)), 0);
}
