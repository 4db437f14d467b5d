// Project creation on real folders: every refusal with its message and no
// staging folder left, built-in projects that open and whose level loads and
// saves back unchanged, identical trees from two creations, template folders
// copied with their exclusions, and the template content and settings.

#include "ProjectToolsSupport.h"

#include "core/Log.h"
#include "core/input/InputMap.h"
#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "tools/project/ProjectTemplates.h"
#include "tools/project/templates/ProjectCreation.h"
#include "tools/project/templates/TemplateContent.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace {

/// Every file below `folder` by relative path, with its bytes.
std::map<std::string, std::string> treeOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).generic_string()] =
            entry.is_regular_file() ? TestSupport::readFile(entry.path()) : "<folder>";
    return files;
}

/// The names in `folder` that begin with a dot (staging folders).
std::vector<std::string> hidden(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.path().filename().string()[0] == '.')
            names.push_back(entry.path().filename().string());
    return names;
}

class ProjectCreation : public ProjectToolsFixture {};

TEST_F(ProjectCreation, RefusalsGiveTheirMessageAndLeaveNoStagingFolder) {
    touch("full/Taken/file.txt");
    fs::create_directories(at("full/Empty"));
    struct Case {
        const char* templateId;
        std::string location;
        const char* name;
        std::string message;
    };
    const Case cases[] = {
        {"Blank", at("a"), "", "Enter a name for the project."},
        {"Blank", "", "Fine", "Choose a folder for the project."},
        {"Nope", at("a"), "Fine", "There is no template called Nope."},
        {"Blank", at("full"), "Taken",
         "A folder called Taken is already in " + at("full") + " and is not empty: choose another name."},
        {"Puzzle2D", at("made/deep"), "Later",
         "Cannot make the project: this version cannot make the level of the Puzzle2D template"},
    };
    for (const Case& c : cases) {
        Log::clear();
        std::string error, file = "untouched";
        EXPECT_FALSE(Projects::create(c.templateId, c.location, c.name, &file, &error)) << c.name;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(file, "untouched");
        EXPECT_EQ(warnings("LogInit"), std::vector<std::string>{"New project: " + c.message});
    }
    EXPECT_FALSE(fs::exists(at("a"))); // refused before the location was touched
    EXPECT_TRUE(fs::is_directory(at("made/deep"))); // the location stays after a later failure
    EXPECT_TRUE(fs::is_empty(at("made/deep")));
    EXPECT_TRUE(hidden(at("full")).empty());
    EXPECT_TRUE(fs::exists(at("full/Taken/file.txt")));
}

TEST_F(ProjectCreation, BlankProjectOpensAndItsLevelSavesBackUnchanged) {
    fs::create_directories(at("work/Empty"));
    std::string file, error;
    ASSERT_TRUE(Projects::create("Blank", at("work"), "Empty", &file, &error)) << error;
    EXPECT_EQ(file, at("work/Empty/Empty.kelmorproject"));
    EXPECT_TRUE(hidden(at("work")).empty());

    ProjectDescriptor descriptor;
    ASSERT_TRUE(Projects::readDescriptor(file, descriptor));
    EXPECT_EQ(descriptor.Name, "Empty");
    EXPECT_EQ(descriptor.Template, "Blank");
    EXPECT_EQ(descriptor.Category, "Games");
    EXPECT_EQ(descriptor.EngineVersion, "0.95");
    EXPECT_EQ(descriptor.StartupLevel, "Content/Levels/Main.klevel");
    EXPECT_EQ(descriptor.EditorStartupLevel, "Content/Levels/Main.klevel");
    EXPECT_EQ(descriptor.Settings, nlohmann::json::object());
    EXPECT_EQ(descriptor.TargetPlatforms, (std::vector<std::string>{"Windows", "Linux"}));

    ASSERT_TRUE(Projects::open(file, &error)) << error;
    Scene scene;
    const std::string level = Projects::startupLevelPath();
    ASSERT_TRUE(scene.loadLevel(level));
    EXPECT_EQ(scene.name, "Main");
    const entt::entity start = scene.findByName("PlayerStart");
    ASSERT_NE(start, entt::entity(entt::null));
    EXPECT_EQ(scene.registry.get<TransformComponent>(start).position, glm::vec3(0, 0, 8));
    ASSERT_NE(scene.findByName("Floor"), entt::entity(entt::null));
    EXPECT_FALSE(scene.registry.get<StaticMeshComponent>(scene.findByName("Floor")).castShadows);
    EXPECT_FLOAT_EQ(scene.sun().elevation, 44.0f);
    ASSERT_TRUE(scene.saveLevel(at("again.klevel")));
    EXPECT_EQ(TestSupport::readFile(at("again.klevel")), TestSupport::readFile(level));

    const auto lines = Log::snapshot();
    bool logged = false;
    for (const auto& line : lines)
        logged |= line.message == "New project Empty from the Blank template: " + file;
    EXPECT_TRUE(logged);
}

TEST_F(ProjectCreation, TwoCreationsGiveIdenticalTrees) {
    for (const char* id : {"Blank", "Showcase"}) {
        std::string error;
        ASSERT_TRUE(Projects::create(id, at("one"), id, nullptr, &error)) << error;
        ASSERT_TRUE(Projects::create(id, at("two"), id, nullptr, &error)) << error;
        const auto first = treeOf(at(std::string("one/") + id));
        EXPECT_EQ(first, treeOf(at(std::string("two/") + id))) << id;
        EXPECT_EQ(first.count("Config/InputMap.json"), 1u);
        EXPECT_EQ(first.count(std::string("Content/Levels/") + Projects::templateMapName(id) + ".klevel"), 1u);
    }
}

TEST_F(ProjectCreation, TemplateFolderIsCopiedWithoutItsWorkFoldersOrOutsideLinks) {
    ASSERT_TRUE(Projects::setEngineDir(at("engine")));
    const std::string folder = "engine/Templates/Kit/";
    touch(folder + "Kit.kelmorproject",
          R"({"Name": "Kit", "Description": "from the kit", "StartupLevel": "Content/Levels/K.klevel",
              "Settings": {"a": 1}, "Plugins": [{"Name": "Water", "Enabled": true}], "Category": "Tools"})");
    touch(folder + "Content/Levels/K.klevel", "level");
    touch(folder + "Sub/Inner.kelmorproject", "{}");
    for (const char* skipped : {"Saved/x.log", "Intermediate/y.obj", "Packaged/z.pak"})
        touch(folder + skipped);
    fs::create_directories(at(folder + "EmptyFolder"));
    touch("secret/id_key", "private");
    fs::create_symlink(at("secret/id_key"), at(folder + "Content/key"));
    fs::create_symlink(at(folder + "Content/Levels/K.klevel"), at(folder + "Content/Same.klevel"));

    std::string file, error;
    ASSERT_TRUE(Projects::create("Kit", at("out"), "Mine", &file, &error)) << error;
    const auto tree = treeOf(at("out/Mine"));
    const std::map<std::string, std::string> expected = {
        {"Content", "<folder>"},
        {"Content/Levels", "<folder>"},
        {"Content/Levels/K.klevel", "level"},
        {"Content/Same.klevel", "level"},
        {"EmptyFolder", "<folder>"},
        {"Mine.kelmorproject", TestSupport::readFile(file)},
        {"Sub", "<folder>"},
        {"Sub/Inner.kelmorproject", "{}"},
    };
    EXPECT_EQ(tree, expected);
    ProjectDescriptor descriptor;
    ASSERT_TRUE(Projects::readDescriptor(file, descriptor));
    EXPECT_EQ(descriptor.Name, "Mine");
    EXPECT_EQ(descriptor.Template, "Kit");
    EXPECT_EQ(descriptor.Description, "from the kit");
    EXPECT_EQ(descriptor.Category, "Tools");
    EXPECT_EQ(descriptor.StartupLevel, "Content/Levels/K.klevel");
    EXPECT_EQ(descriptor.Settings, nlohmann::json({{"a", 1}}));
    EXPECT_EQ(descriptor.enabledPlugins, std::vector<std::string>{"Water"});
    const auto lines = warnings("LogProject");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(at(folder + "Content/key")), std::string::npos);

    fs::remove_all(at("engine/Templates/Kit")); // the cached entry now names a folder that is gone
    Log::clear();
    EXPECT_FALSE(Projects::create("Kit", at("out"), "Again", nullptr, &error));
    EXPECT_EQ(error.rfind("Cannot make the project: ", 0), 0u) << error;
    EXPECT_FALSE(fs::exists(at("out/Again")));
    EXPECT_TRUE(hidden(at("out")).empty());
}

TEST_F(ProjectCreation, AProjectFileThatCannotBeWrittenLeavesNothing) {
    ASSERT_TRUE(Projects::setEngineDir(at("engine")));
    touch("engine/Templates/Odd/Odd.kelmorproject", "{}");
    fs::create_directories(at("engine/Templates/Odd/Mine.kelmorproject")); // a folder in the project file's place
    std::string error;
    EXPECT_FALSE(Projects::create("Odd", at("out"), "Mine", nullptr, &error));
    EXPECT_EQ(error.rfind("Cannot write " + at("out/.Mine."), 0), 0u) << error;
    const std::string end = ".creating/Mine.kelmorproject.";
    EXPECT_EQ(error.substr(error.size() - end.size()), end);
    EXPECT_FALSE(fs::exists(at("out/Mine")));
    EXPECT_TRUE(hidden(at("out")).empty());
}

TEST_F(ProjectCreation, InputMapFilesPerTemplateLeaveTheRunningMapAlone) {
    InputMap::defaults();
    InputMap::addAction("mine", {"K"});
    const std::string before = InputMap::toJson();
    struct Case {
        const char* id;
        std::map<std::string, std::vector<std::string>> changed; // actions added or rebound
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"Blank", {}, {"fire", "edit", "mine"}},
        {"FirstPerson", {{"fire", {"Mouse1", "PadRB"}}}, {"edit"}},
        {"TopDown", {{"set_destination", {"Mouse1"}}}, {"fire"}},
        {"Shooter",
         {{"fire", {"Mouse1", "PadRT"}}, {"ragdoll", {"B"}}, {"interact", {"E", "PadA"}}, {"slot3", {"3"}},
          {"next_material", {"G", "PadLB"}}},
         {"edit"}},
        {"BattleTavrok",
         {{"edit", {"T", "PadDown"}}, {"slot5", {"5"}}, {"ragdoll", {"B"}}, {"interact", {"E", "PadA"}}},
         {}},
    };
    InputMap::defaults();
    const nlohmann::json defaults = nlohmann::json::parse(InputMap::toJson())["actions"];
    InputMap::parse(before);
    for (const Case& c : cases) {
        const std::string folder = at(std::string("content/") + c.id);
        Projects::writeTemplateContent(c.id, folder);
        const std::string text = TestSupport::readFile(folder + "/Config/InputMap.json");
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.substr(text.size() - 2), "}\n");
        const nlohmann::json actions = nlohmann::json::parse(text)["actions"];
        for (const auto& [name, controls] : c.changed)
            EXPECT_EQ(actions[name], nlohmann::json(controls)) << c.id << " " << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(actions.contains(name)) << c.id << " " << name;
        for (const auto& [name, controls] : defaults.items()) {
            if (!c.changed.count(name)) {
                EXPECT_EQ(actions[name], controls) << c.id << " " << name;
            }
        }
        EXPECT_EQ(InputMap::toJson(), before) << c.id;
    }
}

TEST_F(ProjectCreation, TemplateSettingsAreWrittenWhole) {
    struct Case {
        const char* id;
        nlohmann::json expected;
    };
    const Case cases[] = {
        {"VR",
         {{"xr",
           {{"enabled", true},
            {"startInVR", true},
            {"trackingOrigin", "Floor"},
            {"renderScale", 1.0},
            {"snapTurnDegrees", 45.0},
            {"smoothTurnSpeed", 120.0},
            {"teleportRange", 12.0},
            {"mirror", true}}}}},
        {"TopDown2D", {{"ySortedLayers", {1}}}},
        {"Puzzle2D",
         {{"targetPlatform", "Mobile"},
          {"mobile", {{"orientation", "Portrait"}, {"mouseAsTouch", true}, {"safeArea", {0, 0, 0, 0}}}}}},
        {"Platformer2D", nlohmann::json::object()},
        {"Shooter", nlohmann::json::object()},
    };
    for (const Case& c : cases) {
        nlohmann::json settings = nlohmann::json::object();
        Projects::applyTemplateSettings(c.id, settings);
        Projects::applyTemplateSettings(c.id, settings);
        EXPECT_EQ(settings, c.expected) << c.id;
        if (settings.contains("xr")) {
            EXPECT_TRUE(settings["xr"]["renderScale"].is_number_float());
            EXPECT_TRUE(settings["xr"]["snapTurnDegrees"].is_number_float());
        }
    }
}

} // namespace
