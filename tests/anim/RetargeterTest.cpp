// Retargeters: their files and cache, and retargeting poses and clips from
// one skeleton onto another (bone maps, translation scale, root motion, IK
// chains, reference alignment, and a motion-capture clip onto itself).

#include "anim/Retargeter.h"
#include "anim/AnimJson.h"
#include "anim/BoneNames.h"
#include "anim/ClipBake.h"
#include "anim/QuatMath.h"
#include "anim/RigAssets.h"

#include "AnimTestModels.h"
#include "BvhReader.h"
#include "LogSupport.h"
#include "TestSupport.h"
#include "assets/Assets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <limits>

using namespace Anim;
using nlohmann::json;

namespace {

const char* const motionCapturePath = "/usr/share/assimp/models/BVH/01_01.bvh";

std::string retargeterError(const std::string& text) {
    Retargeter retargeter;
    retargeter.name = "Kept";
    std::string error;
    if (retargeterFromJson(retargeter, json::parse(text), &error))
        return "ok";
    return error;
}

Retargeter fullRetargeter() {
    Retargeter r;
    r.name = "Hero to Giant";
    r.source = buildHumanoidRig(*AnimTest::humanoid());
    r.target = r.source;
    r.target.name = "Giant";
    r.target.chains.resize(2);
    r.chains = {{"LeftLeg", "LeftLeg", true, 0.25f}, {"Spine", "Spine", false, 1.0f}};
    r.sourcePose = {{"LeftArm", AnimMath::normalize(glm::vec4(0.1f, 0.2f, 0.3f, 0.9f))}};
    r.targetPose = {{"RightArm", glm::vec4(0, 0, 0.70710677f, 0.70710677f)}, {"Hips", glm::vec4(0, 0, 0, 1)}};
    r.rootTranslation = false;
    r.scale = 0.333f;
    return r;
}

} // namespace

TEST(RetargeterFiles, WriteReadWriteIsByteIdentical) {
    TestSupport::TempDir dir;
    const Retargeter original = fullRetargeter();
    std::string error;
    ASSERT_TRUE(writeRetargeterFile(original, dir.file("a.json"), &error)) << error;
    Retargeter back;
    ASSERT_TRUE(readRetargeterFile(back, dir.file("a.json"), &error)) << error;
    ASSERT_TRUE(writeRetargeterFile(back, dir.file("b.json"), &error)) << error;
    EXPECT_EQ(TestSupport::readFile(dir.file("a.json")), TestSupport::readFile(dir.file("b.json")));
    EXPECT_EQ(back.name, original.name);
    EXPECT_EQ(ikRigToJson(back.source), ikRigToJson(original.source));
    EXPECT_EQ(ikRigToJson(back.target), ikRigToJson(original.target));
    ASSERT_EQ(back.chains.size(), 2u);
    EXPECT_TRUE(back.chains[0].ik);
    EXPECT_EQ(back.chains[0].blendToSource, 0.25f);
    EXPECT_EQ(back.sourcePose, original.sourcePose);
    EXPECT_EQ(back.targetPose, original.targetPose);
    EXPECT_FALSE(back.rootTranslation);
    EXPECT_EQ(back.scale, 0.333f);

    // Every key is written, in byte order, chains with their four fields.
    const json j = retargeterToJson(original);
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"chains", "name", "rootTranslation", "scale", "source", "sourcePose",
                                              "target", "targetPose", "type"}));
    EXPECT_EQ(j["type"], "retargeter");
    EXPECT_EQ(j["chains"][1].size(), 4u);
    EXPECT_EQ(j["source"]["type"], "ik_rig");
}

TEST(RetargeterFiles, ReadFailures) {
    struct Case {
        const char* text;
        const char* message; ///< the start of the error text
    } cases[] = {
        {R"({"source": {"chains": []}})", "a retargeter needs a source and a target rig"},
        {R"({"target": {"chains": []}})", "a retargeter needs a source and a target rig"},
        {"[]", "a retargeter needs a source and a target rig"},
        {R"({"source": "no/such/rig.json", "target": {"chains": []}})", "cannot read the rig no/such/rig.json"},
        {R"({"source": {"chains": []}, "target": {"name": "x"}})", "an IK rig needs a \"chains\" list"},
        {R"({"source": {"chains": [5]}, "target": {"chains": []}})", "[json.exception.type_error.302]"},
        {R"({"source": {"chains": []}, "target": 7})", "an IK rig needs a \"chains\" list"},
        {R"({"source": {"chains": []}, "target": {"chains": []}, "name": 5})", "[json.exception.type_error.302]"},
        {R"({"source": {"chains": []}, "target": {"chains": []}, "chains": [3]})", "[json.exception.type_error.302]"},
        {R"({"source": {"chains": []}, "target": {"chains": []}, "chains": [{"ik": 1}]})",
         "[json.exception.type_error.302] type must be boolean"},
        {R"({"source": {"chains": []}, "target": {"chains": []}, "chains": [{"blendToSource": true}]})",
         "[json.exception.type_error.302] type must be number, but is boolean"},
        {R"({"source": {"chains": []}, "target": {"chains": []}, "chains": [{"source": 1}]})",
         "[json.exception.type_error.302] type must be string"},
        {R"({"source": {"chains": []}, "target": {"chains": []}, "scale": "2"})",
         "[json.exception.type_error.302] type must be number, but is string"},
        {R"({"source": {"chains": []}, "target": {"chains": []}, "rootTranslation": 1})",
         "[json.exception.type_error.302] type must be boolean"},
        {R"({"source": {"chains": []}, "target": {"chains": []}})", "ok"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(retargeterError(c.text).rfind(c.message, 0), 0u) << c.text << " gave " << retargeterError(c.text);

    // A document without a target leaves the retargeter as it was.
    Retargeter kept = fullRetargeter();
    EXPECT_FALSE(retargeterFromJson(kept, json::parse(R"({"source": {"chains": []}})")));
    EXPECT_EQ(kept.name, "Hero to Giant");
    EXPECT_EQ(kept.chains.size(), 2u);

    TestSupport::TempDir dir;
    std::string error;
    EXPECT_FALSE(readRetargeterFile(kept, dir.file("missing.json"), &error));
    EXPECT_EQ(error, "cannot open " + dir.file("missing.json"));
}

TEST(RetargeterFiles, LooseValuesReadWithTheirDefaults) {
    Retargeter r;
    ASSERT_TRUE(retargeterFromJson(r, json::parse(R"({"source": {"chains": []}, "target": {"chains": []},
        "chains": [{}], "sourcePose": {"A": [0, 0, 0, 2], "B": [1, 2, 3], "C": [0, 0, 0, 0], "D": [1e30, 0, 0, 0],
        "E": [0, "1", 0, 1], "F": 4, "G": [3, 0, 4, 0, 9]}, "targetPose": 5})")));
    ASSERT_EQ(r.chains.size(), 1u);
    EXPECT_EQ(r.chains[0].source, "");
    EXPECT_EQ(r.chains[0].target, "");
    EXPECT_FALSE(r.chains[0].ik);
    EXPECT_EQ(r.chains[0].blendToSource, 1.0f);
    const glm::vec4 identity(0, 0, 0, 1);
    EXPECT_EQ(r.sourcePose["A"], identity);
    EXPECT_EQ(r.sourcePose["B"], identity);
    EXPECT_EQ(r.sourcePose["C"], identity);
    EXPECT_EQ(r.sourcePose["D"], glm::vec4(1, 0, 0, 0));
    EXPECT_EQ(r.sourcePose["E"], identity);
    EXPECT_EQ(r.sourcePose["F"], identity);
    EXPECT_EQ(r.sourcePose["G"], glm::vec4(0.6f, 0, 0.8f, 0));
    EXPECT_TRUE(r.targetPose.empty());
    EXPECT_TRUE(r.rootTranslation);
    EXPECT_EQ(r.scale, 1.0f);
    const json back = retargeterToJson(r);
    EXPECT_EQ(back["rootTranslation"], true);
    EXPECT_EQ(back["scale"], 1.0);

    // Chains that are not a list are ignored; a huge scale saturates.
    ASSERT_TRUE(retargeterFromJson(r, json::parse(R"({"source": {"chains": []}, "target": {"chains": []},
        "chains": "LeftLeg", "scale": 1e300})")));
    EXPECT_TRUE(r.chains.empty());
    EXPECT_EQ(r.scale, std::numeric_limits<float>::max());
}

TEST(RetargeterFiles, RigsByPathAreWrittenInlineAndTheLoaderCaches) {
    TestSupport::TempDir dir;
    const std::string root = Assets::contentRoot();
    Assets::setContentRoot(dir.path().string());
    clearAnimationAssetCaches();
    ASSERT_TRUE(TestSupport::writeFile(dir.file("rig.json"),
                                       R"({"name": "FromFile", "root": "Hips", "chains": [{"name": "Spine"}]})"));
    ASSERT_TRUE(TestSupport::writeFile(dir.file("r.json"), R"({"source": "rig.json", "target": "rig.json"})"));
    auto loaded = loadRetargeter(dir.file("r.json"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->source.name, "FromFile");
    EXPECT_EQ(loadRetargeter(dir.file("r.json")), loaded);
    const json written = retargeterToJson(*loaded);
    ASSERT_TRUE(written["source"].is_object());
    EXPECT_EQ(written["source"]["chains"][0]["name"], "Spine");
    EXPECT_EQ(written["target"]["root"], "Hips");

    EXPECT_EQ(loadRetargeter(""), nullptr);
    const int before = TestSupport::countLogged("Retargeter " + dir.file("bad.json"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(loadRetargeter(dir.file("bad.json")), nullptr);
    EXPECT_EQ(TestSupport::countLogged("Retargeter " + dir.file("bad.json")), before + 1);
    clearAnimationAssetCaches();
    EXPECT_NE(loadRetargeter(dir.file("r.json")), loaded); // read afresh
    clearAnimationAssetCaches();
    Assets::setContentRoot(root);
}

namespace {

/// "Root" with a straight chain of `count` bones named prefix0.. spaced
/// `spacing` apart along +Y.
std::shared_ptr<ModelAsset> straightChain(const std::string& prefix, int count, float spacing) {
    auto model = std::make_shared<ModelAsset>();
    model->nodes.push_back(AnimTest::node("Root", -1));
    for (int i = 0; i < count; ++i)
        model->nodes.push_back(AnimTest::node(prefix + std::to_string(i), i, {0, spacing, 0}));
    AnimTest::link(*model);
    return model;
}

/// The humanoid test model twice as large, its hips at height 2.5 (feet at 0.6).
std::shared_ptr<ModelAsset> giant() {
    auto model = AnimTest::humanoid();
    for (ModelNode& n : model->nodes)
        n.translation *= 2.0f;
    model->nodes[0].translation = {0, 2.5f, 0};
    return model;
}

Retargeter humanoidRetargeter(std::vector<Retargeter::ChainMap> chains) {
    Retargeter r;
    r.source = buildHumanoidRig(*AnimTest::humanoid());
    r.target = r.source;
    r.chains = std::move(chains);
    return r;
}

glm::vec3 modelPosition(const ModelAsset& model, const Pose& pose, const std::string& bone) {
    std::vector<glm::mat4> m;
    model.globalMatrices(pose, m);
    return glm::vec3(m[size_t(model.findNode(bone))][3]);
}

float distance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(a - b);
}

} // namespace

TEST(Retargeting, BoneMapsFollowChainsByCountOrByLength) {
    auto source = straightChain("A", 3, 0.5f);
    auto target = straightChain("B", 5, 0.2f);
    target->nodes[1].translation.y = 0.1f; // B0; B1 lies 0.2 above it, B2 0.3 above B1
    target->nodes[3].translation.y = 0.3f;
    Retargeter r;
    r.source.root = "Root";
    r.source.chains = {{"Arm", "A0", "A2", ""}};
    r.target.root = "Root";
    r.target.chains = {{"Arm", "B0", "B4", ""}, {"Short", "B0", "B2", ""}, {"Whole", "Root", "B1", ""}};
    r.chains = {{"Arm", "Arm"}, {"Missing", "Arm"}};
    RetargetContext context;
    context.prepare(r, *source, *target);
    EXPECT_TRUE(context.ready);
    EXPECT_EQ(context.boneMap, (std::vector<int32_t>{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(context.sourceRoot, 0);
    EXPECT_EQ(context.targetRoot, 0);

    // Equal counts map bone for bone (B1 lies at 0.4 of the short chain, yet
    // takes A1); later mappings overwrite, the root too.
    r.chains = {{"Arm", "Arm"}, {"Arm", "Short"}, {"Arm", "Whole"}};
    context.prepare(r, *source, *target);
    EXPECT_EQ(context.boneMap, (std::vector<int32_t>{1, 2, 3, 3, 2, 3}));
}

TEST(Retargeting, TranslationScaleMeasuresHipsAboveFeet) {
    auto source = AnimTest::humanoid();
    auto target = giant();
    struct Case {
        const char* chain;
        const char* sourceRoot;
        const char* targetRoot;
        float scale;
        float expected;
    } cases[] = {
        {"LeftLeg", "Hips", "Hips", 1.0f, 2.0f}, // (2.5 - 0.6) / (1 - 0.05)
        {"Spine", "Hips", "Hips", 0.5f, 1.25f}, // no leg: heights above the origin, 2.5 / 1
        {"LeftLeg", "Nope", "Hips", 0.5f, 0.5f}, // no source root
        {"LeftLeg", "Hips", "Nope", 3.0f, 3.0f}, // no target root
    };
    for (const Case& c : cases) {
        Retargeter r = humanoidRetargeter({{c.chain, c.chain}});
        r.source.root = c.sourceRoot;
        r.target.root = c.targetRoot;
        r.scale = c.scale;
        RetargetContext context;
        EXPECT_NEAR(context.prepare(r, *source, *target), c.expected, 1e-5f) << c.chain << " " << c.sourceRoot;
        EXPECT_EQ(context.translationScale, context.prepare(r, *source, *target));
    }
}

TEST(Retargeting, RotationsAndRootMotionTransfer) {
    auto source = AnimTest::humanoid();
    auto target = giant();
    // The source thigh rests twisted about its own axis (its knee where it was):
    // the delta from the reference is taken in model space.
    const glm::vec4 twist = AnimMath::axisAngle({0, 1, 0}, 0.7f);
    source->nodes[6].rotation = twist;
    source->nodes[7].translation = AnimMath::rotate(AnimMath::inverse(twist), source->nodes[7].translation);
    Retargeter r = humanoidRetargeter({{"LeftLeg", "LeftLeg"}});
    Pose pose = source->restPose();
    pose.translations[0] += glm::vec3(0.1f, 0.0f, 0.2f);
    const glm::vec4 bend = AnimMath::axisAngle({1, 0, 0}, 0.6f);
    pose.rotations[6] = AnimMath::mul(bend, twist); // LeftUpLeg
    pose.rotations[9] = bend; // RightUpLeg: not mapped
    pose.curves = {1.0f};
    pose.hasCurves = true;
    Pose out;
    r.retargetPose(*source, pose, *target, out);
    ASSERT_EQ(out.rotations.size(), target->nodes.size());
    EXPECT_FALSE(out.hasCurves);
    EXPECT_TRUE(out.curves.empty());
    // The root moves by the source's offset times the hip ratio 2.
    EXPECT_LT(distance(modelPosition(*target, out, "Hips"), glm::vec3(0.2f, 2.5f, 0.4f)), 1e-5f);
    // The mapped thigh turns as the source's did; the unmapped one keeps its reference rotation.
    const glm::vec3 sourceKnee = modelPosition(*source, pose, "LeftLeg") - modelPosition(*source, pose, "LeftUpLeg");
    const glm::vec3 targetKnee = modelPosition(*target, out, "LeftLeg") - modelPosition(*target, out, "LeftUpLeg");
    EXPECT_LT(distance(targetKnee, sourceKnee * 2.0f), 1e-5f);
    EXPECT_LT(distance(targetKnee, AnimMath::rotate(bend, glm::vec3(0, -0.9f, 0.04f))), 1e-5f);
    EXPECT_EQ(out.rotations[9], target->nodes[9].rotation);

    // Without root translation the hips stay where the reference has them.
    r.rootTranslation = false;
    r.retargetPose(*source, pose, *target, out);
    EXPECT_LT(distance(modelPosition(*target, out, "Hips"), glm::vec3(0.0f, 2.5f, 0.0f)), 1e-6f);

    // A root below a parent receives the position in the parent's reference space.
    auto parented = std::make_shared<ModelAsset>();
    parented->nodes.push_back(AnimTest::node("Armature", -1, {0, 0, 1}));
    parented->nodes[0].rotation = AnimMath::axisAngle({0, 1, 0}, 1.5707964f);
    for (const ModelNode& n : target->nodes) {
        parented->nodes.push_back(n);
        parented->nodes.back().parent = n.parent + 1;
    }
    parented->nodes[1].translation = {0, 2.5f, 0.5f}; // model space (0.5, 2.5, 1)
    AnimTest::link(*parented);
    r.rootTranslation = true;
    r.retargetPose(*source, pose, *parented, out);
    const glm::vec3 reference = modelPosition(*parented, parented->restPose(), "Hips");
    EXPECT_LT(distance(modelPosition(*parented, out, "Hips"), reference + glm::vec3(0.2f, 0.0f, 0.4f)), 1e-5f);
}

TEST(Retargeting, IKGoalsBlendBetweenReachAndAbsolutePosition) {
    auto source = AnimTest::humanoid();
    auto target = giant();
    Pose pose = source->restPose();
    pose.translations[0].y += 0.1f; // the source hips rise, the foot with them
    struct Case {
        float blend;
        float footHeight; ///< target foot: 0.6 at reach, 0.8 at the source foot's scaled rise
    } cases[] = {{-1.0f, 0.6f}, {0.0f, 0.6f}, {2.0f, 0.8f}, {1.0f, 0.8f}, {0.5f, 0.7f}};
    for (const Case& c : cases) {
        Retargeter r = humanoidRetargeter({{"LeftLeg", "LeftLeg", true, c.blend}});
        r.rootTranslation = false;
        Pose out;
        r.retargetPose(*source, pose, *target, out);
        EXPECT_LT(distance(modelPosition(*target, out, "LeftFoot"), glm::vec3(0.2f, c.footHeight, 0.0f)), 1e-4f)
            << c.blend;
    }
    // Without the IK flag the leg simply copies rotations: the foot stays at 0.6.
    Retargeter plain = humanoidRetargeter({{"LeftLeg", "LeftLeg", false, 1.0f}});
    plain.rootTranslation = false;
    Pose out;
    plain.retargetPose(*source, pose, *target, out);
    EXPECT_LT(distance(modelPosition(*target, out, "LeftFoot"), glm::vec3(0.2f, 0.6f, 0.0f)), 1e-5f);
}

TEST(Retargeting, ClipsBakeOntoTheTarget) {
    auto source = AnimTest::humanoid();
    auto target = giant();
    const glm::vec4 bend = AnimMath::axisAngle({1, 0, 0}, 0.6f);
    AnimClip walk;
    walk.name = "Walk";
    walk.duration = 1.0f;
    walk.speed = 1.5f;
    walk.channels = {AnimTest::channel(0, PathTranslation, {0, 1}, {{0, 1, 0, 0}, {0, 1, 2, 0}}),
                     AnimTest::channel(6, PathRotation, {0, 1}, {{0, 0, 0, 1}, bend})};
    source->clips.push_back(walk);
    source->scale = 1.5f;
    target->scale = 3.0f;

    Retargeter r = humanoidRetargeter({});
    AnimClip out;
    out.name = "Untouched";
    std::string error;
    EXPECT_FALSE(r.retargetClip(*source, -1, *target, 30.0f, out, &error));
    EXPECT_EQ(error, "no such clip");
    EXPECT_FALSE(r.retargetClip(*source, 1, *target, 30.0f, out, &error));
    EXPECT_EQ(error, "no such clip");
    EXPECT_FALSE(r.retargetClip(*source, 0, *target, 30.0f, out, &error));
    EXPECT_EQ(error, "no chains are mapped");
    EXPECT_FALSE(r.retargetClip(*source, 0, *target, 30.0f, out, nullptr));

    // Chains that name no rig chain: only the root follows the source.
    r.chains = {{"Tail", "Tail"}};
    ASSERT_TRUE(r.retargetClip(*source, 0, *target, 30.0f, out, &error));
    EXPECT_EQ(out.name, "Walk");
    EXPECT_EQ(out.duration, 1.0f);
    ASSERT_FALSE(out.channels.empty());
    for (const AnimChannel& channel : out.channels)
        EXPECT_EQ(channel.node, 0);
    EXPECT_FLOAT_EQ(out.speed, 1.5f * 2.5f * 2.0f); // root heights 2.5 / 1, import scales 3 / 1.5

    r.chains = {{"LeftLeg", "LeftLeg"}};
    ASSERT_TRUE(r.retargetClip(*source, 0, *target, 30.0f, out, &error));
    EXPECT_FLOAT_EQ(out.speed, 1.5f * 2.0f * 2.0f);
    const int32_t index = target->putClip(out);
    Pose sampled = target->restPose();
    target->sampleClip(index, 1.0f, sampled, false);
    EXPECT_LT(distance(modelPosition(*target, sampled, "Hips"), glm::vec3(0.0f, 2.5f, 4.0f)), 1e-5f);
    const glm::vec3 knee = modelPosition(*target, sampled, "LeftLeg") - modelPosition(*target, sampled, "LeftUpLeg");
    EXPECT_LT(distance(knee, AnimMath::rotate(bend, glm::vec3(0, -0.9f, 0.04f))), 1e-5f);

    for (float speed : {0.0f, -2.0f}) {
        source->clips[0].speed = speed;
        ASSERT_TRUE(r.retargetClip(*source, 0, *target, 30.0f, out));
        EXPECT_EQ(out.speed, 0.0f);
    }
    source->clips[0].duration = 1e7f;
    out.name = "Untouched";
    EXPECT_FALSE(r.retargetClip(*source, 0, *target, 30.0f, out, &error));
    EXPECT_EQ(error, "the clip is too long to bake");
    EXPECT_EQ(out.name, "Untouched");
}

TEST(Retargeting, AutomaticChainsAndReferenceAlignment) {
    Retargeter r;
    r.source.chains = {{"LeftLeg", "a", "b", "G"}, {"Spine", "c", "d", ""}, {"RightLeg", "e", "f", "G"}};
    r.target.chains = {
        {"Spine", "c", "d", "G"}, {"LeftLeg", "a", "b", "G"}, {"Tail", "x", "y", ""}, {"RightLeg", "e", "f", ""}};
    r.chains = {{"Old", "Old"}};
    r.autoMapChains();
    ASSERT_EQ(r.chains.size(), 3u);
    EXPECT_EQ(r.chains[0].source, "Spine");
    EXPECT_FALSE(r.chains[0].ik); // a goal, but no "Leg" in the name
    EXPECT_EQ(r.chains[1].target, "LeftLeg");
    EXPECT_TRUE(r.chains[1].ik);
    EXPECT_EQ(r.chains[2].target, "RightLeg");
    EXPECT_FALSE(r.chains[2].ik); // "Leg" without a goal in the target rig
    EXPECT_EQ(r.chains[2].blendToSource, 1.0f);
    r.source = IKRig();
    r.autoMapChains();
    EXPECT_TRUE(r.chains.empty());

    // Identical skeletons need no offsets.
    auto source = AnimTest::humanoid();
    Retargeter same = humanoidRetargeter({});
    same.autoMapChains();
    same.targetPose = {{"Stale", glm::vec4(1, 0, 0, 0)}};
    same.alignTargetPose(*source, *AnimTest::humanoid());
    EXPECT_TRUE(same.targetPose.empty());

    // A target with its left arm hanging down and its right arm pointing the
    // wrong way (a half turn) is brought to the source's arms-out pose.
    auto target = AnimTest::humanoid();
    target->nodes[12].rotation = AnimMath::axisAngle({0, 0, 1}, -1.5707964f);
    target->nodes[15].rotation = AnimMath::axisAngle({0, 1, 0}, 3.1415927f);
    same.alignTargetPose(*source, *target);
    std::vector<std::string> bones;
    for (const auto& entry : same.targetPose)
        bones.push_back(entry.first);
    EXPECT_EQ(bones, (std::vector<std::string>{"LeftArm", "RightArm"}));
    const Pose aligned = same.referencePose(*target, false);
    for (const char* side : {"Left", "Right"}) {
        const std::string arm = std::string(side) + "Arm", hand = std::string(side) + "Hand";
        const glm::vec3 want = glm::normalize(modelPosition(*source, source->restPose(), hand) -
                                              modelPosition(*source, source->restPose(), arm));
        const glm::vec3 got =
            glm::normalize(modelPosition(*target, aligned, hand) - modelPosition(*target, aligned, arm));
        EXPECT_LT(distance(got, want), 1e-5f) << side;
    }
}

TEST(Retargeting, MotionCaptureOntoItselfReproducesTheClip) {
    if (!std::filesystem::exists(motionCapturePath))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    auto model = AnimTest::readBvh(motionCapturePath, 120, 0.01f);
    ASSERT_NE(model, nullptr);
    Retargeter r;
    r.source.root = "Hips";
    for (const ModelNode& n : model->nodes) {
        r.source.chains.push_back({n.name, n.name, n.name, ""});
        r.chains.push_back({n.name, n.name});
    }
    r.target = r.source;
    AnimClip copy;
    std::string error;
    ASSERT_TRUE(r.retargetClip(*model, 0, *model, 120.0f, copy, &error)) << error;
    copy.name = "Copy";
    const int32_t index = model->putClip(copy);
    Pose a, b;
    float worst = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        const float t = float(frame) / 120.0f;
        model->resetPose(a);
        model->resetPose(b);
        model->sampleClip(0, t, a, false);
        model->sampleClip(index, t, b, false);
        for (size_t n = 0; n < a.rotations.size(); ++n) {
            worst = std::max(worst, 1.0f - std::fabs(glm::dot(a.rotations[n], b.rotations[n])));
            worst = std::max(worst, glm::length(a.translations[n] - b.translations[n]));
        }
    }
    EXPECT_LT(worst, 1e-4f);
}
