// Clip files, baking, key reduction and mirroring, with a real motion-capture
// skeleton read from a BVH file where the test models are installed.

#include "anim/BoneNames.h"
#include "anim/ClipBake.h"
#include "anim/ClipFiles.h"
#include "anim/PoseOps.h"
#include "anim/RigAssets.h"

#include "AnimTestModels.h"
#include "BvhReader.h"
#include "TestSupport.h"
#include "core/Log.h"
#include "assets/Assets.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <new>

using namespace Anim;
using nlohmann::json;

namespace {

const char* const bvhPath = "/usr/share/assimp/models/BVH/01_01.bvh";

std::shared_ptr<ModelAsset> morphModel() {
    auto model = AnimTest::threeBones();
    model->morphTargetNames = {"A", "B"};
    return model;
}

/// Three-bone models made one after another in the same storage: each is destroyed in place when its last strong
/// reference goes, so the next one lies at the freed one's address for certain (sanitizer builds included).
class SameAddressModels {
public:
    std::shared_ptr<ModelAsset> make() {
        auto source = AnimTest::threeBones();
        std::shared_ptr<ModelAsset> model(new (storage_) ModelAsset(), [](ModelAsset* m) { m->~ModelAsset(); });
        model->nodes = source->nodes;
        model->roots = source->roots;
        return model;
    }

private:
    alignas(ModelAsset) unsigned char storage_[sizeof(ModelAsset)];
};

} // namespace

TEST(ClipFiles, ReadErrorsAndLooseValues) {
    auto model = morphModel();
    struct Case {
        const char* text;
        const char* error; // "" for success
        size_t channels;
        float duration;
    } cases[] = {
        {R"({"name": "x"})", "a clip needs a \"channels\" list", 0, 0},
        {R"({"channels": {}})", "a clip needs a \"channels\" list", 0, 0},
        {R"({"channels": [{"bone": "Root", "path": "translation", "times": [0, 1, 2], "values": [1,2,3,4,5,6,7,8]}]})",
         "a channel of Root has fewer values than keys", 0, 0},
        {R"({"channels": [{"bone": "Root", "path": "translation", "times": [0, 1, 2], "values": [1,2,3,4,5,6,7,8,9]}]})",
         "", 1, 2},
        {R"({"channels": [{"bone": "Root", "times": [0, 1], "values": [0,0,0,1,0,0,0]}]})",
         "a channel of Root has fewer values than keys", 0, 0},
        {R"({"duration": 1, "channels": [{"bone": "Mid", "times": [0, 2.5], "values": [0,0,0,1,0,0,0,1]}]})", "", 1,
         2.5f},
        {R"({"duration": 3, "channels": [{"bone": "Mid", "times": [0, 2.5], "values": [0,0,0,1,0,0,0,1]}]})", "", 1, 3},
        {R"({"channels": [{"bone": "Nope", "times": [0], "values": []}, {"bone": "Tip", "times": [], "values": []}]})",
         "", 1, 0},
        {R"({"channels": [{"path": "weights", "morphs": ["X"], "times": [0], "weights": [1]},
                          {"path": "weights", "morphs": ["A"], "times": [], "weights": []},
                          {"path": "weights", "morphs": ["A", "B"], "times": [0, 1], "weights": [1, 2, 3]}]})",
         "", 0, 0},
        {R"({"channels": [{"bone": "Root", "times": [0], "values": [0, 0, "x", 1, 5]}]})", "", 1, 0},
    };
    for (const Case& c : cases) {
        AnimClip clip;
        std::string error;
        bool ok = clipFromJson(*model, json::parse(c.text), clip, &error);
        EXPECT_EQ(ok, *c.error == 0) << c.text;
        if (!ok)
            EXPECT_EQ(error, c.error) << c.text;
        else {
            EXPECT_EQ(clip.channels.size(), c.channels) << c.text;
            EXPECT_EQ(clip.duration, c.duration) << c.text;
        }
    }
    // Columns the model lacks are dropped; the kept ones take their weights.
    AnimClip clip;
    ASSERT_TRUE(clipFromJson(*model, json::parse(R"({"channels": [{"path": "weights", "morphs": ["A", "X", "B"],
        "times": [0, 1], "weights": [1, 2, 3, 4, 5, 6], "step": true}]})"),
                             clip));
    ASSERT_EQ(clip.channels.size(), 1u);
    EXPECT_EQ(clip.channels[0].slots, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(clip.channels[0].weights, (std::vector<float>{1, 3, 4, 6}));
    EXPECT_TRUE(clip.channels[0].step);
    EXPECT_EQ(clip.channels[0].node, -1);

    TestSupport::TempDir dir;
    for (const char* text :
         {R"({"channels": [3]})", R"({"channels": [], "name": 1})", R"({"channels": [{"bone": 4}]})", "{"}) {
        ASSERT_TRUE(TestSupport::writeFile(dir.file("bad.clip"), text));
        std::string error;
        EXPECT_FALSE(readClipFile(*model, dir.file("bad.clip"), clip, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(ClipFiles, WriteReadWriteIsByteIdentical) {
    auto model = morphModel();
    AnimClip clip = model->clips[4];
    clip.speed = 1.25f;
    AnimChannel morph;
    morph.node = -1;
    morph.path = PathWeights;
    morph.times = {0.0f, 0.1f};
    morph.slots = {1, -1};
    morph.weights = {0.1f, 0.2f, 0.3f, 0.4f};
    clip.channels.push_back(morph);
    AnimChannel stray = clip.channels[0];
    stray.node = 99;
    clip.channels.push_back(stray);
    clip.channels[0].step = true;

    json j = clipToJson(*model, clip);
    ASSERT_EQ(j["channels"].size(), clip.channels.size() - 1); // the stray node is left out
    EXPECT_EQ(j["channels"].back()["morphs"], json::array({"B", ""}));

    TestSupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(writeClipFile(*model, clip, dir.file("a.clip"), &error)) << error;
    AnimClip back;
    ASSERT_TRUE(readClipFile(*model, dir.file("a.clip"), back, &error)) << error;
    EXPECT_EQ(back.channels.back().slots, (std::vector<int32_t>{1})); // the empty name is dropped
    back.channels.back() = morph;
    ASSERT_TRUE(writeClipFile(*model, back, dir.file("b.clip"), &error)) << error;
    const std::string text = TestSupport::readFile(dir.file("a.clip"));
    EXPECT_EQ(text, TestSupport::readFile(dir.file("b.clip")));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(back.speed, 1.25f);
    EXPECT_EQ(back.channels[0].values, clip.channels[0].values);
}

TEST(ClipFiles, CompressionSettings) {
    ClipCompressionSettings s;
    compressionSettingsFromJson(s, json::parse(R"({"frameStrip": 0, "stripAboveKeys": -5, "scaleTolerance": 0.5})"));
    EXPECT_EQ(s.frameStrip, 1);
    EXPECT_EQ(s.stripAboveKeys, 0);
    EXPECT_EQ(s.scaleTolerance, 0.5f);
    compressionSettingsFromJson(s, json::parse(R"({"frameStrip": 1e30})"));
    EXPECT_EQ(s.frameStrip, 2147483647);
    ClipCompressionSettings back;
    compressionSettingsFromJson(back, compressionSettingsToJson(s));
    EXPECT_EQ(compressionSettingsToJson(back), compressionSettingsToJson(s));
    EXPECT_THROW(compressionSettingsFromJson(s, json::parse(R"({"scaleTolerance": "x"})")), json::type_error);
}

TEST(ClipFiles, SkeletonClipsAreAddedOncePerModelObject) {
    TestSupport::TempDir dir;
    clearAnimationAssetCaches();
    const std::string root = Assets::contentRoot();
    Assets::setContentRoot(dir.path().string());
    auto model = AnimTest::threeBones();
    AnimClip clip;
    clip.name = "Extra";
    clip.duration = 1.0f;
    ASSERT_TRUE(writeClipFile(*model, clip, dir.file("extra.clip")));
    clip.name = "Walk"; // replaces the model's own Walk
    ASSERT_TRUE(writeClipFile(*model, clip, dir.file("walk.clip")));
    SkeletonAsset a, b;
    a.clips = {dir.file("extra.clip"), dir.file("walk.clip"), dir.file("missing.clip")};
    b.clips = {dir.file("extra.clip")};
    const size_t count = model->clips.size();
    const int before = Log::snapshot().size();
    a.addClipFiles(model);
    b.addClipFiles(model);
    a.addClipFiles(model);
    EXPECT_EQ(model->clips.size(), count + 1);
    EXPECT_EQ(model->clips[model->findClip("Walk")].channels.size(), 0u);
    int warnings = 0;
    for (const Log::Entry& e : Log::snapshot())
        warnings += e.message.rfind("Clip " + dir.file("missing.clip") + ": cannot open", 0) == 0;
    EXPECT_EQ(warnings, 1);
    EXPECT_GT(int(Log::snapshot().size()), before);

    // A model freed and another made at the same address gets the clips again.
    SameAddressModels storage;
    auto first = storage.make();
    b.addClipFiles(first);
    EXPECT_GE(first->findClip("Extra"), 0);
    const ModelAsset* address = first.get();
    first.reset();
    auto again = storage.make();
    ASSERT_EQ(again.get(), address);
    b.addClipFiles(again);
    EXPECT_GE(again->findClip("Extra"), 0);
    again.reset();

    // A path outside the places files may name is not read.
    TestSupport::TempDir elsewhere;
    Assets::setContentRoot(elsewhere.path().string());
    SkeletonAsset outside;
    outside.clips = {dir.file("extra.clip")};
    auto third = AnimTest::threeBones();
    outside.addClipFiles(third);
    EXPECT_LT(third->findClip("Extra"), 0);
    Assets::setContentRoot(root);
    clearAnimationAssetCaches();
}

TEST(ClipBake, FrameTimesAndAnimatedNodes) {
    auto model = AnimTest::threeBones();
    struct Case {
        float duration, fps;
        size_t keys;
    } cases[] = {{1.0f, 30.0f, 31}, {0.0f, 30.0f, 2},  {-1.0f, 30.0f, 2},        {1.0f, 0.5f, 2},
                 {0.7f, 30.0f, 22}, {2.9f, 10.0f, 30}, {std::nanf(""), 30.0f, 2}};
    for (const Case& c : cases) {
        AnimClip clip = bakeClip(
            *model, "B", c.duration, c.fps, [&](float t, Pose& pose) { pose.translations[0].x = t + 1.0f; }, false);
        ASSERT_EQ(clip.channels.size(), 1u) << c.duration;
        EXPECT_EQ(clip.channels[0].times.size(), c.keys) << c.duration;
        EXPECT_EQ(clip.channels[0].times.front(), 0.0f);
        EXPECT_EQ(clip.channels[0].times.back(), clip.duration);
    }
    // Every duration ends exactly on its last frame.
    for (int i = 1; i < 500; ++i) {
        const float d = float(i) * 0.0137f;
        AnimClip clip = bakeClip(
            *model, "B", d, 30.0f, [](float t, Pose& pose) { pose.translations[0].x = 1.0f; }, false);
        ASSERT_EQ(clip.channels[0].times.back(), d) << d;
    }
    // Too long to hold in memory: an empty clip, nothing sampled.
    int calls = 0;
    AnimClip huge = bakeClip(
        *model, "H", 1e7f, 30.0f, [&](float, Pose&) { ++calls; }, false);
    EXPECT_TRUE(huge.channels.empty());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(bakeFrameCount(std::numeric_limits<float>::infinity(), 30.0f), maxBakeFrames + 1);

    // A sign flip is no rotation; scale only with withScale; hemispheres are kept.
    AnimClip clip = bakeClip(
        *model, "R", 1.0f, 10.0f,
        [](float t, Pose& pose) {
            pose.rotations[0] = -pose.rotations[0];
            pose.rotations[1] = glm::vec4(0, 0, std::sin(t * 3.0f), std::cos(t * 3.0f)) * (t > 0.5f ? -1.0f : 1.0f);
            pose.scales[2] = glm::vec3(2.0f);
        },
        false);
    ASSERT_EQ(clip.channels.size(), 1u);
    EXPECT_EQ(clip.channels[0].node, 1);
    for (size_t k = 1; k < clip.channels[0].values.size(); ++k)
        EXPECT_GE(glm::dot(clip.channels[0].values[k], clip.channels[0].values[k - 1]), 0.0f);
}

TEST(ClipBake, KeyReduction) {
    auto channel = [](uint32_t path, std::vector<glm::vec4> values) {
        AnimChannel c;
        c.path = path;
        for (size_t i = 0; i < values.size(); ++i)
            c.times.push_back(float(i));
        c.values = std::move(values);
        return c;
    };
    std::vector<glm::vec4> line, bump;
    for (int i = 0; i < 10; ++i) {
        line.push_back(glm::vec4(float(i), 2.0f * float(i), 0.0f, 0.0f));
        bump.push_back(glm::vec4(0.0f, i == 5 ? 1.0f : 0.0f, 0.0f, 0.0f));
    }
    std::vector<glm::vec4> flat(10, glm::vec4(1, 1, 1, 0)), eleven(11, glm::vec4(0));
    ClipCompressionSettings tight;
    tight.translationTolerance = 1e-4f;
    ClipCompressionSettings strip;
    strip.frameStrip = 3;
    strip.translationTolerance = 0.0f;
    struct Case {
        AnimChannel channel;
        ClipCompressionSettings settings;
        std::vector<float> times;
    } cases[] = {
        {channel(PathTranslation, line), tight, {0, 9}},
        {channel(PathTranslation, flat), tight, {0}},
        {channel(PathTranslation, flat), strip, {0, 3, 6, 9}},
        {channel(PathTranslation, eleven), strip, {0, 3, 6, 9, 10}},
        {channel(PathTranslation, bump), tight, {0, 4, 5, 6, 9}},
        {channel(PathScale, flat), tight, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}, // scale tolerance 0 here
        {channel(PathWeights, flat), tight, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    cases[5].settings.scaleTolerance = 0.0f;
    for (Case& c : cases) {
        AnimClip clip;
        clip.channels.push_back(c.channel);
        auto [before, after] = reduceKeys(clip, c.settings);
        EXPECT_EQ(before, int64_t(c.channel.times.size()));
        EXPECT_EQ(after, int64_t(c.times.size()));
        EXPECT_EQ(clip.channels[0].times, c.times);
        EXPECT_EQ(clipKeyCount(clip), after);
    }
    // Rotations: q and -q are the same key.
    std::vector<glm::vec4> signs = {{0, 0, 0, 1}, {0, 0, 0, -1}, {0, 0, 0, 1}};
    AnimClip clip;
    clip.channels.push_back(channel(PathRotation, signs));
    reduceKeys(clip, ClipCompressionSettings());
    EXPECT_EQ(clip.channels[0].times.size(), 1u);
}

TEST(ClipMirror, MirrorsMotionAcrossX) {
    auto model = AnimTest::threeBones();
    const std::vector<int32_t> order = hierarchyOrder(*model);
    MirrorTable empty;
    Pose pose = model->restPose(), out;
    empty.mirrorPose(*model, order, pose, out);
    EXPECT_EQ(out.translations, pose.translations);
    pose.translations[0] += glm::vec3(1, 0, 0);
    pose.translations[1] += glm::vec3(5e-8f, 0, 0);
    empty.mirrorPose(*model, order, pose, pose); // in place
    EXPECT_EQ(pose.translations[0], glm::vec3(-1, 0, 0));
    EXPECT_EQ(pose.translations[1], model->nodes[1].translation);

    MirrorTable table;
    table.pairs = {{"Root", "Tip"}, {"Root", "Mid"}, {"Mid", "Nope"}};
    pose = model->restPose();
    pose.scales = {glm::vec3(1), glm::vec3(2), glm::vec3(3)};
    table.mirrorPose(*model, order, pose, out);
    EXPECT_EQ(out.scales, (std::vector<glm::vec3>{glm::vec3(2), glm::vec3(1), glm::vec3(1)}));

    AnimClip mirrored;
    EXPECT_FALSE(table.mirrorClip(*model, 99, 30.0f, mirrored));
    EXPECT_FALSE(table.mirrorClip(*model, -1, 30.0f, mirrored));
    model->clips[2].speed = 1.5f;
    ASSERT_TRUE(table.mirrorClip(*model, 2, 30.0f, mirrored));
    EXPECT_EQ(mirrored.name, "Walk_Mirrored");
    EXPECT_EQ(mirrored.duration, model->clips[2].duration);
    EXPECT_EQ(mirrored.speed, 1.5f);
    model->clips[2].duration = 1e7f;
    EXPECT_FALSE(table.mirrorClip(*model, 2, 30.0f, mirrored));
}

TEST(ClipMirror, MotionCaptureRigAndMirrorTwice) {
    if (!std::filesystem::exists(bvhPath))
        GTEST_SKIP() << "assimp-testmodels is not installed";
    auto model = AnimTest::readBvh(bvhPath, 120, 0.01f);
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->nodes.size(), 31u);

    IKRig rig = buildHumanoidRig(*model);
    EXPECT_EQ(rig.root, "Hips");
    std::vector<std::string> names;
    for (const IKRig::Chain& c : rig.chains)
        names.push_back(c.name + ":" + c.start + ">" + c.end);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "Spine:Spine>Spine1", "Head:Neck>Head", "LeftClavicle:LeftShoulder>LeftShoulder",
                         "LeftArm:LeftArm>LeftHand", "LeftLeg:LeftUpLeg>LeftFoot", "LeftToe:LeftToeBase>LeftToeBase",
                         "RightClavicle:RightShoulder>RightShoulder", "RightArm:RightArm>RightHand",
                         "RightLeg:RightUpLeg>RightFoot", "RightToe:RightToeBase>RightToeBase"}));
    MirrorTable table = buildMirrorTable(*model);
    EXPECT_EQ(table.pairs.size(), 9u); // LHipJoint, LFingers and LThumb carry no side marker
    EXPECT_EQ(table.pairs.front(), std::make_pair(std::string("LeftArm"), std::string("RightArm")));

    // Mirroring twice gives the clip back, frame by frame.
    AnimClip once, twice;
    ASSERT_TRUE(table.mirrorClip(*model, 0, 120.0f, once));
    const int32_t onceIndex = model->putClip(once);
    ASSERT_TRUE(table.mirrorClip(*model, onceIndex, 120.0f, twice));
    const int32_t twiceIndex = model->putClip(twice);
    Pose a, b;
    float worst = 0.0f;
    for (int frame = 0; frame < 120; ++frame) {
        const float t = float(frame) / 120.0f;
        model->resetPose(a);
        model->resetPose(b);
        model->sampleClip(0, t, a, false);
        model->sampleClip(twiceIndex, t, b, false);
        for (size_t n = 0; n < a.rotations.size(); ++n) {
            worst = std::max(worst, 1.0f - std::fabs(glm::dot(a.rotations[n], b.rotations[n])));
            worst = std::max(worst, glm::length(a.translations[n] - b.translations[n]));
        }
    }
    EXPECT_LT(worst, 1e-4f);
}
