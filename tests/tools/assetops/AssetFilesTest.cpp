// The shared file and text functions, the console's commands and the read-only reports.

#include "AssetOpsTestSupport.h"

#include "core/Console.h"
#include "tools/registry/AssetTypes.h"
#include "tools/registry/Collections.h"

#include <unistd.h>

using namespace AssetRegistry;
using AssetOpsTest::Project;
namespace fs = std::filesystem;

TEST(AssetFiles, TextFunctions) {
    EXPECT_EQ(baseName("Content/Props/a.png"), "a.png");
    EXPECT_EQ(baseName("a.png"), "a.png");
    EXPECT_EQ(baseName("Content/"), "");
    EXPECT_EQ(joinLines({}, "none"), "none");
    EXPECT_EQ(joinLines({"", "a", "", "b"}, "none"), "a\n\nb");
    EXPECT_EQ(joinLines({"", ""}, "none"), "");
    struct Case {
        const char* path;
        bool gltf;
    };
    for (const Case c : {Case{"a/B.GLB", true}, Case{"x.gltf", true}, Case{"x.gltf.bak", false}, Case{".glb", false},
                         Case{"noext", false}, Case{"m.GlTf", true}}) {
        EXPECT_EQ(isGltfPath(c.path), c.gltf) << c.path;
    }
}

TEST(AssetFiles, MovesReplaceFilesButNeverFolders) {
    TestSupport::TempDir place;
    const std::string a = place.file("a.txt"), b = place.file("b.txt");
    TestSupport::writeFile(a, "A");
    TestSupport::writeFile(b, "B");
    EXPECT_TRUE(moveFile(a, b));
    EXPECT_EQ(TestSupport::readFile(b), "A");
    EXPECT_FALSE(fs::exists(a));

    // A folder onto a folder holding a file of the same name: refused, the target keeps what it held.
    TestSupport::writeFile(place.file("from/x.txt"), "new");
    TestSupport::writeFile(place.file("to/x.txt"), "old");
    std::string error;
    EXPECT_FALSE(moveFile(place.file("from"), place.file("to"), &error));
    EXPECT_EQ(error.rfind("Cannot move " + place.file("from") + " to " + place.file("to") + ": ", 0), 0u) << error;
    EXPECT_EQ(TestSupport::readFile(place.file("to/x.txt")), "old");
    EXPECT_EQ(TestSupport::readFile(place.file("from/x.txt")), "new");
    // Onto an empty folder a rename would replace it silently; the folder's content lands inside instead.
    fs::create_directories(place.file("empty"));
    TestSupport::writeFile(place.file("lone/y.txt"), "y");
    EXPECT_TRUE(moveFile(place.file("lone"), place.file("empty")));
    EXPECT_EQ(TestSupport::readFile(place.file("empty/y.txt")), "y");

    EXPECT_TRUE(moveFile(b, place.file("deep/er/c.txt")));
    EXPECT_EQ(TestSupport::readFile(place.file("deep/er/c.txt")), "A");

    // Two hard links are one file; a missing path is never the same file.
    TestSupport::writeFile(place.file("one"), "1");
    ASSERT_EQ(::link(place.file("one").c_str(), place.file("two").c_str()), 0);
    EXPECT_TRUE(sameFile(place.file("one"), place.file("two")));
    EXPECT_FALSE(sameFile(place.file("none"), place.file("none")));
}

TEST(AssetFiles, RollBackPutsSecondMoveBackFirst) {
    TestSupport::TempDir place;
    TestSupport::writeFile(place.file("a"), "a");
    std::vector<std::pair<std::string, std::string>> moved;
    ASSERT_TRUE(moveFile(place.file("a"), place.file("n1/b")));
    moved.emplace_back(place.file("a"), place.file("n1/b"));
    ASSERT_TRUE(moveFile(place.file("n1/b"), place.file("n2/c")));
    moved.emplace_back(place.file("n1/b"), place.file("n2/c"));
    TestSupport::writeFile(place.file("n1/kept"), "someone else's");
    rollBackMoves(moved, {place.file("n1"), place.file("n2")});
    EXPECT_TRUE(moved.empty());
    EXPECT_EQ(TestSupport::readFile(place.file("a")), "a");
    EXPECT_FALSE(fs::exists(place.file("n2")));
    EXPECT_TRUE(fs::exists(place.file("n1/kept")));
}

TEST(AssetConsole, FifteenCommandsRegisteredOnce) {
    Console::Registry console;
    registerConsole(console);
    registerConsole(console);
    std::vector<std::string> names;
    for (const std::string& name : console.complete("assets.", 100)) {
        names.push_back(name);
    }
    EXPECT_EQ(names.size(), 15u);
    EXPECT_EQ(console.execute("assets.info"), "Usage: assets.info <path>");
    EXPECT_EQ(console.execute("ASSETS.DELETE"), "Usage: assets.delete <path> [force]");
    EXPECT_EQ(console.execute("assets.rename a"), "Usage: assets.rename <path> <new name> [dry]");
    EXPECT_EQ(console.execute("assets.move a"), "Usage: assets.move <path> <folder> [dry]");
    EXPECT_EQ(console.execute("assets.new"), "Usage: assets.new <type> [folder] [name]");
    EXPECT_EQ(console.execute("assets.duplicate"), "Usage: assets.duplicate <path>");
    EXPECT_EQ(console.execute("assets.deps"), "Usage: assets.deps <path> [all]");
    EXPECT_EQ(console.execute("assets.refs"), "Usage: assets.refs <path> [all]");
}

TEST(AssetConsole, ListingsStopAtTwoHundred) {
    for (const int count : {1, 200, 201}) {
        Project project;
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Props/n%03d.json", i);
            project.put(name, "{}");
        }
        project.scan();
        const std::string text = listText(project.registry, {});
        EXPECT_EQ(text, listText(project.registry, {""}));
        const std::string last = "\n" + std::to_string(count) + " asset(s)";
        EXPECT_EQ(text.substr(text.size() - last.size()), last);
        EXPECT_EQ(text.find("Content/Props/n000.json  (Data)"), 0u);
        EXPECT_EQ(text.find("... and 1 more") != std::string::npos, count == 201);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::min(count, 200) + (count == 201 ? 1 : 0));
    }
    Project empty;
    EXPECT_EQ(listText(empty.registry, {"anything"}), "No assets match.");
}

TEST(AssetConsole, TypesAndRescan) {
    const std::string types = typesText();
    EXPECT_NE(types.find("Level: .klevel"), std::string::npos);
    EXPECT_NE(types.find("Script: .lua   [Add]"), std::string::npos);
    Project project;
    project.put("a.json", "{}");
    project.put("b.lua", "return 1");
    EXPECT_EQ(rescanText(project.registry), "2 assets, 2 changed (2 files read).");
    EXPECT_EQ(rescanText(project.registry), "2 assets, 0 changed (0 files read).");
}

TEST(AssetReports, LookupInfoRelationsAndFolders) {
    Project project;
    project.put("A/crate.glb", "glb");
    project.put("B/crate.json", "{}");
    project.put("Levels/One.klevel", R"({"entities": [{"mesh": "Content/B/crate.json"}]})");
    project.put("Levels/Two.klevel", R"({"entities": [{"x": "Content/Levels/One.klevel"}]})");
    project.scan();
    Registry& registry = project.registry;
    std::string error;
    EXPECT_EQ(findForUser(registry, "crate", &error), nullptr);
    EXPECT_EQ(error, "2 assets are called crate: give the path.");
    ASSERT_NE(findForUser(registry, "CRATE.JSON", &error), nullptr);
    EXPECT_EQ(findForUser(registry, "CRATE.JSON", &error)->path, "Content/B/crate.json");
    EXPECT_EQ(findForUser(registry, "nothing", &error), nullptr);
    EXPECT_EQ(error, "There is no asset nothing.");

    EXPECT_EQ(refsCommand(registry, {"Content/B/crate.json"}), "Content/Levels/One.klevel");
    EXPECT_EQ(refsCommand(registry, {"Content/B/crate.json", "all"}),
              "Content/Levels/One.klevel\nContent/Levels/Two.klevel");
    EXPECT_EQ(refsCommand(registry, {"Content/B/crate.json", "ALL"}), "Content/Levels/One.klevel");
    EXPECT_EQ(depsCommand(registry, {"Content/B/crate.json"}), "Content/B/crate.json uses no other asset.");
    EXPECT_EQ(refsCommand(registry, {"Two"}), "Nothing uses Content/Levels/Two.klevel.");

    const std::string info = infoCommand(registry, {"Content/B/crate.json"});
    EXPECT_EQ(info.substr(0, info.find('\n')), "Content/B/crate.json");
    EXPECT_NE(info.find("\n  Data, 2 B, "), std::string::npos) << info;
    EXPECT_NE(info.find("\n  in Content/B"), std::string::npos) << info;
    EXPECT_NE(info.find("\n  uses 0, used by 1"), std::string::npos) << info;

    EXPECT_EQ(folderCommand(registry, {"Content/Nope"}), "There is no folder Content/Nope.");
    const std::string folder = folderCommand(registry, {});
    EXPECT_EQ(folder.rfind("Content: 4 asset(s) in 4 folder(s), ", 0), 0u) << folder;

    collections().collections.clear();
    EXPECT_EQ(collectionsCommand({}), "No collections (the Content Browser makes them).");
    ASSERT_TRUE(collections().create("Props", ""));
    EXPECT_EQ(collectionsCommand({}), "Props  (0)");
    EXPECT_EQ(collectionsCommand({"PROPS"}), "Props is empty.");
    EXPECT_EQ(collectionsCommand({"Other"}), "No collection called Other.");
    collections().collections.clear();
}
