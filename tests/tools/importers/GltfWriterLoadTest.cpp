// The writer's files read by the engine's glTF loader and by tinygltf: a skinned, textured mesh with a morph
// target and a clip comes back with its nodes, skin, clip keys, material and picture; tinygltf reads the same
// counts and values.

#include "tools/importers/GltfWriter.h"
#include "tools/importers/ImportScene.h"

#include "assets/model/GltfImport.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "files/media/Picture.h"

#include "TestSupport.h"

#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <gtest/gtest.h>

namespace GltfWriterLoadTests {

using Importers::Scene;

namespace {

/// Two bones over a quad skinned to both, one morph target, a texture and a clip bending the second bone.
Scene skinnedQuad(const std::string& texture) {
    Scene scene;
    scene.source = "Test";
    Importers::Node root, bone, body;
    root.name = "Root";
    bone.name = "Tip", bone.parent = 0, bone.translation = {0, 1, 0};
    body.name = "Body", body.mesh = 0, body.skin = 0;
    scene.nodes = {root, bone, body};
    Importers::Primitive p;
    p.positions = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 2, 0}, {-0.5f, 2, 0}};
    p.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    p.indices = {0, 1, 2, 0, 2, 3};
    p.joints = {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};
    p.weights.assign(4, glm::vec4(1, 0, 0, 0));
    p.material = 0;
    p.targetPositions = {{{0, 0, 0.5f}, {0, 0, 0.5f}, {0, 0, 0.5f}, {0, 0, 0.5f}}};
    scene.meshes.push_back({"Quad", {p}, {"Bulge"}, ""});
    Importers::Material m;
    m.name = "Skin";
    m.baseColor = {1, 0.5f, 0.25f, 1};
    m.baseColorTexture = texture;
    scene.materials.push_back(m);
    glm::mat4 tipBind(1.0f);
    tipBind[3] = glm::vec4(0, -1, 0, 1);
    scene.skins.push_back({"Rig", {0, 1}, {glm::mat4(1.0f), tipBind}, 0});
    Importers::Channel bend;
    bend.node = 1, bend.path = Importers::Rotation;
    bend.times = {0, 1};
    bend.values = {{0, 0, 0, 1}, {0, 0, 0.38268343f, 0.92387953f}};
    Importers::Channel slide;
    slide.node = 0, slide.path = Importers::Translation;
    slide.times = {0, 0.5f, 1};
    slide.values = {{0, 0, 0, 0}, {0, 0.25f, 0, 0}, {0, 0, 0, 0}};
    scene.animations.push_back({"Bend", {bend, slide}});
    return scene;
}

} // namespace

TEST(GltfWriterLoadTest, EngineLoaderReadsTheFile) {
    TestSupport::TempDir dir;
    const unsigned char texels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    ASSERT_TRUE(Picture::writePng(dir.file("skin.png"), 2, 2, 4, texels, false));
    ASSERT_TRUE(Importers::writeGlb(skinnedQuad(dir.file("skin.png")), dir.file("out/quad.glb")));

    std::vector<GltfImport::CapturedTexture> capture;
    GltfImport::setTextureCapture(&capture);
    ModelAsset model;
    bool loaded = model.loadGltf(dir.file("out/quad.glb"), 0);
    GltfImport::setTextureCapture(nullptr);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(model.nodes.size(), 3u);
    EXPECT_EQ(model.findNode("Tip"), 1);
    EXPECT_EQ(model.nodes[1].parent, 0);
    EXPECT_EQ(model.roots, (std::vector<int32_t>{0, 2}));
    ASSERT_EQ(model.skins.size(), 1u);
    EXPECT_EQ(model.skins[0].joints, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(model.skins[0].inverseBindMatrices[1][3], glm::vec4(0, -1, 0, 1));
    ASSERT_EQ(model.meshes.size(), 1u);
    EXPECT_TRUE(model.meshes[0].parts[0].mesh->skinned);
    EXPECT_EQ(model.morphTargetNames, (std::vector<std::string>{"Bulge"}));
    EXPECT_EQ(model.triangleCount, 2u);
    EXPECT_EQ(model.boundsMax.y, 2.0f);
    ASSERT_EQ(model.clips.size(), 1u);
    EXPECT_EQ(model.clips[0].name, "Bend");
    EXPECT_EQ(model.clips[0].duration, 1.0f);
    ASSERT_EQ(capture.size(), 1u);
    EXPECT_EQ(capture[0].width, 2);
    EXPECT_EQ(capture[0].pixels[4 * 1 + 1], 255) << "the second texel is green";

    Pose pose = model.restPose();
    model.sampleClip(0, 0.5f, pose, false);
    EXPECT_NEAR(pose.translations[0].y, 0.25f, 1e-6f);
    EXPECT_GT(pose.rotations[1].z, 0.1f);
}

TEST(GltfWriterLoadTest, TinygltfReadsTheSameCountsAndValues) {
    TestSupport::TempDir dir;
    ASSERT_TRUE(Importers::writeGlb(skinnedQuad(""), dir.file("quad.glb")));
    tinygltf::TinyGLTF reader;
    tinygltf::Model model;
    std::string error, warning;
    ASSERT_TRUE(reader.LoadBinaryFromFile(&model, &error, &warning, dir.file("quad.glb"))) << error;
    EXPECT_EQ(model.asset.generator, "Kelmor Engine importer (Test)");
    ASSERT_EQ(model.nodes.size(), 3u);
    EXPECT_EQ(model.nodes[0].children, (std::vector<int>{1}));
    EXPECT_EQ(model.nodes[2].skin, 0);
    ASSERT_EQ(model.meshes.size(), 1u);
    const tinygltf::Primitive& p = model.meshes[0].primitives[0];
    EXPECT_EQ(p.attributes.size(), 5u); // POSITION NORMAL TEXCOORD_0 JOINTS_0 WEIGHTS_0
    EXPECT_EQ(p.targets.size(), 1u);
    const tinygltf::Accessor& indices = model.accessors[size_t(p.indices)];
    EXPECT_EQ(indices.count, 6u);
    const tinygltf::BufferView& view = model.bufferViews[size_t(indices.bufferView)];
    const uint32_t* data = reinterpret_cast<const uint32_t*>(model.buffers[0].data.data() + view.byteOffset);
    EXPECT_EQ(std::vector<uint32_t>(data, data + 6), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(model.animations.size(), 1u);
    EXPECT_EQ(model.animations[0].channels.size(), 2u);
    EXPECT_EQ(model.skins[0].joints, (std::vector<int>{0, 1}));
    EXPECT_EQ(model.materials[0].pbrMetallicRoughness.baseColorFactor[1], 0.5);
}

} // namespace GltfWriterLoadTests
