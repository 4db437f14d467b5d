// Rig assets and pose solvers: skeleton, IK rig and mirror table files with
// their caches, the automatic rigs, bone naming, two-bone IK and sockets.

#include "anim/AnimJson.h"
#include "anim/BoneNames.h"
#include "anim/PoseSolvers.h"
#include "anim/QuatMath.h"
#include "anim/RigAssets.h"

#include "AnimTestModels.h"
#include "TestSupport.h"
#include "assets/Assets.h"
#include "core/Log.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <random>

using namespace Anim;
using nlohmann::json;

namespace {

int warningsContaining(const std::string& text) {
    int count = 0;
    for (const Log::Entry& e : Log::snapshot())
        if (e.verbosity == 1 && e.category == "LogAsset" && e.message.find(text) != std::string::npos)
            ++count;
    return count;
}

template <typename Write, typename Read> void expectByteIdentical(Write write, Read read) {
    TestSupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(write(dir.file("a.json"), &error)) << error;
    ASSERT_TRUE(read(dir.file("a.json"), &error)) << error;
    ASSERT_TRUE(write(dir.file("b.json"), &error)) << error;
    EXPECT_EQ(TestSupport::readFile(dir.file("a.json")), TestSupport::readFile(dir.file("b.json")));
}

glm::vec3 positionOf(const ModelAsset& model, const Pose& pose, int32_t node) {
    std::vector<glm::mat4> m;
    model.globalMatrices(pose, m);
    return glm::vec3(m[node][3]);
}

} // namespace

TEST(RigAssets, SkeletonFilesReadLooselyAndRoundTrip) {
    SkeletonAsset asset;
    ASSERT_TRUE(skeletonFromJson(json::parse(R"({
        "name": "Hero", "sockets": [{"name": "grip", "bone": "Hand", "scale": [2], "position": [1, 2, 3, 4]}],
        "virtualBones": [{"name": "VB", "source": "A", "target": "B"}],
        "clips": ["a.clip", 5, "b.clip"], "translationRetarget": {"Hips": "skeleton", "Spine": 3}})"),
                                 asset));
    EXPECT_EQ(asset.sockets[0].scale, glm::vec3(1.0f));
    EXPECT_EQ(asset.sockets[0].position, glm::vec3(1, 2, 3));
    EXPECT_EQ(asset.clips, (std::vector<std::string>{"a.clip", "b.clip"}));
    EXPECT_EQ(asset.translationRetarget.size(), 1u);
    asset.sockets[0].rotation = {0.1f, 33.3f, -7.77f};

    std::string error;
    SkeletonAsset untouched = asset;
    for (const char* text : {"[]", "3"}) {
        EXPECT_FALSE(skeletonFromJson(json::parse(text), untouched, &error));
        EXPECT_EQ(error, "not a skeleton");
        EXPECT_EQ(untouched.name, "Hero");
    }
    EXPECT_TRUE(skeletonFromJson(json::parse(R"({"sockets": {}})"), untouched));
    EXPECT_TRUE(untouched.sockets.empty());
    EXPECT_THROW(skeletonFromJson(json::parse(R"({"name": 5})"), untouched), json::type_error);

    json minimal = skeletonToJson(SkeletonAsset());
    EXPECT_FALSE(minimal.contains("clipSettings") || minimal.contains("clips") ||
                 minimal.contains("translationRetarget"));
    EXPECT_TRUE(minimal["sockets"].is_array() && minimal["virtualBones"].is_array());

    asset.clipSettings = "Hero.clipsettings";
    SkeletonAsset back;
    expectByteIdentical([&](const std::string& p, std::string* e) { return writeSkeletonFile(asset, p, e); },
                        [&](const std::string& p, std::string* e) { return readSkeletonFile(back, p, e); });
    EXPECT_EQ(back.sockets[0].rotation, asset.sockets[0].rotation);
    EXPECT_EQ(back.clipSettings, "Hero.clipsettings");
    EXPECT_EQ(back.clips, asset.clips);
    EXPECT_EQ(back.translationRetarget, asset.translationRetarget);
}

TEST(RigAssets, IKRigAndMirrorTableFiles) {
    IKRig rig = buildHumanoidRig(*AnimTest::humanoid());
    IKRig back;
    expectByteIdentical([&](const std::string& p, std::string* e) { return writeIKRigFile(rig, p, e); },
                        [&](const std::string& p, std::string* e) { return readIKRigFile(back, p, e); });
    EXPECT_EQ(back.chains.size(), rig.chains.size());
    json j = ikRigToJson(rig);
    EXPECT_FALSE(j["chains"][0].contains("goal")); // the spine has no goal

    std::string error;
    for (const char* text : {R"({"name": "x"})", R"({"chains": {}})", "[]"}) {
        EXPECT_FALSE(ikRigFromJson(json::parse(text), back, &error));
        EXPECT_EQ(error, "an IK rig needs a \"chains\" list");
    }
    EXPECT_EQ(back.chains.size(), rig.chains.size()); // unchanged

    MirrorTable table;
    ASSERT_TRUE(mirrorTableFromJson(
        table, json::parse(R"({"pairs": [["a"], ["b", 1], "c", ["d", "e", "f"], ["g", "h"]], "name": "M"})")));
    EXPECT_EQ(table.pairs, (std::vector<std::pair<std::string, std::string>>{{"d", "e"}, {"g", "h"}}));
    EXPECT_FALSE(mirrorTableFromJson(table, json::parse(R"({"name": "x"})"), &error));
    EXPECT_EQ(error, "a mirror table needs a \"pairs\" list");
    MirrorTable tableBack;
    expectByteIdentical([&](const std::string& p, std::string* e) { return writeMirrorTableFile(table, p, e); },
                        [&](const std::string& p, std::string* e) { return readMirrorTableFile(tableBack, p, e); });
}

TEST(RigAssets, LoadersCacheByPathTextAndLogOnce) {
    TestSupport::TempDir dir;
    Assets::setContentRoot(dir.path().string()); // the loaders read only inside the content's places
    clearAnimationAssetCaches();
    ASSERT_TRUE(TestSupport::writeFile(dir.file("s.json"), R"({"name": "S"})"));
    ASSERT_TRUE(TestSupport::writeFile(dir.file("r.json"), R"({"name": "R", "chains": []})"));
    ASSERT_TRUE(TestSupport::writeFile(dir.file("m.json"), R"({"pairs": []})"));
    EXPECT_EQ(loadSkeletonAsset(""), nullptr);
    auto s = loadSkeletonAsset(dir.file("s.json"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(loadSkeletonAsset(dir.file("s.json")), s);
    EXPECT_NE(loadSkeletonAsset(dir.file("./s.json")), s); // another text, another entry
    EXPECT_NE(loadMirrorTable(dir.file("m.json")), nullptr);

    const int before = warningsContaining("missing.json: cannot open");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(loadSkeletonAsset(dir.file("missing.json")), nullptr);
        EXPECT_EQ(loadIKRig(dir.file("missing.json")), nullptr);
        EXPECT_EQ(loadMirrorTable(dir.file("missing.json")), nullptr);
    }
    EXPECT_EQ(warningsContaining("missing.json: cannot open"), before + 3);
    EXPECT_EQ(warningsContaining("Skeleton " + dir.file("missing.json")), 1);

    // A rig path that fails falls back to the automatic rig, built once per model object.
    auto model = AnimTest::humanoid();
    auto automatic = ikRigFor(model, dir.file("missing.json"));
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(automatic->root, "Hips");
    EXPECT_EQ(ikRigFor(model, ""), automatic);
    EXPECT_EQ(ikRigFor(nullptr, ""), nullptr);
    auto fileRig = ikRigFor(nullptr, dir.file("r.json"));
    ASSERT_NE(fileRig, nullptr);
    EXPECT_EQ(fileRig->name, "R");
    // A model freed while the cache still holds its entry: the next model is
    // usually allocated at the same address (sanitizer builds put it elsewhere).
    model = AnimTest::humanoidApart();
    automatic = ikRigFor(model, "");
    const ModelAsset* address = model.get();
    model.reset();
    model = AnimTest::humanoidAt(address);
    if (model.get() != address)
        std::printf("note: the new model lies at another address\n");
    EXPECT_NE(ikRigFor(model, ""), automatic); // a new model object gets a new rig, at any address

    IKRig value;
    std::string error;
    EXPECT_FALSE(readIKRigValue(json("no/such/rig.json"), value, &error));
    EXPECT_EQ(error, "cannot read the rig no/such/rig.json");
    EXPECT_TRUE(readIKRigValue(json::parse(R"({"chains": [{"name": "A"}]})"), value, &error));
    EXPECT_EQ(value.chains[0].name, "A");
    EXPECT_FALSE(readIKRigValue(json::parse(R"({"name": "A"})"), value, &error));
    EXPECT_EQ(error, "an IK rig needs a \"chains\" list");
    clearAnimationAssetCaches();
}

TEST(BoneNames, SidesAndStems) {
    struct Case {
        const char* name;
        int32_t side;
        const char* stem;
    } cases[] = {
        {"LeftArm", -1, "arm"},
        {"rig:RightHand", 1, "hand"},
        {"hand_l", -1, "hand"},
        {"Upper_Arm.R", 1, "upperarm"},
        {"calf-left", -1, "calf"},
        {"L Thigh", -1, "thigh"},
        {"Left", 0, "left"},
        {"Bright", 0, "bright"},
        {"leftover", -1, "over"},
        {"spine_01", 0, "spine01"},
        {"f_index.01.L", -1, "findex01"},
        {"a:b:LeftHand", -1, "hand"},
        {"HAND_L", -1, "hand"},
        {"thigh.right", 1, "thigh"},
        {"r_x", 1, "x"},
        {"", 0, ""},
        {"\xC3\x84rm_L", -1, "\xC3\xA4rm"},
    };
    for (const Case& c : cases) {
        std::string stem;
        EXPECT_EQ(boneSide(c.name, &stem), c.side) << c.name;
        if (std::string(c.name).find('\xC3') == std::string::npos)
            EXPECT_EQ(stem, c.stem) << c.name;
    }
    // Non-ASCII bytes pass through unchanged (no locale, no sign extension).
    std::string stem;
    boneSide("\xC3\x84rm_L", &stem);
    EXPECT_EQ(stem, "\xC3\x84rm");
}

TEST(BoneNames, HumanoidRoles) {
    struct Case {
        const char* key;
        const char* role;
    } cases[] = {
        {"hips", "pelvis"},
        {"spine03", "spine"},
        {"spine", "spine"},
        {"spin", ""},
        {"upperchest", ""},
        {"neck01", "neck"},
        {"forearm", "lowerarm"},
        {"toebase", "ball"},
        {"handthumb2", "thumb2"},
        {"indexmetacarpal", "index1"},
        {"spring1", ""},
        {"upperarmtwist01", ""},
        {"thumb01", "thumb1"},
        {"index10", "index10"},
        {"fingerlittle3", "pinky3"},
        {"index00", "index0"},
        {"index99999999999999999999", "index99999999999999999999"},
        {"f0000012pinky", ""},
        {"chest", "spine"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(humanoidRole(c.key), c.role) << c.key;
}

namespace {

std::shared_ptr<ModelAsset> namedSkeleton(const std::vector<std::pair<std::string, int>>& bones) {
    auto model = std::make_shared<ModelAsset>();
    model->name = "Named";
    for (const auto& [name, parent] : bones)
        model->nodes.push_back(AnimTest::node(name, parent, {0, 0.1f, 0}));
    AnimTest::link(*model);
    return model;
}

std::vector<std::string> chainTexts(const IKRig& rig) {
    std::vector<std::string> out;
    for (const IKRig::Chain& c : rig.chains)
        out.push_back(c.name + ":" + c.start + ">" + c.end + (c.goal.empty() ? "" : "@" + c.goal));
    return out;
}

} // namespace

TEST(BoneNames, AutomaticRigs) {
    auto mixamo = namedSkeleton({{"Hips", -1},           {"Spine", 0},          {"Spine1", 1},
                                 {"Spine2", 2},          {"Neck", 3},           {"Head", 4},
                                 {"LeftShoulder", 3},    {"LeftArm", 6},        {"LeftForeArm", 7},
                                 {"LeftHand", 8},        {"LeftHandIndex1", 9}, {"LeftHandIndex2", 10},
                                 {"LeftHandIndex3", 11}, {"LeftUpLeg", 0},      {"LeftLeg", 13},
                                 {"LeftFoot", 14},       {"LeftToeBase", 15},   {"RightShoulder", 3},
                                 {"RightArm", 17},       {"RightForeArm", 18},  {"RightHand", 19},
                                 {"RightUpLeg", 0},      {"RightLeg", 21},      {"RightFoot", 22}});
    IKRig rig = buildHumanoidRig(*mixamo);
    EXPECT_EQ(rig.root, "Hips");
    EXPECT_EQ(rig.name, "Named");
    EXPECT_EQ(chainTexts(rig),
              (std::vector<std::string>{
                  "Spine:Spine>Spine2", "Head:Neck>Head", "LeftClavicle:LeftShoulder>LeftShoulder",
                  "LeftArm:LeftArm>LeftHand@LeftHandGoal", "LeftLeg:LeftUpLeg>LeftFoot@LeftFootGoal",
                  "LeftToe:LeftToeBase>LeftToeBase", "LeftIndex:LeftHandIndex1>LeftHandIndex3",
                  "RightClavicle:RightShoulder>RightShoulder", "RightArm:RightArm>RightHand@RightHandGoal",
                  "RightLeg:RightUpLeg>RightFoot@RightFootGoal"}));
    ASSERT_EQ(rig.goals.size(), 4u);
    EXPECT_EQ(rig.goals[1].name, "LeftFootGoal");
    EXPECT_EQ(rig.goals[1].bone, "LeftFoot");

    auto unreal = namedSkeleton({{"pelvis", -1},
                                 {"spine_01", 0},
                                 {"spine_02", 1},
                                 {"spine_03", 2},
                                 {"neck_01", 3},
                                 {"head", 4},
                                 {"clavicle_l", 3},
                                 {"upperarm_l", 6},
                                 {"lowerarm_l", 7},
                                 {"hand_l", 8},
                                 {"index_metacarpal_l", 9},
                                 {"index_01_l", 10},
                                 {"index_02_l", 11},
                                 {"index_03_l", 12},
                                 {"thigh_l", 0},
                                 {"calf_l", 14},
                                 {"foot_l", 15},
                                 {"ball_l", 16},
                                 {"hand_L", 9}});
    IKRig rig2 = buildHumanoidRig(*unreal);
    EXPECT_EQ(rig2.root, "pelvis");
    EXPECT_EQ(
        chainTexts(rig2),
        (std::vector<std::string>{"Spine:spine_01>spine_03", "Head:neck_01>head", "LeftClavicle:clavicle_l>clavicle_l",
                                  "LeftArm:upperarm_l>hand_l@LeftHandGoal", "LeftLeg:thigh_l>foot_l@LeftFootGoal",
                                  "LeftToe:ball_l>ball_l", "LeftIndex:index_metacarpal_l>index_03_l"}));

    IKRig none = buildHumanoidRig(*namedSkeleton({{"Bone", -1}, {"Other", 0}}));
    EXPECT_TRUE(none.chains.empty() && none.goals.empty() && none.root.empty());

    MirrorTable table = buildMirrorTable(
        *namedSkeleton({{"LeftArm", -1}, {"RightArm", 0}, {"Spine", 0}, {"hand.L", 0}, {"hand.R", 0}, {"thigh_l", 0}}));
    EXPECT_EQ(table.pairs,
              (std::vector<std::pair<std::string, std::string>>{{"LeftArm", "RightArm"}, {"hand.L", "hand.R"}}));
}

TEST(PoseSolvers, RotationOfMatchesGlmOnNormalisedAxes) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), scale(0.2f, 3.0f);
    for (int i = 0; i < 2000; ++i) {
        glm::vec3 axis = glm::normalize(glm::vec3(unit(random), unit(random), unit(random)) + glm::vec3(0, 0, 1e-3f));
        glm::mat4 m = glm::rotate(glm::mat4(1.0f), unit(random) * 3.14159f, axis);
        m = glm::scale(m, {scale(random), scale(random), scale(random)});
        glm::mat3 axes(glm::normalize(glm::vec3(m[0])), glm::normalize(glm::vec3(m[1])),
                       glm::normalize(glm::vec3(m[2])));
        glm::quat expected = glm::normalize(glm::quat_cast(axes));
        glm::vec4 q = rotationOf(m);
        EXPECT_NEAR(q.x, expected.x, 1e-6f);
        EXPECT_NEAR(q.y, expected.y, 1e-6f);
        EXPECT_NEAR(q.z, expected.z, 1e-6f);
        EXPECT_NEAR(q.w, expected.w, 1e-6f);
    }
    glm::vec4 degenerate = rotationOf(glm::mat4(0.0f));
    EXPECT_EQ(degenerate, glm::vec4(0, 0, 0, 1));
}

TEST(PoseSolvers, TwoBoneIKReachesTargetsAndKeepsTheEndRotation) {
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), length(0.1f, 1.0f), fraction(0.0f, 1.0f);
    auto randomQuat = [&] {
        return AnimMath::normalize(glm::vec4(unit(random), unit(random), unit(random), unit(random)));
    };
    auto randomDirection = [&] {
        return glm::normalize(glm::vec3(unit(random), unit(random), unit(random)) + glm::vec3(1e-3f, 0, 0));
    };
    ModelAsset model;
    model.nodes = {AnimTest::node("A", -1), AnimTest::node("B", 0), AnimTest::node("C", 1)};
    AnimTest::link(model);
    std::vector<glm::mat4> m;
    int misses = 0, turned = 0;
    for (int i = 0; i < 10000; ++i) {
        const float l1 = length(random), l2 = length(random);
        model.nodes[0].translation = {unit(random), unit(random), unit(random)};
        model.nodes[1].translation = randomDirection() * l1;
        model.nodes[2].translation = randomDirection() * l2;
        Pose pose = model.restPose();
        for (auto& q : pose.rotations)
            q = randomQuat();
        const glm::vec3 root = positionOf(model, pose, 0);
        const float lo = std::fabs(l1 - l2) * 1.01f, hi = (l1 + l2) * 0.99f;
        const float distance = std::max(lo, 1e-3f) + fraction(random) * (hi - std::max(lo, 1e-3f));
        const glm::vec3 target = root + randomDirection() * distance;
        model.globalMatrices(pose, m);
        const glm::vec4 endRotation = rotationOf(m[2]);
        twoBoneIK(model, pose, 0, 1, 2, target, 1.0f);
        model.globalMatrices(pose, m);
        misses += glm::length(glm::vec3(m[2][3]) - target) > 1e-4f;
        turned += 1.0f - std::fabs(glm::dot(rotationOf(m[2]), endRotation)) > 1e-6f;
    }
    EXPECT_EQ(misses, 0);
    EXPECT_EQ(turned, 0);
}

TEST(PoseSolvers, TwoBoneIKEdgeCases) {
    ModelAsset model;
    model.nodes = {AnimTest::node("A", -1), AnimTest::node("B", 0, {0, -1, 0}), AnimTest::node("C", 1, {0, -1, 0})};
    AnimTest::link(model);
    const Pose rest = model.restPose();
    // Weight 0, a negative index or a goal at the end change nothing.
    for (auto [root, goal, weight] : {std::tuple{0, glm::vec3(1, 0, 0), 0.0f}, std::tuple{-1, glm::vec3(1, 0, 0), 1.0f},
                                      std::tuple{0, glm::vec3(0, -2, 0), 1.0f}}) {
        Pose pose = rest;
        twoBoneIK(model, pose, root, 1, 2, goal, weight);
        EXPECT_EQ(pose.rotations, rest.rotations);
    }
    // A straight chain bends about the fallback axis; weight 2 acts as 1.
    Pose pose = rest;
    twoBoneIK(model, pose, 0, 1, 2, {0, -1.5f, 0}, 2.0f);
    EXPECT_NEAR(glm::length(positionOf(model, pose, 2) - glm::vec3(0, -1.5f, 0)), 0.0f, 1e-4f);
    // Out of reach: straightened to 2 - 1e-4 toward the target.
    pose = rest;
    twoBoneIK(model, pose, 0, 1, 2, {5, 0, 0}, 1.0f);
    EXPECT_NEAR(positionOf(model, pose, 2).x, 2.0f - 1e-4f, 2e-4f);
    EXPECT_NEAR(positionOf(model, pose, 2).y, 0.0f, 1e-3f);
}

TEST(PoseSolvers, ChainsLimbsAndGoals) {
    auto model = AnimTest::humanoid();
    IKRig rig;
    rig.chains = {{"Spine", "Hips", "Head", ""},          {"Leg", "LeftUpLeg", "LeftFoot", "G"},
                  {"Leg2", "LeftUpLeg", "LeftFoot", "G"}, {"Bad", "LeftFoot", "LeftUpLeg", ""},
                  {"Two", "LeftUpLeg", "LeftLeg", ""},    {"Missing", "Nope", "LeftLeg", ""}};
    EXPECT_EQ(rig.chainBones(*model, rig.chains[0]), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_TRUE(rig.chainBones(*model, rig.chains[3]).empty());
    EXPECT_TRUE(rig.chainBones(*model, rig.chains[5]).empty());
    LimbBones limb;
    EXPECT_FALSE(rig.limbBones(*model, "Two", limb));
    EXPECT_EQ(limb.first, -1);
    EXPECT_TRUE(rig.limbBones(*model, "Spine", limb));
    EXPECT_EQ((std::vector<int32_t>{limb.first, limb.middle, limb.last}), (std::vector<int32_t>{0, 2, 5}));
    EXPECT_EQ(rig.findChain("Leg2"), &rig.chains[2]);
    EXPECT_EQ(rig.findChain("leg"), nullptr);

    Pose pose = model->restPose();
    const glm::vec3 goal = positionOf(*model, pose, 8) + glm::vec3(0.05f, 0.2f, 0.1f);
    rig.applyGoals(*model, {{"G", goal, 1.0f}, {"", goal, 1.0f}}, pose);
    EXPECT_LT(glm::length(positionOf(*model, pose, 8) - goal), 1e-4f);
}

TEST(PoseSolvers, SocketsAndVirtualBones) {
    auto model = AnimTest::humanoid();
    std::vector<glm::mat4> m;
    model->globalMatrices(model->restPose(), m);
    SkeletonAsset asset;
    asset.sockets = {{"grip", "LeftHand", {0, 0.1f, 0}, {0, 0, 90}, {1, 1, 1}},
                     {"onVirtual", "VB", {1, 0, 0}, {0, 0, 0}, {1, 1, 1}},
                     {"nowhere", "Nope", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
                     {"Head", "LeftFoot", {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}};
    asset.virtualBones = {{"VB", "Hips", "RightHand"}};
    glm::mat4 out;
    ASSERT_TRUE(asset.socketMatrix(*model, m, "grip", out));
    EXPECT_NEAR(glm::length(glm::vec3(out[3]) - glm::vec3(m[14][3]) - glm::vec3(0, 0.1f, 0)), 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(glm::vec3(out[0]) - glm::vec3(0, 1, 0)), 0.0f, 1e-6f); // X turned 90 degrees about Z
    ASSERT_TRUE(asset.socketMatrix(*model, m, "onVirtual", out)); // the target bone, not the source
    EXPECT_NEAR(glm::length(glm::vec3(out[3]) - glm::vec3(m[17][3]) - glm::vec3(1, 0, 0)), 0.0f, 1e-6f);
    EXPECT_FALSE(asset.socketMatrix(*model, m, "nowhere", out));
    ASSERT_TRUE(asset.socketMatrix(*model, m, "Head", out)); // a socket wins over a bone of that name
    EXPECT_EQ(out, m[8]);
    ASSERT_TRUE(asset.socketMatrix(*model, m, "VB", out));
    EXPECT_EQ(out, m[17]);
    ASSERT_TRUE(asset.socketMatrix(*model, m, "Spine", out));
    EXPECT_EQ(out, m[1]);
    ASSERT_TRUE(asset.virtualBoneMatrix(*model, m, "VB", out));
    EXPECT_NEAR(glm::length(glm::vec3(out[3]) - (glm::vec3(m[17][3]) - glm::vec3(m[0][3]))), 0.0f, 1e-6f);
    EXPECT_FALSE(asset.virtualBoneMatrix(*model, m, "grip", out));
    EXPECT_EQ(asset.findSocket("Head"), 3);
    EXPECT_EQ(asset.findVirtualBone("vb"), -1);

    // The Euler order: X applied first, then Y, then Z.
    SkeletonAsset::Socket s{"s", "b", {0, 0, 0}, {30, 40, 50}, {1, 1, 1}};
    glm::mat4 expected = glm::rotate(glm::mat4(1.0f), glm::radians(50.0f), {0, 0, 1}) *
                         glm::rotate(glm::mat4(1.0f), glm::radians(40.0f), {0, 1, 0}) *
                         glm::rotate(glm::mat4(1.0f), glm::radians(30.0f), {1, 0, 0});
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(glm::length(glm::vec3(s.localMatrix()[c]) - glm::vec3(expected[c])), 0.0f, 1e-6f);
}
