// Collections, favourites and the project files that keep them.

#include "tools/registry/Collections.h"
#include "tools/registry/AssetRegistry.h"

#include "files/project/AssetListFiles.h"
#include "files/project/Projects.h"

#include "RegistryTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace AssetRegistry;
using RegistryTest::put;

TEST(AssetCollections, CreateRenameRemove) {
    CollectionList list;
    std::string error;
    ASSERT_TRUE(list.create("Props", "", &error));
    EXPECT_TRUE(list.dirty);
    EXPECT_FALSE(list.create("props", "", &error));
    EXPECT_EQ(error, "There is a collection called props already.");
    EXPECT_FALSE(list.create("Rocks", "nothing", &error));
    EXPECT_EQ(error, "No collection called nothing.");
    EXPECT_FALSE(list.create("a/b", "", &error));
    EXPECT_EQ(error, "A name cannot have any of  \\ / : * ? \" < > |");
    ASSERT_TRUE(list.create("Rocks", "props", &error));
    EXPECT_EQ(list.find("rocks")->parent, "Props");
    ASSERT_TRUE(list.create("Pebbles", "Rocks", &error));

    // A collection can take another letter case of its own name; its children follow.
    ASSERT_TRUE(list.rename("props", "PROPS", &error));
    EXPECT_EQ(list.find("Rocks")->parent, "PROPS");
    EXPECT_FALSE(list.rename("Rocks", "props", &error));
    EXPECT_EQ(error, "There is a collection called props already.");
    EXPECT_FALSE(list.rename("Gone", "X", &error));
    EXPECT_EQ(error, "No collection called Gone.");
    EXPECT_FALSE(list.rename("Rocks", "", &error));
    EXPECT_EQ(error, "A name is needed.");

    // Removing a collection moves its children up one level.
    EXPECT_TRUE(list.addAsset("Rocks", "Content/a.png"));
    EXPECT_TRUE(list.remove("ROCKS"));
    EXPECT_EQ(list.find("Pebbles")->parent, "PROPS");
    EXPECT_TRUE(list.remove("PROPS"));
    EXPECT_EQ(list.find("Pebbles")->parent, "");
    EXPECT_FALSE(list.remove("PROPS"));
    EXPECT_TRUE(list.setColor("pebbles", 0xff00ff00));
    EXPECT_FALSE(list.setColor("none", 1));
}

TEST(AssetCollections, AssetsAndRenamedPaths) {
    CollectionList list;
    list.create("A", "");
    list.create("B", "");
    list.dirty = false;
    EXPECT_FALSE(list.addAsset("A", ""));
    EXPECT_FALSE(list.addAsset("Missing", "x"));
    EXPECT_TRUE(list.addAsset("A", "Content/A.png"));
    EXPECT_FALSE(list.addAsset("a", "Content/A.png"));
    EXPECT_TRUE(list.addAsset("A", "Content/B.png"));
    EXPECT_TRUE(list.addAsset("B", "Content/A.png"));
    EXPECT_TRUE(list.contains("b", "Content/A.png"));
    EXPECT_FALSE(list.contains("b", "content/a.png"));
    EXPECT_EQ(list.collectionsOf("Content/A.png"), (std::vector<std::string>{"A", "B"}));
    list.dirty = false;

    // A holds both paths: the old entry goes and B.png stays where it stood; B's entry is replaced in place.
    EXPECT_EQ(list.renamePath("Content/A.png", "Content/B.png"), 2);
    EXPECT_TRUE(list.dirty);
    EXPECT_EQ(list.find("A")->assets, (std::vector<std::string>{"Content/B.png"}));
    EXPECT_EQ(list.find("B")->assets, (std::vector<std::string>{"Content/B.png"}));
    EXPECT_EQ(list.renamePath("Content", "Other"), 0); // whole paths only
    EXPECT_EQ(list.renamePath("Content/B.png", ""), 2);
    EXPECT_TRUE(list.find("A")->assets.empty());
    EXPECT_FALSE(list.removeAsset("A", "Content/B.png"));
}

TEST(AssetCollections, Favourites) {
    FavoriteLists favorites;
    EXPECT_FALSE(favorites.setAsset("", true));
    EXPECT_TRUE(favorites.setAsset("Content/Props/Crate.kprefab", true));
    EXPECT_FALSE(favorites.setAsset("Content/Props/Crate.kprefab", true));
    EXPECT_FALSE(favorites.setAsset("Content/none.png", false));
    EXPECT_TRUE(favorites.setAsset("Content/PropsExtra/x.png", true));
    EXPECT_TRUE(favorites.setFolder("Content/Props", true));
    EXPECT_TRUE(favorites.setFolder("Content/PropsExtra", true));

    EXPECT_EQ(favorites.renamePath("Content/Props", "Content/Old"), 2);
    EXPECT_EQ(favorites.folders, (std::vector<std::string>{"Content/Old", "Content/PropsExtra"}));
    EXPECT_EQ(favorites.assets, (std::vector<std::string>{"Content/Old/Crate.kprefab", "Content/PropsExtra/x.png"}));
    EXPECT_EQ(favorites.renamePath("Content/Old", ""), 2);
    EXPECT_EQ(favorites.folders, (std::vector<std::string>{"Content/PropsExtra"}));
    EXPECT_EQ(favorites.assets, (std::vector<std::string>{"Content/PropsExtra/x.png"}));

    EXPECT_EQ(favorites.toJson(), nlohmann::json::parse(R"({"folders":["Content/PropsExtra"],
                                                            "assets":["Content/PropsExtra/x.png"]})"));
    EXPECT_TRUE(favorites.read(nlohmann::json::parse(R"({"folders":["F",3,null],"assets":{"k":"A"}})")));
    EXPECT_EQ(favorites.folders, (std::vector<std::string>{"F"}));
    EXPECT_EQ(favorites.assets, (std::vector<std::string>{"A"}));
    EXPECT_FALSE(favorites.read(nlohmann::json::array()));
    EXPECT_TRUE(favorites.folders.empty());
}

TEST(AssetCollections, CollectionsFile) {
    TestSupport::TempDir dir;
    CollectionList list;
    ASSERT_TRUE(list.write(dir.file("empty.json")));
    EXPECT_EQ(TestSupport::readFile(dir.file("empty.json")), "{\n \"collections\": [],\n \"version\": 1\n}\n");

    list.create("Props", "");
    list.create("Rocks", "Props");
    list.setColor("Rocks", 4278255360u);
    list.addAsset("Rocks", "Content/r\xC3\xA9.png");
    ASSERT_TRUE(list.write(dir.file("c.json")));
    EXPECT_FALSE(list.dirty);
    EXPECT_EQ(TestSupport::readFile(dir.file("c.json")),
              "{\n \"collections\": [\n  {\n   \"assets\": [],\n   \"name\": \"Props\"\n  },\n  {\n   \"assets\": [\n"
              "    \"Content/r\xC3\xA9.png\"\n   ],\n   \"color\": 4278255360,\n   \"name\": \"Rocks\",\n"
              "   \"parent\": \"Props\"\n  }\n ],\n \"version\": 1\n}\n");
    CollectionList again;
    again.dirty = true;
    ASSERT_TRUE(again.read(dir.file("c.json")));
    EXPECT_FALSE(again.dirty);
    ASSERT_EQ(again.collections.size(), 2u);
    EXPECT_EQ(again.collections[1].color, 4278255360u);
    EXPECT_EQ(again.collections[1].assets, list.collections[1].assets);

    struct Case {
        const char* name;
        const char* text;
        bool ok;
        size_t count;
    };
    const Case cases[] = {
        {"a number as an element", R"({"collections":[{"name":"A"},3]})", false, 2},
        {"a name that is no text", R"({"collections":[{"name":1}]})", false, 2},
        {"a colour that is text", R"({"collections":[{"name":"A","color":"red"}]})", false, 2},
        {"no collections", R"({"version":1})", false, 2},
        {"not JSON", "{", false, 2},
        {"empty names are skipped", R"({"collections":[{"name":""},{}]})", true, 0},
        {"colours of every number kind", R"({"collections":[{"name":"A","color":-1},{"name":"B","color":2.9},
            {"name":"C","color":true},{"name":"D","color":1e20},{"name":"E","assets":["x",1,"y"]}]})",
         true, 5},
    };
    for (const Case& c : cases) {
        CollectionList read = list;
        put(dir.file("r.json"), c.text);
        EXPECT_EQ(read.read(dir.file("r.json")), c.ok) << c.name;
        EXPECT_EQ(read.collections.size(), c.count) << c.name;
    }
    CollectionList read;
    put(dir.file("r.json"), cases[6].text);
    ASSERT_TRUE(read.read(dir.file("r.json")));
    EXPECT_EQ(read.collections[0].color, 0xFFFFFFFFu);
    EXPECT_EQ(read.collections[1].color, 2u);
    EXPECT_EQ(read.collections[2].color, 1u);
    EXPECT_EQ(read.collections[3].color, 0xFFFFFFFFu);
    EXPECT_EQ(read.collections[4].assets, (std::vector<std::string>{"x", "y"}));
    EXPECT_FALSE(read.read(dir.file("missing.json")));
}

TEST(AssetCollections, ProjectListsLoadSaveAndFollowRenames) {
    TestSupport::TempDir dir;
    std::string project = genericText(dir.path().string()) + "/P";
    std::filesystem::create_directories(project);
    Registry& registry = instance();
    registry.renameHook = nullptr;
    collections().create("Stale", "");

    Projects::close();
    EXPECT_EQ(collectionsFile(), "");
    EXPECT_EQ(contentBrowserFile(), "");
    EXPECT_FALSE(loadProjectLists());
    EXPECT_TRUE(collections().collections.empty());
    EXPECT_TRUE(registry.renameHook);
    EXPECT_FALSE(saveProjectLists());

    ASSERT_TRUE(Projects::openFolder(project));
    EXPECT_EQ(collectionsFile(), project + "/Config/Collections.json");
    EXPECT_EQ(contentBrowserFile(), project + "/Saved/ContentBrowser.json");
    put(project + "/Saved/ContentBrowser.json", R"({"zoom": 2, "favorites": {"folders": ["Content/Props"],
        "assets": ["Content/Props/a.png"]}, "columns": [1]})");
    ASSERT_TRUE(loadProjectLists());
    EXPECT_EQ(favorites().folders, (std::vector<std::string>{"Content/Props"}));

    // A fresh project with a collection but no file gets one even with the changed flag clear.
    collections().create("Mine", "");
    collections().addAsset("Mine", "Content/Props/a.png");
    collections().dirty = false;
    favorites().setFolder("Content/Maps", true);
    ASSERT_TRUE(saveProjectLists());
    EXPECT_TRUE(std::filesystem::exists(collectionsFile()));
    std::string browser = TestSupport::readFile(contentBrowserFile());
    EXPECT_EQ(browser,
              "{\n \"columns\": [\n  1\n ],\n \"favorites\": {\n  \"assets\": [\n   \"Content/Props/a.png\"\n  ],\n"
              "  \"folders\": [\n   \"Content/Props\",\n   \"Content/Maps\"\n  ]\n },\n \"zoom\": 2\n}\n");

    // Saving again without changes writes neither file.
    std::filesystem::remove(contentBrowserFile());
    put(contentBrowserFile(), browser, RegistryTest::kJan2025);
    RegistryTest::touch(collectionsFile(), RegistryTest::kJan2025);
    ASSERT_TRUE(saveProjectLists());
    EXPECT_EQ(Registry::fileWriteTime(contentBrowserFile()), writeTimeFromUnix(RegistryTest::kJan2025));
    EXPECT_EQ(Registry::fileWriteTime(collectionsFile()), writeTimeFromUnix(RegistryTest::kJan2025));

    // The installed hook keeps both lists in step and saves them; a folder move skips the collections.
    registry.renameHook("Content/Props/a.png", "Content/Props/b.png", false);
    EXPECT_EQ(collections().find("Mine")->assets, (std::vector<std::string>{"Content/Props/b.png"}));
    EXPECT_EQ(favorites().assets, (std::vector<std::string>{"Content/Props/b.png"}));
    CollectionList onDisk;
    ASSERT_TRUE(onDisk.read(collectionsFile()));
    EXPECT_EQ(onDisk.find("Mine")->assets, (std::vector<std::string>{"Content/Props/b.png"}));
    registry.renameHook("Content/Props", "Content/Old", true);
    EXPECT_EQ(favorites().folders, (std::vector<std::string>{"Content/Old", "Content/Maps"}));
    EXPECT_EQ(collections().find("Mine")->assets, (std::vector<std::string>{"Content/Props/b.png"}));

    // An empty favourites list is stored as its empty form; a file that is no object is replaced.
    favorites().read(nlohmann::json::object());
    put(contentBrowserFile(), "[1,2]");
    ASSERT_TRUE(saveProjectLists());
    EXPECT_EQ(TestSupport::readFile(contentBrowserFile()),
              "{\n \"favorites\": {\n  \"assets\": [],\n  \"folders\": []\n }\n}\n");

    // A hook set by someone else stays.
    int calls = 0;
    registry.renameHook = [&](const std::string&, const std::string&, bool) { ++calls; };
    ASSERT_TRUE(loadProjectLists());
    registry.renameHook("a", "b", false);
    EXPECT_EQ(calls, 1);
    registry.renameHook = nullptr;
    Projects::close();
    collections().collections.clear();
    favorites().read(nlohmann::json::object());
}
