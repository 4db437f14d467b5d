// The glTF writer: the exact bytes of an empty scene, the container's lengths and the buffer's layout, the
// streams, morph targets, extras and nodes the document keeps or leaves out, materials with their copied
// images, skins and animation channels, and the one failure (a path that cannot be written).

#include "tools/importers/GltfWriter.h"
#include "tools/importers/ImportScene.h"

#include "GlbReader.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace GltfWriterTests {

using nlohmann::json;
namespace fs = std::filesystem;
using namespace Importers;

class GltfWriterTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;

    GlbFile write(const Scene& scene, const std::string& name = "out.glb") {
        std::string error;
        EXPECT_TRUE(writeGlb(scene, dir.file(name), &error)) << error;
        return GlbFile::read(TestSupport::readFile(dir.file(name)));
    }
};

namespace {

Primitive triangle(float x = 0) {
    Primitive p;
    p.positions = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
    p.indices = {0, 1, 2};
    return p;
}

Scene oneMesh(Primitive primitive) {
    Scene scene;
    scene.meshes.push_back({"M", {std::move(primitive)}, {}, ""});
    Node node;
    node.mesh = 0;
    scene.nodes.push_back(node);
    return scene;
}

} // namespace

TEST_F(GltfWriterTest, EmptySceneIsTheHeaderAndOnePaddedJsonChunk) {
    std::string bytes;
    ASSERT_TRUE(writeGlb(Scene{}, dir.file("empty.glb")));
    bytes = TestSupport::readFile(dir.file("empty.glb"));
    std::string text = R"j({"asset":{"generator":"Kelmor Engine importer (?)","version":"2.0"},"nodes":[],)j"
                       R"j("scene":0,"scenes":[{"nodes":[]}]})j";
    while (text.size() % 4)
        text += ' ';
    std::string want("glTF\x02\0\0\0", 8);
    uint32_t total = uint32_t(20 + text.size()), length = uint32_t(text.size());
    want.append(reinterpret_cast<const char*>(&total), 4);
    want.append(reinterpret_cast<const char*>(&length), 4);
    want += "JSON" + text;
    EXPECT_EQ(bytes, want);
}

TEST_F(GltfWriterTest, LengthsMatchAndViewsFollowOneAnotherWithoutGaps) {
    Scene scene = oneMesh(triangle());
    Primitive second = triangle(2);
    second.uvs = {{0, 0}, {1, 0}, {0, 1}};
    second.targetPositions = {{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}};
    scene.meshes[0].primitives.push_back(second);
    scene.meshes[0].targetNames = {"Up"};
    Primitive odd = triangle();
    odd.indices = {0, 1, 2, 0, 2, 1, 1}; // an odd number of indices: 28 bytes, still a multiple of 4
    scene.meshes[0].primitives.push_back(odd);
    scene.source = "Test";
    GlbFile f = write(scene);
    EXPECT_EQ(f.magic, 0x46546C67u);
    EXPECT_EQ(f.version, 2u);
    EXPECT_EQ(f.totalLength, f.fileSize);
    EXPECT_EQ(f.jsonLength % 4, 0u);
    ASSERT_TRUE(f.hasBin);
    EXPECT_EQ(f.binType, 0x004E4942u);
    EXPECT_EQ(f.binLength % 4, 0u);
    EXPECT_EQ(f.doc["asset"]["generator"], "Kelmor Engine importer (Test)");
    EXPECT_EQ(f.doc["buffers"], json::parse(R"([{"byteLength":)" + std::to_string(f.binLength) + "}]"));
    size_t end = 0;
    for (const json& view : f.doc["bufferViews"]) {
        EXPECT_EQ(view["byteOffset"].get<size_t>(), end);
        EXPECT_FALSE(view.contains("byteStride"));
        end = view["byteOffset"].get<size_t>() + view["byteLength"].get<size_t>();
    }
    EXPECT_EQ(end, f.binLength);
    // The second primitive's POSITION view starts where the first's last view (its morph target) ended.
    const json& prims = f.doc["meshes"][0]["primitives"];
    size_t firstIndexView = f.doc["accessors"][prims[0]["indices"].get<size_t>()]["bufferView"];
    size_t firstTargetView = f.doc["accessors"][prims[0]["targets"][0]["POSITION"].get<size_t>()]["bufferView"];
    size_t secondPosView = f.doc["accessors"][prims[1]["attributes"]["POSITION"].get<size_t>()]["bufferView"];
    EXPECT_EQ(firstTargetView, firstIndexView + 1);
    EXPECT_EQ(secondPosView, firstTargetView + 1);
    const json& a = f.doc["bufferViews"][firstIndexView];
    EXPECT_EQ(a["target"], 34963);
}

TEST_F(GltfWriterTest, MissingNormalsAreComputedInTheFileOnly) {
    Scene scene = oneMesh(triangle());
    GlbFile f = write(scene);
    EXPECT_TRUE(scene.meshes[0].primitives[0].normals.empty());
    std::vector<float> normals = f.floats(f.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"]);
    EXPECT_EQ(normals, (std::vector<float>{0, 0, 1, 0, 0, 1, 0, 0, 1}));
    const json& position = f.doc["accessors"][0];
    EXPECT_EQ(position["min"], json::parse("[0, 0, 0]"));
    EXPECT_EQ(position["max"], json::parse("[1, 1, 0]"));
}

TEST_F(GltfWriterTest, StreamsOfTheWrongLengthAreLeftOut) {
    struct Case {
        const char* name;
        void (*fill)(Primitive&);
        std::vector<std::string> attributes;
    };
    const Case cases[] = {
        {"uvs one short", [](Primitive& p) { p.uvs = {{0, 0}, {1, 0}}; }, {"NORMAL", "POSITION"}},
        {"joints without weights", [](Primitive& p) { p.joints.resize(3); }, {"NORMAL", "POSITION"}},
        {"every stream",
         [](Primitive& p) {
             p.uvs.resize(3), p.colors.resize(3), p.joints.resize(3), p.weights.resize(3);
             p.normals = {{0, 0, 1}, {0, 0, 1}};
         },
         {"COLOR_0", "JOINTS_0", "NORMAL", "POSITION", "TEXCOORD_0", "WEIGHTS_0"}},
    };
    for (const Case& c : cases) {
        Primitive p = triangle();
        c.fill(p);
        GlbFile f = write(oneMesh(p));
        std::vector<std::string> got;
        for (auto& [key, value] : f.doc["meshes"][0]["primitives"][0]["attributes"].items())
            got.push_back(key);
        EXPECT_EQ(got, c.attributes) << c.name;
    }
    Primitive none = triangle();
    none.indices.clear();
    GlbFile f = write(oneMesh(none));
    EXPECT_TRUE(f.doc["meshes"][0]["primitives"].empty());
    EXPECT_FALSE(f.doc["nodes"][0].contains("mesh")) << "a mesh left with no primitive is not referenced";
}

TEST_F(GltfWriterTest, MorphTargetsAreFilledToEveryTargetName) {
    Primitive p = triangle();
    p.targetPositions = {{{0, 1, 0}}}; // one target, one offset short of the vertex count
    Scene scene = oneMesh(p);
    scene.meshes[0].targetNames = {"Smile", "Blink"};
    scene.meshes[0].extras = R"({"kept": 1, "targetNames": "replaced"})";
    GlbFile f = write(scene);
    const json& mesh = f.doc["meshes"][0];
    ASSERT_EQ(mesh["primitives"][0]["targets"].size(), 2u);
    const json& first = f.doc["accessors"][mesh["primitives"][0]["targets"][0]["POSITION"].get<size_t>()];
    EXPECT_EQ(first["max"], json::parse("[0, 1, 0]"));
    int second = mesh["primitives"][0]["targets"][1]["POSITION"];
    EXPECT_EQ(f.floats(second), std::vector<float>(9, 0.0f));
    EXPECT_EQ(f.doc["accessors"][size_t(second)]["min"], json::parse("[0, 0, 0]"));
    EXPECT_EQ(f.doc["accessors"][size_t(second)]["max"], json::parse("[0, 0, 0]"));
    EXPECT_EQ(mesh["extras"], json::parse(R"({"kept": 1, "targetNames": ["Smile", "Blink"]})"));
    EXPECT_EQ(mesh["weights"], json::parse("[0.0, 0.0]"));
}

TEST_F(GltfWriterTest, MeshExtrasMustBeAnObject) {
    struct Case {
        std::string extras;
        std::vector<std::string> targets;
        const char* want; // the mesh's extras, or "" for none
    };
    const Case cases[] = {
        {"[1, 2]", {}, ""},
        {"[1, 2]", {"A"}, R"({"targetNames": ["A"]})"},
        {"{}", {}, ""},
        {"{\"a\": 1}", {}, R"({"a": 1})"},
        {"{broken", {}, ""},
        {"// comment\n{}", {}, ""},
    };
    for (const Case& c : cases) {
        Scene scene = oneMesh(triangle());
        scene.meshes[0].extras = c.extras;
        scene.meshes[0].targetNames = c.targets;
        GlbFile f = write(scene);
        if (*c.want)
            EXPECT_EQ(f.doc["meshes"][0]["extras"], json::parse(c.want)) << c.extras;
        else
            EXPECT_FALSE(f.doc["meshes"][0].contains("extras")) << c.extras;
    }
}

TEST_F(GltfWriterTest, NodesAndRoots) {
    Scene scene;
    scene.nodes.resize(5);
    scene.nodes[0].parent = 0; // itself: a root
    scene.nodes[1].parent = 4; // a parent after its child
    scene.nodes[2].parent = 5; // the node count: a root
    scene.nodes[3].parent = -1;
    scene.nodes[4].parent = 3;
    scene.nodes[4].translation = {1, 0, 0};
    scene.nodes[4].rotation = {0, 0, 0.70710677f, 0.70710677f};
    scene.nodes[4].scale = {1, 2, 1};
    scene.nodes[3].skin = 0; // no mesh, so no skin either
    scene.nodes[2].mesh = 7; // out of range
    GlbFile f = write(scene);
    EXPECT_EQ(f.doc["scenes"][0]["nodes"], json::parse("[0, 2, 3]"));
    EXPECT_EQ(f.doc["nodes"][3], json::parse(R"({"name": "", "children": [4]})"));
    EXPECT_EQ(f.doc["nodes"][4]["children"], json::parse("[1]"));
    EXPECT_EQ(f.doc["nodes"][4]["translation"], json::parse("[1.0, 0.0, 0.0]"));
    EXPECT_EQ(f.doc["nodes"][4]["rotation"][3].get<double>(), double(0.70710677f));
    EXPECT_EQ(f.doc["nodes"][4]["scale"], json::parse("[1.0, 2.0, 1.0]"));
    EXPECT_EQ(f.doc["nodes"][2], json::parse(R"({"name": ""})"));
    EXPECT_FALSE(f.hasBin);
    EXPECT_FALSE(f.doc.contains("buffers"));
}

TEST_F(GltfWriterTest, PathsThatCannotBeWritten) {
    std::string error;
    fs::create_directories(dir.path() / "folder.glb");
    EXPECT_FALSE(writeGlb(Scene{}, dir.file("folder.glb"), &error));
    EXPECT_EQ(error, "Cannot write " + dir.file("folder.glb"));
    EXPECT_FALSE(writeGlb(Scene{}, dir.file("folder.glb"))); // no error text asked for
    EXPECT_TRUE(writeGlb(Scene{}, dir.file("new/deeper/model.glb"), &error));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "new/deeper/model.glb"));
}

TEST_F(GltfWriterTest, TextsThatAreNotUtf8AreReplaced) {
    Scene scene;
    scene.nodes.resize(1);
    scene.nodes[0].name = "bad\xff\xfename";
    GlbFile f;
    EXPECT_NO_THROW(f = write(scene));
    EXPECT_EQ(f.doc["nodes"][0]["name"], "bad\xEF\xBF\xBD\xEF\xBF\xBDname");
}

TEST_F(GltfWriterTest, MaterialsTheirImagesAndTextures) {
    TestSupport::writeFile(dir.path() / "src/a/wood.png", "A");
    TestSupport::writeFile(dir.path() / "src/b/wood.png", "B");
    TestSupport::writeFile(dir.path() / "src/kelmor-fbx-12-stone.png", "S");
    TestSupport::writeFile(dir.path() / "src/kelmor-fbx-plain.png", "P");
    TestSupport::writeFile(dir.path() / "out/here.png", "H");
    Scene scene;
    auto material = [&](const std::string& base, const std::string& normal = "", const std::string& emissive = "") {
        Material m;
        m.name = "m" + std::to_string(scene.materials.size());
        m.baseColorTexture = base, m.normalTexture = normal, m.emissiveTexture = emissive;
        scene.materials.push_back(m);
        return &scene.materials.back();
    };
    std::string src = dir.path().string() + "/src/";
    material(src + "a/wood.png", src + "kelmor-fbx-12-stone.png");
    material(src + "a/wood.png", "", src + "kelmor-fbx-plain.png")->emissive = {0.2f, 0, 0};
    material(src + "b/wood.png")->emissive = {2, 0.5f, -1};
    material(dir.path().string() + "/out/here.png")->alphaMask = true;
    Material* both = material("");
    both->alphaBlend = both->alphaMask = both->doubleSided = true;
    material("")->extras = "{}";
    material("")->extras = "[]";
    GlbFile f = write(scene, "out/model.glb");

    EXPECT_EQ(f.doc["images"], json::parse(R"([{"uri": "wood.png"}, {"uri": "stone.png"},
        {"uri": "kelmor-fbx-plain.png"}, {"uri": "wood.png"}, {"uri": "here.png"}])"));
    EXPECT_EQ(f.doc["textures"][4], json::parse(R"({"source": 4, "sampler": 0})"));
    EXPECT_EQ(f.doc["samplers"],
              json::parse(R"([{"magFilter": 9729, "minFilter": 9987, "wrapS": 10497, "wrapT": 10497}])"));
    EXPECT_EQ(TestSupport::readFile(dir.path() / "out/wood.png"), "A") << "only the first wood.png is copied";
    EXPECT_EQ(TestSupport::readFile(dir.path() / "out/stone.png"), "S");
    EXPECT_EQ(TestSupport::readFile(dir.path() / "out/here.png"), "H");
    const json& m = f.doc["materials"];
    EXPECT_EQ(m[0]["pbrMetallicRoughness"]["baseColorTexture"], json::parse(R"({"index": 0})"));
    EXPECT_EQ(m[0]["normalTexture"], json::parse(R"({"index": 1})"));
    EXPECT_EQ(m[0]["pbrMetallicRoughness"]["roughnessFactor"].get<double>(), double(0.8f));
    EXPECT_FALSE(m[0].contains("emissiveFactor"));
    EXPECT_EQ(m[1]["pbrMetallicRoughness"]["baseColorTexture"]["index"], 0) << "one texture for one path";
    EXPECT_EQ(m[1]["emissiveFactor"], json::parse("[1.0, 1.0, 1.0]"));
    EXPECT_EQ(m[1]["emissiveTexture"]["index"], 2);
    EXPECT_EQ(m[2]["emissiveFactor"], json::parse("[1.0, 0.5, 0.0]"));
    EXPECT_EQ(m[3]["alphaMode"], "MASK");
    EXPECT_EQ(m[3]["alphaCutoff"], 0.5);
    EXPECT_EQ(m[4]["alphaMode"], "BLEND");
    EXPECT_FALSE(m[4].contains("alphaCutoff"));
    EXPECT_EQ(m[4]["doubleSided"], true);
    EXPECT_EQ(m[5]["extras"], json::object());
    EXPECT_FALSE(m[6].contains("extras"));
}

TEST_F(GltfWriterTest, SkinsAndAnimationChannels) {
    Scene scene;
    scene.nodes.resize(2);
    scene.skins.push_back({"Body", {0, 1}, {glm::mat4(1.0f), glm::mat4(2.0f)}, 0});
    scene.skins.push_back({"", {}, {}, -1});
    auto channel = [](int32_t path, size_t keys, size_t weights = 0) {
        Channel c;
        c.node = 1, c.path = path;
        for (size_t i = 0; i < keys; ++i)
            c.times.push_back(float(keys - i)); // unsorted: min and max still hold
        if (path != Weights)
            c.values.assign(keys, glm::vec4(1, 2, 3, 4));
        c.weights.assign(weights, 0.5f);
        return c;
    };
    Channel noNode = channel(Translation, 2);
    noNode.node = -1;
    Channel shortValues = channel(Rotation, 2);
    shortValues.values.pop_back();
    scene.animations.push_back({"Walk",
                                {channel(Rotation, 3), channel(Translation, 3), channel(Weights, 2, 6),
                                 channel(Weights, 2, 5), channel(7, 1), noNode, shortValues}});
    scene.animations.push_back({"Dropped", {noNode, shortValues, channel(Weights, 0, 3)}});
    GlbFile f = write(scene);

    ASSERT_EQ(f.doc["skins"].size(), 2u);
    EXPECT_EQ(f.doc["skins"][0]["joints"], json::parse("[0, 1]"));
    EXPECT_EQ(f.doc["skins"][0]["skeleton"], 0);
    EXPECT_EQ(f.doc["skins"][0]["name"], "Body");
    std::vector<float> matrices = f.floats(f.doc["skins"][0]["inverseBindMatrices"]);
    ASSERT_EQ(matrices.size(), 32u);
    EXPECT_EQ(matrices[16], 2.0f);
    EXPECT_EQ(f.doc["accessors"][f.doc["skins"][1]["inverseBindMatrices"].get<size_t>()]["count"], 0);
    EXPECT_EQ(f.doc["skins"][1], json::parse(R"({"joints": [], "inverseBindMatrices": 1})"));

    ASSERT_EQ(f.doc["animations"].size(), 1u);
    const json& walk = f.doc["animations"][0];
    EXPECT_EQ(walk["name"], "Walk");
    std::vector<std::string> paths;
    for (const json& c : walk["channels"]) {
        paths.push_back(c["target"]["path"]);
        EXPECT_EQ(c["sampler"].get<size_t>(), paths.size() - 1);
        EXPECT_EQ(c["target"]["node"], 1);
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"rotation", "translation", "weights", "scale"}));
    struct Want {
        int count;
        const char* type;
        int bytes;
    };
    const Want wants[] = {{3, "VEC4", 48}, {3, "VEC3", 36}, {6, "SCALAR", 24}, {1, "VEC3", 12}};
    for (size_t i = 0; i < 4; ++i) {
        const json& sampler = walk["samplers"][i];
        EXPECT_EQ(sampler["interpolation"], "LINEAR");
        const json& out = f.doc["accessors"][sampler["output"].get<size_t>()];
        EXPECT_EQ(out["count"], wants[i].count) << i;
        EXPECT_EQ(out["type"], wants[i].type) << i;
        EXPECT_EQ(f.doc["bufferViews"][out["bufferView"].get<size_t>()]["byteLength"], wants[i].bytes) << i;
        EXPECT_FALSE(f.doc["bufferViews"][out["bufferView"].get<size_t>()].contains("target"));
    }
    const json& input = f.doc["accessors"][walk["samplers"][0]["input"].get<size_t>()];
    EXPECT_EQ(input["min"], json::parse("[1.0]"));
    EXPECT_EQ(input["max"], json::parse("[3.0]"));
    EXPECT_EQ(f.floats(walk["samplers"][0]["output"]), (std::vector<float>{1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}));
    EXPECT_EQ(f.floats(walk["samplers"][1]["output"]), (std::vector<float>{1, 2, 3, 1, 2, 3, 1, 2, 3}));

    Scene dropped;
    dropped.nodes.resize(1);
    dropped.animations.push_back({"None", {noNode}});
    EXPECT_FALSE(write(dropped, "none.glb").doc.contains("animations"));
}

TEST(ComputeNormalsTest, Cases) {
    struct Case {
        const char* name;
        std::vector<glm::vec3> positions;
        std::vector<uint32_t> indices;
        std::vector<glm::vec3> want;
    };
    const glm::vec3 up(0, 1, 0), z(0, 0, 1);
    const Case cases[] = {
        {"no triangle", {{0, 0, 0}, {1, 0, 0}}, {0, 1}, {up, up}},
        {"unused vertex", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {0, 1, 2}, {z, z, z, up}},
        {"index out of range", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 1, 9}, {z, z, z}},
        {"degenerate", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 2}, {up, up, up}},
        {"opposite windings cancel", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 1}, {up, up, up}},
        {"flat quad", {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, 0}}, {0, 1, 2, 0, 2, 3}, {z, z, z, z}},
    };
    for (const Case& c : cases) {
        Primitive p;
        p.positions = c.positions, p.indices = c.indices;
        p.normals = {{9, 9, 9}};
        Primitive original = p;
        computeNormals(p);
        EXPECT_EQ(p.normals, c.want) << c.name;
        EXPECT_EQ(original.normals.size(), 1u);
    }
}

} // namespace GltfWriterTests
