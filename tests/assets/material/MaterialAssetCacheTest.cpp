// The material asset cache on files in a temporary content folder: each asset parsed once per key, failures
// remembered across the three kinds until forgotten or stored, stores in place, the generation's moves, the
// compiler's file environment, and the project scan with its folder rules, order and one-second reuse.

#include "assets/material/MaterialGraphCache.h"

#include "TestSupport.h"
#include "assets/Assets.h"
#include "assets/material/graph/GraphFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace MaterialGraph;

class MaterialAssetCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRoot_ = Assets::contentRoot();
        Assets::setContentRoot(dir_.path().string());
        forgetCached("");
    }
    void TearDown() override {
        forgetCached("");
        Assets::setContentRoot(savedRoot_);
    }
    fs::path at(const std::string& relative) const { return dir_.path() / relative; }
    void writeGraph(const std::string& relative, const std::string& description) {
        Graph graph;
        graph.description = description;
        fs::create_directories(at(relative).parent_path());
        ASSERT_TRUE(saveGraph(graph, at(relative).string()));
    }
    void writeCollection(const std::string& relative, const std::string& scalar, const std::string& vector) {
        ParameterCollection collection;
        collection.scalars.push_back({scalar, 1.0f});
        collection.vectors.push_back({vector, {1, 2, 3, 4}});
        fs::create_directories(at(relative).parent_path());
        ASSERT_TRUE(saveCollection(collection, at(relative).string()));
    }

    TestSupport::TempDir dir_;
    std::string savedRoot_;
};

TEST_F(MaterialAssetCacheTest, EachKeyIsParsedOnceAndBackslashesShareIt) {
    writeGraph("Materials/Rock.kmat", "first");
    const uint64_t generation = cacheGeneration();
    const Graph* rock = cachedGraph("Materials\\Rock.kmat");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->description, "first");
    EXPECT_EQ(cacheGeneration(), generation) << "a load never moves the generation";

    writeGraph("Materials/Rock.kmat", "second"); // not read again: the cache holds the first parse
    EXPECT_EQ(cachedGraph("Materials/Rock.kmat"), rock);
    EXPECT_EQ(rock->description, "first");
    // Case and dots make other keys: those read the file again.
    fs::rename(at("Materials/Rock.kmat"), at("Materials/rock.kmat"));
    const Graph* lower = cachedGraph("./Materials/rock.kmat");
    ASSERT_NE(lower, nullptr);
    EXPECT_EQ(lower->description, "second");
    EXPECT_EQ(cachedGraph(""), nullptr);
}

TEST_F(MaterialAssetCacheTest, FailuresAreSharedByTheKindsUntilForgottenOrStored) {
    EXPECT_EQ(cachedGraph("Missing.kmat"), nullptr);
    writeGraph("Missing.kmat", "late");
    EXPECT_EQ(cachedGraph("Missing.kmat"), nullptr) << "a failed path is not tried again";
    EXPECT_EQ(cachedInstance("Missing.kmat"), nullptr) << "nor as another kind";
    forgetCached("");
    ASSERT_NE(cachedGraph("Missing.kmat"), nullptr);

    // A path that failed as a collection stays failed when another path is forgotten...
    EXPECT_EQ(cachedCollection("Late.kmatcol"), nullptr);
    writeCollection("Late.kmatcol", "Wind", "Tint");
    forgetCached("Other.kmat");
    EXPECT_EQ(cachedCollection("Late.kmatcol"), nullptr);
    // ...until a store of any kind under it clears the failure: the collection is then read from its file.
    storeGraph("Late.kmatcol", Graph());
    ASSERT_NE(cachedCollection("Late.kmatcol"), nullptr);
    EXPECT_EQ(cachedCollection("Late.kmatcol")->kindOf("Wind"), 1);
}

// A graph, instance or collection named by an absolute path outside the content's places, or through a link in
// the content to a file elsewhere, is never read: it fails like a missing file.
TEST_F(MaterialAssetCacheTest, AssetsOutsideTheContentAreNotRead) {
    TestSupport::TempDir elsewhere;
    Graph graph;
    graph.description = "outside";
    ASSERT_TRUE(saveGraph(graph, (elsewhere.path() / "Outside.kmat").string()));
    ParameterCollection collection;
    collection.scalars.push_back({"Wind", 1.0f});
    ASSERT_TRUE(saveCollection(collection, (elsewhere.path() / "Outside.kmatcol").string()));
    fs::create_symlink(elsewhere.path() / "Outside.kmat", at("Linked.kmat"));
    ASSERT_TRUE(loadGraph(graph, (elsewhere.path() / "Outside.kmat").string())) << "the file itself reads";

    EXPECT_EQ(cachedGraph((elsewhere.path() / "Outside.kmat").string()), nullptr);
    EXPECT_EQ(cachedGraph("Linked.kmat"), nullptr);
    EXPECT_EQ(cachedInstance((elsewhere.path() / "Outside.kmat").string()), nullptr);
    EXPECT_EQ(cachedCollection((elsewhere.path() / "Outside.kmatcol").string()), nullptr);
    writeGraph("Inside.kmat", "inside");
    ASSERT_NE(cachedGraph((dir_.path() / "Inside.kmat").string()), nullptr);
}

TEST_F(MaterialAssetCacheTest, StoresReplaceInPlaceAndMoveTheGeneration) {
    writeGraph("Rock.kmat", "disk");
    MaterialInstance instance;
    instance.parent = "Rock.kmat";
    storeInstance("Rock.kmat", instance);
    const Graph* rock = cachedGraph("Rock.kmat");
    ASSERT_NE(rock, nullptr);

    uint64_t generation = cacheGeneration();
    Graph edited;
    edited.description = "edited";
    storeGraph("Rock.kmat", edited);
    EXPECT_EQ(cacheGeneration(), generation + 1);
    EXPECT_EQ(cachedGraph("Rock.kmat"), rock) << "the record keeps its identity";
    EXPECT_EQ(rock->description, "edited");
    storeGraph("Rock.kmat", *rock); // onto itself
    EXPECT_EQ(rock->description, "edited");
    ASSERT_NE(cachedInstance("Rock.kmat"), nullptr);
    EXPECT_EQ(cachedInstance("Rock.kmat")->parent, "Rock.kmat") << "a graph store leaves the instance alone";

    generation = cacheGeneration();
    forgetCached("Never\\Seen.kmat");
    EXPECT_EQ(cacheGeneration(), generation + 1);
    forgetCached("Rock.kmat");
    EXPECT_EQ(cacheGeneration(), generation + 2);
    EXPECT_EQ(assetCache().graphs.count("Rock.kmat"), 0u);
    EXPECT_EQ(assetCache().instances.count("Rock.kmat"), 0u);
    ASSERT_NE(cachedGraph("Rock.kmat"), nullptr);
    EXPECT_EQ(cachedGraph("Rock.kmat")->description, "disk");
}

TEST_F(MaterialAssetCacheTest, FileEnvironmentFindsFunctionsAndCollectionParameters) {
    writeGraph("Functions/Blend.kmat", "function");
    writeCollection("Globals.kmatcol", "Wind", "Tint");
    ParameterCollection both;
    both.vectors.push_back({"Same", {0, 0, 0, 0}});
    both.scalars.push_back({"Same", 0.0f});
    ASSERT_TRUE(saveCollection(both, at("Both.kmatcol").string()));

    Environment& environment = fileEnv();
    ASSERT_NE(environment.loadFunction("Functions/Blend.kmat"), nullptr);
    EXPECT_EQ(environment.loadFunction("Functions/Blend.kmat")->description, "function");
    EXPECT_EQ(environment.loadFunction("Functions/None.kmat"), nullptr);
    EXPECT_EQ(environment.collectionParameterKind("Globals.kmatcol", "Wind"), 1);
    EXPECT_EQ(environment.collectionParameterKind("Globals.kmatcol", "Tint"), 2);
    EXPECT_EQ(environment.collectionParameterKind("Globals.kmatcol", "wind"), 0);
    EXPECT_EQ(environment.collectionParameterKind("None.kmatcol", "Wind"), 0);
    EXPECT_EQ(environment.collectionParameterKind("Both.kmatcol", "Same"), 1);
}

TEST_F(MaterialAssetCacheTest, PlainLoadersReadTheGivenPathAndLeaveTheCacheAlone) {
    writeGraph("Rock.kmat", "plain");
    TestSupport::writeFile(at("Broken.kmat"), "{\"nodes\": [1, 2,");
    TestSupport::writeFile(at("Commented.kmatcol"), "// no\n{\"kelmorMaterialCollection\": 1}");
    Graph graph;
    std::string error;
    ASSERT_TRUE(loadGraph(graph, at("Rock.kmat").string(), &error)) << error;
    EXPECT_EQ(graph.description, "plain");
    for (const char* name : {"Broken.kmat", "Absent.kmat"}) {
        error.clear();
        EXPECT_FALSE(loadGraph(graph, at(name).string(), &error));
        EXPECT_EQ(error, "the file cannot be read");
    }
    ParameterCollection collection;
    EXPECT_FALSE(loadCollection(collection, at("Commented.kmatcol").string()));
    MaterialInstance instance;
    EXPECT_FALSE(loadInstance(instance, at("Rock.kmat").string())) << "a graph is not an instance";
    EXPECT_TRUE(assetCache().graphs.empty());
    EXPECT_TRUE(assetCache().failed.empty());
}

TEST_F(MaterialAssetCacheTest, ScanListsMatchingFilesSortedAndSkipsTheToolFolders) {
    for (const char* file : {"Saved/x.kmatcol", ".git/x.kmatcol", "Intermediate/y.kmatcol", "saved/x.kmatcol",
                             "Rock.KMATCOL", ".hidden.kmatcol", "B.kmatcol", "a.kmatcol", "a/b.kmatcol", "ab.kmatcol",
                             "note.txt", "kmatcol", "Deep/er/z.kmatcol"})
        TestSupport::writeFile(at(file), "{}");
    fs::create_directories(at("Folder.kmatcol"));
    const std::vector<std::string> expected = {".hidden.kmatcol", "B.kmatcol",      "Deep/er/z.kmatcol",
                                               "Rock.KMATCOL",    "a.kmatcol",      "a/b.kmatcol",
                                               "ab.kmatcol",      "saved/x.kmatcol"};
    EXPECT_EQ(listAssetFiles(dir_.path().string(), ".kmatcol"), expected);
    EXPECT_TRUE(listAssetFiles("", ".kmatcol").empty());
    EXPECT_TRUE(listAssetFiles(at("note.txt").string(), ".kmatcol").empty());
    EXPECT_TRUE(listAssetFiles(at("nowhere").string(), ".kmatcol").empty());
}

TEST_F(MaterialAssetCacheTest, ScanIsReusedForASecondUnlessTheCacheChanged) {
    const std::string root = at("Content").string();
    TestSupport::writeFile(at("Content/One.kmatcol"), "{}");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(listAssetFiles(root, ".kmatcol").size(), 1u);
    TestSupport::writeFile(at("Content/Two.kmatcol"), "{}");
    const size_t soon = listAssetFiles(root, ".kmatcol").size();
    if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(900))
        EXPECT_EQ(soon, 1u) << "within the second the last scan is reused";
    forgetCached("Unrelated.kmat");
    EXPECT_EQ(listAssetFiles(root, ".kmatcol").size(), 2u) << "any forget rescans at once";

    TestSupport::writeFile(at("Content/Three.kmatcol"), "{}");
    std::this_thread::sleep_for(std::chrono::milliseconds(1050));
    EXPECT_EQ(listAssetFiles(root, ".kmatcol").size(), 3u) << "after a second the folder is walked again";
}

} // namespace
