#include "assets/model/GltfImport.h"

#include "LogSupport.h"
#include "ModelTestSupport.h"
#include "TestSupport.h"
#include "core/Log.h"
#include "gltf/GltfFixture.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using GltfFixture::Builder;

using TestSupport::countLogged;

class GltfImportTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    void SetUp() override { Log::clear(); }

    std::string write(const std::string& name, const std::string& bytes) {
        std::string path = dir.file(name);
        TestSupport::writeFile(path, bytes);
        return path;
    }
    // Loads an embedded document; the model must load.
    std::unique_ptr<ModelAsset> load(const Builder& b, const char* name = "model.gltf") {
        auto model = std::make_unique<ModelAsset>();
        EXPECT_TRUE(model->loadGltf(write(name, b.embedded()), 0));
        return model;
    }
};

TEST_F(GltfImportTest, SkinnedClipGivesHandComputedMatrices) {
    Builder b = GltfFixture::skinnedModel();
    for (const std::string& path : {b.writeSplit(dir.path().string(), "Hero"), write("Hero.glb", b.glb())}) {
        ModelAsset model;
        ASSERT_TRUE(model.loadGltf(path, 2.0f)) << path;
        EXPECT_EQ(model.name, "Hero");
        EXPECT_EQ(model.nodes.size(), 4u);
        EXPECT_EQ(model.roots, (std::vector<int32_t>{0, 3}));
        ASSERT_EQ(model.meshes.size(), 1u);
        ASSERT_EQ(model.meshes[0].parts.size(), 1u);
        EXPECT_TRUE(model.meshes[0].parts[0].mesh->skinned);
        ASSERT_EQ(model.skins.size(), 1u);
        EXPECT_EQ(model.skins[0].joints, (std::vector<int32_t>{1, 2}));
        ASSERT_EQ(model.clips.size(), 1u);
        EXPECT_EQ(model.clips[0].name, "Bend");
        EXPECT_EQ(model.clips[0].duration, 2.0f);
        EXPECT_EQ(model.triangleCount, 1u);
        EXPECT_EQ(model.materials.size(), 1u); // the default material

        // Rest bounds through the skin: (0,1,0) to (1,2,0); scaled to 2 high.
        expectVec(model.boundsMin, {0, 1, 0});
        expectVec(model.boundsMax, {1, 2, 0});
        EXPECT_NEAR(model.scale, 2.0f, 1e-6f);
        expectVec(glm::vec3(model.rootTransform[3]), {-1, -2, 0});

        // Bone turns 45 degrees at t 0.5 and 135 at 1.5; Root steps to x 2 at 1.
        const float h = std::sqrt(0.5f);
        struct Case {
            float time;
            bool loop;
            glm::vec3 root, tip;
            float angle; // of Bone about z, degrees
        } cases[] = {{0.5f, false, {0, 0, 0}, {-h, 1 + h, 0}, 45},
                     {1.5f, false, {2, 0, 0}, {2 - h, 1 - h, 0}, 135},
                     {2.5f, true, {0, 0, 0}, {-h, 1 + h, 0}, 45},
                     {9.0f, false, {2, 0, 0}, {2, 0, 0}, 180}};
        for (const Case& c : cases) {
            Pose pose;
            model.sampleClip(0, c.time, pose, c.loop);
            std::vector<glm::mat4> globals;
            model.globalMatrices(pose, globals);
            ASSERT_EQ(globals.size(), 4u);
            expectVec(glm::vec3(globals[0][3]), c.root);
            expectVec(glm::vec3(globals[1][3]), c.root + glm::vec3(0, 1, 0));
            expectVec(glm::vec3(globals[2][3]), c.tip);
            float radians = glm::radians(c.angle);
            expectVec(glm::vec3(globals[2][0]), {std::cos(radians), std::sin(radians), 0});
            expectVec(glm::vec3(globals[3][3]), {0, 0, 0});
            // The skinned tip vertex follows Tip: joint matrix x inverse bind.
            glm::vec4 tip = globals[2] * model.skins[0].inverseBindMatrices[1] * glm::vec4(0, 2, 0, 1);
            expectVec(glm::vec3(tip), c.tip);
        }
    }
}

TEST_F(GltfImportTest, ExtensionPolicy) {
    struct Case {
        std::vector<std::string> required, used;
        bool loads;
        const char* message;
    } cases[] = {
        {{"KHR_draco_mesh_compression", "EXT_meshopt_compression"},
         {},
         false,
         "needs the glTF extension KHR_draco_mesh_compression (its meshes are Draco-compressed: export it again "
         "without Draco compression)"},
        {{"EXT_meshopt_compression"}, {}, false, "(its buffers are meshopt-compressed"},
        {{"KHR_texture_basisu"}, {}, false, "(its pictures are KTX2 / Basis"},
        {{"KHR_lights_punctual", "KHR_mesh_quantization"}, {}, true, "Loaded model"},
        {{"EXT_fancy"}, {}, false, "EXT_fancy (export it again without that extension)"},
        {{},
         {"KHR_materials_clearcoat", "KHR_texture_transform", "KHR_materials_sheen"},
         true,
         "model uses material features this engine does not draw (clearcoat, sheen): those surfaces come out as plain "
         "PBR"},
    };
    for (const Case& c : cases) {
        Log::clear();
        Builder b = GltfFixture::skinnedModel();
        b.doc["extensionsRequired"] = c.required;
        b.doc["extensionsUsed"] = c.used;
        ModelAsset model;
        EXPECT_EQ(model.loadGltf(write("model.gltf", b.embedded()), 0), c.loads) << c.message;
        EXPECT_EQ(countLogged(c.message), 1) << c.message;
        if (!c.loads) {
            EXPECT_TRUE(model.nodes.empty());
        }
    }
}

TEST_F(GltfImportTest, RefusedFilesSayWhy) {
    ModelAsset missing;
    EXPECT_FALSE(missing.loadGltf(dir.file("none.glb"), 0));
    EXPECT_EQ(countLogged("Failed to parse " + dir.file("none.glb")), 1);
    EXPECT_EQ(missing.name, "none");

    // A folder where the file should be.
    std::filesystem::create_directories(dir.file("folder.glb"));
    ModelAsset folder;
    EXPECT_FALSE(folder.loadGltf(dir.file("folder.glb"), 0));

    // A buffer outside the model's folder is not read.
    TestSupport::writeFile(dir.file("secret.bin"), std::string(64, 'x'));
    Builder b = GltfFixture::skinnedModel();
    nlohmann::json doc = b.doc;
    doc["buffers"] = {{{"byteLength", b.bin.size()}, {"uri", "../secret.bin"}}};
    ModelAsset outside;
    EXPECT_FALSE(outside.loadGltf(write("inner/model.gltf", doc.dump()), 0));
    EXPECT_EQ(countLogged("Failed to load buffers for"), 1);
}

TEST_F(GltfImportTest, Nodes) {
    Builder b;
    b.doc["nodes"] = {{{"name", "A"}, {"children", {1}}},
                      {{"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 0}}},
                      {{"matrix", {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1}}, {"translation", {9, 9, 9}}}};
    auto model = load(b, "Models.Hero.gltf");
    EXPECT_EQ(model->name, "Models.Hero");
    ASSERT_EQ(model->nodes.size(), 3u);
    EXPECT_EQ(model->nodes[1].name, "Node1");
    EXPECT_EQ(model->nodes[1].parent, 0);
    expectVec(model->nodes[1].translation, {0, 0, 0}); // bottom-right 0: the split fails
    // Scale 2, 90 degrees about z, translation (1, 2, 3); the matrix wins.
    expectVec(model->nodes[2].translation, {1, 2, 3});
    expectVec(model->nodes[2].scale, {2, 2, 2});
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(std::abs(model->nodes[2].rotation.z), h, 1e-5f);
    EXPECT_NEAR(model->nodes[2].rotation.z * model->nodes[2].rotation.w, 0.5f, 1e-5f);
    EXPECT_EQ(model->roots, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(model->triangleCount, 0u);
    EXPECT_EQ(model->boundsMin, glm::vec3(0.0f));
    EXPECT_EQ(countLogged("Loaded Models.Hero: 3 nodes, 0 meshes, 0 clips, 0 tris, scale 1.0000"), 1);
}

TEST_F(GltfImportTest, PrimitivesToMeshes) {
    Builder b;
    int positions = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    int colours = b.floats({1.2f, 0.5f, -0.1f, 0, 0, 0, 0, 0, 0}, "VEC3");
    int badIndices = b.accessor(std::vector<uint16_t>{0, 1, 3}, 5123, "SCALAR");
    int delta = b.floats({0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
    nlohmann::json plain = {{"attributes", {{"POSITION", positions}}}};
    nlohmann::json strip = plain;
    strip["mode"] = 5;
    nlohmann::json coloured = {{"attributes", {{"POSITION", positions}, {"COLOR_0", colours}}}, {"material", 0}};
    nlohmann::json broken = {{"attributes", {{"POSITION", positions}}}, {"indices", badIndices}};
    nlohmann::json morph = {{"attributes", {{"POSITION", positions}}},
                            {"targets", {{{"POSITION", delta}}, {{"POSITION", delta}}}}};
    b.doc["materials"] = {{{"name", "Paint"}}};
    b.doc["meshes"] = {{{"name", "Strips"}, {"primitives", {strip}}},
                       {{"name", "Parts"}, {"primitives", {coloured, plain, broken, plain, plain}}},
                       {{"name", "Face"}, {"primitives", {morph}}},
                       {{"name", "Other"}, {"primitives", {morph}}, {"extras", {{"targetNames", {"Face.1", "Wink"}}}}}};
    b.doc["nodes"] = {{{"mesh", 2}}};
    auto model = load(b);
    ASSERT_EQ(model->meshes.size(), 4u);
    EXPECT_TRUE(model->meshes[0].parts.empty());
    const ImportedMesh& parts = model->meshes[1];
    ASSERT_EQ(parts.parts.size(), 4u); // the primitive with a vertex it lacks is left out
    EXPECT_EQ(countLogged("model: mesh 'Parts' primitive 2 refers to vertex 3 of 3; the primitive is left out"), 1);
    const Mesh& colouredMesh = *parts.parts[0].mesh;
    EXPECT_TRUE(colouredMesh.hasVertexColors);
    const uint8_t expected[4] = {255, 128, 0, 255};
    EXPECT_EQ(std::memcmp(colouredMesh.vertices[0].color, expected, 4), 0);
    expectVec(colouredMesh.vertices[0].normal, {0, 0, 1}); // computed from the triangle
    ASSERT_GE(colouredMesh.indices.size(), 3u);
    EXPECT_EQ(colouredMesh.indices[2], 2u);
    EXPECT_EQ(parts.parts[0].material, 0);
    // Primitives without a material share one appended default.
    ASSERT_EQ(model->materials.size(), 2u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(parts.parts[i].material, 1);
    EXPECT_EQ(model->triangleCount, 6u);

    EXPECT_EQ(model->meshes[2].morphNames, (std::vector<std::string>{"Face.0", "Face.1"}));
    EXPECT_EQ(model->morphTargetNames, (std::vector<std::string>{"Face.0", "Face.1", "Wink"}));
    const Mesh& other = *model->meshes[3].parts[0].mesh;
    EXPECT_EQ(other.morphSlots, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(other.morphPositions.size(), 2u);
    EXPECT_TRUE(other.morphNormals[0].empty());
    EXPECT_EQ(other.lods.size(), 1u); // morph meshes keep one level
    expectVec(model->boundsMax, {1, 1, 0});
}

TEST_F(GltfImportTest, PickInfluences) {
    struct Case {
        std::vector<uint32_t> joints;
        std::vector<float> weights;
        int count;
        uint16_t outJoints[4];
        float outWeights[4];
    } cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8},
         {0.1f, 0.5f, 0.05f, 0.05f, 0.3f, 0, 0, 0},
         8,
         {2, 5, 1, 3},
         {0.5f / 0.95f, 0.3f / 0.95f, 0.1f / 0.95f, 0.05f / 0.95f}},
        {{70000, 9}, {-1.0f, 2.0f}, 2, {9, 70000 & 0xFFFF, 0, 0}, {1, 0, 0, 0}},
        {{1}, {1}, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        uint16_t joints[4];
        float weights[4];
        GltfImport::pickInfluences(c.joints.data(), c.weights.data(), c.count, joints, weights);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(joints[i], c.outJoints[i]) << i;
            EXPECT_NEAR(weights[i], c.outWeights[i], 1e-6f) << i;
        }
    }
}

TEST_F(GltfImportTest, EngineExtras) {
    struct ShadingCase {
        const char* extras;
        int32_t model;
        glm::vec3 colour;
        glm::vec4 params;
    } shading[] = {
        {R"({"kelmor": {"shadingModel": 7}})", 4, {0.85f, 0.25f, 0.12f}, {0, 0, 0, 0}},
        {R"({"kelmor": {"shadingModel": -2}})", 0, {0.85f, 0.25f, 0.12f}, {0, 0, 0, 0}},
        {R"({"kelmor": {"shadingModel": "skin", "subsurfaceColor": [1, "x", 0.5]}})",
         1,
         {1, 0.25f, 0.5f},
         {0, 0, 0, 0}},
        {R"({"kelmor": {"shadingModel": "Skin", "subsurfaceColor": [0.2]}})", 3, {0.2f, 0.25f, 0.12f}, {0, 0, 0, 0}},
        {R"({"kelmor": {"shadingModel": 1.0, "shadingParams": [1, 2, 3, 4, 5, 6]}})",
         3,
         {0.85f, 0.25f, 0.12f},
         {1, 2, 3, 4}},
        {R"({"other": {"shadingModel": 2}})", 3, {0.85f, 0.25f, 0.12f}, {0, 0, 0, 0}},
    };
    for (const ShadingCase& c : shading) {
        Material material;
        material.shadingModel = 3; // so that "no change" shows
        GltfImport::readShadingExtras(c.extras, material);
        EXPECT_EQ(material.shadingModel, c.model) << c.extras;
        expectVec(material.subsurfaceColor, c.colour);
        EXPECT_EQ(material.shadingParams, c.params) << c.extras;
    }

    struct LodCase {
        const char* extras;
        bool result;
        size_t levels;
    } lods[] = {
        {R"({"kelmor": {"lods": [[0, 300], [300, 90]]}})", true, 2},
        {R"({"kelmor": {"lods": [[0, 300], [300, 91]]}})", false, 0},
        {R"({"kelmor": {"lods": [[0, 402]]}})", false, 0},
        {R"({"kelmor": {"lods": [[0, 300], "x", [5]]}})", true, 1},
        {R"({"kelmor": {"lods": {}}})", false, 0},
        {nullptr, false, 0},
    };
    for (const LodCase& c : lods) {
        Mesh mesh;
        mesh.indices.resize(390);
        EXPECT_EQ(GltfImport::readLodExtras(c.extras, mesh), c.result) << (c.extras ? c.extras : "null");
        EXPECT_EQ(mesh.lods.size(), c.levels);
    }
}

TEST_F(GltfImportTest, SkinsAndClips) {
    Builder b;
    int times = b.floats({0, 1, 2, 3}, "SCALAR");
    std::vector<float> cubicValues;
    for (int i = 0; i < 12; ++i)
        cubicValues.insert(cubicValues.end(), {float(i), 0, 0, 1});
    int cubic = b.floats(cubicValues, "VEC4");
    int shortOutput = b.floats({0, 0, 0, 1, 1, 1}, "VEC3");
    int weights = b.floats({0, 1, 0.5f, 0.5f, 1, 0, 0.2f, 0.8f}, "SCALAR");
    int positions = b.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    b.doc["meshes"] = {{{"primitives",
                         {{{"attributes", {{"POSITION", positions}}},
                           {"targets", {{{"POSITION", positions}}, {{"POSITION", positions}}}}}}},
                        {"extras", {{"targetNames", {"Smile", "Blink"}}}}}};
    b.doc["nodes"] = {{{"mesh", 0}}, nlohmann::json::object()};
    b.doc["skins"] = {{{"joints", {1}}}};
    b.doc["animations"] = {{{"name", "A"}, {"extras", {{"speed", 1.5}}}},
                           {{"extras", {1, 2}}},
                           {{"samplers",
                             {{{"input", times}, {"output", cubic}, {"interpolation", "CUBICSPLINE"}},
                              {{"input", times}, {"output", shortOutput}},
                              {{"input", times}, {"output", weights}}}},
                            {"channels",
                             {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "rotation"}}}},
                              {{"sampler", 1}, {"target", {{"node", 1}, {"path", "translation"}}}},
                              {{"sampler", 2}, {"target", {{"node", 0}, {"path", "weights"}}}},
                              {{"sampler", 2}, {"target", {{"node", 1}, {"path", "weights"}}}},
                              {{"sampler", 1}, {"target", {{"path", "scale"}}}}}}}};
    auto model = load(b);
    ASSERT_EQ(model->skins.size(), 1u);
    EXPECT_EQ(model->skins[0].inverseBindMatrices[0], glm::mat4(1.0f));
    ASSERT_EQ(model->clips.size(), 3u);
    EXPECT_EQ(model->clips[0].speed, 1.5f);
    EXPECT_EQ(model->clips[1].name, "Clip1");
    EXPECT_EQ(model->clips[1].speed, 0.0f);
    EXPECT_EQ(model->clips[2].name, "Clip2");
    const AnimClip& clip = model->clips[2];
    ASSERT_EQ(clip.channels.size(), 2u); // short translation, mesh-less weights and target-less channels dropped
    const AnimChannel& rotation = clip.channels[0];
    EXPECT_TRUE(rotation.cubic);
    ASSERT_EQ(rotation.values.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(rotation.values[k].x, float(3 * k + 1));
        EXPECT_EQ(rotation.inTangents[k].x, float(3 * k));
        EXPECT_EQ(rotation.outTangents[k].x, float(3 * k + 2));
    }
    const AnimChannel& morph = clip.channels[1];
    EXPECT_EQ(morph.path, uint32_t(PathWeights));
    EXPECT_EQ(morph.slots, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(morph.weights.size(), 8u);
    EXPECT_EQ(clip.duration, 3.0f);
    Pose pose;
    model->sampleClip(2, 0.5f, pose, false);
    ASSERT_EQ(pose.curves.size(), 2u);
    EXPECT_NEAR(pose.curves[0], 0.25f, 1e-6f);
    EXPECT_NEAR(pose.curves[1], 0.75f, 1e-6f);
}

TEST_F(GltfImportTest, TextureCaptureMakesNoGlObjects) {
    std::vector<GltfImport::CapturedTexture> capture;
    GltfImport::setTextureCapture(&capture);
    ModelAsset model;
    bool loaded = model.loadGltf(write("m.glb", GltfFixture::skinnedModel().glb()), 0);
    GltfImport::setTextureCapture(nullptr);
    ASSERT_TRUE(loaded);
    const Mesh& mesh = *model.meshes[0].parts[0].mesh;
    EXPECT_EQ(mesh.vao, 0u);
    ASSERT_FALSE(mesh.lods.empty());
    EXPECT_EQ(mesh.lods[0].indexCount, 3u);
    expectVec(mesh.boundsMax, {1, 2, 0});
}

} // namespace

namespace {

// Key times glTF forbids (not finite, not strictly rising) drop their channel
// with a warning that names it; the rest of the model loads.
TEST_F(GltfImportTest, ChannelsWithBadKeyTimesAreLeftOut) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    for (const std::vector<float>& times :
         {std::vector<float>{0, nan, 2}, std::vector<float>{nan, 1, 2}, std::vector<float>{0, 2, 1},
          std::vector<float>{0, 1, 1}, std::vector<float>{0, 1, inf}}) {
        Log::clear();
        Builder b = GltfFixture::skinnedModel();
        const int badTimes = b.floats(times, "SCALAR");
        b.doc["animations"][0]["samplers"][0]["input"] = badTimes;
        auto model = load(b);
        ASSERT_EQ(model->clips.size(), 1u);
        ASSERT_EQ(model->clips[0].channels.size(), 1u) << "only the translation channel stays";
        EXPECT_EQ(model->clips[0].channels[0].path, uint32_t(PathTranslation));
        EXPECT_EQ(countLogged("animation 'Bend' channel 0 has key times that are not finite and strictly rising; "
                              "the channel is left out"),
                  1);
        Pose pose;
        model->sampleClip(0, 1.5f, pose, false);
        EXPECT_EQ(pose.translations[0].x, 2.0f);
    }
}

// What a load builds is bounded by the file's size: a few hundred bytes
// naming 2^24 vertices without data from several primitives load in a few
// megabytes, the primitives left out with a warning.
TEST_F(GltfImportTest, HostileCountsAreBoundedByTheFileSize) {
    nlohmann::json doc = {{"asset", {{"version", "2.0"}}},
                          {"accessors", {{{"componentType", 5126}, {"count", 1 << 24}, {"type", "VEC3"}}}},
                          {"nodes", {{{"mesh", 0}}}}};
    nlohmann::json primitive = {{"attributes", {{"POSITION", 0}}}};
    doc["meshes"] = {{{"name", "Huge"}, {"primitives", nlohmann::json::array()}}};
    for (int i = 0; i < 8; ++i)
        doc["meshes"][0]["primitives"].push_back(primitive);
    const std::string text = doc.dump();
    ASSERT_LT(text.size(), 400u);
    ModelAsset model;
    ASSERT_TRUE(model.loadGltf(write("huge.gltf", text), 0));
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_TRUE(model.meshes[0].parts.empty());
    EXPECT_EQ(countLogged("needs more vertices and indices than a file of its size may hold"), 8);

    // Within the budget, the same file shape loads.
    doc["accessors"][0]["count"] = 3;
    ModelAsset small;
    ASSERT_TRUE(small.loadGltf(write("small.gltf", doc.dump()), 0));
    EXPECT_EQ(small.meshes[0].parts.size(), 8u);
}

TEST_F(GltfImportTest, DataUrisAreCutInMessages) {
    const std::string uri = "data:image/png;base64," + std::string(5000, 'A');
    const std::string shown = GltfImport::describeUri(uri.c_str());
    EXPECT_EQ(shown, "data:image/png;base64, a data URI of 5022 characters");
    EXPECT_EQ(GltfImport::describeUri(std::string(300, 'x').c_str()), std::string(120, 'x') + "...");
    EXPECT_EQ(GltfImport::describeUri("textures/wood.png"), "textures/wood.png");
}

} // namespace
