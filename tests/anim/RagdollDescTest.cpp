// A physics asset turned into a ragdoll description: part order, joints and their limits, size floors, collision
// pairs and every failure message; and the pose read back from body placements.

#include "AnimTestModels.h"

#include "anim/QuatMath.h"
#include "anim/RagdollDesc.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>

namespace {

using Anim::PhysicsAsset;

PhysicsAsset::Body body(const std::string& bone) {
    PhysicsAsset::Body b;
    b.bone = bone;
    b.center = glm::vec3(0.1f, 0.0f, 0.0f);
    return b;
}

std::vector<glm::mat4> restMatrices(const ModelAsset& model) {
    std::vector<glm::mat4> m;
    model.globalMatrices(model.restPose(), m);
    return m;
}

TEST(RagdollDescription, PartsFollowTheHierarchyWithTheirJoints) {
    auto model = AnimTest::humanoid();
    PhysicsAsset asset;
    asset.bodies = {body("LeftHand"), body("LeftForeArm"), body("LeftArm"), body("Spine"), body("Hips")};
    asset.bodies[0].radius = 0.0f;
    asset.bodies[0].length = 0.0f;
    asset.bodies[0].mass = 0.0f;
    PhysicsAsset::Joint elbow;
    elbow.parent = "LeftArm";
    elbow.child = "LeftForeArm";
    elbow.swing1 = 10.0f;
    elbow.collide = true;
    PhysicsAsset::Joint loose; // a parent bone without a body: a second root
    loose.parent = "Head";
    loose.child = "Spine";
    asset.constraints = {elbow, loose};
    asset.noCollide = {{"LeftHand", "Hips"}, {"LeftHand", "Head"}};
    const glm::mat4 world = glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0));
    Anim::Ragdoll ragdoll;
    std::string error;
    ASSERT_TRUE(asset.buildRagdoll(*model, restMatrices(*model), world, 0.0f, ragdoll, &error)) << error;
    // Depths: Hips 0, Spine 1, LeftArm 4, LeftForeArm 5, LeftHand 6.
    const std::vector<int32_t> nodes = {model->findNode("Hips"), model->findNode("Spine"), model->findNode("LeftArm"),
                                        model->findNode("LeftForeArm"), model->findNode("LeftHand")};
    EXPECT_EQ(ragdoll.partNodes, nodes);
    ASSERT_EQ(ragdoll.parts.size(), 5u);
    EXPECT_EQ(ragdoll.parts[0].parent, -1);
    EXPECT_EQ(ragdoll.parts[1].parent, -1); // hangs from "Head", which has no body
    EXPECT_EQ(ragdoll.parts[2].parent, 1); // LeftArm from the Spine body, its nearest ancestor with one
    EXPECT_EQ(ragdoll.parts[3].parent, 2);
    EXPECT_EQ(ragdoll.parts[4].parent, 3);
    EXPECT_FLOAT_EQ(ragdoll.parts[3].swing1, 10.0f); // the joint's own values
    EXPECT_FLOAT_EQ(ragdoll.parts[0].position.x, 5.0f);
    EXPECT_NEAR(ragdoll.parts[0].position.y, 1.0f, 1e-6f);
    // Scale 0 counts as 0.0001: sizes fall to their floors.
    EXPECT_FLOAT_EQ(ragdoll.parts[4].radius, 0.005f);
    EXPECT_FLOAT_EQ(ragdoll.parts[4].halfLength, 0.002f);
    EXPECT_FLOAT_EQ(ragdoll.parts[4].mass, 0.05f);
    EXPECT_NEAR(ragdoll.parts[4].offset.x, 0.1f * 0.0001f, 1e-9f);
    EXPECT_EQ(ragdoll.parts[0].shape, 1);
    EXPECT_EQ(ragdoll.noCollide, (std::vector<std::pair<int32_t, int32_t>>{{4, 0}}));
    EXPECT_EQ(ragdoll.collidePairs, (std::vector<std::pair<int32_t, int32_t>>{{2, 3}}));
}

TEST(RagdollDescription, DefaultLimitsOfABodyPart) {
    auto model = AnimTest::humanoid();
    for (const auto& [center, axis] : {std::pair{glm::vec3(0.3f, 0, 0), glm::vec3(1, 0, 0)},
                                       {glm::vec3(0.0f), glm::vec3(0, 1, 0)}}) {
        PhysicsAsset asset;
        asset.bodies = {body("LeftForeArm")};
        asset.bodies[0].center = center;
        Anim::Ragdoll ragdoll;
        ASSERT_TRUE(asset.buildRagdoll(*model, restMatrices(*model), glm::mat4(1.0f), 1.0f, ragdoll));
        const Anim::RagdollPart& p = ragdoll.parts[0];
        EXPECT_FLOAT_EQ(p.swing1, 60.0f);
        EXPECT_FLOAT_EQ(p.swing2, 60.0f);
        EXPECT_FLOAT_EQ(p.twistMin, -30.0f);
        EXPECT_FLOAT_EQ(p.twistMax, 30.0f);
        EXPECT_EQ(p.twistAxis, axis);
        EXPECT_FLOAT_EQ(p.fallbackTwist, 20.0f);
    }
}

TEST(RagdollDescription, FailuresInTheirOrder) {
    auto model = AnimTest::humanoid();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<glm::mat4> poisoned = restMatrices(*model);
    poisoned[size_t(model->findNode("Spine"))][1][2] = nan; // a NaN in the rotation, not the position
    std::vector<glm::mat4> few(3, glm::mat4(1.0f));
    PhysicsAsset::Joint backwards;
    backwards.parent = "LeftHand";
    backwards.child = "LeftArm";
    const struct {
        std::vector<std::string> bones;
        std::vector<PhysicsAsset::Joint> joints;
        const std::vector<glm::mat4>* matrices;
        const char* message;
        size_t partsMade;
    } cases[] = {
        {{}, {}, nullptr, "the Physics Asset has no bodies", 0},
        {{"Hips", "Tail"}, {}, nullptr, "the bone Tail is not in the model", 0},
        {{"Hips", "Spine", "Head"}, {}, &few, "the bone Head is not in the model", 0},
        {{"Hips", "Spine", "Head"}, {}, &poisoned, "the bone Spine is not a number", 1},
        {{"LeftArm", "LeftHand"}, {backwards}, nullptr, "the joint of LeftArm hangs it from LeftHand, which is below it",
         0},
    };
    const std::vector<glm::mat4> rest = restMatrices(*model);
    for (const auto& c : cases) {
        PhysicsAsset asset;
        for (const std::string& bone : c.bones)
            asset.bodies.push_back(body(bone));
        asset.constraints = c.joints;
        Anim::Ragdoll ragdoll;
        std::string error;
        EXPECT_FALSE(asset.buildRagdoll(*model, c.matrices ? *c.matrices : rest, glm::mat4(1.0f), 1.0f, ragdoll, &error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(ragdoll.parts.size(), c.partsMade) << c.message;
    }
}

TEST(RagdollDescription, PoseFromBodiesMovesBodyNodesAndCarriesTheRest) {
    auto model = AnimTest::humanoid();
    const int32_t hips = model->findNode("Hips"), leg = model->findNode("LeftUpLeg");
    // The hips' body lies 2 m up and turned a quarter about Y; the leg has no body and follows.
    const glm::quat turn = glm::angleAxis(1.5707964f, glm::vec3(0, 1, 0));
    Pose pose; // the wrong size: becomes the rest pose first
    Anim::poseFromBodies(*model, glm::mat4(1.0f), {hips, 99}, {glm::vec3(0, 2, 0), glm::vec3(7)},
                         {turn, glm::quat(1, 0, 0, 0)}, glm::vec3(1.0f), pose);
    ASSERT_EQ(pose.translations.size(), model->nodes.size());
    EXPECT_NEAR(pose.translations[size_t(hips)].y, 2.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(pose.rotations[size_t(hips)].y), std::sin(0.785398f), 1e-5f);
    EXPECT_EQ(pose.translations[size_t(leg)], model->nodes[size_t(leg)].translation);
}

} // namespace
