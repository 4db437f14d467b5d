// Cooked models without GL: a glTF written with the model tests' fixture builder is cooked, read back and compared
// with what the glTF loader makes of the same file; damaged and hostile streams are refused with the reader's
// messages, and never read out of bounds or size anything from counts the bytes cannot back.

#include "assets/model/CookedModel.h"
#include "TestSupport.h"
#include "gltf/GltfFixture.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/GltfImport.h"
#include "assets/model/Model.h"
#include "files/cook/CookSettings.h"
#include "files/cook/ModelFile.h"
#include "files/cook/TextureFile.h"

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace {

/// The glTF loader's own result, with the texture capture set so that no GL call is made.
bool loadReference(const std::string& path, ModelAsset& model, std::vector<GltfImport::CapturedTexture>& pictures) {
    GltfImport::setTextureCapture(&pictures);
    const bool loaded = model.loadGltf(path, 0.0f);
    GltfImport::setTextureCapture(nullptr);
    return loaded;
}

std::string readModel(const std::string& bytes, ModelAsset& model) {
    std::string error;
    return Cook::readCookedModel(bytes, model, 0.0f, false, &error) ? "ok" : error;
}

/// The skinned fixture with a second UV set, a morph target and a 2x2 picture on its material, written as ".gltf"
/// with an embedded buffer.
std::string writeFixture(const TestSupport::TempDir& dir) {
    GltfFixture::Builder builder = GltfFixture::skinnedModel();
    nlohmann::json& primitive = builder.doc["meshes"][0]["primitives"][0];
    primitive["attributes"]["TEXCOORD_1"] = builder.floats({0.0f, 0.0f, 1.0f, 0.25f, 0.5f, 1.0f}, "VEC2");
    primitive["targets"] = {
        {{"POSITION", builder.floats({0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.25f, 0.0f, -1.0f}, "VEC3")},
         {"NORMAL", builder.floats({0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f}, "VEC3")}}};
    builder.doc["meshes"][0]["extras"] = {{"targetNames", {"Smile"}}};
    const std::string png = TestSupport::readFile(std::string(KELMOR_SOURCE_DIR) + "/tests/files/cook/data/"
                                                                                   "checker.png");
    while (builder.bin.size() % 4)
        builder.bin.push_back(0);
    builder.doc["bufferViews"].push_back(
        {{"buffer", 0}, {"byteOffset", builder.bin.size()}, {"byteLength", png.size()}});
    builder.bin += png;
    builder.doc["images"] = {{{"bufferView", builder.doc["bufferViews"].size() - 1}, {"mimeType", "image/png"}}};
    builder.doc["samplers"] = {{{"wrapS", 33071}, {"wrapT", 33648}, {"magFilter", 9728}}};
    builder.doc["textures"] = {{{"source", 0}, {"sampler", 0}}};
    builder.doc["materials"] = {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
    for (auto& mesh : builder.doc["meshes"])
        for (auto& primitive : mesh["primitives"])
            primitive["material"] = 0;
    const std::string path = dir.file("fixture.gltf");
    EXPECT_TRUE(TestSupport::writeFile(path, builder.embedded()));
    return path;
}

void expectSameStructure(const ModelAsset& a, const ModelAsset& b) {
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (size_t n = 0; n < a.nodes.size(); ++n) {
        EXPECT_EQ(a.nodes[n].name, b.nodes[n].name);
        EXPECT_EQ(a.nodes[n].parent, b.nodes[n].parent);
        EXPECT_EQ(a.nodes[n].children, b.nodes[n].children);
        EXPECT_EQ(a.nodes[n].translation, b.nodes[n].translation);
        EXPECT_EQ(a.nodes[n].rotation, b.nodes[n].rotation);
        EXPECT_EQ(a.nodes[n].scale, b.nodes[n].scale);
        EXPECT_EQ(a.nodes[n].mesh, b.nodes[n].mesh);
        EXPECT_EQ(a.nodes[n].skin, b.nodes[n].skin);
    }
    EXPECT_EQ(a.roots, b.roots);
    ASSERT_EQ(a.skins.size(), b.skins.size());
    for (size_t s = 0; s < a.skins.size(); ++s) {
        EXPECT_EQ(a.skins[s].joints, b.skins[s].joints);
        EXPECT_EQ(a.skins[s].inverseBindMatrices, b.skins[s].inverseBindMatrices);
    }
    ASSERT_EQ(a.clips.size(), b.clips.size());
    for (size_t c = 0; c < a.clips.size(); ++c) {
        EXPECT_EQ(a.clips[c].name, b.clips[c].name);
        EXPECT_EQ(a.clips[c].duration, b.clips[c].duration);
        ASSERT_EQ(a.clips[c].channels.size(), b.clips[c].channels.size());
        for (size_t k = 0; k < a.clips[c].channels.size(); ++k) {
            const AnimChannel& x = a.clips[c].channels[k];
            const AnimChannel& y = b.clips[c].channels[k];
            EXPECT_EQ(x.node, y.node);
            EXPECT_EQ(x.path, y.path);
            EXPECT_EQ(x.step, y.step);
            EXPECT_EQ(x.times, y.times);
            EXPECT_EQ(x.values, y.values);
            EXPECT_EQ(x.slots, y.slots);
            EXPECT_EQ(x.weights, y.weights);
        }
    }
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (size_t m = 0; m < a.materials.size(); ++m) {
        EXPECT_EQ(a.materials[m].baseColor, b.materials[m].baseColor);
        EXPECT_EQ(a.materials[m].roughness, b.materials[m].roughness);
        EXPECT_EQ(a.materials[m].uvRow0[2], b.materials[m].uvRow0[2]);
        EXPECT_EQ(a.materials[m].uvRow1[1], b.materials[m].uvRow1[1]);
        EXPECT_EQ(a.materials[m].masked, b.materials[m].masked);
    }
    EXPECT_EQ(a.morphTargetNames, b.morphTargetNames);
    EXPECT_EQ(a.triangleCount, b.triangleCount);
    EXPECT_EQ(a.boundsMin, b.boundsMin);
    EXPECT_EQ(a.boundsMax, b.boundsMax);
}

/// The angle between two directions, in degrees, computed in double precision.
double degreesBetween(const glm::vec3& a, const glm::vec3& b) {
    const glm::dvec3 x(a);
    const glm::dvec3 y(b);
    return std::atan2(glm::length(glm::cross(x, y)), glm::dot(x, y)) * 180.0 / 3.14159265358979323846;
}

std::vector<const Mesh*> meshesOf(const ModelAsset& model) {
    std::vector<const Mesh*> out;
    for (const ImportedMesh& entry : model.meshes)
        for (const ModelMeshPart& part : entry.parts)
            out.push_back(part.mesh.get());
    return out;
}

/// The triangles of a mesh's first level as sorted position triples (independent of vertex and triangle order).
std::multiset<std::array<float, 9>> triangles(const Mesh& mesh) {
    std::multiset<std::array<float, 9>> out;
    const size_t count = mesh.lods.empty() ? mesh.indices.size() : mesh.lods[0].indexCount;
    for (size_t t = 0; t + 2 < count; t += 3) {
        std::array<std::array<float, 3>, 3> corners;
        for (int k = 0; k < 3; ++k) {
            const glm::vec3& p = mesh.vertices[mesh.indices[t + size_t(k)]].position;
            corners[size_t(k)] = {p.x, p.y, p.z};
        }
        std::rotate(corners.begin(), std::min_element(corners.begin(), corners.end()), corners.end());
        std::array<float, 9> flat;
        for (int k = 0; k < 9; ++k)
            flat[size_t(k)] = corners[size_t(k / 3)][size_t(k % 3)];
        out.insert(flat);
    }
    return out;
}

TEST(CookedModel, ReadsBackAsTheGltfLoads) {
    TestSupport::TempDir dir;
    const std::string path = writeFixture(dir);
    ModelAsset reference;
    std::vector<GltfImport::CapturedTexture> pictures;
    ASSERT_TRUE(loadReference(path, reference, pictures));
    ASSERT_EQ(pictures.size(), 1u);

    struct Case {
        bool optimise;
        bool quantise;
    };
    for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "optimise " << c.optimise << " quantise " << c.quantise);
        Cook::Settings settings;
        settings.optimiseMeshes = c.optimise;
        settings.quantiseMeshes = c.quantise;
        std::string error;
        std::vector<std::string> summary;
        const std::string bytes = Cook::writeCookedModel(path, settings, false, &error, &summary);
        ASSERT_FALSE(bytes.empty()) << error;
        ASSERT_EQ(summary.size(), 1u);
        EXPECT_EQ(summary[0].substr(summary[0].find(" LODs")), " LODs, 1 pictures, 1 clips");
        EXPECT_EQ(bytes[8], c.quantise ? 1 : 0);
        EXPECT_EQ(Cook::writeCookedModel(path, settings, false), bytes); // the same bytes every time

        ModelAsset cooked;
        ASSERT_EQ(readModel(bytes, cooked), "ok");
        expectSameStructure(reference, cooked);
        EXPECT_EQ(cooked.materials[0].albedoMap, 0u); // no GL objects asked for

        const auto expected = meshesOf(reference);
        const auto actual = meshesOf(cooked);
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t m = 0; m < expected.size(); ++m) {
            const Mesh& a = *expected[m];
            const Mesh& b = *actual[m];
            EXPECT_EQ(triangles(a), triangles(b));
            EXPECT_EQ(a.lods.size(), b.lods.size());
            EXPECT_EQ(a.skinned, b.skinned);
            ASSERT_EQ(a.morphPositions.size(), 1u);
            EXPECT_EQ(a.morphPositions.size(), b.morphPositions.size());
            EXPECT_EQ(a.morphNormals.size(), b.morphNormals.size());
            EXPECT_EQ(a.morphNames, b.morphNames);
            EXPECT_EQ(a.uv2.size(), b.uv2.size());
            if (!c.optimise) {
                EXPECT_EQ(a.uv2, b.uv2);
                EXPECT_EQ(a.morphPositions, b.morphPositions);
                EXPECT_EQ(a.morphNormals, b.morphNormals);
                ASSERT_EQ(a.vertices.size(), b.vertices.size());
                EXPECT_EQ(a.indices, b.indices);
                for (size_t v = 0; v < a.vertices.size(); ++v) {
                    EXPECT_EQ(a.vertices[v].position, b.vertices[v].position);
                    EXPECT_EQ(a.vertices[v].uv, b.vertices[v].uv);
                    EXPECT_LE(degreesBetween(a.vertices[v].normal, b.vertices[v].normal), 0.01) << v;
                    for (int k = 0; k < 4; ++k) {
                        EXPECT_EQ(a.vertices[v].joints[k], b.vertices[v].joints[k]);
                        EXPECT_NEAR(a.vertices[v].weights[k], b.vertices[v].weights[k], 1e-4);
                    }
                }
            }
        }
    }
}

TEST(CookedModel, WriterReportsLoadFailures) {
    TestSupport::TempDir dir;
    std::string error;
    EXPECT_TRUE(Cook::writeCookedModel(dir.file("missing.gltf"), Cook::Settings{}, false, &error).empty());
    EXPECT_EQ(error, "the glTF could not be read (the log says why)");
    ASSERT_TRUE(TestSupport::writeFile(dir.path() / "broken.gltf", "{ not json"));
    error = "kept";
    EXPECT_TRUE(Cook::writeCookedModel(dir.file("broken.gltf"), Cook::Settings{}, false, &error).empty());
    EXPECT_EQ(error, "kept");
}

TEST(CookedModel, EveryCutOfAValidFileIsRefused) {
    TestSupport::TempDir dir;
    const std::string bytes = Cook::writeCookedModel(writeFixture(dir), Cook::Settings{}, false);
    ASSERT_FALSE(bytes.empty());
    for (size_t length = 0; length < bytes.size(); ++length) {
        ModelAsset model;
        std::string error;
        EXPECT_FALSE(Cook::readCookedModel(bytes.substr(0, length), model, 0.0f, false, &error)) << length;
        EXPECT_FALSE(error.empty());
    }
    ModelAsset model;
    EXPECT_EQ(readModel(bytes + "trailing", model), "ok");
}

/// A small model built in memory: Root -> Child, one triangle mesh, one skin, one clip.
void buildSmallModel(ModelAsset& model) {
    model.nodes.resize(2);
    model.nodes[0].name = "Root";
    model.nodes[0].children = {1};
    model.nodes[0].mesh = 0;
    model.nodes[0].skin = 0;
    model.nodes[1].name = "Child";
    model.nodes[1].parent = 0;
    model.roots = {0};
    model.materials.resize(1);
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "Tri";
    mesh->vertices.resize(3);
    mesh->vertices[1].position = {1, 0, 0};
    mesh->vertices[2].position = {0, 1, 0};
    mesh->indices = {0, 1, 2};
    mesh->lods = {{0, 3, 0.0f}};
    model.meshes.resize(1);
    model.meshes[0].name = "Entry";
    model.meshes[0].parts.push_back({mesh, 0});
    model.skins.resize(1);
    model.skins[0].joints = {0, 1};
    model.skins[0].inverseBindMatrices = {glm::mat4(1.0f), glm::mat4(1.0f)};
    AnimChannel channel;
    channel.node = 1;
    channel.times = {0.0f, 1.0f};
    channel.values = {glm::vec4(0.0f), glm::vec4(1.0f)};
    model.clips.resize(1);
    model.clips[0].name = "Move";
    model.clips[0].channels.push_back(channel);
}

TEST(CookedModel, RefusesBrokenReferencesAndShapes) {
    struct Case {
        const char* name;
        void (*breakIt)(ModelAsset&);
        const char* error;
    };
    const Case cases[] = {
        {"intact", [](ModelAsset&) {}, "ok"},
        {"parent outside", [](ModelAsset& m) { m.nodes[1].parent = 2; },
         "a damaged cooked model (a node points outside it)"},
        {"skin outside", [](ModelAsset& m) { m.nodes[1].skin = 1; },
         "a damaged cooked model (a node points outside it)"},
        {"root outside", [](ModelAsset& m) { m.roots = {5}; }, "a damaged cooked model (a root)"},
        {"root with a parent",
         [](ModelAsset& m) {
             m.roots = {0, 1};
         },
         "a damaged cooked model (a root)"},
        {"child outside", [](ModelAsset& m) { m.nodes[0].children = {-1}; }, "a damaged cooked model (a child)"},
        {"own child", [](ModelAsset& m) { m.nodes[1].children = {1}; }, "a damaged cooked model (a child)"},
        {"looping parents",
         [](ModelAsset& m) {
             m.nodes[0].parent = 1;
             m.nodes[1].children = {0};
             m.roots.clear();
         },
         "a damaged cooked model (a child)"},
        {"child listed twice",
         [](ModelAsset& m) {
             m.nodes[0].children = {1, 1};
         },
         "a damaged cooked model (a child)"},
        {"joint outside",
         [](ModelAsset& m) {
             m.skins[0].joints = {0, 9};
         },
         "a damaged cooked model (a joint)"},
        {"joint without inverse bind", [](ModelAsset& m) { m.skins[0].inverseBindMatrices.pop_back(); },
         "a damaged cooked model (a joint)"},
        {"channel node", [](ModelAsset& m) { m.clips[0].channels[0].node = 2; }, "a damaged cooked model (a channel)"},
        {"unordered times",
         [](ModelAsset& m) {
             m.clips[0].channels[0].times = {1.0f, 0.5f};
         },
         "a damaged cooked model (a channel)"},
        {"non-finite time", [](ModelAsset& m) { m.clips[0].channels[0].times[1] = NAN; },
         "a damaged cooked model (a channel)"},
        {"values not matching keys", [](ModelAsset& m) { m.clips[0].channels[0].values.pop_back(); },
         "a damaged cooked model (a channel)"},
        {"weights not matching lanes",
         [](ModelAsset& m) {
             AnimChannel& c = m.clips[0].channels[0];
             c.path = PathWeights;
             c.values.clear();
             c.slots = {0, 1};
             c.weights = {0.0f, 1.0f, 0.5f};
         },
         "a damaged cooked model (a channel)"},
        {"material number", [](ModelAsset& m) { m.meshes[0].parts[0].material = 1; },
         "a damaged cooked model (a material number)"},
        {"index beyond the vertices", [](ModelAsset& m) { m.meshes[0].parts[0].mesh->indices[2] = 3; },
         "a damaged cooked model (the mesh Entry)"},
        {"LOD beyond the indices", [](ModelAsset& m) { m.meshes[0].parts[0].mesh->lods[0].indexCount = 4; },
         "a damaged cooked model (the mesh Entry)"},
    };
    for (const Case& c : cases) {
        for (bool quantised : {false, true}) {
            ModelAsset model;
            buildSmallModel(model);
            c.breakIt(model);
            ModelAsset read;
            EXPECT_EQ(readModel(Cook::encodeCookedModel(model, {}, quantised), read), c.error) << c.name;
        }
    }
}

TEST(CookedModel, PicturesAndMaterialNumbers) {
    ModelAsset model;
    buildSmallModel(model);
    model.materials[0].albedoMap = 2;
    model.materials[0].normalMap = 3; // beyond the list: no map
    std::vector<Cook::CookedModelPicture> pictures(2);
    pictures[1].texture = "not a cooked texture"; // read past, gives no texture, not a fault
    ModelAsset read;
    ASSERT_EQ(readModel(Cook::encodeCookedModel(model, pictures, false), read), "ok");
    EXPECT_EQ(read.materials[0].albedoMap, 0u);
    EXPECT_EQ(read.materials[0].normalMap, 0u);
    EXPECT_TRUE(read.textures.empty());
}

TEST(CookedModel, HostileCountsAreRefusedBeforeAnythingIsSized) {
    auto header = [](uint32_t nodes) {
        std::string out = "KMSH";
        Cook::appendU32(out, 1);
        Cook::appendU32(out, 0);
        const float zero[3] = {0, 0, 0};
        Cook::appendVec3(out, zero);
        Cook::appendVec3(out, zero);
        Cook::appendU32(out, 0);
        Cook::appendU32(out, nodes);
        return out;
    };
    ModelAsset model;
    EXPECT_EQ(readModel(header(1048576), model), "a damaged cooked model (nodes)"); // a million nodes from 44 bytes
    EXPECT_EQ(readModel(header(1048577) + std::string(100000, '\0'), model), "a damaged cooked model (nodes)");
    EXPECT_EQ(readModel(header(0).substr(0, 16), model), "a damaged cooked model (nodes)");
    EXPECT_EQ(readModel("KMSH" + std::string(12, '\0'), model), "a cooked model of another version");
    EXPECT_EQ(readModel("KMSX" + std::string(40, '\0'), model), "not a cooked model");
    EXPECT_EQ(readModel("KMSH", model), "not a cooked model");

    // A mesh record that claims 67 million 60-byte vertices behind a 40-byte vertex stream.
    ModelAsset small;
    buildSmallModel(small);
    std::string bytes = Cook::encodeCookedModel(small, {}, false);
    const std::string name = "Tri";
    const size_t at = bytes.find(std::string("\x03\0\0\0", 4) + name);
    ASSERT_NE(at, std::string::npos);
    const size_t vertexCountAt = at + 4 + name.size() + 2 + 36 + 4;
    ASSERT_EQ(uint8_t(bytes[vertexCountAt]), 3);
    for (uint32_t count : {67108864u, 1000000u}) {
        std::string changed = bytes;
        for (int i = 0; i < 4; ++i)
            changed[vertexCountAt + size_t(i)] = char((count >> (8 * i)) & 0xff);
        ModelAsset read;
        EXPECT_EQ(readModel(changed, read), "a damaged cooked model (the mesh Entry)") << count;
    }
}

TEST(CookedModelCodecs, OctahedralNormalsAndWeights) {
    const float normals[][3] = {
        {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}, {0.6f, -0.48f, -0.64f}, {-0.3f, 0.4f, 0.866f}};
    for (const auto& n : normals) {
        int16_t packed[2];
        Cook::encodeOctahedral(n, packed);
        float back[3];
        Cook::decodeOctahedral(packed, back);
        EXPECT_LE(degreesBetween(glm::vec3(n[0], n[1], n[2]), glm::vec3(back[0], back[1], back[2])), 0.01)
            << n[0] << " " << n[1] << " " << n[2];
    }
    const int16_t degenerate[2] = {0, 0};
    float back[3];
    Cook::decodeOctahedral(degenerate, back);
    EXPECT_FLOAT_EQ(back[2], 1.0f);

    EXPECT_EQ(Cook::encodeWeight(-0.5f), 0);
    EXPECT_EQ(Cook::encodeWeight(NAN), 0);
    EXPECT_EQ(Cook::encodeWeight(2.0f), 65535);
    EXPECT_EQ(Cook::encodeWeight(0.5f), 32768);
    const uint16_t weights[4] = {65535, 65535, 0, 0};
    float decoded[4];
    Cook::decodeWeights(weights, decoded);
    EXPECT_FLOAT_EQ(decoded[0], 0.5f);
    const uint16_t none[4] = {0, 0, 0, 0};
    Cook::decodeWeights(none, decoded);
    EXPECT_EQ(decoded[3], 0.0f);
}

} // namespace
