#include "files/plugins/Plugins.h"
#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include "ProjectTestSupport.h"
#include "core/Log.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using TestSupport::readFile;

using OpeningTest = ProjectFixture;

std::vector<std::pair<std::string, std::string>> mountsNow() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& mount : Projects::pluginMounts())
        out.emplace_back(mount.prefix, mount.folder);
    return out;
}

TEST_F(OpeningTest, OpenSetsTheStateAndMountsThePlugins) {
    touch("Games/Island/Island.kelmorproject", R"({"Plugins": ["Foo", "Gone", {"Name": "Bar", "Enabled": false}]})");
    makeFolder("Games/Island/Plugins/Foo");
    makeFolder("Games/Island/Plugins/Bar");
    fs::current_path(at("Games"));
    Log::clear();
    std::string error;
    ASSERT_TRUE(Projects::open("./Island/../Island/Island.kelmorproject", &error)) << error;
    EXPECT_TRUE(Projects::isOpen());
    EXPECT_EQ(Projects::projectFile(), at("Games/Island/Island.kelmorproject"));
    EXPECT_EQ(Projects::projectDir(), at("Games/Island"));
    EXPECT_EQ(Projects::descriptor().Name, "Island") << "an empty name becomes the file's stem";
    EXPECT_EQ(mountsNow(), (std::vector<std::pair<std::string, std::string>>{
                               {"Plugins/Bar", ""}, {"Plugins/Foo", at("Games/Island/Plugins/Foo")}}));
    auto log = Log::snapshot();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].category, "LogInit");
    EXPECT_EQ(log[0].message, "Plugins: 2 found, 1 enabled (Foo)");
}

TEST_F(OpeningTest, FailedOpenKeepsThePreviousProject) {
    touch("A/A.kelmorproject", R"({"Name": "First", "Plugins": ["Foo"]})");
    makeFolder("A/Plugins/Foo");
    touch("B/B.kelmorproject", R"({"Plugins": [{"Name": "Foo", "Enabled": 1}]})");
    ASSERT_TRUE(Projects::open(at("A/A.kelmorproject")));
    auto mounts = mountsNow();
    ASSERT_EQ(mounts.size(), 1u);

    std::string error;
    EXPECT_FALSE(Projects::open("missing/M.kelmorproject", &error));
    EXPECT_EQ(error, "cannot open missing/M.kelmorproject");
    EXPECT_FALSE(Projects::open(at("B/B.kelmorproject"), &error));
    EXPECT_EQ(error, at("B/B.kelmorproject") + ": [json.exception.type_error.302] type must be boolean, but is number");
    EXPECT_TRUE(Projects::isOpen());
    EXPECT_EQ(Projects::descriptor().Name, "First");
    EXPECT_EQ(Projects::projectFile(), at("A/A.kelmorproject"));
    EXPECT_EQ(Projects::projectDir(), at("A"));
    EXPECT_EQ(mountsNow(), mounts);
}

TEST_F(OpeningTest, OpenFolderAndClose) {
    touch("F/Plugins/Foo/x");
    Projects::editDescriptor().enabledPlugins = {"Foo"};
    ASSERT_TRUE(Projects::openFolder(at("F")));
    EXPECT_TRUE(Projects::isOpen());
    EXPECT_EQ(Projects::projectFile(), "");
    EXPECT_EQ(Projects::projectDir(), at("F"));
    EXPECT_EQ(Projects::descriptor().Name, "F");
    EXPECT_TRUE(Projects::descriptor().enabledPlugins.empty()) << "a plain folder starts from the defaults";
    EXPECT_TRUE(Projects::pluginMounts().empty());
    EXPECT_FALSE(Projects::save());
    EXPECT_EQ(fs::directory_iterator(at("F"))->path().filename(), "Plugins") << "save wrote nothing";

    ASSERT_TRUE(Projects::openFolder(at("F") + "/"));
    EXPECT_EQ(Projects::descriptor().Name, "");
    EXPECT_EQ(Projects::projectName(), "");
    EXPECT_FALSE(Projects::openFolder(""));

    touch("G/G.kelmorproject", R"({"Name": "G", "Plugins": ["Foo"]})");
    touch("G/Plugins/Foo/x");
    ASSERT_TRUE(Projects::open(at("G/G.kelmorproject")));
    ASSERT_EQ(Projects::pluginMounts().size(), 1u);
    Projects::close();
    EXPECT_FALSE(Projects::isOpen());
    EXPECT_EQ(Projects::projectDir(), "");
    EXPECT_EQ(Projects::projectFile(), "");
    EXPECT_EQ(Projects::descriptorToJson(Projects::descriptor()), Projects::descriptorToJson(ProjectDescriptor()));
    EXPECT_TRUE(Projects::pluginMounts().empty());
    EXPECT_FALSE(Projects::save());
}

TEST_F(OpeningTest, SaveWritesTheCurrentDescriptor) {
    touch("S/S.kelmorproject", R"({"EngineVersion": "0.80", "Extra": [1], "Settings": {"physics": {"g": -9.8}}})");
    ASSERT_TRUE(Projects::open(at("S/S.kelmorproject")));
    Projects::editDescriptor().Description = "changed";
    ASSERT_TRUE(Projects::save());
    EXPECT_EQ(Projects::descriptor().EngineVersion, "0.95");
    json saved = json::parse(readFile(at("S/S.kelmorproject")));
    EXPECT_EQ(saved["EngineVersion"], "0.95");
    EXPECT_EQ(saved["Description"], "changed");
    EXPECT_EQ(saved["Name"], "S");
    EXPECT_EQ(saved["Settings"], json::parse(R"({"physics": {"g": -9.8}})"));
    EXPECT_FALSE(saved.contains("Extra"));

    // A save that cannot be done keeps the file that was there.
    std::string before = readFile(at("S/S.kelmorproject"));
    fs::remove(at("S/S.kelmorproject"));
    touch("S/S.kelmorproject/blocker");
    EXPECT_FALSE(Projects::save());
    EXPECT_EQ(readFile(at("S/S.kelmorproject/blocker")), "x");
    EXPECT_EQ(Projects::descriptor().EngineVersion, "0.95");
    EXPECT_FALSE(before.empty());
}

TEST_F(OpeningTest, FindProjectsListsOneLevelDown) {
    touch("Root/B/B.kelmorproject");
    touch("Root/A/Other.kelmorproject");
    makeFolder("Root/C");
    touch("Root/Loose.kelmorproject");
    touch("Root/A/Deep/Deep.kelmorproject");
    fs::create_directory_symlink(at("Root/B"), at("Root/L"));
    EXPECT_EQ(Projects::findProjects(at("Root")),
              (std::vector<std::string>{at("Root/A/Other.kelmorproject"), at("Root/B/B.kelmorproject"),
                                        at("Root/L/B.kelmorproject")}));
    fs::current_path(root());
    EXPECT_EQ(
        Projects::findProjects("Root/"),
        (std::vector<std::string>{"Root/A/Other.kelmorproject", "Root/B/B.kelmorproject", "Root/L/B.kelmorproject"}));
    EXPECT_TRUE(Projects::findProjects(at("Missing")).empty());
    EXPECT_TRUE(Projects::findProjects(at("Root/Loose.kelmorproject")).empty());
}

TEST_F(OpeningTest, PluginNamesFromTheProjectFileStayInsidePluginsFolders) {
    touch("P/P.kelmorproject", R"({"Plugins": ["../Escape", "Plugins", "a-b", "Good", "good", "Engine_1"]})");
    makeFolder("P/Plugins/Good");
    makeFolder("P/Escape");
    makeFolder("P/Plugins/Plugins");
    makeFolder("E/Plugins/Engine_1");
    ASSERT_TRUE(Projects::setEngineDir(at("E")));
    ASSERT_TRUE(Projects::open(at("P/P.kelmorproject")));
    EXPECT_EQ(mountsNow(),
              (std::vector<std::pair<std::string, std::string>>{{"Plugins/Engine_1", at("E/Plugins/Engine_1")},
                                                                {"Plugins/Good", at("P/Plugins/Good")}}));

    const std::pair<const char*, const char*> names[] = {
        {"", "The plugin needs a name."},
        {"A23456789012345678901234567890123", "A plugin's name has at most 32 characters."},
        {"_x", "A plugin's name starts with a letter."},
        {"a.b", "A plugin's name has only letters (a-z), digits and _ in it."},
        {"SAVED", "That name is taken by a folder of every project."},
        {"A2345678901234567890123456789012", ""},
    };
    for (const auto& [name, message] : names) {
        std::string error;
        EXPECT_EQ(Plugins::checkPluginName(name, &error), *message == '\0') << name;
        EXPECT_EQ(error, message);
    }
}

} // namespace

namespace {

TEST_F(OpeningTest, EnabledPluginsListTheirScriptsAndContentFiles) {
    touch("P/P.kelmorproject", R"({"Plugins": ["Zed", "Alpha", {"Name": "Off", "Enabled": false}]})");
    touch("P/Plugins/Zed/Scripts/b.lua");
    touch("P/Plugins/Zed/Scripts/deep/a.lua");
    touch("P/Plugins/Zed/Scripts/notes.txt");
    touch("P/Plugins/Zed/Content/Ui/menu.lua");
    touch("P/Plugins/Zed/Content/top.lua");
    touch("P/Plugins/Alpha/Scripts/main.lua");
    touch("P/Plugins/Off/Scripts/off.lua");
    touch("P/Plugins/Off/Content/off.lua");
    ASSERT_TRUE(Projects::open(at("P/P.kelmorproject")));
    // In the order the project enables them, each plugin's files in byte order.
    EXPECT_EQ(Plugins::scriptFiles(),
              (std::vector<std::string>{"Plugins/Zed/Scripts/b.lua", "Plugins/Zed/Scripts/deep/a.lua",
                                        "Plugins/Alpha/Scripts/main.lua"}));
    EXPECT_EQ(Plugins::listContentFiles(".lua", ""),
              (std::vector<std::string>{"Plugins/Zed/Content/Ui/menu.lua", "Plugins/Zed/Content/top.lua"}));
    EXPECT_EQ(Plugins::listContentFiles(".lua", "Ui"), (std::vector<std::string>{"Plugins/Zed/Content/Ui/menu.lua"}));
    EXPECT_TRUE(Plugins::listContentFiles(".txt", "").empty());
    Projects::close();
    EXPECT_TRUE(Plugins::scriptFiles().empty());
}

} // namespace
