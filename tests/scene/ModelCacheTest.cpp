// The model tables without a GL context: the catalogue, names resolved to files inside the game folder, remembered
// failures, makers by extension (the character maker's among them), replaced entries, the built-in mesh keys, and
// model import into the catalogue.

#include "characters/CharacterModels.h"
#include "core/Log.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "scene/Scene.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

const bool charactersJoined = [] {
    Characters::registerSceneHooks(Scene::hooks());
    return true;
}();

/// One triangle, two metres high, its buffer in a data URI.
const char* const TriangleGltf = R"({"asset":{"version":"2.0"},
  "buffers":[{"byteLength":36,"uri":"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAAEAAAAAA"}],
  "bufferViews":[{"buffer":0,"byteLength":36}],
  "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,2,0]}],
  "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
  "nodes":[{"mesh":0}],"scenes":[{"nodes":[0]}],"scene":0})";

using TestSupport::countLoggedStarting;

/// A game folder with its "assets" folder as the asset root; the caches start and end empty.
class ModelCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        Scene::releaseCaches();
        savedRoot_ = Scene::assetRoot();
        savedRows_ = Scene::sampleMeshes().size();
        root_ = game_.path() / "assets";
        fs::create_directories(root_ / "models");
        Scene::setAssetRoot(root_.string());
        Log::clear();
    }
    void TearDown() override {
        Scene::releaseCaches();
        Scene::setAssetRoot(savedRoot_);
        Scene::sampleMeshes().resize(savedRows_);
    }

    std::string write(const fs::path& path, const std::string& bytes) {
        EXPECT_TRUE(TestSupport::writeFile(path, bytes));
        return path.string();
    }

    TestSupport::TempDir game_;
    fs::path root_;
    std::string savedRoot_;
    std::size_t savedRows_ = 0;
};

TEST_F(ModelCacheTest, CatalogueStartsWithTheSamples) {
    const auto& rows = Scene::sampleMeshes();
    ASSERT_GE(rows.size(), 11u);
    EXPECT_EQ(rows[0].name, "Cube");
    EXPECT_EQ(rows[0].kind, "StaticMesh");
    EXPECT_EQ(rows[6].description, "1.3M-triangle rock (Kelmor Mesh)");
    EXPECT_EQ(rows[9].name, "Fox");
    EXPECT_EQ(rows[9].path, "models/Fox.glb");
    EXPECT_EQ(rows[9].fitHeight, 0.62f);
    EXPECT_EQ(rows[10].kind, "SkeletalMesh");
    EXPECT_EQ(savedRoot_, "assets");
}

TEST_F(ModelCacheTest, CatalogueNamesLoadFromTheAssetRootAtTheirHeight) {
    write(root_ / "models/Fox.glb", TriangleGltf); // the loader tells glTF by content
    const auto fox = Scene::loadModel("Fox");
    ASSERT_TRUE(fox);
    EXPECT_EQ(fox->path, root_.string() + "/models/Fox.glb");
    EXPECT_FLOAT_EQ(fox->scale, 0.31f); // 0.62 m over the two metres of the file
    EXPECT_EQ(Scene::loadModel("Fox"), fox);
    // Two names of one file are two models.
    const auto byPath = Scene::loadModel((root_ / "models/Fox.glb").string());
    ASSERT_TRUE(byPath);
    EXPECT_NE(byPath, fox);
    EXPECT_EQ(byPath->scale, 1.0f);
}

TEST_F(ModelCacheTest, EmptyNamesAndPrimitivesWithoutGLGiveNothing) {
    EXPECT_EQ(Scene::loadModel(""), nullptr);
    EXPECT_EQ(Scene::loadModel("@primitive/Sphere"), nullptr);
    // Not remembered: a model published later under the name is found.
    Scene::cacheModel("@primitive/Sphere", std::make_shared<ModelAsset>());
    EXPECT_NE(Scene::loadModel("@primitive/Sphere"), nullptr);
}

TEST_F(ModelCacheTest, FailuresAreRememberedUntilTheCachesAreReleased) {
    const std::string broken = write(game_.path() / "broken.gltf", "{ not json");
    EXPECT_EQ(Scene::loadModel(broken), nullptr);
    EXPECT_EQ(Scene::loadModel(broken), nullptr);
    EXPECT_EQ(countLoggedStarting("Failed to parse " + broken), 1u);
    Scene::releaseCaches();
    EXPECT_EQ(Scene::loadModel(broken), nullptr);
    EXPECT_EQ(countLoggedStarting("Failed to parse " + broken), 2u);
}

TEST_F(ModelCacheTest, FilesOutsideTheGameFolderAreRefused) {
    TestSupport::TempDir elsewhere;
    const std::string outside = write(elsewhere.path() / "thing.gltf", TriangleGltf);
    EXPECT_EQ(Scene::loadModel(outside), nullptr);
    EXPECT_EQ(countLoggedStarting("Model " + outside + " not loaded: "), 1u);
    const std::string climbing = (root_ / "../.." / elsewhere.path().filename() / "thing.gltf").string();
    EXPECT_EQ(Scene::loadModel(climbing), nullptr);
    EXPECT_EQ(countLoggedStarting("Failed to parse"), 0u); // never opened
    // Inside the game folder, beside the assets, is fine.
    EXPECT_NE(Scene::loadModel(write(game_.path() / "Levels/prop.gltf", TriangleGltf)), nullptr);
}

TEST_F(ModelCacheTest, MakersTakeTheirExtensionInAnyCase) {
    int calls = 0;
    std::string seenName, seenPath;
    Scene::registerModelMaker(".kprop", [&](const std::string& name, const std::string& path) {
        ++calls;
        seenName = name;
        seenPath = path;
        return std::make_shared<ModelAsset>();
    });
    const std::string file = write(game_.path() / "a.b" / "Crate.KPROP", "anything");
    const auto made = Scene::loadModel(file);
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(Scene::loadModel(file), made);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenName, file);
    EXPECT_EQ(seenPath, file);
    // A dot in a folder name is no extension.
    EXPECT_EQ(Scene::loadModel(write(game_.path() / "x.kprop" / "plain", "x")), nullptr);
    EXPECT_EQ(calls, 1);
    Scene::registerModelMaker(".kprop", nullptr); // an empty maker is no maker
    EXPECT_EQ(Scene::loadModel(write(game_.path() / "Other.kprop", "x")), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(ModelCacheTest, CharacterFilesGoToTheCharacterMaker) {
    const std::string hero = write(game_.path() / "Hero.KCHAR", "{}");
    EXPECT_EQ(Scene::loadModel(hero), nullptr);
    EXPECT_EQ(countLoggedStarting("Character " + hero + " could not be built: "), 1u);
    EXPECT_EQ(countLoggedStarting("Failed to parse"), 0u);
    EXPECT_EQ(Scene::loadModel(hero), nullptr);
    EXPECT_EQ(countLoggedStarting("Character "), 1u);
}

TEST_F(ModelCacheTest, CachedModelsReplaceOlderOnes) {
    const std::string file = write(game_.path() / "prop.gltf", TriangleGltf);
    const auto loaded = Scene::loadModel(file);
    ASSERT_TRUE(loaded);
    auto replacement = std::make_shared<ModelAsset>();
    ModelAsset* raw = replacement.get();
    Scene::cacheModel(file, std::move(replacement));
    EXPECT_EQ(Scene::loadModel(file).get(), raw);
    EXPECT_EQ(loaded.use_count(), 1); // the cache let the old one go
}

TEST_F(ModelCacheTest, BuiltinMeshKeysCountOnlyTheRocksVariation) {
    EXPECT_EQ(Scene::builtinStaticMesh("Sphere", 0), Scene::builtinStaticMesh("Sphere", 5));
    const auto rock = Scene::builtinStaticMesh("Rock", 9);
    EXPECT_EQ(rock, Scene::builtinStaticMesh("Rock", 1));
    EXPECT_EQ(Scene::builtinStaticMesh("Rock", -7), rock); // the low three bits of -7 are 1
    EXPECT_NE(Scene::builtinStaticMesh("Rock", 2), rock);
    EXPECT_EQ(countLoggedStarting("Built static mesh Rock#1: 20480 triangles, "), 1u);
    EXPECT_EQ(countLoggedStarting("Built static mesh Rock#2: "), 1u);
    EXPECT_GT(rock->lods.size(), 1u);
    EXPECT_EQ(Scene::builtinStaticMesh("Cylinder", 3)->name, "Cylinder");
    EXPECT_EQ(Scene::builtinStaticMesh("cylinder", 3)->name, "Cube");
}

// --- import ---------------------------------------------------------------------------------------------------

TEST_F(ModelCacheTest, ImportAddsARowAndLoadsOnce) {
    const std::size_t rows = Scene::sampleMeshes().size();
    const std::string file = write(root_ / "props/Barrel.v2.gltf", TriangleGltf);
    EXPECT_TRUE(Scene::importModel(file));
    ASSERT_EQ(Scene::sampleMeshes().size(), rows + 1);
    const Scene::SampleMesh& row = Scene::sampleMeshes().back();
    EXPECT_EQ(row.name, "Barrel.v2");
    EXPECT_EQ(row.kind, "SkeletalMesh");
    EXPECT_EQ(row.path, "props/Barrel.v2.gltf");
    EXPECT_EQ(row.fitHeight, 0.0f);
    EXPECT_EQ(row.description, "Imported glTF");
    const auto model = Scene::loadModel("Barrel.v2");
    ASSERT_TRUE(model);
    // Again: no second row, nothing loaded anew.
    EXPECT_TRUE(Scene::importModel(file));
    EXPECT_EQ(Scene::sampleMeshes().size(), rows + 1);
    EXPECT_EQ(Scene::loadModel("Barrel.v2"), model);
}

TEST_F(ModelCacheTest, ImportKeepsTheFirstRowOfAName) {
    const std::size_t rows = Scene::sampleMeshes().size();
    EXPECT_TRUE(Scene::importModel(write(game_.path() / "Fox.gltf", "{ not json")));
    EXPECT_TRUE(Scene::importModel(write(game_.path() / "Cube.gltf", TriangleGltf)));
    EXPECT_EQ(Scene::sampleMeshes().size(), rows);
    EXPECT_EQ(countLoggedStarting("Failed to parse"), 0u); // the Fox file was never opened
    EXPECT_EQ(Scene::loadModel("Cube"), nullptr); // a shape row never leads to a file
}

TEST_F(ModelCacheTest, ImportOfWhatIsNotThereOrCannotLoad) {
    const std::size_t rows = Scene::sampleMeshes().size();
    const std::string missing = (game_.path() / "nothing.glb").string();
    EXPECT_FALSE(Scene::importModel(missing));
    EXPECT_EQ(countLoggedStarting("Import failed, file not found: " + missing), 1u);
    EXPECT_EQ(Scene::sampleMeshes().size(), rows);

    const std::string broken = write(root_ / "Broken.gltf", "{");
    EXPECT_FALSE(Scene::importModel(broken));
    EXPECT_EQ(Scene::sampleMeshes().size(), rows + 1); // the row stays, the failure is remembered
    EXPECT_TRUE(Scene::importModel(broken));
    EXPECT_EQ(countLoggedStarting("Failed to parse"), 1u);
}

TEST_F(ModelCacheTest, ImportReachesFilesAboveTheAssetRoot) {
    const fs::path deepRoot = game_.path() / "a" / "b";
    fs::create_directories(deepRoot);
    Scene::setAssetRoot(deepRoot.string());
    EXPECT_TRUE(Scene::importModel(write(game_.path() / "Statue.gltf", TriangleGltf)));
    EXPECT_EQ(Scene::sampleMeshes().back().path, "../../Statue.gltf");
    EXPECT_NE(Scene::loadModel("Statue"), nullptr);
}

} // namespace

TEST_F(ModelCacheTest, ReleaseEmptiesTheTablesKeptPerModelAddress) {
    const std::string path = write(root_ / "models" / "tri.gltf", TriangleGltf);
    const std::weak_ptr<ModelAsset> before = Scene::loadModel(path);
    ASSERT_FALSE(before.expired());
    int released = 0;
    bool modelsGone = false;
    Scene::hooks().releaseModelTables = [&] {
        ++released;
        modelsGone = before.expired(); // the model cache is already empty
    };
    Scene::releaseCaches();
    Scene::hooks().releaseModelTables = nullptr;
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(modelsGone);
}
