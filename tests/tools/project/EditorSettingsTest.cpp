// The editor settings on a real user folder: the recent projects list, the
// typed keys, when the file is written, what a broken file does, and the
// folder proposed for new projects.

#include "ProjectToolsSupport.h"

#include "core/Log.h"
#include "files/project/Projects.h"
#include "platform/KnownFolders.h"
#include "tools/project/EditorSettings.h"

#include <nlohmann/json.hpp>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class EditorSettingsFile : public ProjectToolsFixture {
protected:
    std::string file() const { return EditorSettings::path(); }
    nlohmann::json onDisk() const { return nlohmann::json::parse(TestSupport::readFile(file())); }
    void writeSettings(const std::string& bytes) {
        touch("user/EditorSettings.json", bytes);
        EditorSettings::forget();
    }
};

TEST_F(EditorSettingsFile, OneRecentEntryPerProjectWhateverTheSpelling) {
    fs::create_directories(at("Projects/Game"));
    EditorSettings::addRecentProject(at("Projects/Game"));
    std::string other = at("projects\\GAME\\");
    EditorSettings::addRecentProject(other);
    const nlohmann::json list = onDisk()["recentProjects"];
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], root() + "/projects/GAME/"); // the newer text, its case kept
    EXPECT_EQ(TestSupport::readFile(file()).back(), '}');
}

TEST_F(EditorSettingsFile, TheListKeepsTwentyAndDropsWhatIsNoText) {
    writeSettings(R"({"recentProjects": [1, "/nowhere/a", null]})");
    for (int i = 0; i < 21; ++i)
        EditorSettings::addRecentProject(at("p" + std::to_string(i)));
    const nlohmann::json list = onDisk()["recentProjects"];
    ASSERT_EQ(list.size(), 20u);
    EXPECT_EQ(list[0], at("p20"));
    EXPECT_EQ(list[19], at("p1")); // "/nowhere/a" and p0 fell off the end
    writeSettings(R"({"recentProjects": [1, "/x/y", {}]})");
    EditorSettings::removeRecentProject("/not/listed");
    EXPECT_EQ(onDisk()["recentProjects"], nlohmann::json::array({"/x/y"}));
}

TEST_F(EditorSettingsFile, RecentProjectsOnlyListWhatStillExists) {
    fs::create_directories(at("Here"));
    EditorSettings::addRecentProject(at("Gone"));
    EditorSettings::addRecentProject(at("Here"));
    EXPECT_EQ(EditorSettings::recentProjects(), std::vector<std::string>{at("Here")});
    EXPECT_EQ(onDisk()["recentProjects"].size(), 2u);
}

TEST_F(EditorSettingsFile, SetWritesOnlyAChange) {
    EditorSettings::set("toolchainFolder", "/opt/tools");
    EXPECT_EQ(onDisk()["toolchainFolder"], "/opt/tools");
    fs::remove(file());
    EditorSettings::set("toolchainFolder", "/opt/tools");
    EXPECT_FALSE(fs::exists(file()));
    EditorSettings::set("culture:Game", nullptr); // absent key: a null member is stored and written
    EXPECT_TRUE(onDisk().contains("culture:Game"));
    EXPECT_TRUE(EditorSettings::get("culture:Game").is_null());
    EXPECT_TRUE(EditorSettings::get("missing").is_null());
}

TEST_F(EditorSettingsFile, TypedKeysReadWrongTypesAsAbsent) {
    writeSettings(R"({"lastTemplate": 3, "loadOnStartup": ["LastProject"], "lastLocation": 5})");
    EXPECT_EQ(EditorSettings::lastTemplate(), "ThirdPerson");
    EXPECT_FALSE(EditorSettings::loadLastProjectOnStartup());
    EditorSettings::setLastTemplate("VR");
    EditorSettings::setLoadLastProjectOnStartup(true);
    EditorSettings::forget();
    EXPECT_EQ(EditorSettings::lastTemplate(), "VR");
    EXPECT_TRUE(EditorSettings::loadLastProjectOnStartup());
    EXPECT_EQ(onDisk()["loadOnStartup"], "LastProject");
}

TEST_F(EditorSettingsFile, BrokenFilesStartEmpty) {
    struct Case {
        const char* bytes;
        bool warned;
    };
    const Case cases[] = {{"", true}, {"{\"a\": ", true}, {"// c\n{}", true}, {"[1, 2]", false}, {"\"text\"", false}};
    for (const Case& c : cases) {
        Log::clear();
        writeSettings(c.bytes);
        EXPECT_TRUE(EditorSettings::root().is_object()) << c.bytes;
        EXPECT_TRUE(EditorSettings::root().empty()) << c.bytes;
        const std::vector<std::string> expected =
            c.warned ? std::vector<std::string>{"Editor settings: " + file() + " is not valid; starting with none"}
                     : std::vector<std::string>{};
        EXPECT_EQ(warnings("LogInit"), expected) << c.bytes;
    }
    EditorSettings::setLastTemplate("Blank"); // the array is lost at the next save
    EXPECT_EQ(TestSupport::readFile(file()), "{\n  \"lastTemplate\": \"Blank\"\n}");
}

TEST_F(EditorSettingsFile, AFailedSaveIsLoggedAndKeptInMemory) {
    touch("user", "a file where the folder should be");
    EditorSettings::setLastTemplate("Shooter");
    EXPECT_EQ(EditorSettings::lastTemplate(), "Shooter");
    const auto lines = warnings("LogInit");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Editor settings could not be saved: ", 0), 0u) << lines[0];
}

TEST_F(EditorSettingsFile, ProposedFolderFallsBackInOrder) {
    environment.set("KELMOR_PROJECTS_DIR", "");
    EXPECT_EQ(Projects::defaultProjectsDir(), at("home/Documents/Kelmor Engine Projects"));
    touch("home/.config/user-dirs.dirs", "# made by hand\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    EXPECT_EQ(Projects::defaultProjectsDir(), at("home/Papers/Kelmor Engine Projects"));
    environment.set("XDG_DOCUMENTS_DIR", at("docs"));
    EXPECT_EQ(Projects::defaultProjectsDir(), at("docs/Kelmor Engine Projects"));
    EXPECT_FALSE(fs::exists(at("docs")));
    EditorSettings::set("lastLocation", "");
    EXPECT_EQ(Projects::defaultProjectsDir(), at("docs/Kelmor Engine Projects"));
    EditorSettings::setLastLocation(at("chosen/./x/../here"));
    EXPECT_EQ(Projects::defaultProjectsDir(), at("chosen/here"));
    environment.set("KELMOR_PROJECTS_DIR", "rel//dir/./x");
    EXPECT_EQ(Projects::defaultProjectsDir(), "rel/dir/x");
}

TEST_F(EditorSettingsFile, DocumentsFolderReadsTheConfigurationFolderNamedByXdg) {
    environment.set("XDG_CONFIG_HOME", at("cfg"));
    touch("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n");
    EXPECT_EQ(Platform::documentsFolder(), "/srv/docs");
    touch("cfg/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"relative\"\n");
    EXPECT_EQ(Platform::documentsFolder(), at("home/Documents"));
    environment.set("XDG_DOCUMENTS_DIR", "relative/too");
    EXPECT_EQ(Platform::documentsFolder(), at("home/Documents"));
}

} // namespace
