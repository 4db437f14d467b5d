// Records, path texts, lookups, content roots, names, disk paths and new asset files.

#include "tools/registry/AssetRegistry.h"

#include "files/plugins/Plugins.h"
#include "files/project/Projects.h"

#include "RegistryTestSupport.h"
#include "core/AsciiText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace AssetRegistry;
using RegistryTest::put;

namespace {

Asset record(const std::string& path, const std::string& folder, const std::string& fileName) {
    Asset asset;
    asset.path = path;
    asset.folder = folder;
    asset.fileName = fileName;
    return asset;
}

// Roots Content, Engine and Plugins/Trees over folders of a temporary place.
Registry threeRoots(const std::string& base, const std::string& projectOwner = "Content") {
    Registry registry;
    std::vector<Root> roots;
    roots.push_back(RegistryTest::projectRoot(base + "/P/Content", projectOwner));
    Root engine;
    engine.prefix = "Engine";
    engine.ownerFolder = "assets";
    engine.folder = base + "/E/assets";
    engine.kind = RootKind::Engine;
    engine.readOnly = true;
    roots.push_back(engine);
    Root plugin;
    plugin.prefix = "Plugins/Trees";
    plugin.ownerFolder = "Plugins/Trees/Content";
    plugin.folder = base + "/P/Plugins/Trees/Content";
    plugin.kind = RootKind::Plugin;
    plugin.plugin = "Trees";
    roots.push_back(plugin);
    registry.setRoots(roots);
    return registry;
}

struct ProjectClose {
    ~ProjectClose() {
        Projects::close();
        Projects::setEngineDir("");
    }
};

} // namespace

TEST(AssetRegistryPaths, TextFunctions) {
    struct Case {
        const char* path;
        const char* prefix;
        bool under;
    };
    for (const Case& c :
         {Case{"Content/Props", "Content/Props", true}, Case{"Content/Props/a.png", "Content/Props", true},
          Case{"Content/Props2/a.png", "Content/Props", false}, Case{"anything", "", true},
          Case{"Content", "Content/Props", false}, Case{"Content/Prop", "Content/Props", false}})
        EXPECT_EQ(isUnder(c.path, c.prefix), c.under) << c.path << " under " << c.prefix;

    EXPECT_EQ(parentFolder("Content/Props/a.png"), "Content/Props");
    EXPECT_EQ(parentFolder("a.png"), "");
    EXPECT_EQ(joinPath("", "b"), "b");
    EXPECT_EQ(joinPath("a", ""), "a");
    EXPECT_EQ(joinPath("a", "b"), "a/b");
    EXPECT_EQ(AsciiText::lowerCase("AbC\xC3\x84z"), "abc\xC3\x84z"); // only ASCII letters change

    EXPECT_EQ(genericText("a/./b/../c"), "a/c");
    EXPECT_EQ(genericText("a//b"), "a/b");
    EXPECT_EQ(genericText("/"), "/");
    EXPECT_EQ(genericText("/x/../../y"), "/y");
    EXPECT_EQ(absoluteText("rel/./x"), genericText(std::filesystem::current_path().string() + "/rel/x"));

    EXPECT_STREQ(rootName(0), "Content");
    EXPECT_STREQ(rootName(1), "Engine");
    EXPECT_STREQ(rootName(2), "Plugins");
    EXPECT_STREQ(rootName(-7), "Plugins");
}

TEST(AssetRegistryPaths, SizeAndDateTexts) {
    struct Case {
        uint64_t bytes;
        const char* text;
    };
    for (const Case& c :
         {Case{0, "0 B"}, Case{1023, "1023 B"}, Case{1024, "1.0 KB"}, Case{1536, "1.5 KB"}, Case{1048575, "1024.0 KB"},
          Case{1048576, "1.0 MB"}, Case{1073741823, "1024.0 MB"}, Case{1073741824, "1.00 GB"},
          Case{5368709120ULL, "5.00 GB"}, Case{UINT64_MAX, "17179869184.00 GB"}})
        EXPECT_EQ(sizeText(c.bytes), c.text) << c.bytes;

    EXPECT_EQ(writeTimeFromUnix(RegistryTest::kJan2025), -4701974400000LL);
    EXPECT_EQ(writeTimeFromUnix(INT64_MIN), 0);
    EXPECT_EQ(writeTimeFromUnix(INT64_MAX / 999), 0);

    const char* old = getenv("TZ");
    std::string saved = old ? old : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(dateText(0), "");
    EXPECT_EQ(dateText(-4701974400000LL), "2025-01-01 00:00");
    setenv("TZ", "JST-9", 1);
    tzset();
    EXPECT_EQ(dateText(-4701974400000LL), "2025-01-01 09:00");
    EXPECT_EQ(dateText(-4701974400000LL + 3723000), "2025-01-01 10:02");
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(AssetRegistryPaths, FileWriteTimeInWholeSeconds) {
    TestSupport::TempDir dir;
    put(dir.file("a.png"), "x", RegistryTest::kJan2025);
    EXPECT_EQ(Registry::fileWriteTime(dir.file("a.png")), -4701974400000LL);
    EXPECT_EQ(Registry::fileWriteTime(dir.file("none.png")), 0);
}

TEST(AssetRegistryLookups, RootsAndOwnerPaths) {
    TestSupport::TempDir dir;
    std::string base = dir.path().string();
    Registry registry = threeRoots(base);

    EXPECT_EQ(registry.rootOf("Plugins/Trees/oak.glb"), &registry.roots[2]);
    EXPECT_EQ(registry.rootOf("Content"), &registry.roots[0]);
    EXPECT_EQ(registry.rootOf("Plugins"), nullptr);
    EXPECT_EQ(registry.rootOf("Contents/x"), nullptr);
    EXPECT_TRUE(registry.isReadOnly("Plugins"));
    EXPECT_TRUE(registry.isReadOnly("Contents/x"));
    EXPECT_TRUE(registry.isReadOnly("Engine/meshes"));
    EXPECT_FALSE(registry.isReadOnly("Content/Maps"));

    struct Case {
        const char* registryPath;
        const char* owner;
    };
    for (const Case& c : {Case{"Content/Props/crate.glb", "Content/Props/crate.glb"},
                          Case{"Engine/meshes", "assets/meshes"}, Case{"Engine", "assets"},
                          Case{"Plugins/Trees/oak.glb", "Plugins/Trees/Content/oak.glb"}, Case{"Nowhere/x", ""}})
        EXPECT_EQ(registry.ownerRelativePath(c.registryPath), c.owner) << c.registryPath;
    EXPECT_EQ(registry.ownerRelativePathIn("Content/Maps", "a.klevel"), "Content/Maps/a.klevel");
    EXPECT_EQ(registry.ownerRelativePathIn("Nowhere", "a.klevel"), "");

    EXPECT_EQ(registry.rootOfOwnerPath("Plugins/Trees/Content/oak.glb"), &registry.roots[2]);
    EXPECT_EQ(registry.folderOfPath("Plugins/Trees/Content/sub/oak.glb"), "Plugins/Trees/sub");
    EXPECT_EQ(registry.folderOfPath("assets/rock.glb"), "Engine");
    EXPECT_EQ(registry.folderOfPath("Elsewhere/rock.glb"), "");

    // A project used as its own root: no "Content/" in owner paths, and it catches every other owner path.
    Registry own = threeRoots(base, "");
    EXPECT_EQ(own.ownerRelativePath("Content/Props/crate.glb"), "Props/crate.glb");
    EXPECT_EQ(own.ownerRelativePath("Content"), "");
    EXPECT_EQ(own.ownerRelativePathIn("Content", "a.lua"), "a.lua");
    EXPECT_EQ(own.rootOfOwnerPath("Maps/a.klevel"), &own.roots[0]);
    EXPECT_EQ(own.rootOfOwnerPath("assets/x.png"), &own.roots[1]);
    EXPECT_EQ(own.folderOfPath("Maps/Arena/a.klevel"), "Content/Maps/Arena");
}

TEST(AssetRegistryLookups, RecordsFoldersAndEmptyRegistry) {
    Registry empty;
    EXPECT_EQ(empty.find("Content/a.png"), nullptr);
    EXPECT_FALSE(empty.isFolder("Content"));
    EXPECT_TRUE(empty.isReadOnly("Content"));
    EXPECT_TRUE(empty.assetsInFolder("", true).empty());

    Registry registry;
    registry.assets = {record("Content/Maps/Old/x.klevel", "Content/Maps/Old", "x.klevel"),
                       record("Content/Maps/a.klevel", "Content/Maps", "a.klevel"),
                       record("Content/MapsExtra/b.klevel", "Content/MapsExtra", "b.klevel"),
                       record("Content/Props/crate.glb", "Content/Props", "crate.glb")};
    registry.assets[3].typeName = "Static Mesh";
    registry.assets[3].details = {{"Vertices", "8"}, {"Meshes", "1"}, {"Vertices", "9"}};
    registry.rebuildLinks();
    registry.folders = {"Content", "Content/Maps", "Content/Maps/Old", "Engine"};

    ASSERT_NE(registry.find("Content/Props/crate.glb"), nullptr);
    EXPECT_EQ(registry.find("Content/Props/crate.glb")->detail("Vertices"), "8");
    EXPECT_EQ(registry.find("Content/Props/crate.glb")->detail("Bones"), "");
    EXPECT_TRUE(registry.isFolder("Content/Maps"));
    EXPECT_FALSE(registry.isFolder("Content/Map"));
    EXPECT_EQ(registry.subfolders(""), (std::vector<std::string>{"Content", "Engine"}));
    EXPECT_EQ(registry.subfolders("Content"), (std::vector<std::string>{"Content/Maps"}));

    EXPECT_EQ(RegistryTest::pathsOf(registry.assetsInFolder("Content/Maps", false)),
              (std::vector<std::string>{"Content/Maps/a.klevel"}));
    EXPECT_EQ(RegistryTest::pathsOf(registry.assetsInFolder("Content/Maps", true)),
              (std::vector<std::string>{"Content/Maps/Old/x.klevel", "Content/Maps/a.klevel"}));
    EXPECT_EQ(registry.assetsInFolder("", true).size(), 4u);

    ASSERT_NE(registry.findByName("CRATE.GLB"), nullptr);
    EXPECT_EQ(registry.findByName("CRATE.GLB")->path, "Content/Props/crate.glb");
    EXPECT_EQ(registry.findByName("CRATE.GLB", "static mesh"), nullptr);
    EXPECT_NE(registry.findByName("crate.glb", "Static Mesh"), nullptr);
}

TEST(AssetRegistryRoots, ContentRootsOfProjectEngineAndPlugins) {
    TestSupport::TempDir dir;
    std::string base = dir.path().string();
    std::filesystem::create_directories(base + "/A/Content");
    std::filesystem::create_directories(base + "/B/assets");
    std::filesystem::create_directories(base + "/Plug1/Content");
    std::filesystem::create_directories(base + "/Plug2");

    std::vector<Root> roots = contentRoots(base + "/A", base + "/B/assets",
                                           {{"One", base + "/Plug1", true}, {"Two", base + "/Plug2", false}});
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0].prefix, "Content");
    EXPECT_EQ(roots[0].ownerFolder, "Content");
    EXPECT_EQ(roots[0].folder, genericText(base + "/A/Content"));
    EXPECT_TRUE(roots[0].skip.empty());
    EXPECT_EQ(roots[1].prefix, "Engine");
    EXPECT_EQ(roots[1].ownerFolder, "assets");
    EXPECT_TRUE(roots[1].readOnly);
    EXPECT_EQ(roots[1].kind, RootKind::Engine);
    EXPECT_EQ(roots[2].prefix, "Plugins/One");
    EXPECT_EQ(roots[2].ownerFolder, "Plugins/One/Content");
    EXPECT_EQ(roots[2].plugin, "One");
    EXPECT_TRUE(roots[2].readOnly);

    // Without a Content folder the project is its own root and skips the checkout's other folders; when its
    // "assets" folder is the engine's, that is skipped too. A missing engine folder gives no root.
    roots = contentRoots(base + "/B", base + "/B/assets", {});
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(roots[0].ownerFolder, "");
    EXPECT_EQ(roots[0].folder, genericText(base + "/B"));
    ASSERT_EQ(roots[0].skip.size(), 19u);
    EXPECT_EQ(roots[0].skip.front(), "Saved");
    EXPECT_EQ(roots[0].skip[17], "game");
    EXPECT_EQ(roots[0].skip.back(), "assets");
    roots = contentRoots(base + "/Missing", base + "/Other/assets", {});
    ASSERT_EQ(roots.size(), 1u);
    EXPECT_EQ(roots[0].skip.size(), 18u);
    EXPECT_TRUE(contentRoots("", "", {}).empty());
}

TEST(AssetRegistryRoots, SetRootsAndConfigure) {
    TestSupport::TempDir dir;
    std::string base = dir.path().string();
    Registry registry;
    registry.assets.push_back(record("Content/a.png", "Content", "a.png"));
    registry.folders = {"Content"};
    registry.fingerprint = 7;
    registry.cache["x"] = CacheEntry();
    Root root = RegistryTest::projectRoot(base + "/./P/Content");
    root.ownerFolder = "Plugins/Foo/Content//";
    int generation = registry.generation;
    registry.setRoots({root});
    EXPECT_EQ(registry.roots[0].ownerFolder, "Plugins/Foo/Content");
    EXPECT_EQ(registry.roots[0].folder, genericText(base + "/P/Content"));
    EXPECT_TRUE(registry.assets.empty());
    EXPECT_TRUE(registry.folders.empty());
    EXPECT_EQ(registry.fingerprint, 0u);
    EXPECT_EQ(registry.generation, generation + 1);
    EXPECT_EQ(registry.cache.size(), 1u);

    ProjectClose closeAfter;
    std::filesystem::create_directories(base + "/P/Content");
    std::filesystem::create_directories(base + "/Q");
    std::filesystem::create_directories(base + "/Engine/assets");
    ASSERT_TRUE(Projects::setEngineDir(base + "/Engine"));
    ASSERT_TRUE(Projects::openFolder(base + "/P"));
    EXPECT_TRUE(registry.configure());
    ASSERT_EQ(registry.roots.size(), 2u);
    EXPECT_EQ(registry.cachePath, genericText(base + "/P/Saved/AssetRegistry.json"));
    EXPECT_EQ(registry.backupFolder, genericText(base + "/P/Saved/AssetBackups"));
    EXPECT_TRUE(registry.cache.empty());

    // The same project again keeps the cache and the history; another project drops both.
    registry.cache["k"] = CacheEntry();
    registry.cacheLoaded = true;
    registry.history.push_back(MoveReport());
    EXPECT_TRUE(registry.configure());
    EXPECT_EQ(registry.cache.size(), 1u);
    EXPECT_TRUE(registry.cacheLoaded);
    EXPECT_EQ(registry.history.size(), 1u);
    ASSERT_TRUE(Projects::openFolder(base + "/Q"));
    EXPECT_TRUE(registry.configure());
    EXPECT_TRUE(registry.cache.empty());
    EXPECT_FALSE(registry.cacheLoaded);
    EXPECT_TRUE(registry.history.empty());
    EXPECT_EQ(registry.roots[0].ownerFolder, "");

    // Without an engine folder, an "assets" folder of the working folder is no engine content.
    std::filesystem::path working = std::filesystem::current_path();
    std::filesystem::create_directories(base + "/Q/assets");
    std::filesystem::current_path(base + "/Q");
    ASSERT_TRUE(Projects::setEngineDir(""));
    EXPECT_TRUE(registry.configure());
    std::filesystem::current_path(working);
    EXPECT_EQ(registry.roots.size(), 1u);

    Projects::close();
    EXPECT_FALSE(registry.configure());
    EXPECT_TRUE(registry.roots.empty());
    EXPECT_EQ(registry.cachePath, "");
}

TEST(AssetRegistryRoots, ConfigureTakesEnabledPluginsWithContent) {
    TestSupport::TempDir dir;
    std::string base = dir.path().string();
    ProjectClose closeAfter;
    put(base + "/P/P.kelmorproject", R"({"Plugins": ["Trees", "Rocks", "Bare", {"Name": "Off", "Enabled": false}]})");
    std::filesystem::create_directories(base + "/P/Content");
    std::filesystem::create_directories(base + "/P/Plugins/Trees/Content");
    std::filesystem::create_directories(base + "/P/Plugins/Bare");
    std::filesystem::create_directories(base + "/P/Plugins/Off/Content");
    std::filesystem::create_directories(base + "/E/Plugins/Rocks/Content");
    ASSERT_TRUE(Projects::setEngineDir(base + "/E"));
    std::string error;
    ASSERT_TRUE(Projects::open(base + "/P/P.kelmorproject", &error)) << error;
    ASSERT_EQ(Plugins::enabledPlugins().size(), 3u);

    Registry registry;
    ASSERT_TRUE(registry.configure());
    ASSERT_EQ(registry.roots.size(), 3u);
    EXPECT_EQ(registry.roots[1].prefix, "Plugins/Trees");
    EXPECT_FALSE(registry.roots[1].readOnly);
    EXPECT_EQ(registry.roots[2].prefix, "Plugins/Rocks");
    EXPECT_TRUE(registry.roots[2].readOnly);
}

TEST(AssetRegistryFiles, DiskPathsStayInsideTheirRoot) {
    TestSupport::TempDir dir;
    std::string base = genericText(dir.path().string());
    Registry registry = threeRoots(base);
    std::string content = base + "/P/Content";

    struct Case {
        const char* registryPath;
        std::string file;
    };
    for (const Case& c :
         {Case{"Content/Props/a.png", content + "/Props/a.png"}, Case{"Content", content},
          Case{"Content/./Props//a.png", content + "/Props/a.png"}, Case{"Content/../../x", ""},
          Case{"Content/Props/../a.png", ""}, Case{"Content/..", ""},
          Case{"Plugins/Trees/oak.glb", base + "/P/Plugins/Trees/Content/oak.glb"}, Case{"Nowhere/a.png", ""}})
        EXPECT_EQ(registry.diskPath(c.registryPath), c.file) << c.registryPath;

    EXPECT_EQ(registry.ownerPathFile("Content/Props/a.png"), content + "/Props/a.png");
    EXPECT_EQ(registry.ownerPathFile("Content/../../x"), "");
    EXPECT_EQ(registry.ownerPathFile("assets/../../../etc/passwd"), "");
    EXPECT_EQ(registry.ownerPathFile("Elsewhere/a.png"), "");

    // A record's own file wins; a project used as its own root takes every other owner path.
    Asset crate = record("Content/Props/Crate.glb", "Content/Props", "Crate.glb");
    crate.diskPath = "/somewhere/else/Crate.glb";
    registry.assets.push_back(crate);
    registry.rebuildLinks();
    EXPECT_EQ(registry.ownerPathFile("Content/Props/Crate.glb"), "/somewhere/else/Crate.glb");
    Registry own = threeRoots(base, "");
    EXPECT_EQ(own.ownerPathFile("Maps/a.klevel"), content + "/Maps/a.klevel");
    EXPECT_EQ(own.ownerPathFile("../a.klevel"), "");

    put(content + "/Props/a.png", "x");
    Registry scanned = threeRoots(base);
    scanned.rescan(true);
    ASSERT_NE(scanned.assetOfFile(content + "/Props/./a.png"), nullptr);
    EXPECT_EQ(scanned.assetOfFile(content + "/Props/./a.png")->path, "Content/Props/a.png");
    EXPECT_EQ(scanned.assetOfFile(content + "/Props/b.png"), nullptr);
}

TEST(AssetRegistryFiles, CheckName) {
    struct Case {
        std::string name;
        const char* message; // empty: allowed
    };
    const char* chars = "A name cannot have any of  \\ / : * ? \" < > |";
    const char* dots = "A name cannot start with a dot or a space, or end with one.";
    for (const Case& c :
         {Case{"", "A name is needed."}, Case{std::string(120, 'a'), ""},
          Case{std::string(121, 'a'), "The name is too long (120 characters at most)."}, Case{"a\tb", chars},
          Case{"a/b", chars}, Case{"a|b", chars}, Case{"a\"b", chars}, Case{" a", dots}, Case{"a.", dots},
          Case{".a", dots}, Case{"a ", dots}, Case{"Com3", "That name is reserved by Windows."},
          Case{"NUL", "That name is reserved by Windows."}, Case{"com5", ""}, Case{"con.txt", ""},
          Case{"Caf\xC3\xA9", ""}}) {
        std::string error = "untouched";
        bool allowed = checkName(c.name, &error);
        EXPECT_EQ(allowed, std::string(c.message).empty()) << c.name;
        EXPECT_EQ(error, allowed ? std::string("untouched") : std::string(c.message)) << c.name;
    }
    EXPECT_FALSE(checkName(""));
}

TEST(AssetRegistryFiles, UniqueName) {
    TestSupport::TempDir dir;
    std::string base = genericText(dir.path().string());
    Registry registry;
    registry.setRoots({RegistryTest::projectRoot(base + "/Content")});
    std::string folder = base + "/Content/Props";
    for (const char* name : {"Rock.png", "Rock_2.png", "Rock_7.png", "Shot_20240101.png", "Rock_.png", "Stone_8.png"})
        put(folder + "/" + name, "x");
    struct Case {
        const char* stem;
        const char* result;
    };
    for (const Case& c : {Case{"Rock", "Rock_3"}, Case{"Rock_7", "Rock_8"}, Case{"Rock_5", "Rock_5"},
                          Case{"Shot_20240101", "Shot_20240101_2"}, Case{"Rock_", "Rock__2"}, Case{"New", "New"},
                          Case{"Stone_8", "Stone_9"}})
        EXPECT_EQ(registry.uniqueName("Content/Props", c.stem, ".png"), c.result) << c.stem;
    put(folder + "/Rock_8.png", "x");
    EXPECT_EQ(registry.uniqueName("Content/Props", "Rock_7", ".png"), "Rock_9");
}

TEST(AssetRegistryFiles, NewAssetFiles) {
    TestSupport::TempDir dir;
    struct Case {
        const char* file;
        const char* stem;
        const char* identifier;
    };
    for (const Case& c :
         {Case{"My Script.lua", "My Script", "My_Script"}, Case{"2d-tiles.lua", "2d-tiles", "S2d_tiles"},
          Case{"end.lua", "end", "endScript"}, Case{".lua", ".lua", "_lua"}, Case{"a.b.lua", "a.b", "a_b"}}) {
        std::string path = dir.file(std::string("s/") + c.file);
        std::string error;
        ASSERT_TRUE(newScriptFile(path, &error)) << error;
        std::string id = c.identifier;
        std::string expected = std::string("-- ") + c.stem +
                               ": a new Kelmor Engine script.\n"
                               "-- Functions: start(), update(dt), on_player_enter(player), on_player_exit(player).\n"
                               "-- Values in `properties` appear in the Details panel and can be changed per actor.\n"
                               "local " +
                               id +
                               " = {\n    properties = {\n        speed = 1.0,\n    },\n}\n\n"
                               "function " +
                               id + ":start()\nend\n\nfunction " + id + ":update(dt)\nend\n\nreturn " + id + "\n";
        EXPECT_EQ(TestSupport::readFile(path), expected) << c.file;
    }

    ASSERT_TRUE(newBehaviorTreeFile(dir.file("t.kbt"), nullptr));
    EXPECT_EQ(TestSupport::readFile(dir.file("t.kbt")), "{\n \"children\": [\n  {\n   \"seconds\": 1.0,\n   \"type\": "
                                                        "\"wait\"\n  }\n ],\n \"type\": \"selector\"\n}\n");
    ASSERT_TRUE(newDataFile(dir.file("d.json"), nullptr));
    EXPECT_EQ(TestSupport::readFile(dir.file("d.json")), "{\n}\n");
    ASSERT_TRUE(newMaterialFile(dir.file("m.kmaterial"), nullptr));
    EXPECT_EQ(
        TestSupport::readFile(dir.file("m.kmaterial")),
        "{\n \"baseColor\": [\n  0.75,\n  0.75,\n  0.75,\n  1.0\n ],\n \"emissive\": [\n  0.0,\n  0.0,\n  0.0\n ],\n"
        " \"emissiveStrength\": 1.0,\n \"metallic\": 0.0,\n \"normalScale\": 1.0,\n \"roughness\": 0.6,\n"
        " \"surface\": \"\",\n \"tiling\": 1.0,\n \"type\": \"Material\",\n \"version\": 1,\n"
        " \"worldAligned\": false,\n \"worldGrid\": false\n}\n");

    // A maker that cannot write reports why.
    put(dir.file("blocker"), "x");
    std::string error;
    EXPECT_FALSE(newDataFile(dir.file("blocker/d.json"), &error));
    EXPECT_FALSE(error.empty());
}
