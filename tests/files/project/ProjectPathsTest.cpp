#include "files/pak/Pak.h"
#include "files/pak/PakWriter.h"
#include "files/project/ProjectDescriptor.h"
#include "files/project/Projects.h"

#include "ProjectTestSupport.h"

#include <cstdlib>
#include <optional>
#include <random>

namespace {

namespace fs = std::filesystem;

// A working folder W, a project P and an engine folder E side by side:
//   P/Game.kelmorproject   enables Foo and Baz (no folder), turns Bar off, names "../Evil"
//   E/Plugins/Foo/         engine plugin Foo (enabled)
//   P/Plugins/Bar/         project plugin Bar (found, not enabled)
class PathsTest : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        for (const char* file : {"P/both.png", "W/both.png", "E/both.png", "W/we.png", "E/we.png", "E/e.png",
                                 "P/sub/file.png", "P/Content/Levels/A.klevel", "P/Plugins/Bar/p.png",
                                 "W/Plugins/Bar/w.png", "W/Plugins/Foo/w.png", "E/Plugins/Foo/a.png", "E/assets/x.png",
                                 "outside.png", "P/..foo", "Evil/e.png", "P/Evil/e.png", "Secret/s.png"})
            touch(file);
        touch("P/Game.kelmorproject",
              R"({"Name": "Island", "Plugins": ["Foo", {"Name": "Bar", "Enabled": false}, "Baz", "../Evil"]})");
        fs::create_directory_symlink(at("Secret"), at("P/link"));
        fs::current_path(at("W"));
        ASSERT_TRUE(Projects::setEngineDir("../E"));
        std::string error;
        ASSERT_TRUE(Projects::open("../P/Game.kelmorproject", &error)) << error;
    }
};

TEST(NormalPath, Cases) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {".", "."},
        {"./", "."},
        {"a/./b", "a/b"},
        {"a//b\\\\c", "a/b/c"},
        {"a/b/", "a/b/"},
        {"a/b/.", "a/b/"},
        {"a/b/..", "a/"},
        {"a/..", "."},
        {"../", ".."},
        {"a/../../b", "../b"},
        {"/..", "/"},
        {"/../a/..", "/"},
        {"\\x\\..\\..\\y", "/y"},
        {"//server/share", "/server/share"},
        {"..foo/./..bar", "..foo/..bar"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Projects::normalPath(in), out) << in;
}

// The normal form is the standard lexical normal form once "\" counts as a
// separator: compare on many generated texts.
TEST(NormalPath, AgreesWithTheStandardLexicalForm) {
    const char* const pieces[] = {"a", "bc", ".", "..", "/", "\\", "//", "...", ".x"};
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        std::string path;
        for (int n = int(random() % 7); n >= 0; --n)
            path += pieces[random() % std::size(pieces)];
        std::string slashes = path;
        for (char& c : slashes)
            if (c == '\\')
                c = '/';
        ASSERT_EQ(Projects::normalPath(path), fs::path(slashes).lexically_normal().generic_string()) << path;
    }
}

TEST_F(PathsTest, PluginMountsFollowTheProjectFile) {
    const auto& mounts = Projects::pluginMounts();
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].prefix, "Plugins/Bar");
    EXPECT_EQ(mounts[0].folder, "");
    EXPECT_EQ(mounts[1].prefix, "Plugins/Foo");
    EXPECT_EQ(mounts[1].folder, at("E/Plugins/Foo"));
}

TEST_F(PathsTest, ResolvePathCases) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"/nowhere/../x.png", "/nowhere/../x.png"}, // absolute: as it came
        {"Plugins/Foo/a.png", at("E/Plugins/Foo/a.png")}, // enabled plugin
        {"Plugins\\Foo\\a.png", at("E/Plugins/Foo/a.png")},
        {"./Plugins/Foo/a.png", at("E/Plugins/Foo/a.png")},
        {"plugins/Foo/a.png", "plugins/Foo/a.png"}, // letter case counts
        {"Plugins/Foo", at("W/Plugins/Foo")}, // nothing after the prefix: no mount
        {"Plugins/Foo/w.png", at("W/Plugins/Foo/w.png")}, // not in the plugin: on with the search
        {"Plugins/Bar/p.png", at("P/Plugins/Bar/p.png")}, // disabled plugin: the project only
        {"Plugins/Bar/w.png", "Plugins/Bar/w.png"}, // ... never the working folder
        {"Plugins/Baz/b.png", "Plugins/Baz/b.png"},
        {"both.png", at("P/both.png")}, // project, then working folder, then engine
        {"we.png", at("W/we.png")},
        {"e.png", at("E/e.png")},
        {"sub\\file.png", at("P/sub/file.png")},
        {"/sub/file.png", "/sub/file.png"},
        {"\\sub\\file.png", "/sub/file.png"}, // a leading backslash roots a path as "/" does
        {"\\etc\\hostname", "/etc/hostname"},
        {"missing.png", "missing.png"},
        {"../outside.png", at("outside.png")}, // found; resolveContained refuses it
        {"Evil/e.png", at("P/Evil/e.png")},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Projects::resolvePath(in), out) << in;

    Projects::close();
    EXPECT_EQ(Projects::resolvePath("both.png"), at("W/both.png"));
    EXPECT_EQ(Projects::resolvePath("Plugins/Bar/w.png"), at("W/Plugins/Bar/w.png")) << "no mounts when closed";
    EXPECT_EQ(Projects::resolvePath("Plugins/Foo/a.png"), at("E/Plugins/Foo/a.png"));
    Projects::setEngineDir("");
    EXPECT_EQ(Projects::resolvePath("e.png"), "e.png");
}

// A pak mounted for the project (its content root the project folder) serves
// files that are not on disk; they resolve to the place they would have there.
TEST_F(PathsTest, PakServedFilesResolveIntoTheProject) {
    touch("P/Content/Levels/Deleted.klevel");
    {
        Pak::Writer writer;
        ASSERT_TRUE(writer.open(at("Game.kpak")));
        ASSERT_TRUE(writer.add("Content/Packed.png", "png", false));
        ASSERT_TRUE(writer.add("Content/Levels/Packed.klevel", "{}", false));
        ASSERT_TRUE(writer.addDeletion("Content/Levels/Deleted.klevel"));
        ASSERT_TRUE(writer.finish());
    }
    EXPECT_EQ(Projects::resolvePath("Content/Packed.png"), "Content/Packed.png") << "nothing mounted yet";
    Pak::setContentRoot(at("P"));
    std::string error;
    ASSERT_TRUE(Pak::mount(at("Game.kpak"), &error)) << error;

    EXPECT_EQ(Projects::resolvePath("Content/Packed.png"), at("P/Content/Packed.png"));
    EXPECT_EQ(Projects::resolvePath("Content\\Levels\\..\\Packed.png"), at("P/Content/Packed.png"));
    EXPECT_EQ(Projects::resolvePath("content/packed.png"), at("P/content/packed.png")) << "pak keys ignore case";
    EXPECT_EQ(Projects::resolvePath("both.png"), at("P/both.png"));
    std::string out;
    EXPECT_TRUE(Projects::resolveContained("Content/Packed.png", out));
    EXPECT_EQ(Projects::findLevelFile(at("P"), "Packed"), at("P/Content/Levels/Packed.klevel"));
    EXPECT_EQ(Projects::findLevelFile(at("P"), "Deleted"), "") << "a patch deleted it, whatever lies on disk";

    Projects::close();
    EXPECT_EQ(Projects::resolvePath("Content/Packed.png"), "Content/Packed.png") << "only an open project's paks";
    Pak::unmountAll();
    Pak::setContentRoot("");
}

TEST_F(PathsTest, VirtualPathCases) {
    const std::pair<std::string, std::string> cases[] = {
        {at("P/Content/Levels/A.klevel"), "Content/Levels/A.klevel"},
        {at("P/Content/./x/../Levels\\A.klevel"), "Content/Levels/A.klevel"},
        {at("P"), "."},
        {at("E/Plugins/Foo/a.png"), "Plugins/Foo/a.png"},
        {at("P/Plugins/Bar/p.png"), "Plugins/Bar/p.png"},
        {at("E/assets/x.png"), "assets/x.png"},
        {at("outside.png"), at("outside.png")},
        {"sub/../we.png", "we.png"}, // relative to W, which is neither project nor engine
        {at("P/link/s.png"), at("P/link/s.png")}, // links are followed: it lies in Secret
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Projects::virtualPath(in), out) << in;
}

TEST_F(PathsTest, RelativeInside) {
    std::string relative = "untouched";
    EXPECT_FALSE(Projects::relativeInside(at("P/..foo"), at("P"), relative)) << "a name beginning with two dots";
    EXPECT_FALSE(Projects::relativeInside(at("outside.png"), at("P"), relative));
    EXPECT_FALSE(Projects::relativeInside(at("P/link/s.png"), at("P"), relative)) << "links are followed";
    EXPECT_EQ(relative, "untouched");
    ASSERT_TRUE(Projects::relativeInside(at("P/x/y"), at("P/"), relative));
    EXPECT_EQ(relative, "x/y");
    ASSERT_TRUE(Projects::relativeInside("../P", at("P"), relative));
    EXPECT_EQ(relative, ".");
    ASSERT_TRUE(Projects::relativeInside(at("Secret/s.png"), at("P/link"), relative));
    EXPECT_EQ(relative, "s.png");
}

TEST_F(PathsTest, PathKeyIgnoresCaseAndSeparators) {
    makeFolder("Work/Game");
    std::string key = Projects::pathKey(at("Work/Game"));
    EXPECT_EQ(Projects::pathKey(at("Work\\Game\\.")), key);
    std::string lower = at("work/game");
    EXPECT_EQ(Projects::pathKey(lower), key);
    EXPECT_EQ(Projects::pathKey("../Work/Game"), key);
    EXPECT_EQ(Projects::pathKey(at("P/link")), Projects::pathKey(at("Secret")));
}

TEST_F(PathsTest, ContentPathAndFolders) {
    makeFolder("C1/Content");
    touch("C2/Content");
    EXPECT_EQ(Projects::contentPath(at("C1"), "Levels"), at("C1/Content/Levels"));
    EXPECT_EQ(Projects::contentPath(at("C2"), "Levels"), at("C2/Levels"));
    EXPECT_EQ(Projects::contentPath(at("C3") + "/", "Levels"), at("C3/Levels"));

    EXPECT_EQ(Projects::engineAssetsDir(), at("E/assets"));
    EXPECT_EQ(Projects::templatesDir(), at("E/Templates"));
    EXPECT_EQ(Projects::projectConfigDir(), at("P/Config"));
    EXPECT_EQ(Projects::projectContentDir(), at("P/Content"));
    EXPECT_EQ(Projects::levelsDir(), at("P/Content/Levels"));
    EXPECT_FALSE(fs::exists(at("P/Saved")));
    EXPECT_EQ(Projects::savedDir(), at("P/Saved"));
    EXPECT_TRUE(fs::is_directory(at("P/Saved")));
    touch("P2/Saved");
    Projects::openFolder(at("P2"));
    EXPECT_EQ(Projects::savedDir(), at("P2/Saved")) << "a folder that cannot be made still gives its path";

    Projects::close();
    Projects::setEngineDir("");
    EXPECT_EQ(Projects::engineAssetsDir(), "assets");
    EXPECT_EQ(Projects::templatesDir(), "Templates");
    EXPECT_EQ(Projects::projectConfigDir(), "Config");
    EXPECT_EQ(Projects::projectContentDir(), "Content");
    EXPECT_EQ(Projects::levelsDir(), "Levels");
}

TEST_F(PathsTest, FindProjectFile) {
    touch("Game/Game.kelmorproject");
    touch("Game/Another.kelmorproject");
    touch("Work/Other.kelmorproject");
    touch("Work/readme.txt");
    touch("Upper/X.KELMORPROJECT");
    touch("Dot/.kelmorproject");
    makeFolder("Odd/Odd.kelmorproject");
    EXPECT_EQ(Projects::findProjectFile(at("Game")), at("Game/Game.kelmorproject"));
    EXPECT_EQ(Projects::findProjectFile(at("Work")), at("Work/Other.kelmorproject"));
    EXPECT_EQ(Projects::findProjectFile(at("Upper")), "");
    EXPECT_EQ(Projects::findProjectFile(at("Dot")), "") << "a name that is only an extension has none";
    EXPECT_EQ(Projects::findProjectFile(at("Dot/")), at("Dot/.kelmorproject"));
    EXPECT_EQ(Projects::findProjectFile(at("Odd")), at("Odd/Odd.kelmorproject"));
    EXPECT_EQ(Projects::findProjectFile(at("Missing")), "");
    EXPECT_EQ(Projects::findProjectFile(""), "");
}

TEST_F(PathsTest, FindLevelFile) {
    touch("R/Content/Levels/Arena.klevel");
    touch("R/Content/Levels/Hall.klevel");
    makeFolder("R/Content/Levels/Hall");
    touch("R/Top.klevel");
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"Arena", at("R/Content/Levels/Arena.klevel")},
        {"Sub/Arena.klevel", at("R/Content/Levels/Arena.klevel")},
        {"Levels\\Arena.klevel", at("R/Content/Levels/Arena.klevel")},
        {"Content/Levels/Arena", at("R/Content/Levels/Arena.klevel")},
        {"Hall", at("R/Content/Levels/Hall.klevel")}, // the folder of that name is not a level
        {"Top", at("R/Top.klevel")},
        {"Nope", ""},
        {"Arena.kmap", ""},
        {at("R/Top.klevel"), at("R/Top.klevel")},
        {at("R/./Content/Levels/Hall"), ""},
        {at("R/None.klevel"), ""},
    };
    for (const auto& [level, out] : cases)
        EXPECT_EQ(Projects::findLevelFile(at("R"), level), out) << level;
}

TEST_F(PathsTest, StartLevelsStayInsideTheProject) {
    ProjectDescriptor& d = Projects::editDescriptor();
    EXPECT_EQ(Projects::startupLevelPath(), "");
    d.StartupLevel = "Content/Levels/Main.klevel";
    EXPECT_EQ(Projects::startupLevelPath(), at("P/Content/Levels/Main.klevel"));
    EXPECT_EQ(Projects::editorStartupLevelPath(), at("P/Content/Levels/Main.klevel"));
    d.EditorStartupLevel = "Content\\Levels\\Edit.klevel";
    EXPECT_EQ(Projects::editorStartupLevelPath(), at("P/Content/Levels/Edit.klevel"));
    d.StartupLevel = "/Content/Levels/Main.klevel";
    EXPECT_EQ(Projects::startupLevelPath(), at("P/Content/Levels/Main.klevel")) << "joined, never rooted";

    std::string error;
    d.StartupLevel = "Content/../../outside.png";
    EXPECT_EQ(Projects::startupLevelPath(&error), "");
    EXPECT_EQ(error,
              "The start level \"Content/../../outside.png\" lies outside the project, its plugins and the engine "
              "folder.");
    d.EditorStartupLevel = "link/s.png";
    error.clear();
    EXPECT_EQ(Projects::editorStartupLevelPath(&error), "");
    EXPECT_NE(error, "");
}

TEST_F(PathsTest, ResolveContained) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"both.png", at("P/both.png")},
        {"Plugins/Foo/a.png", at("E/Plugins/Foo/a.png")},
        {"e.png", at("E/e.png")},
        {"Content/Levels/../Levels/A.klevel", at("P/Content/Levels/A.klevel")},
        {"we.png", std::nullopt}, // the working folder is not a content root
        {"../outside.png", std::nullopt},
        {"../../etc/passwd", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\etc\\passwd", std::nullopt},
        {"link/s.png", std::nullopt}, // a link out of the project
        {"", std::nullopt},
    };
    for (const auto& [in, expected] : cases) {
        std::string out = "untouched", error;
        bool ok = Projects::resolveContained(in, out, &error);
        EXPECT_EQ(ok, expected.has_value()) << in;
        EXPECT_EQ(out, expected.value_or("untouched")) << in;
        EXPECT_EQ(error,
                  ok ? "" : "The path \"" + in + "\" lies outside the project, its plugins and the engine folder.");
    }
    Projects::close();
    Projects::setEngineDir("");
    std::string out;
    EXPECT_FALSE(Projects::resolveContained("we.png", out)) << "nothing open, no engine folder: nothing is inside";
}

TEST_F(PathsTest, ProjectNameAndEngineFolder) {
    EXPECT_EQ(Projects::projectName(), "Island");
    Projects::editDescriptor().Name.clear();
    EXPECT_EQ(Projects::projectName(), "P");
    Projects::close();
    EXPECT_EQ(Projects::projectName(), "");

    EXPECT_EQ(Projects::engineDir(), at("E"));
    ASSERT_TRUE(Projects::setEngineDir("./x/../E2\\"));
    EXPECT_EQ(Projects::engineDir(), at("W/E2/"));
    ASSERT_TRUE(Projects::setEngineDir("/opt/engine/."));
    EXPECT_EQ(Projects::engineDir(), "/opt/engine/");
}

class EnvironmentVariable {
public:
    EnvironmentVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~EnvironmentVariable() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(PathsTest, UserFolder) {
    struct Case {
        const char* user;
        const char* data;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"cfg/../user", "/data", "/home/h", "user"},
        {"", "/data/x/", "/home/h", "/data/x/Kelmor Engine"},
        {nullptr, nullptr, "/home/h", "/home/h/.local/share/Kelmor Engine"},
        {nullptr, "relative", "/home/h", "/home/h/.local/share/Kelmor Engine"},
        {nullptr, "", "", at("W/KelmorEngineUser")},
        {nullptr, nullptr, nullptr, at("W/KelmorEngineUser")},
    };
    for (const Case& c : cases) {
        EnvironmentVariable user("KELMOR_USER_DIR", c.user), data("XDG_DATA_HOME", c.data), home("HOME", c.home);
        EXPECT_EQ(Projects::userDir(), c.expected) << (c.user ? c.user : "(unset)");
    }
    EnvironmentVariable user("KELMOR_USER_DIR", "u/");
    EXPECT_EQ(EditorSettings::path(), "u/EditorSettings.json");
    EXPECT_FALSE(fs::exists(at("W/KelmorEngineUser")));
}

} // namespace
