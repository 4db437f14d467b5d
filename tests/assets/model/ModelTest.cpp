#include "assets/model/Model.h"

#include "ModelTestSupport.h"
#include "TestSupport.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

ModelNode node(const char* name, int parent, glm::vec3 translation = glm::vec3(0.0f)) {
    ModelNode n;
    n.name = name;
    n.parent = parent;
    n.translation = translation;
    return n;
}

AnimChannel channel(int node, uint32_t path, std::vector<float> times, std::vector<glm::vec4> values) {
    AnimChannel c;
    c.node = node;
    c.path = path;
    c.times = std::move(times);
    c.values = std::move(values);
    return c;
}

// Two nodes, one clip "Move" of duration 2 moving node 0 along x from 0 to 2.
void makeMover(ModelAsset& model) {
    model.nodes = {node("A", -1), node("B", -1, {0, 5, 0})};
    model.roots = {0, 1};
    AnimClip clip;
    clip.name = "Move";
    clip.duration = 2;
    clip.channels.push_back(channel(0, PathTranslation, {0, 2}, {{0, 0, 0, 1}, {2, 0, 0, 1}}));
    model.clips.push_back(clip);
}

TEST(ModelTest, NamesAndPoses) {
    ModelAsset model;
    EXPECT_EQ(model.findClip("Move"), -1);
    EXPECT_EQ(model.findNode("A"), -1);
    makeMover(model);
    model.nodes.push_back(node("A", -1));
    EXPECT_EQ(model.findNode("A"), 0); // duplicates resolve to the lowest index
    EXPECT_EQ(model.findNode("a"), -1);
    EXPECT_EQ(model.findClip("move"), -1);
    EXPECT_EQ(model.findClip("Move"), 0);

    Pose pose;
    pose.translations.resize(7);
    pose.rotations.resize(7);
    pose.scales.resize(7);
    pose.curves = {0.5f};
    pose.hasCurves = true;
    model.resetPose(pose);
    EXPECT_EQ(pose.translations.size(), 3u);
    EXPECT_EQ(pose.scales.size(), 3u);
    expectVec(pose.translations[1], {0, 5, 0});
    EXPECT_EQ(pose.rotations[2], glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(pose.curves.size(), 1u);
    EXPECT_TRUE(pose.hasCurves);
    Pose rest = model.restPose();
    EXPECT_TRUE(rest.curves.empty());
    EXPECT_FALSE(rest.hasCurves);

    EXPECT_STREQ(shadingModelName(-5), "Default Lit");
    EXPECT_STREQ(shadingModelName(1), "Subsurface Profile");
    EXPECT_STREQ(shadingModelName(9), "Cloth");
}

TEST(ModelTest, MarkRotatedNodes) {
    ModelAsset model;
    makeMover(model);
    model.clips[0].channels.push_back(channel(1, PathRotation, {0}, {{0, 0, 0, 1}}));
    std::vector<uint8_t> marks = {7};
    model.markRotatedNodes(-1, marks);
    EXPECT_EQ(marks, std::vector<uint8_t>{7});
    model.markRotatedNodes(0, marks);
    EXPECT_EQ(marks, (std::vector<uint8_t>{7, 1}));
    std::vector<uint8_t> longer(4, 0);
    model.markRotatedNodes(0, longer);
    EXPECT_EQ(longer.size(), 4u);
}

TEST(ModelTest, ClipTimeWrapsOrClamps) {
    ModelAsset model;
    makeMover(model);
    struct Case {
        float time;
        bool loop;
        float x;
    } cases[] = {{5, true, 1}, {-0.5f, true, 1.5f}, {5, false, 2}, {-1, false, 0}, {0.5f, false, 0.5f}};
    for (const Case& c : cases) {
        Pose pose;
        model.sampleClip(0, c.time, pose, c.loop);
        EXPECT_NEAR(pose.translations[0].x, c.x, 1e-5f) << c.time << " loop " << c.loop;
        expectVec(pose.translations[1], {0, 5, 0}); // not animated: rest
    }
    model.clips[0].duration = 0; // raw time
    Pose pose;
    model.sampleClip(0, 1.25f, pose, true);
    EXPECT_NEAR(pose.translations[0].x, 1.25f, 1e-5f);
    // An invalid clip only sizes the pose.
    Pose empty;
    model.sampleClip(3, 1, empty, true);
    EXPECT_EQ(empty.translations.size(), 2u);
}

TEST(ModelTest, ChannelInterpolation) {
    ModelAsset model;
    model.nodes = {node("A", -1)};
    model.roots = {0};
    AnimClip clip;
    clip.duration = 3;
    // A single key holds; a step rotation yields its earlier key normalised.
    clip.channels.push_back(channel(0, PathScale, {1}, {{3, 3, 3, 1}}));
    AnimChannel step = channel(0, PathRotation, {0, 1, 2}, {{0, 0, 0, 1}, {0, 0, 2, 0}, {0, 0, 0, 1}});
    step.step = true;
    clip.channels.push_back(step);
    // Two keys at one time: no division by zero.
    clip.channels.push_back(channel(0, PathTranslation, {1, 1, 3}, {{0, 0, 0, 1}, {1, 0, 0, 1}, {5, 0, 0, 1}}));
    model.clips.push_back(clip);
    Pose pose;
    model.sampleClip(0, 1.5f, pose, false);
    expectVec(pose.scales[0], {3, 3, 3});
    EXPECT_EQ(pose.rotations[0], glm::vec4(0, 0, 1, 0));
    EXPECT_NEAR(pose.translations[0].x, 2.0f, 1e-5f);

    // Cubic: with zero tangents the Hermite curve eases; a short tangent list
    // falls back to linear.
    AnimChannel cubic = channel(0, PathTranslation, {0, 1}, {{0, 0, 0, 1}, {1, 0, 0, 1}});
    cubic.cubic = true;
    cubic.inTangents = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    cubic.outTangents = {{0, 0, 0, 0}, {0, 0, 0, 0}};
    model.clips[0].channels = {cubic};
    model.sampleClip(0, 0.25f, pose, false);
    EXPECT_NEAR(pose.translations[0].x, 0.15625f, 1e-6f); // 3u^2 - 2u^3
    model.clips[0].channels[0].inTangents.pop_back();
    model.sampleClip(0, 0.25f, pose, false);
    EXPECT_NEAR(pose.translations[0].x, 0.25f, 1e-6f);
}

TEST(ModelTest, WeightChannels) {
    ModelAsset model;
    model.nodes = {node("A", -1)};
    model.roots = {0};
    model.morphTargetNames = {"Smile", "Blink", "Frown"};
    AnimClip clip;
    clip.duration = 1;
    AnimChannel weights;
    weights.path = PathWeights;
    weights.times = {0, 1};
    weights.slots = {2, -1, 7}; // the second and third lanes drive nothing
    weights.weights = {0, 1, 1, 1, 0, 0};
    clip.channels.push_back(weights);
    model.clips.push_back(clip);
    Pose pose = model.restPose();
    pose.curves = {9};
    model.sampleClip(0, 0.25f, pose, false);
    ASSERT_EQ(pose.curves.size(), 3u);
    EXPECT_EQ(pose.curves[0], 0.0f); // zeroed when resized
    EXPECT_NEAR(pose.curves[2], 0.25f, 1e-6f);
    EXPECT_TRUE(pose.hasCurves);
    // Too few values for lanes x keys: skipped.
    model.clips[0].channels[0].weights.pop_back();
    Pose untouched = model.restPose();
    model.sampleClip(0, 0.25f, untouched, false);
    EXPECT_FALSE(untouched.hasCurves);
}

TEST(ModelTest, BlendMixesPosesInPlace) {
    Pose a, b;
    a.translations = {{0, 0, 0}};
    a.scales = {{1, 1, 1}};
    a.rotations = {{0, 0, 0, 1}};
    b.translations = {{4, 0, 0}};
    b.scales = {{3, 3, 3}};
    b.rotations = {{0, 0, 1, 0}};
    Pose out;
    a.blend(b, 0, out);
    EXPECT_EQ(out.translations[0], a.translations[0]);
    EXPECT_FALSE(out.hasCurves);
    EXPECT_TRUE(out.curves.empty());
    b.curves = {1, 1};
    b.hasCurves = true;
    a.curves = {0.5f}; // ignored: a has no curves
    a.blend(b, 0.5f, a);
    expectVec(a.translations[0], {2, 0, 0});
    expectVec(a.scales[0], {2, 2, 2});
    EXPECT_NEAR(a.rotations[0].z, std::sqrt(0.5f), 1e-6f);
    EXPECT_EQ(a.curves, (std::vector<float>{0.5f, 0.5f}));
    EXPECT_TRUE(a.hasCurves);
}

TEST(ModelTest, GlobalMatricesWalkFromTheRoots) {
    ModelAsset model;
    // Stored child first: 0 is the child of 1; 2 is unreachable (no root).
    model.nodes = {node("Child", 1, {0, 0, 1}), node("Parent", -1, {1, 0, 0}), node("Orphan", 0)};
    model.nodes[1].children = {0};
    model.nodes[1].rotation = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)}; // 90 degrees about z
    model.nodes[1].scale = {2, 2, 2};
    model.roots = {1};
    std::vector<glm::mat4> out;
    model.globalMatrices(model.restPose(), out);
    ASSERT_EQ(out.size(), 3u);
    expectVec(glm::vec3(out[1][3]), {1, 0, 0});
    expectVec(glm::vec3(out[1][0]), {0, 2, 0});
    expectVec(glm::vec3(out[0][3]), {1, 0, 2});
    EXPECT_EQ(out[2], glm::mat4(0.0f));
}

TEST(ModelTest, ClipsFromAnimationLibrary) {
    ModelAsset model;
    model.nodes = {node("Hips", -1), node("Head", 0)};
    model.morphTargetNames = {"Blink"};
    AnimClip own;
    own.name = "Idle";
    model.clips.push_back(own);

    ModelAsset library;
    library.nodes = {node("Tail", -1), node("Head", -1)};
    library.morphTargetNames = {"Smile", "Blink"};
    auto clip = [](const char* name, std::vector<AnimChannel> channels) {
        AnimClip c;
        c.name = name;
        c.duration = 1;
        c.channels = std::move(channels);
        return c;
    };
    AnimChannel weights;
    weights.node = 1;
    weights.path = PathWeights;
    weights.slots = {0, 1};
    AnimChannel smileOnly = weights;
    smileOnly.slots = {0};
    library.clips = {clip("Idle", {channel(1, PathTranslation, {0}, {{0, 0, 0, 1}})}),
                     clip("Wag", {channel(0, PathRotation, {0}, {{0, 0, 0, 1}})}),
                     clip("Nod", {channel(1, PathRotation, {0}, {{0, 0, 0, 1}}), weights, smileOnly}),
                     clip("Empty", {}), clip("Nod", {channel(1, PathScale, {0}, {{1, 1, 1, 1}})})};
    EXPECT_EQ(model.addClipsFrom(library), 2);
    ASSERT_EQ(model.clips.size(), 3u);
    EXPECT_EQ(model.clips[1].name, "Nod");
    ASSERT_EQ(model.clips[1].channels.size(), 2u);
    EXPECT_EQ(model.clips[1].channels[0].node, 1);
    EXPECT_EQ(model.clips[1].channels[1].slots, (std::vector<int32_t>{-1, 0}));
    EXPECT_EQ(model.clips[2].name, "Empty");

    ModelAsset none;
    EXPECT_EQ(model.addClipsFrom(none), 0);
    EXPECT_EQ(model.clips.size(), 3u);
}

TEST(ModelTest, ImportPlacement) {
    TestSupport::TempDir dir;
    ModelAsset model;
    model.path = dir.file("hero.glb");
    model.boundsMin = {-1, 0.5f, 2};
    model.boundsMax = {3, 2.5f, 6};
    model.normalizeImport(1.8f);
    EXPECT_NEAR(model.scale, 0.9f, 1e-6f);
    EXPECT_FALSE(model.keepOrigin);
    glm::mat4 expected = glm::scale(glm::mat4(1), glm::vec3(0.9f)) * glm::translate(glm::mat4(1), {-1, -0.5f, -4});
    EXPECT_EQ(model.rootTransform, expected);
    model.normalizeImport(0);
    EXPECT_EQ(model.scale, 1.0f);

    ASSERT_TRUE(ImportSettings::writeKeepOrigin(model.path, true));
    EXPECT_EQ(TestSupport::readFile(model.path + ".import.json"), "{\n  \"keepOrigin\": true\n}");
    EXPECT_TRUE(ImportSettings::readKeepOrigin(model.path));
    model.normalizeImport(1.8f);
    EXPECT_TRUE(model.keepOrigin);
    EXPECT_EQ(model.rootTransform, glm::scale(glm::mat4(1), glm::vec3(0.9f)));

    // Flat model: scale 1; setKeepOrigin(false) stands the box on y = 0.
    ModelAsset flat;
    flat.boundsMin = {0, 2, 0};
    flat.boundsMax = {2, 2, 2};
    flat.normalizeImport(1.8f);
    EXPECT_EQ(flat.scale, 1.0f);
    flat.boundsMax.y = 4;
    flat.setKeepOrigin(false);
    expectVec(glm::vec3(flat.rootTransform[3]), {-1, -2, -1});
}

TEST(ModelTest, ImportSettingsFile) {
    TestSupport::TempDir dir;
    const std::string model = dir.file("m.gltf");
    const std::string side = model + ".import.json";
    EXPECT_FALSE(ImportSettings::readKeepOrigin(""));
    EXPECT_FALSE(ImportSettings::readKeepOrigin(model));
    // Only "keepOrigin": the file goes; with other keys they stay.
    ASSERT_TRUE(ImportSettings::writeKeepOrigin(model, true));
    ASSERT_TRUE(ImportSettings::writeKeepOrigin(model, false));
    EXPECT_FALSE(std::filesystem::exists(side));
    TestSupport::writeFile(side, R"({"keepOrigin": true, "note": "x"})");
    ASSERT_TRUE(ImportSettings::writeKeepOrigin(model, false));
    EXPECT_EQ(nlohmann::json::parse(TestSupport::readFile(side)), nlohmann::json({{"note", "x"}}));
    // Not JSON, or a keepOrigin of another type: false; the writer starts afresh.
    for (const char* text : {"{oops", "[true]", R"({"keepOrigin": "yes"})", R"({"keepOrigin": 1})"}) {
        TestSupport::writeFile(side, text);
        EXPECT_FALSE(ImportSettings::readKeepOrigin(model)) << text;
    }
    TestSupport::writeFile(side, "{oops");
    ASSERT_TRUE(ImportSettings::writeKeepOrigin(model, true));
    EXPECT_EQ(nlohmann::json::parse(TestSupport::readFile(side)), nlohmann::json({{"keepOrigin", true}}));
    // A side file that cannot be written (a folder stands in its place): false.
    std::filesystem::create_directories(dir.file("blocked.gltf.import.json"));
    EXPECT_FALSE(ImportSettings::writeKeepOrigin(dir.file("blocked.gltf"), true));
}

} // namespace
