// Automatic ragdolls: body parts from bone names, the humanoid ragdoll, the
// generated one (size scale, helper bones, tips, heads, masses, joints,
// no-collide pairs), segment distances, and the per-model asset cache.

#include "anim/Ragdoll.h"
#include "anim/PhysicsAssets.h"
#include "anim/QuatMath.h"

#include "AnimTestModels.h"
#include "BvhReader.h"
#include "LogSupport.h"
#include "TestSupport.h"
#include "assets/Assets.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <tuple>

using namespace Anim;

namespace {

/// A model of named nodes with parents and translations, without skins
/// unless asked, its bounds `height` tall.
std::shared_ptr<ModelAsset> bones(const std::vector<std::tuple<std::string, int, glm::vec3>>& list, float height,
                                  std::vector<int32_t> skinJoints = {}) {
    auto model = std::make_shared<ModelAsset>();
    model->name = "Thing";
    for (const auto& [name, parent, at] : list)
        model->nodes.push_back(AnimTest::node(name, parent, at));
    AnimTest::link(*model);
    model->boundsMax.y = height;
    if (!skinJoints.empty()) {
        ModelSkin skin;
        skin.joints = std::move(skinJoints);
        model->skins.push_back(skin);
    }
    return model;
}

const PhysicsAsset::Body* bodyOn(const PhysicsAsset& asset, const std::string& bone) {
    const int32_t i = asset.findBody(bone);
    return i < 0 ? nullptr : &asset.bodies[size_t(i)];
}

float distance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(a - b);
}

/// Where a body's shape axis (+Y) points in the bone's frame.
glm::vec3 axisOf(const PhysicsAsset::Body& body) {
    return AnimMath::rotate(body.rotationQuat(), glm::vec3(0, 1, 0));
}

} // namespace

TEST(Ragdolls, BodyPartsFromBoneNames) {
    struct Case {
        const char* name;
        BodyPart part;
    } cases[] = {
        {"rig:LeftUpLeg", UpperLeg},
        {"pelvis", Torso},
        {"LeftHandIndex1", Hand},
        {"Tail", OtherPart},
        {"LeftForeArm", Forearm},
        {"LeftToeBase", Toe},
        {"LeftFoot", Foot},
        {"Neck1", Neck},
        {"HeadTop_End", Head},
        {"spine_01", Torso},
        {"thigh_l", UpperLeg},
        {"calf_r", LowerLeg},
        {"LeftLeg", LowerLeg},
        {"clavicle_l", Clavicle},
        {"upperarm_l", UpperArm},
        {"LeftArm", UpperArm},
        {"lowerarm_r", Forearm},
        {"LeftShoulder", Clavicle},
        {"ball_l", Toe},
        {"ankle.L", Foot},
        {"wrist_r", Hand},
        {"Chest", Torso},
        {"RHipJoint", Torso},
        {"knee_l", LowerLeg},
        {"Palm.R", Hand},
        {"Jaw", OtherPart},
        {"", OtherPart},
        {"ARM_L", UpperArm},
    };
    for (const Case& c : cases)
        EXPECT_EQ(boneBodyPart(c.name), c.part) << c.name;
}

TEST(Ragdolls, HumanoidRagdollFromTheTable) {
    auto model = AnimTest::humanoid();
    model->name = "Hero";
    const PhysicsAsset asset = humanoidPhysicsAsset(*model);
    EXPECT_EQ(asset.name, "Humanoid");
    EXPECT_EQ(asset.model, "Hero");
    ASSERT_EQ(asset.bodies.size(), 11u);
    EXPECT_EQ(asset.constraints.size(), 10u);
    EXPECT_TRUE(asset.noCollide.empty());
    EXPECT_TRUE(asset.validate(model.get()));

    // The thigh runs from the hip (0.1, 0.95, 0) to the knee (0.1, 0.5, 0.02).
    const PhysicsAsset::Body* thigh = bodyOn(asset, "LeftUpLeg");
    ASSERT_NE(thigh, nullptr);
    const glm::vec3 d(0.0f, -0.45f, 0.02f);
    EXPECT_EQ(thigh->shape, PhysicsAsset::Capsule);
    EXPECT_FLOAT_EQ(thigh->radius, 0.08f);
    EXPECT_NEAR(thigh->length, glm::length(d) - 0.16f, 1e-6f);
    EXPECT_LT(distance(thigh->center, d * 0.5f), 1e-6f);
    EXPECT_LT(distance(axisOf(*thigh), glm::normalize(d)), 1e-5f);
    EXPECT_EQ(thigh->mass, 8.0f);
    // The head points away from the chest, 0.24 long: radius 0.1, the shortest straight part.
    const PhysicsAsset::Body* head = bodyOn(asset, "Head");
    ASSERT_NE(head, nullptr);
    EXPECT_FLOAT_EQ(head->radius, 0.1f);
    EXPECT_FLOAT_EQ(head->length, 0.04f);
    EXPECT_LT(distance(head->center, glm::vec3(0, 0.12f, 0)), 1e-6f);
    const PhysicsAsset::Joint& forearm = asset.constraints[size_t(asset.findJoint(*bodyOn(asset, "LeftForeArm")))];
    EXPECT_EQ(forearm.parent, "LeftArm");
    EXPECT_EQ(forearm.swing1, 60.0f);
    EXPECT_EQ(forearm.swing2, 60.0f);
    EXPECT_EQ(forearm.twistMin, -30.0f);
    EXPECT_EQ(forearm.twistMax, 30.0f);
    EXPECT_LT(distance(forearm.twistAxis, glm::vec3(1, 0, 0)), 1e-6f);
    EXPECT_FALSE(forearm.collide);
    EXPECT_EQ(asset.findJoint(*bodyOn(asset, "Hips")), -1);

    // Sizes are taken in the world frame of the import transform: twice as large, a longer thigh.
    model->rootTransform = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    EXPECT_NEAR(bodyOn(humanoidPhysicsAsset(*model), "LeftUpLeg")->length, 2.0f * glm::length(d) - 0.16f, 1e-6f);

    // A missing table or tip bone gives no bodies at all.
    for (const char* missing : {"Neck1", "RightForeArm", "LeftHand"}) {
        auto partial = AnimTest::humanoid();
        partial->nodes[size_t(partial->findNode(missing))].name = "Renamed";
        const PhysicsAsset none = humanoidPhysicsAsset(*partial);
        EXPECT_TRUE(none.bodies.empty() && none.constraints.empty() && none.name.empty()) << missing;
    }
}

TEST(Ragdolls, SizeScaleFollowsTheModelsHeight) {
    struct Case {
        float height, importScale, scale;
    } cases[] = {{1.8f, 1.0f, 1.0f},          {3.6f, 1.0f, 2.0f},    {0.9f, 2.0f, 1.0f},
                 {0.05f, 1.0f, 1.0f / 18.0f}, {100.0f, 1.0f, 20.0f}, {0.0f, 1.0f, 1.0f / 18.0f}};
    for (const Case& c : cases) {
        // A lone bone: its tip lies 0.1 S up, a capsule of radius 0.045 S centred 0.05 S up.
        auto model = bones({{"Bone", -1, glm::vec3(0.0f)}}, c.height);
        model->scale = c.importScale;
        const PhysicsAsset asset = generatePhysicsAsset(*model);
        ASSERT_EQ(asset.bodies.size(), 1u) << c.height;
        EXPECT_NEAR(asset.bodies[0].center.y, 0.05f * c.scale, 1e-6f * c.scale) << c.height;
        EXPECT_NEAR(asset.bodies[0].radius, 0.045f * c.scale, 1e-6f * c.scale) << c.height;
    }
}

TEST(Ragdolls, GeneratedBodiesTipsAndHelpers) {
    // No skins: every node is a candidate. Rig aids get no body, but an end
    // bone still gives its parent a tip.
    auto model = bones({{"Armature", -1, {0, 0, 0}},
                        {"Hips", 0, {0, 1, 0}},
                        {"Spine", 1, {0, 0.3f, 0}},
                        {"Spine_end", 2, {0, 0.2f, 0}},
                        {"thigh_twist_01", 1, {0.1f, -0.2f, 0}},
                        {"ik_foot_root", 0, {0.3f, 0, 0}},
                        {"weapon_socket", 1, {0.4f, 0, 0}},
                        {"root", 0, {0, 0, 1}},
                        {"LeftHand", 1, {0.4f, 0, 0}},
                        {"Head", 2, {0, 0.2f, 0}},
                        {"Finger", 1, {-0.4f, 0, 0}},
                        {"Nail", 10, {-0.05f, 0, 0}}},
                       1.8f);
    model->name = "";
    const PhysicsAsset asset = generatePhysicsAsset(*model);
    EXPECT_EQ(asset.name, "PhysicsAsset");
    std::vector<std::string> names;
    for (const PhysicsAsset::Body& b : asset.bodies)
        names.push_back(b.bone);
    EXPECT_EQ(names, (std::vector<std::string>{"Hips", "Spine", "Head", "LeftHand"}));
    EXPECT_TRUE(asset.validate(model.get()));

    // The spine's tip is its end bone, 0.2 up: a torso capsule as wide as it may be.
    const PhysicsAsset::Body& spine = *bodyOn(asset, "Spine");
    EXPECT_FLOAT_EQ(spine.radius, 0.13f);
    EXPECT_FLOAT_EQ(spine.length, 0.01f);
    EXPECT_LT(distance(spine.center, glm::vec3(0, 0.1f, 0)), 1e-6f);
    // A leaf hand reaches half its 0.4 distance to the hips, along the way it came.
    const PhysicsAsset::Body& hand = *bodyOn(asset, "LeftHand");
    EXPECT_FLOAT_EQ(hand.radius, 0.04f);
    EXPECT_FLOAT_EQ(hand.length, 0.12f);
    EXPECT_LT(distance(axisOf(hand), glm::vec3(1, 0, 0)), 1e-6f);
    // A leaf head reaches 0.9 of its 0.2 distance: a sphere of 0.6 x 0.18.
    const PhysicsAsset::Body& head = *bodyOn(asset, "Head");
    EXPECT_EQ(head.shape, PhysicsAsset::Sphere);
    EXPECT_NEAR(head.radius, 0.108f, 1e-6f);
    EXPECT_LT(distance(head.center, glm::vec3(0, 0.09f, 0)), 1e-6f);
    EXPECT_NEAR(head.mass, 4.0f / 3.0f * 3.14159265f * 0.108f * 0.108f * 0.108f * 1000.0f, 1e-3f);
    // The finger (0.05 to its nail) and the nail are too short; joints follow the nearest ancestor body.
    std::vector<std::string> joints;
    for (const PhysicsAsset::Joint& j : asset.constraints)
        joints.push_back(j.parent + ">" + j.child);
    EXPECT_EQ(joints, (std::vector<std::string>{"Hips>Spine", "Spine>Head", "Hips>LeftHand"}));
    const PhysicsAsset::Joint& neck = asset.constraints[1];
    EXPECT_EQ(std::make_pair(neck.swing1, neck.twistMax), std::make_pair(35.0f, 40.0f));
    EXPECT_LT(distance(neck.twistAxis, glm::vec3(0, 1, 0)), 1e-6f);
    EXPECT_EQ(std::make_pair(asset.constraints[2].swing2, asset.constraints[2].twistMin),
              std::make_pair(40.0f, -20.0f));

    // Without the helper test the aids get bodies too; with skins only skinned joints count.
    RagdollOptions everything;
    everything.skipHelperBones = false;
    EXPECT_GT(generatePhysicsAsset(*model, everything).bodies.size(), asset.bodies.size());
    auto skinned =
        bones({{"Hips", -1, {0, 1, 0}}, {"Spine", 0, {0, 0.3f, 0}}, {"Chest", 1, {0, 0.3f, 0}}}, 1.8f, {0, 2});
    const PhysicsAsset fromSkin = generatePhysicsAsset(*skinned);
    ASSERT_EQ(fromSkin.bodies.size(), 2u); // no spine; the hips have no skinned child, the chest is a leaf
    EXPECT_EQ(fromSkin.bodies[1].bone, "Chest");
    EXPECT_NEAR(fromSkin.bodies[0].center.y, 0.05f, 1e-6f); // 0.1 S up without ancestor or tip
    EXPECT_NEAR(fromSkin.bodies[1].center.y, 0.15f, 1e-6f); // half of the 0.6 from the hips
    ASSERT_EQ(fromSkin.constraints.size(), 1u);
    EXPECT_EQ(fromSkin.constraints[0].parent, "Hips");
}

TEST(Ragdolls, MassesPairsAndRepeatedNames) {
    auto model = AnimTest::humanoid();
    model->boundsMax.y = 1.8f;
    model->name = "Hero";
    RagdollOptions options;
    const PhysicsAsset asset = generatePhysicsAsset(*model, options);
    EXPECT_EQ(asset.name, "Hero_Physics");
    EXPECT_TRUE(asset.validate(model.get()));
    for (const PhysicsAsset::Body& b : asset.bodies)
        EXPECT_GE(b.mass, 0.3f) << b.bone;
    auto paired = [&](const PhysicsAsset& a, const char* x, const char* y) {
        for (const PhysicsAsset::NoCollidePair& p : a.noCollide)
            if (p.joins(x, y))
                return true;
        return false;
    };
    EXPECT_FALSE(paired(asset, "LeftUpLeg", "RightUpLeg")); // 0.2 apart: over 0.08 + 0.08 + 0.01
    // Thighs of radius 0.08 pair up when they lie closer than 0.17, the size scale's 0.01 included.
    for (auto [apart, pair] : {std::pair{0.16f, true}, std::pair{0.18f, false}}) {
        auto legs = bones({{"Hips", -1, {0, 1, 0}},
                           {"LeftUpLeg", 0, {apart / 2, -0.05f, 0}},
                           {"LeftLeg", 1, {0, -0.45f, 0}},
                           {"RightUpLeg", 0, {-apart / 2, -0.05f, 0}},
                           {"RightLeg", 3, {0, -0.45f, 0}}},
                          1.8f);
        const PhysicsAsset legAsset = generatePhysicsAsset(*legs);
        EXPECT_EQ(paired(legAsset, "LeftUpLeg", "RightUpLeg"), pair) << apart;
        EXPECT_FALSE(paired(legAsset, "LeftLeg", "RightLeg")) << apart; // radius 0.06: not closer than 0.13
        EXPECT_EQ(legAsset.noCollide.size(), pair ? 1u : 0u); // joined bodies never need a pair
    }

    options.totalMass = 50.0f;
    float sum = 0.0f;
    for (const PhysicsAsset::Body& b : generatePhysicsAsset(*model, options).bodies)
        sum += b.mass;
    EXPECT_NEAR(sum, 50.0f, 1e-3f);

    // Two nodes of one name make one body, so the asset stays valid.
    auto twins = bones({{"Hips", -1, {0, 1, 0}}, {"Bone", 0, {0, 0.3f, 0}}, {"Bone", 0, {0.3f, 0, 0}}}, 1.8f);
    const PhysicsAsset twinAsset = generatePhysicsAsset(*twins);
    EXPECT_EQ(twinAsset.bodies.size(), 2u);
    std::string error;
    EXPECT_TRUE(twinAsset.validate(twins.get(), &error)) << error;

    EXPECT_TRUE(generatePhysicsAsset(ModelAsset()).bodies.empty());
}

TEST(Ragdolls, SegmentDistanceAgreesWithDenseSampling) {
    std::mt19937 random(99);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto point = [&] { return glm::vec3(unit(random), unit(random), unit(random)); };
    float worst = 0.0f;
    for (int i = 0; i < 300; ++i) {
        const glm::vec3 a0 = point(), a1 = i % 7 == 0 ? a0 : point(), b0 = point();
        const glm::vec3 b1 = i % 5 == 0 ? b0 + (a1 - a0) * 0.5f : i % 11 == 0 ? b0 : point(); // parallel, point
        float sampled = 1e9f;
        for (int s = 0; s <= 200; ++s)
            for (int t = 0; t <= 200; ++t)
                sampled = std::min(
                    sampled, glm::distance(a0 + (a1 - a0) * (float(s) / 200.0f), b0 + (b1 - b0) * (float(t) / 200.0f)));
        const float exact = segmentDistance(a0, a1, b0, b1);
        EXPECT_LE(exact, sampled + 1e-5f);
        worst = std::max(worst, sampled - exact);
    }
    EXPECT_LT(worst, 0.02f); // the grid's spacing bounds how far sampling overshoots
    EXPECT_FLOAT_EQ(segmentDistance({0, 0, 0}, {0, 0, 0}, {3, 4, 0}, {3, 4, 0}), 5.0f);
    EXPECT_FLOAT_EQ(segmentDistance({0, 0, 0}, {2, 0, 0}, {1, 1, 0}, {3, 1, 0}), 1.0f);
    EXPECT_FLOAT_EQ(segmentDistance({0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {4, 1, 0}), std::sqrt(5.0f));
}

TEST(Ragdolls, AssetOfAModelIsMadeOncePerModelObject) {
    clearPhysicsAssetCaches();
    auto model = std::shared_ptr<ModelAsset>(AnimTest::humanoid());
    auto first = physicsAssetFor(model, "");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "Humanoid");
    EXPECT_EQ(physicsAssetFor(model, ""), first);
    EXPECT_EQ(physicsAssetFor(nullptr, ""), nullptr);

    TestSupport::TempDir dir;
    Assets::setContentRoot(dir.path().string()); // the loader reads only inside the content's places
    const std::string missing = dir.file("missing.kphys");
    const int before = TestSupport::countLogged("Physics Asset " + missing);
    EXPECT_EQ(physicsAssetFor(model, missing), first);
    EXPECT_EQ(physicsAssetFor(model, missing), first);
    EXPECT_EQ(TestSupport::countLogged("Physics Asset " + missing), before + 1);
    PhysicsAsset file;
    file.name = "FromFile";
    ASSERT_TRUE(file.save(dir.file("a.kphys")));
    auto loaded = physicsAssetFor(nullptr, dir.file("a.kphys"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->name, "FromFile");
    EXPECT_EQ(physicsAssetFor(model, dir.file("a.kphys")), loaded);

    // A model without the humanoid bones gets a generated asset; a new model object at the same address too.
    // (Sanitizer builds never hand out a freed address again: there the
    // new model simply lies elsewhere.)
    model = AnimTest::humanoidApart();
    first = physicsAssetFor(model, "");
    const ModelAsset* address = model.get();
    model.reset();
    model = AnimTest::humanoidAt(address);
    model->nodes[4].name = "UpperNeck"; // no "Neck1"
    model->name = "Other";
    if (model.get() != address)
        std::printf("note: the new model lies at another address\n");
    auto generated = physicsAssetFor(model, "");
    EXPECT_NE(generated, first);
    EXPECT_EQ(generated->name, "Other_Physics");
    clearPhysicsAssetCaches();
    EXPECT_NE(physicsAssetFor(model, ""), generated); // made afresh
    clearPhysicsAssetCaches();
}

TEST(Ragdolls, MotionCaptureSkeletonGetsTheHumanoidRagdoll) {
    const char* path = "/usr/share/assimp/models/BVH/01_01.bvh";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    auto model = AnimTest::readBvh(path, 2, 0.01f);
    ASSERT_NE(model, nullptr);
    const PhysicsAsset asset = humanoidPhysicsAsset(*model);
    EXPECT_EQ(asset.name, "Humanoid");
    EXPECT_EQ(asset.bodies.size(), 11u);
    EXPECT_EQ(asset.constraints.size(), 10u);
    EXPECT_TRUE(asset.noCollide.empty());
    std::string error;
    EXPECT_TRUE(asset.validate(model.get(), &error)) << error;
    const PhysicsAsset generated = generatePhysicsAsset(*model);
    EXPECT_TRUE(generated.validate(model.get(), &error)) << error;
    EXPECT_GE(generated.bodies.size(), 11u);
}
