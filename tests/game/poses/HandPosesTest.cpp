#include "PoseTestModels.h"

#include "assets/mesh/Mesh.h"
#include "game/poses/FighterSkeleton.h"
#include "game/poses/HoldFrames.h"
#include "game/poses/PoseRig.h"
#include "game/poses/ToolPoses.h"
#include "game/poses/WeaponPose.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

using namespace tavrok;

namespace {

WeaponAim rifle(float yaw) {
    WeaponAim aim;
    aim.aimYaw = yaw;
    aim.holdRange = {0.42f, -0.02f, 0.3f, -0.03f};
    aim.rearLength = 0.2f;
    aim.gripDrop = 0.05f;
    return aim;
}

glm::mat4 globalOf(const ModelAsset& model, const Pose& pose, int node) {
    std::vector<glm::mat4> globals;
    model.globalMatrices(pose, globals);
    return globals[size_t(node)];
}

} // namespace

TEST(WeaponPose, RifleStanceSettlesAndTheGripFollowsTheAim) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    float arm[3] = {0, 0, 0};
    Pose pose;
    glm::mat4 frame(1.0f);
    const WeaponAim aim = rifle(0.7f); // the settled stance faces the aim: the chest does not turn
    for (int i = 0; i < 80; ++i) {
        pose = model->restPose();
        frame = applyWeaponHold(*model, s, pose, arm, aim, 1.0f);
    }
    EXPECT_NEAR(arm[1], 0.7f, 1e-4f);
    const glm::vec3 shoulder = PoseTest::positionOf(*model, model->restPose(), "upperarm_r");
    const glm::mat3 view = quatToMat3(rotY(0.7f));
    const glm::vec3 expected = shoulder + glm::vec3(0.035f, -0.115f, 0.06f) + view * glm::vec3(0, -0.05f, 0.2f);
    EXPECT_NEAR(glm::length(glm::vec3(frame[3]) - expected), 0.0f, 1e-5f);
    // The posed right hand carries the weapon where the pose said.
    const glm::mat4 held = weaponHoldFrame(s, globalOf(*model, pose, s.hand[1]));
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(glm::length(held[c] - frame[c]), 0.0f, 2e-3f) << c;

    // A shot's recoil tips the aim up by 0.1 rad and moves the grip back and up along it.
    WeaponAim kicked = aim;
    kicked.recoil = 1.0f;
    Pose other = model->restPose();
    const glm::mat4 kick = applyWeaponHold(*model, s, other, arm, kicked, 1.0f);
    EXPECT_NEAR(kick[2].y, std::sin(0.1f), 1e-5f);
    const glm::mat3 up(kick);
    const glm::vec3 moved = expected - view * glm::vec3(0, -0.05f, 0.2f) + up * glm::vec3(0, -0.05f, 0.2f) +
                            up * glm::vec3(0, 0.012f, -0.06f);
    EXPECT_NEAR(glm::length(glm::vec3(kick[3]) - moved), 0.0f, 1e-5f);
}

TEST(WeaponPose, SupportHandSlidesBackUntilItReaches) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    const glm::vec3 shoulder = PoseTest::positionOf(*model, model->restPose(), "upperarm_l");
    const float reach = 0.54f;
    const struct {
        float far, nearest;
        bool reachesFar;
    } cases[] = {{0.2f, 0.1f, true}, {1.5f, 0.2f, false}, {3.0f, 2.5f, false}};
    for (const auto& c : cases) {
        float arm[3] = {0, 0.7f, 0};
        WeaponAim aim = rifle(0.7f);
        aim.holdRange = {c.far, 0.0f, c.nearest, 0.0f};
        Pose pose = model->restPose();
        applyWeaponHold(*model, s, pose, arm, aim, 1.0f);
        if (c.reachesFar) {
            EXPECT_FLOAT_EQ(arm[2], c.far);
        } else {
            EXPECT_LT(arm[2], c.far);
            EXPECT_GE(arm[2], c.nearest - 1e-6f);
            const float wrist = glm::length(PoseTest::positionOf(*model, pose, "hand_l") - shoulder);
            if (arm[2] > c.nearest + 1e-4f) {
                EXPECT_LE(wrist, 0.985f * reach + 1e-3f);
            } else {
                EXPECT_NEAR(arm[2], c.nearest, 1e-5f);
            }
        }
    }
    // Without support the left arm keeps its clip pose.
    float arm[3] = {0, 0.7f, 0};
    WeaponAim aim = rifle(0.7f);
    aim.supportWeight = 0.0f;
    Pose pose = model->restPose();
    applyWeaponHold(*model, s, pose, arm, aim, 1.0f);
    for (int bone : {s.upperarm[0], s.lowerarm[0], s.hand[0], s.fingerCurl[0][0].node})
        EXPECT_EQ(pose.rotations[size_t(bone)], model->restPose().rotations[size_t(bone)]);
}

TEST(ToolPoses, SwingKeysAndFade) {
    float h = -1.0f;
    const SwingKey start = swingKeyAt(0.0f, 0.5f, 0, false, h);
    EXPECT_EQ(h, 0.0f);
    EXPECT_FLOAT_EQ(start.twist, -0.5f);
    const SwingKey strike = swingKeyAt(0.12f, 0.5f, 0, false, h);
    const float t = std::pow(0.03f / 0.09f, 1.7f);
    EXPECT_NEAR(t, 0.154f, 1e-3f);
    EXPECT_NEAR(strike.twist, -0.5f + 0.72f * t, 1e-5f);
    EXPECT_EQ(h, 1.0f);
    const SwingKey end = swingKeyAt(0.6f, 0.5f, 1, false, h);
    EXPECT_FLOAT_EQ(end.twist, -0.42f);
    EXPECT_NEAR(h, 0.71f, 0.005f);
    swingKeyAt(0.009f, 0.05f, 0, false, h); // a duration below 0.1 s counts as 0.1 s
    EXPECT_FLOAT_EQ(h, 0.5f);
    const SwingKey chained = swingKeyAt(0.0f, 0.5f, 0, true, h);
    EXPECT_FLOAT_EQ(chained.twist, -0.42f); // starts from the other variant's end
    EXPECT_EQ(h, 1.0f);
}

TEST(ToolPoses, TheSwingEndsInTheCarry) {
    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    float arm[3] = {0, 0, 0};
    Pose swing = model->restPose(), carry = model->restPose();
    applyToolSwing(*model, s, swing, arm, 0.79f, 0.5f, 1, false, 1.0f);
    applyToolCarry(*model, s, carry, 1.0f);
    const glm::mat4 a = globalOf(*model, swing, s.hand[1]), b = globalOf(*model, carry, s.hand[1]);
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(glm::length(a[c] - b[c]), 0.0f, 1e-4f) << c;
    // Mid-swing the hand is elsewhere and the support share grows.
    Pose mid = model->restPose();
    applyToolSwing(*model, s, mid, arm, 0.25f, 0.5f, 0, false, 1.0f);
    EXPECT_GT(glm::length(glm::vec3(globalOf(*model, mid, s.hand[1])[3]) - glm::vec3(b[3])), 0.05f);
}

TEST(HoldFrames, ItemFrameGripAndHangHeight) {
    auto noHand = PoseTest::fighter({"hand_r"});
    const FighterSkeleton broken = buildFighterSkeleton(*noHand);
    EXPECT_EQ(itemHoldFrame(*noHand, broken, glm::mat4(2.0f), 1, 0.5f, 0.0f), glm::mat4(1.0f));

    // A glider whose lowest part is a bar 1 unit wide centred at x = 0.1.
    ModelAsset glider;
    glider.nodes.resize(1);
    glider.nodes[0].mesh = 0;
    glider.nodes[0].translation = {0.0f, 2.0f, 0.0f};
    glider.roots = {0};
    auto mesh = std::make_shared<Mesh>();
    for (glm::vec3 p : {glm::vec3(-0.4f, 0, 0.1f), glm::vec3(0.6f, 0.03f, 0.3f), glm::vec3(0.0f, 1.0f, 0.0f),
                        glm::vec3(3.0f, 0.5f, 0.0f)}) {
        MeshVertex v;
        v.position = p;
        mesh->vertices.push_back(v);
    }
    glider.meshes.resize(1);
    glider.meshes[0].parts.push_back({mesh, 0});
    const GliderGrip grip = measureGliderGrip(glider);
    EXPECT_NEAR(grip.x, 0.1f, 1e-6f);
    EXPECT_NEAR(grip.y, 2.02f, 1e-6f);
    EXPECT_NEAR(grip.z, 0.2f, 1e-6f);
    EXPECT_NEAR(grip.w, 0.5f, 1e-6f);
    EXPECT_EQ(measureGliderGrip(ModelAsset()), GliderGrip(0, 0, 0, 0.5f));

    auto model = PoseTest::fighter();
    const FighterSkeleton s = buildFighterSkeleton(*model);
    const float shoulder = 1.47f;
    EXPECT_NEAR(gliderHangHeight(*model, s, 3.0f, 0.15f), shoulder + 0.2f, 1e-5f);
    const float r = 0.92f * 0.54f;
    EXPECT_NEAR(gliderHangHeight(*model, s, 0.19f, 0.15f), shoulder + std::sqrt(r * r - 0.0225f), 1e-5f);
    EXPECT_EQ(gliderHangHeight(*noHand, broken, 0.3f, 0.15f), 1.75f);
}
