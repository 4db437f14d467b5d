// What the fighters hold, wear, ride and build, as generated: weapons with their grips where the catalogue puts
// them, gliders hanging from a bar at their bottom, every store cosmetic with the files the game asks for,
// pets with the clips they move by, build pieces in the grid's measure with tiling maps, the interface's
// pictures, the sample models and the combat bots' tree.

#include "GameFolderFixture.h"

#include "assets/model/GltfImport.h"
#include "assets/model/Model.h"
#include "game/data/GameAssets.h"
#include "scene/Scene.h"
#include "scene/gameplay/data/CombatBotTree.h"

#include <nlohmann/json.hpp>
#include <stb_image.h>

#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

#include <cmath>
#include <set>

namespace fs = std::filesystem;
using namespace tavrok::assets;

namespace {

tinygltf::Model loadPeer(const fs::path& path) {
    tinygltf::TinyGLTF reader;
    tinygltf::Model model;
    std::string error, warning;
    EXPECT_TRUE(reader.LoadBinaryFromFile(&model, &error, &warning, path.string())) << path << ": " << error;
    return model;
}

/// The positions of one primitive (float vec3), as stored.
std::vector<glm::vec3> positionsOf(const tinygltf::Model& model, const tinygltf::Primitive& primitive) {
    std::vector<glm::vec3> out;
    auto found = primitive.attributes.find("POSITION");
    if (found == primitive.attributes.end())
        return out;
    const tinygltf::Accessor& accessor = model.accessors[size_t(found->second)];
    const tinygltf::BufferView& view = model.bufferViews[size_t(accessor.bufferView)];
    const unsigned char* data = model.buffers[size_t(view.buffer)].data.data() + view.byteOffset + accessor.byteOffset;
    size_t stride = view.byteStride ? view.byteStride : sizeof(float) * 3;
    for (size_t i = 0; i < accessor.count; ++i) {
        glm::vec3 p;
        std::memcpy(&p, data + i * stride, sizeof p);
        out.push_back(p);
    }
    return out;
}

/// Every position of every mesh (the generator's models keep their meshes at the origin).
std::vector<glm::vec3> allPositions(const tinygltf::Model& model) {
    std::vector<glm::vec3> out;
    for (const tinygltf::Mesh& mesh : model.meshes)
        for (const tinygltf::Primitive& primitive : mesh.primitives) {
            std::vector<glm::vec3> p = positionsOf(model, primitive);
            out.insert(out.end(), p.begin(), p.end());
        }
    return out;
}

void boundsOf(const std::vector<glm::vec3>& points, glm::vec3& low, glm::vec3& high) {
    low = glm::vec3(1e9f), high = glm::vec3(-1e9f);
    for (const glm::vec3& p : points) {
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
}


} // namespace

TEST_F(GameFolderTest, WeaponsHoldTheirGripWhereTheCatalogueSays) {
    for (const WeaponFiles& weapon : kWeapons) {
        tinygltf::Model model = loadPeer(folder() / "assets" / weapon.model);
        const glm::vec3 grip(weapon.grip[0], weapon.grip[1], weapon.grip[2]);
        bool node = false, handle = false;
        for (const tinygltf::Node& n : model.nodes)
            if (n.name == "Grip") {
                ASSERT_EQ(n.translation.size(), 3u) << weapon.id;
                EXPECT_LT(glm::distance(glm::vec3(n.translation[0], n.translation[1], n.translation[2]), grip), 1e-3f) << weapon.id;
                node = true;
            }
        for (const tinygltf::Mesh& mesh : model.meshes)
            for (const tinygltf::Primitive& primitive : mesh.primitives) {
                if (model.materials[size_t(primitive.material)].name != "Grip")
                    continue;
                glm::vec3 low, high;
                boundsOf(positionsOf(model, primitive), low, high);
                EXPECT_LT(glm::distance((low + high) * 0.5f, grip), 1e-3f) << weapon.id << ": the handle is off the grip";
                handle = true;
            }
        EXPECT_TRUE(node && handle) << weapon.id;
        // The barrel points along +x, ahead of the hand.
        glm::vec3 low, high;
        boundsOf(allPositions(model), low, high);
        EXPECT_GT(high.x, grip.x + 0.1f) << weapon.id;
        EXPECT_GT(high.x, -low.x * 0.8f) << weapon.id;
    }
}

TEST_F(GameFolderTest, GlidersHangFromABarAtTheirBottom) {
    int gliders = 0;
    for (const nlohmann::json& item : GameFolder::storeItems(folder())) {
        if (item["type"] != "glider")
            continue;
        ++gliders;
        std::string id = item["id"];
        std::vector<glm::vec3> points = allPositions(loadPeer(folder() / "assets" / kProps / (id + ".glb")));
        glm::vec3 low, high;
        boundsOf(points, low, high);
        // The game takes the lowest 6 cm as the bar: they must be the bar alone, across the fighter's hands.
        std::vector<glm::vec3> bar;
        for (const glm::vec3& p : points)
            if (p.y < low.y + 0.06f)
                bar.push_back(p);
        glm::vec3 barLow, barHigh;
        boundsOf(bar, barLow, barHigh);
        EXPECT_NEAR((barLow.x + barHigh.x) * 0.5f, 0.0f, 0.01f) << id;
        EXPECT_GT(barHigh.x - barLow.x, 0.6f) << id;
        EXPECT_LT(barHigh.x - barLow.x, 1.2f) << id;
        EXPECT_LT(barHigh.z - barLow.z, 0.06f) << id << ": something besides the bar hangs as low";
        EXPECT_GT(high.y - low.y, 1.0f) << id << ": the wing stands over the bar";
    }
    EXPECT_GE(gliders, 2);
}

TEST_F(GameFolderTest, EveryStoreCosmeticHasTheFilesTheGameAsksFor) {
    const fs::path root = folder() / "assets/tavrok";
    ModelAsset library;
    ASSERT_TRUE(library.loadGltf((folder() / "assets" / kAnimationLibrary).string(), 0));
    for (const nlohmann::json& item : GameFolder::storeItems(folder())) {
        std::string id = item["id"], type = item["type"];
        nlohmann::json data = item.value("data", nlohmann::json::object());
        if (type == "skin")
            EXPECT_TRUE(fs::is_regular_file(root / "characters" / (id + ".glb"))) << id;
        else if (type == "pickaxe") // the held-item rule loads a file even for the default pickaxe
            EXPECT_TRUE(fs::is_regular_file(root / "weapons" / (id + ".glb"))) << id;
        else if (type == "glider")
            EXPECT_TRUE(fs::is_regular_file(root / "props" / (id + ".glb"))) << id;
        else if (type == "banner")
            EXPECT_TRUE(fs::is_regular_file(root / "icons" / (id + ".png"))) << id;
        else if (type == "pet")
            EXPECT_TRUE(fs::is_regular_file(root / "pets" / ("pet_" + data.value("model", std::string()) + ".glb"))) << id;
        else if (type == "wrap")
            EXPECT_TRUE(id == "wrap_none" || (data["colors"].is_array() && data["colors"].size() >= 2)) << id;
        else if (type == "emote")
            EXPECT_GE(library.findClip(data.value("anim", id)), 0) << id;
        else
            ADD_FAILURE() << id << ": a cosmetic type the game does not know: " << type;
    }
}

TEST_F(GameFolderTest, PetsHaveTheClipsTheyMoveBy) {
    for (const nlohmann::json& item : GameFolder::storeItems(folder())) {
        if (item["type"] != "pet")
            continue;
        std::string model = item["data"]["model"];
        ModelAsset pet;
        ASSERT_TRUE(pet.loadGltf((folder() / "assets" / kPets / ("pet_" + model + ".glb")).string(), 0)) << model;
        bool flies = model == "eagle" || model == "dragon";
        for (const char* clip : flies ? std::vector<const char*>{"glide", "flap", "idle"}
                                      : std::vector<const char*>{"idle", "walk", "trot", "run"})
            EXPECT_GE(pet.findClip(clip), 0) << model << ": " << clip;
        EXPECT_EQ(pet.skins.size(), 1u) << model;
    }
}

TEST_F(GameFolderTest, ItemsBusAndPadRingExist) {
    std::vector<std::string> paths = {std::string(kProps) + kBusFile, std::string(kProps) + kBalloonFile, kPadRing};
    for (const ItemFiles& item : kItems)
        paths.push_back(item.model);
    for (const std::string& path : paths) {
        ModelAsset model;
        EXPECT_TRUE(model.loadGltf((folder() / "assets" / path).string(), 0)) << path;
        EXPECT_GT(model.triangleCount, 0) << path;
    }
}

TEST_F(GameFolderTest, BuildPiecesFitTheGrid) {
    struct Case {
        const char* file;
        glm::vec3 low, high;
    };
    const Case cases[] = {
        {"wall", {-2.56f, 0, -0.12f}, {2.56f, 3.84f, 0.12f}},     {"floor", {-2.56f, -0.12f, -2.56f}, {2.56f, 0.12f, 2.56f}},
        {"stairs", {-2.56f, 0, -2.56f}, {2.56f, 3.84f, 2.56f}},   {"roof", {-2.56f, 0, -2.56f}, {2.56f, 1.92f, 2.56f}},
        {"walltile", {-0.853333f, -0.64f, -0.12f}, {0.853333f, 0.64f, 0.12f}},
        {"floortile", {-1.28f, -0.12f, -1.28f}, {1.28f, 0.12f, 1.28f}},
    };
    for (const Case& c : cases) {
        std::vector<glm::vec3> points = allPositions(loadPeer(folder() / "assets" / kBuildFolder / (std::string(c.file) + ".glb")));
        glm::vec3 low, high;
        boundsOf(points, low, high);
        EXPECT_LT(glm::distance(low, c.low), 1e-3f) << c.file;
        EXPECT_LT(glm::distance(high, c.high), 1e-3f) << c.file;
        if (std::string(c.file) == "stairs") // they climb along +x: high only at +x, low only at -x
            for (const glm::vec3& p : points) {
                if (p.y > 3.8f) {
                    EXPECT_GT(p.x, 1.9f);
                }
                if (p.x < -2.0f) {
                    EXPECT_LT(p.y, 0.5f);
                }
            }
        if (std::string(c.file) == "roof") // its apex over the middle
            for (const glm::vec3& p : points) {
                if (p.y > 1.9f) {
                    EXPECT_LT(std::hypot(p.x, p.z), 1e-3f);
                }
            }
    }
}

TEST_F(GameFolderTest, BuildMapsTileAndFaceOutward) {
    for (const char* material : kBuildMaterials)
        for (const char* map : {"_c.png", "_n.png"}) {
            fs::path path = folder() / "assets" / kBuildFolder / (std::string(material) + map);
            int w = 0, h = 0, n = 0;
            unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 3);
            ASSERT_NE(pixels, nullptr) << path;
            EXPECT_EQ(w, 256);
            EXPECT_EQ(h, 256);
            auto at = [&](int x, int y, int c) { return int(pixels[(size_t(y) * w + x) * 3 + c]); };
            // Across the picture's edge (and its top and bottom) the surface runs on as it does between
            // neighbouring columns (rows) inside: a seam would be the biggest step of all.
            auto step = [&](int x0, int y0, int x1, int y1, bool columns) {
                double sum = 0;
                for (int i = 0; i < (columns ? h : w); ++i)
                    for (int c = 0; c < 3; ++c)
                        sum += columns ? std::abs(at(x0, i, c) - at(x1, i, c)) : std::abs(at(i, y0, c) - at(i, y1, c));
                return sum;
            };
            double largestColumn = 0, largestRow = 0, blue = 0;
            for (int i = 0; i + 1 < w; ++i)
                largestColumn = std::max(largestColumn, step(i, 0, i + 1, 0, true));
            for (int i = 0; i + 1 < h; ++i)
                largestRow = std::max(largestRow, step(0, i, 0, i + 1, false));
            EXPECT_LE(step(w - 1, 0, 0, 0, true), 1.1 * largestColumn + 2.0 * h) << path;
            EXPECT_LE(step(0, h - 1, 0, 0, false), 1.1 * largestRow + 2.0 * w) << path;
            if (std::string(map) == "_n.png") {
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        blue += at(x, y, 2);
                EXPECT_GT(blue / (w * h), 200.0) << path << ": normals point out of the surface";
            }
            stbi_image_free(pixels);
        }
}

TEST_F(GameFolderTest, IconsExistForEverythingTheInterfaceShows) {
    std::set<std::string> names(std::begin(kUiPictures), std::end(kUiPictures));
    for (const WeaponFiles& weapon : kWeapons)
        names.insert(weapon.icon);
    for (const ItemFiles& item : kItems)
        names.insert(item.icon);
    for (const nlohmann::json& item : GameFolder::storeItems(folder()))
        names.insert(item["id"].get<std::string>());
    std::vector<fs::path> paths = {folder() / kWindowIcon};
    for (const std::string& name : names)
        paths.push_back(folder() / "assets" / kIconFolder / (name + ".png"));
    for (const fs::path& path : paths) {
        int w = 0, h = 0, n = 0;
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &n, 4);
        ASSERT_NE(pixels, nullptr) << path;
        EXPECT_LE(std::max(w, h), 2048) << path;
        std::set<uint32_t> colours;
        for (int i = 0; i < w * h; ++i)
            if (pixels[i * 4 + 3] > 0)
                colours.insert(uint32_t(pixels[i * 4]) << 16 | uint32_t(pixels[i * 4 + 1]) << 8 | pixels[i * 4 + 2]);
        EXPECT_GT(colours.size(), 8u) << path << " shows nothing";
        stbi_image_free(pixels);
    }
}

TEST_F(GameFolderTest, OutfitsDifferInShapeNotOnlyInColour) {
    std::map<std::string, std::string> shapes;
    for (const nlohmann::json& item : GameFolder::storeItems(folder())) {
        if (item["type"] != "skin")
            continue;
        std::string id = item["id"];
        std::vector<glm::vec3> points = allPositions(loadPeer(folder() / "assets" / kCharacters / (id + ".glb")));
        std::string bytes(reinterpret_cast<const char*>(points.data()), points.size() * sizeof(glm::vec3));
        auto [other, fresh] = shapes.emplace(GameFolder::hashOf(bytes), id);
        EXPECT_TRUE(fresh) << id << " has the shape of " << other->second;
    }
    EXPECT_GE(shapes.size(), 5u);
}

TEST_F(GameFolderTest, SampleMeshesAndTheBotTree) {
    for (const Scene::SampleMesh& row : Scene::sampleMeshes()) {
        if (row.path.empty())
            continue;
        std::vector<GltfImport::CapturedTexture> textures;
        GltfImport::setTextureCapture(&textures);
        ModelAsset model;
        bool loaded = model.loadGltf((folder() / "assets" / row.path).string(), 0);
        GltfImport::setTextureCapture(nullptr);
        ASSERT_TRUE(loaded) << row.name;
        EXPECT_GT(model.triangleCount, 0) << row.name;
        if (row.name == "BrickWall") {
            EXPECT_EQ(textures.size(), 2u) << "its colour and normal maps";
        }
        if (row.name == "Mannequin") {
            EXPECT_GE(model.findClip("idle"), 0);
            EXPECT_GE(model.findNode("hand_r"), 0);
        }
        if (row.name == "Robot") {
            EXPECT_EQ(model.morphTargetNames.size(), 3u);
            EXPECT_GE(model.findClip("Walking"), 0);
        }
        if (row.name == "Fox") {
            EXPECT_GE(model.findClip("walk"), 0);
        }
    }
    nlohmann::json tree = nlohmann::json::parse(TestSupport::readFile(folder() / kCombatBotTree), nullptr, false);
    EXPECT_EQ(tree, GameFramework::combatBotTree());
}
