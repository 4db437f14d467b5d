#include "anim/PoseOps.h"
#include "anim/PoseAsset.h"
#include "anim/QuatMath.h"

#include "AnimTestModels.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

using namespace Anim;

namespace {

Pose randomPose(const ModelAsset& model, std::mt19937& random) {
    std::uniform_real_distribution<float> u(-1, 1);
    Pose p = model.restPose();
    for (size_t i = 0; i < p.translations.size(); ++i) {
        p.translations[i] += glm::vec3(u(random), u(random), u(random));
        p.rotations[i] = AnimMath::normalize(glm::vec4(u(random), u(random), u(random), u(random)));
        p.scales[i] = glm::vec3(1.5f + u(random), 1.5f + u(random), 1.5f + u(random));
    }
    return p;
}

void expectSameRotation(const glm::vec4& a, const glm::vec4& b, float tolerance) {
    EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, tolerance) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

} // namespace

TEST(PoseOps, AdditiveRoundTripsLocalAndMeshSpace) {
    auto model = AnimTest::sixtyFiveBones();
    const std::vector<int32_t> order = hierarchyOrder(*model);
    ASSERT_EQ(order.size(), 65u);
    std::mt19937 random(99);
    for (int round = 0; round < 20; ++round) {
        Pose pose = randomPose(*model, random);
        Pose reference = randomPose(*model, random);
        Pose additive, back;
        makeAdditive(pose, reference, additive);
        EXPECT_FALSE(additive.hasCurves);
        applyAdditive(reference, additive, 1.0f, back);
        for (size_t i = 0; i < 65; ++i) {
            EXPECT_LT(glm::length(back.translations[i] - pose.translations[i]), 1e-5f);
            EXPECT_LT(glm::length(back.scales[i] - pose.scales[i]), 1e-5f);
            expectSameRotation(back.rotations[i], pose.rotations[i], 1e-5f);
        }
        makeAdditiveMeshSpace(*model, order, pose, reference, additive);
        applyAdditiveMeshSpace(*model, order, reference, additive, 1.0f, back);
        std::vector<glm::vec4> want, got;
        globalRotations(*model, order, pose, want);
        globalRotations(*model, order, back, got);
        for (size_t i = 0; i < 65; ++i) {
            expectSameRotation(got[i], want[i], 1e-5f);
            expectSameRotation(back.rotations[i], pose.rotations[i], 1e-5f);
            EXPECT_LT(glm::length(back.translations[i] - pose.translations[i]), 1e-5f);
        }
    }
    // Against itself: zero, identity, unit; applying it changes nothing.
    Pose pose = randomPose(*model, random);
    Pose additive, out;
    makeAdditive(pose, pose, additive);
    EXPECT_EQ(additive.translations[3], glm::vec3(0));
    applyAdditive(pose, additive, 0.5f, out);
    EXPECT_LT(glm::length(out.translations[3] - pose.translations[3]), 1e-6f);
    // A short additive pose leaves the mesh-space apply as a copy.
    additive.rotations.pop_back();
    applyAdditiveMeshSpace(*model, order, pose, additive, 1.0f, out);
    EXPECT_EQ(out.rotations, pose.rotations);
    // Local weight 0.5: half the translation, scale 1 - 0.5 + 0.5 ratio.
    Pose base = model->restPose();
    Pose add;
    add.translations = {{2, 0, 0}};
    add.rotations = {{0, 0, 0, 1}};
    add.scales = {{3, 3, 3}};
    applyAdditive(base, add, 0.5f, base);
    EXPECT_EQ(base.translations[0], model->nodes[0].translation + glm::vec3(1, 0, 0));
    EXPECT_EQ(base.scales[0], glm::vec3(2));
}

TEST(PoseOps, LayeredBlendsAndOrder) {
    ModelAsset model;
    model.nodes = {AnimTest::node("a", -1), AnimTest::node("b", 3), AnimTest::node("c", -1), AnimTest::node("d", 2)};
    AnimTest::link(model);
    model.roots.clear(); // no root list: parentless nodes in index order
    EXPECT_EQ(hierarchyOrder(model), (std::vector<int32_t>{0, 2, 3, 1}));

    auto chain = AnimTest::threeBones();
    const std::vector<int32_t> order = hierarchyOrder(*chain);
    Pose base = chain->restPose();
    Pose blend = chain->restPose();
    const glm::vec4 turn = AnimMath::axisAngle({0, 0, 1}, 1.0f);
    blend.rotations[0] = turn;
    blend.translations[2] = {5, 5, 5};
    Pose out;
    blendPerBone(base, blend, {}, 1, out);
    EXPECT_EQ(out.translations, base.translations);
    blendPerBone(base, blend, {1, 1, 1}, 0, out);
    EXPECT_EQ(out.rotations, base.rotations);
    // Mesh space: weight 1 on the child, 0 on the parent: the child takes
    // the blend pose's model-space rotation, the parent keeps its own.
    blendPerBoneMeshSpace(*chain, order, base, blend, {0, 1, 0}, 1, out);
    expectSameRotation(out.rotations[0], base.rotations[0], 1e-6f);
    std::vector<glm::vec4> g;
    globalRotations(*chain, order, out, g);
    expectSameRotation(g[1], turn, 1e-6f);
    // q and -q blend alike.
    expectSameRotation(nlerpRotation(turn, -turn, 0.5f), turn, 1e-6f);
    expectSameRotation(slerpFromIdentity(-turn, 0.5f), slerpFromIdentity(turn, 0.5f), 1e-6f);
}

TEST(PoseOps, MaskWeightsAndCurveValues) {
    auto model = AnimTest::threeBones();
    EXPECT_EQ(boneMaskWeights(*model, -1, 2), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(boneMaskWeights(*model, 0, 1), (std::vector<float>{0.5f, 1, 1}));
    std::vector<float> w = boneMaskWeights(*model, 0, 2);
    EXPECT_NEAR(w[0], 1.0f / 3, 1e-6f);
    EXPECT_NEAR(w[1], 2.0f / 3, 1e-6f);
    EXPECT_EQ(w[2], 1.0f);
    EXPECT_EQ(boneMaskWeights(*model, 1, 0), (std::vector<float>{0, 1, 1}));
    // A huge depth does not overflow.
    EXPECT_GT(boneMaskWeights(*model, 0, 2147483647)[2], 0.0f);

    std::map<std::string, float> a{{"x", 1}}, b{{"y", 1}}, out;
    blendCurveValues(a, b, 0.25f, out);
    EXPECT_EQ(out, (std::map<std::string, float>{{"x", 0.75f}, {"y", 0.25f}}));
    std::map<std::string, float> self{{"x", 0.3f}};
    blendCurveValues(self, self, 0.7f, self);
    EXPECT_NEAR(self["x"], 0.3f, 1e-6f);
}

TEST(PoseAsset, ReadsWritesAndApplies) {
    PoseAsset asset;
    std::string error;
    EXPECT_FALSE(asset.fromJson(nlohmann::json::parse(R"({"poses": {}})"), &error));
    EXPECT_EQ(error, "a pose asset needs a \"poses\" list");
    auto j = nlohmann::json::parse(R"({"name": "Faces", "poses": [
        {"name": "p", "bones": {"Mid": {"t": [1, 2], "r": [0, 0, 2, 0]}, "Tip": {"r": [0, 0, 0, 0]}, "Root": 3}},
        {"name": "p", "bones": []}, {"name": "rest", "bones": {"Mid": {"t": [0, 1, 0], "s": [1, 1, 1]}}}]})");
    ASSERT_TRUE(asset.fromJson(j));
    EXPECT_EQ(asset.name, "Faces");
    ASSERT_EQ(asset.poses.size(), 3u);
    EXPECT_EQ(asset.poses[0].translations.at("Mid"), glm::vec3(0));
    EXPECT_EQ(asset.poses[0].rotations.at("Mid"), glm::vec4(0, 0, 1, 0));
    EXPECT_EQ(asset.poses[0].rotations.at("Tip"), glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(asset.poses[0].rotations.count("Root"), 0u);
    nlohmann::json out = asset.toJson();
    EXPECT_EQ(out["poses"][0]["bones"]["Tip"], nlohmann::json({{"r", {0.0, 0.0, 0.0, 1.0}}}));
    EXPECT_EQ(out["poses"][1]["bones"], nlohmann::json::object());
    EXPECT_EQ(out["type"], "pose_asset");

    auto model = AnimTest::threeBones();
    Pose pose = model->restPose();
    asset.applyPose(*model, 2, 0.7f, pose); // exactly the rest transforms: no change
    EXPECT_EQ(pose.translations[1], glm::vec3(0, 1, 0));
    asset.poses[2].translations["Mid"] = {0, 3, 0};
    asset.poses[2].rotations["Mid"] = AnimMath::axisAngle({0, 0, 1}, 1);
    asset.applyPose(*model, 2, -1, pose); // away from the stored value; rotation kept
    EXPECT_EQ(pose.translations[1], glm::vec3(0, -1, 0));
    EXPECT_EQ(pose.rotations[1], glm::vec4(0, 0, 0, 1));
    asset.applyPose(*model, 2, 0, pose);
    asset.applyPose(*model, 9, 1, pose);
    EXPECT_EQ(pose.translations[1], glm::vec3(0, -1, 0));

    // A pose that is not an object: the type error, with the poses emptied.
    EXPECT_THROW(asset.fromJson(nlohmann::json::parse(R"({"poses": [{"name": "kept"}, 3]})")),
                 nlohmann::json::type_error);
    ASSERT_EQ(asset.poses.size(), 1u);
    EXPECT_EQ(asset.poses[0].name, "kept");
}
