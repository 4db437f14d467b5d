// Deleting to trash folders, new assets and folders, duplicates and imports, on disk.

#include "AssetOpsTestSupport.h"

#include "tools/importers/ImporterList.h"
#include "tools/registry/AssetTypes.h"

#include <nlohmann/json.hpp>

using namespace AssetRegistry;
using AssetOpsTest::Project;
namespace fs = std::filesystem;

namespace {

/// Sets an environment variable for the scope of a test and puts the old value back.
struct Environment {
    std::string name;
    std::string old;
    bool had = false;
    Environment(const char* key, const std::string& value) : name(key) {
        if (const char* present = std::getenv(key)) {
            had = true;
            old = present;
        }
        setenv(key, value.c_str(), 1);
    }
    ~Environment() {
        if (had) {
            setenv(name.c_str(), old.c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }
};

} // namespace

TEST(AssetDelete, StillUsedIsRefusedUnlessForced) {
    Project project;
    TestSupport::TempDir trash;
    Environment environment("KELMOR_TRASH_DIR", trash.path().string());
    project.put("Props/crate.json", "{}");
    project.put("Levels/A.klevel", R"({"x": "Content/Props/crate.json"})");
    project.put("Levels/B.klevel", R"({"x": "Content/Props/crate.json"})");
    project.scan();
    const std::string refused = deleteCommand(project.registry, {"crate"});
    EXPECT_EQ(refused, "crate.json is still used by 2 asset(s): Content/Levels/A.klevel, ....\n"
                       "Content/Levels/A.klevel\nContent/Levels/B.klevel\n"
                       "(assets.delete Content/Props/crate.json force deletes it all the same)");
    EXPECT_TRUE(project.has("Props/crate.json"));
    const std::size_t from = Log::count();
    EXPECT_EQ(deleteCommand(project.registry, {"crate", "force"}), "Content/Props/crate.json is in the Recycle Bin.");
    EXPECT_EQ(AssetOpsTest::assetLog(from),
              std::vector<std::string>{"Deleted 1 asset(s) (to the Recycle Bin), still used by others"});
    EXPECT_FALSE(project.has("Props/crate.json"));
    EXPECT_EQ(project.registry.find("Content/Props/crate.json"), nullptr);

    std::string error;
    EXPECT_FALSE(deleteFolder(project.registry, "Content", true, nullptr, &error));
    EXPECT_EQ(error, "Content is where content starts: it cannot be deleted.");
    EXPECT_TRUE(deleteFolder(project.registry, "Content/Levels", false, nullptr, &error)) << error;
    EXPECT_TRUE(fs::exists(trash.path() / "Levels" / "A.klevel"));
}

TEST(AssetDelete, TrashNamesCountUp) {
    Project project;
    TestSupport::TempDir trash;
    Environment environment("KELMOR_TRASH_DIR", trash.path().string());
    for (const char* expected : {"crate.glb", "crate (2).glb", "crate (3).glb"}) {
        project.put("crate.glb", expected);
        project.scan();
        std::string error;
        ASSERT_EQ(deleteAssets(project.registry, {"Content/crate.glb"}, false, nullptr, &error), 1) << error;
        EXPECT_EQ(TestSupport::readFile(trash.path() / expected), expected);
    }
}

TEST(AssetDelete, DesktopTrashRecordsTheOriginalPlace) {
    Project project;
    Environment empty("KELMOR_TRASH_DIR", "");
    Environment data("XDG_DATA_HOME", project.place.file("data"));
    project.put("Props/wall crate.json", "{}");
    project.scan();
    std::string error;
    ASSERT_EQ(deleteAssets(project.registry, {"Content/Props/wall crate.json"}, false, nullptr, &error), 1) << error;
    const fs::path trash = project.place.file("data/Trash");
    EXPECT_EQ(TestSupport::readFile(trash / "files" / "wall crate.json"), "{}");
    const std::string info = TestSupport::readFile(trash / "info" / "wall crate.json.trashinfo");
    EXPECT_NE(info.find("[Trash Info]\nPath=" + project.content + "/Props/wall%20crate.json\nDeletionDate="),
              std::string::npos)
        << info;
    // trash-cli, where installed, lists and restores what went there.
    if (std::system("command -v trash-list >/dev/null 2>&1") == 0) {
        const std::string list = project.place.file("list.txt");
        ASSERT_EQ(std::system(("trash-list > '" + list + "'").c_str()), 0);
        EXPECT_NE(TestSupport::readFile(list).find(project.content + "/Props/wall crate.json"), std::string::npos);
        ASSERT_EQ(std::system(("echo 0 | trash-restore '" + project.content + "/Props' >/dev/null").c_str()), 0);
        EXPECT_TRUE(project.has("Props/wall crate.json"));
    }
}

TEST(AssetCreate, NewAssetsFoldersAndDuplicates) {
    Project project;
    AssetType mesh;
    mesh.name = "Static Mesh";
    mesh.extensions = {".glb", ".gltf"};
    mesh.newFile = [](const std::string& file, std::string*) { return TestSupport::writeFile(file, "glb"); };
    registerType(mesh);
    project.scan();
    std::string error;
    EXPECT_EQ(newAsset(project.registry, "static mesh", "Content", "", &error), "Content/NewStaticMesh.glb") << error;
    EXPECT_EQ(newAsset(project.registry, "Static Mesh", "Content", "", &error), "Content/NewStaticMesh_2.glb");
    EXPECT_EQ(newAsset(project.registry, "Texture", "Content", "", &error), "");
    EXPECT_EQ(error, "A new Texture cannot be made from here yet (nothing in the engine makes one).");
    EXPECT_EQ(newAsset(project.registry, "Thing", "Content", "", &error), "");
    EXPECT_EQ(error, "There is no kind of asset called Thing.");
    EXPECT_EQ(newCommand(project.registry, {"Static Mesh", "Engine"}),
              "Failed: Engine belongs to the engine or to a built-in plugin: assets cannot be made in it.");
    resetTypes();

    std::string made;
    EXPECT_TRUE(newFolder(project.registry, "Content", "Props", &made, &error)) << error;
    EXPECT_EQ(made, "Content/Props");
    EXPECT_FALSE(newFolder(project.registry, "Content", "NewStaticMesh.glb", &made, &error));
    EXPECT_EQ(error, "There is a folder called NewStaticMesh.glb there already.");

    project.put("Props/Crate.json", "{}");
    project.put("Props/Crate_2.json", "{}");
    ASSERT_TRUE(TestSupport::writeFile(project.engine + "/rock.json", "{\"rock\": 1}"));
    project.scan();
    EXPECT_EQ(duplicateCommand(project.registry, {"Content/Props/Crate.json"}), "Content/Props/Crate_3.json");
    EXPECT_EQ(duplicate(project.registry, "Content/Props/Crate_3.json", &error), "Content/Props/Crate_4.json");
    EXPECT_EQ(duplicate(project.registry, "assets/rock.json", &error), "Content/rock.json") << error;
    EXPECT_EQ(project.read("rock.json"), "{\"rock\": 1}");
}

TEST(AssetImport, CopiesNamesAndCompanions) {
    Project project;
    TestSupport::TempDir outside;
    project.put("Art/wall.png", "mine");
    project.scan();
    ASSERT_TRUE(TestSupport::writeFile(outside.file("Textures/wall.png"), "theirs"));
    std::string error;
    EXPECT_EQ(importFile(project.registry, outside.file("Textures/wall.png"), "Content/Art", false, &error),
              "Content/Art/Textures_wall.png")
        << error;
    EXPECT_EQ(project.read("Art/wall.png"), "mine");
    EXPECT_EQ(project.read("Art/Textures_wall.png"), "theirs");
    EXPECT_EQ(importFile(project.registry, outside.file("Textures/wall.png"), "Content/Art", false, &error),
              "Content/Art/Textures_wall_2.png");
    EXPECT_EQ(importFile(project.registry, project.content + "/Art/wall.png", "Content/Art", false, &error),
              "Content/Art/wall.png");

    // A glTF model whose buffer name is taken goes, with its files, into a sub-folder.
    const nlohmann::json model = {
        {"asset", {{"version", "2.0"}}},
        {"buffers", {{{"uri", "tree.bin"}, {"byteLength", 4}}}},
        {"images", {{{"uri", "bark%20dark.png"}}, {{"uri", "../secret.png"}}, {{"uri", "/etc/hostname"}}}}};
    ASSERT_TRUE(TestSupport::writeFile(outside.file("Trees/tree.gltf"), model.dump()));
    ASSERT_TRUE(TestSupport::writeFile(outside.file("Trees/tree.bin"), "1234"));
    ASSERT_TRUE(TestSupport::writeFile(outside.file("Trees/bark dark.png"), "bark"));
    ASSERT_TRUE(TestSupport::writeFile(outside.file("secret.png"), "secret"));
    project.put("Art/tree.bin", "someone else's");
    project.scan();
    const std::size_t from = Log::count();
    EXPECT_EQ(importFile(project.registry, outside.file("Trees/tree.gltf"), "Content/Art", false, &error),
              "Content/Art/Trees_tree/tree.gltf")
        << error;
    EXPECT_EQ(project.read("Art/Trees_tree/tree.bin"), "1234");
    EXPECT_EQ(project.read("Art/Trees_tree/bark dark.png"), "bark");
    EXPECT_FALSE(project.has("Art/secret.png"));
    EXPECT_EQ(project.read("Art/tree.bin"), "someone else's");
    const std::vector<std::string> log = AssetOpsTest::assetLog(from);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              "Imported " + outside.file("Trees/tree.gltf") + " as Content/Art/Trees_tree/tree.gltf (+2 of its files)");

    struct Case {
        std::string source;
        std::string folder;
        std::string message;
    };
    ASSERT_TRUE(TestSupport::writeFile(outside.file("notes.xyz"), "x"));
    for (const Case& c :
         {Case{outside.file("none.png"), "Content", "There is no file " + outside.file("none.png") + "."},
          Case{outside.path().string(), "Content", "There is no file " + outside.path().string() + "."},
          Case{outside.file("notes.xyz"), "Content", "notes.xyz: not a kind of file the engine uses (.xyz)."},
          Case{outside.file("Textures/wall.png"), "Engine",
               "Engine belongs to the engine or to a built-in plugin: nothing can be imported into it."}}) {
        EXPECT_EQ(importFile(project.registry, c.source, c.folder, false, &error), "");
        EXPECT_EQ(error, c.message);
    }
    EXPECT_EQ(findImporter(".obj"), nullptr);
}

TEST(AssetImport, ImportersConvertUnderAFreeName) {
    Project project;
    TestSupport::TempDir outside;
    ASSERT_TRUE(TestSupport::writeFile(outside.file("chair.OBJ"), "v 0 0 0"));
    std::vector<std::string> names;
    const auto convert = [&names](const std::string&, const std::string& folder, const std::string& name,
                                  std::string*) {
        names.push_back(name);
        const std::string written = folder + "/" + name + ".glb";
        return TestSupport::writeFile(written, "glb") ? written : std::string();
    };
    Importers::registerImporter({"First", {"obj"}, ".glb", convert});
    Importers::registerImporter({"Wavefront OBJ", {".OBJ", "fbx"}, ".glb", convert});
    ASSERT_NE(findImporter("Obj"), nullptr);
    EXPECT_EQ(findImporter("Obj")->name, "Wavefront OBJ"); // the last registered wins
    project.put("chair.glb", "taken");
    project.scan();
    std::string error;
    const std::size_t from = Log::count();
    EXPECT_EQ(importFile(project.registry, outside.file("chair.OBJ"), "Content", false, &error), "Content/chair_2.glb");
    EXPECT_EQ(AssetOpsTest::assetLog(from), std::vector<std::string>{"Imported " + outside.file("chair.OBJ") +
                                                                     " as Content/chair_2.glb (Wavefront OBJ)"});
    EXPECT_EQ(importFile(project.registry, outside.file("chair.OBJ"), "Content", true, &error), "Content/chair.glb");
    EXPECT_EQ(names, (std::vector<std::string>{"chair_2", "chair"}));
    EXPECT_EQ(importFile(project.registry, outside.file("chair.OBJ"), "Engine", false, &error), "");
    EXPECT_EQ(error, "Nothing can be imported into Engine.");
    Importers::clearImporters();
    EXPECT_EQ(findImporter(".obj"), nullptr);
}
