#include "assets/datatable/DataTables.h"
#include "core/Log.h"
#include "files/project/Projects.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr char kTableA[] = R"({"columns": [{"name": "X", "type": "int"}], "rows": [{"name": "A", "X": 1}]})";
constexpr char kTableB[] = R"({"columns": [{"name": "X", "type": "int"}], "rows": [{"name": "B", "X": 2}]})";
static_assert(sizeof(kTableA) == sizeof(kTableB)); // rewrites keep the size

/// The cache and its base folder are process-wide: each test gets a folder of its own and an empty cache.
class DataTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        DataTables::setFolder(dir_.path().string());
        Log::clear();
    }
    void TearDown() override {
        DataTables::setFolder(".");
        Projects::close();
    }

    std::string write(const std::string& name, const std::string& text) {
        EXPECT_TRUE(TestSupport::writeFile(dir_.path() / name, text));
        return dir_.file(name);
    }
    /// Writes the file and gives it a write time, so that a rewrite can keep it.
    void writeAt(const std::string& name, const std::string& text, fs::file_time_type time) {
        write(name, text);
        fs::last_write_time(dir_.path() / name, time);
    }
    /// The first row's name of the table the cache hands out, or "null".
    static std::string firstRow(const std::string& name) {
        const DataTable* table = DataTables::find(name);
        return table == nullptr ? "null" : table->rowNames().at(0);
    }

    TestSupport::TempDir dir_;
};

TEST_F(DataTablesTest, NamesResolveAgainstTheFolderThenTheProject) {
    write("here.ktable", kTableA);
    TestSupport::writeFile(dir_.path() / "proj/there.ktable", kTableB);
    TestSupport::writeFile(dir_.path() / "proj/here.ktable", kTableB);
    ASSERT_TRUE(Projects::openFolder((dir_.path() / "proj").string()));
    EXPECT_EQ(DataTables::resolvePath("here.ktable"), dir_.file("here.ktable"));
    EXPECT_EQ(DataTables::resolvePath("there.ktable"), (fs::path(Projects::projectDir()) / "there.ktable").string());
    EXPECT_EQ(DataTables::resolvePath("nowhere.ktable"), "nowhere.ktable");
    EXPECT_EQ(DataTables::resolvePath("/abs/nowhere.ktable"), "/abs/nowhere.ktable");
    EXPECT_EQ(firstRow("here.ktable"), "A");
    EXPECT_EQ(firstRow("there.ktable"), "B");
    DataTables::setFolder("");
    EXPECT_EQ(DataTables::folder(), ".");
}

TEST_F(DataTablesTest, MissingFilesAndFoldersGiveNullQuietly) {
    fs::create_directories(dir_.path() / "folder.ktable");
    EXPECT_EQ(DataTables::find("missing.ktable"), nullptr);
    EXPECT_EQ(DataTables::find("folder.ktable"), nullptr);
    EXPECT_EQ(DataTables::find(""), nullptr);
    EXPECT_EQ(Log::count(), 0u);
}

TEST_F(DataTablesTest, BadFileIsReportedEveryTimeAndKeepsTheOldTable) {
    const std::string path = write("t.ktable", kTableA);
    EXPECT_EQ(firstRow("t.ktable"), "A");
    write("t.ktable", "{\"columns\": ");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(DataTables::find("t.ktable"), nullptr);
        EXPECT_EQ(TestSupport::countLogged("Data table t.ktable: " + dir_.file("t.ktable") + " is not JSON"), i);
    }
    EXPECT_EQ(Log::snapshot().back().category, "LogScript");
    write("t.ktable", kTableB);
    EXPECT_EQ(firstRow("t.ktable"), "B");
    write("t.ktable", R"({"columns": [{"name": "X"}, {"name": "X"}]})");
    EXPECT_EQ(DataTables::find("t.ktable"), nullptr);
    EXPECT_EQ(TestSupport::countLogged("Data table t.ktable: two columns called X"), 1);
    EXPECT_EQ(Log::count(), 4u);
}

TEST_F(DataTablesTest, SpellingsOfOneRelativePathShareAnEntry) {
    DataTables::setFolder(fs::relative(dir_.path()).string()); // as the working folder "." is
    write("t.ktable", kTableA);
    fs::create_directories(dir_.path() / "a");
    const DataTable* plain = DataTables::find("t.ktable");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(DataTables::find("./t.ktable"), plain);
    EXPECT_EQ(DataTables::find("a/../t.ktable"), plain);
    const DataTable* absolute = DataTables::find(dir_.file("t.ktable"));
    ASSERT_NE(absolute, nullptr);
    EXPECT_NE(absolute, plain);
}

TEST_F(DataTablesTest, AnUnchangedStampKeepsTheTableUntilTheFolderIsSet) {
    // An old write time: the stamp takes no content hash, so a same-size rewrite with the same time goes unseen.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    writeAt("t.ktable", kTableA, old);
    EXPECT_EQ(firstRow("t.ktable"), "A");
    writeAt("t.ktable", kTableB, old);
    EXPECT_EQ(firstRow("t.ktable"), "A");
    DataTables::setFolder(dir_.path().string());
    EXPECT_EQ(firstRow("t.ktable"), "B");
    writeAt("t.ktable", kTableA, old);
    DataTables::clearCache();
    EXPECT_EQ(firstRow("t.ktable"), "A");
}

TEST_F(DataTablesTest, ARecentSameSizeRewriteIsSeenByItsContent) {
    const auto now = fs::file_time_type::clock::now();
    writeAt("t.ktable", kTableA, now);
    EXPECT_EQ(firstRow("t.ktable"), "A");
    writeAt("t.ktable", kTableB, now);
    EXPECT_EQ(firstRow("t.ktable"), "B");
}

TEST_F(DataTablesTest, PathsOutsideTheAllowedPlacesCountAsMissing) {
    TestSupport::TempDir elsewhere;
    TestSupport::writeFile(elsewhere.path() / "bad.ktable", "not json");
    TestSupport::writeFile(elsewhere.path() / "good.ktable", kTableA);
    fs::create_directories(dir_.path() / "sub");
    fs::create_symlink(elsewhere.path() / "good.ktable", dir_.path() / "link.ktable");
    write("inside.ktable", kTableA);
    const std::string relative = "../" + elsewhere.path().filename().string() + "/good.ktable";

    EXPECT_NE(DataTables::findInside("inside.ktable"), nullptr);
    EXPECT_NE(DataTables::findInside(dir_.file("inside.ktable")), nullptr);
    EXPECT_NE(DataTables::findInside("sub/../inside.ktable"), nullptr);
    for (const std::string& name : {(elsewhere.path() / "bad.ktable").string(),
                                    (elsewhere.path() / "good.ktable").string(), relative,
                                    std::string("link.ktable"), std::string("/etc/passwd"),
                                    std::string("inside.ktable\0../x", 17)}) {
        EXPECT_EQ(DataTables::findInside(name), nullptr) << name;
    }
    EXPECT_EQ(Log::count(), 0u); // the bad file outside was never read
    EXPECT_NE(DataTables::find(relative), nullptr); // C++ callers keep the plain rule

    // Inside the open project is allowed too.
    TestSupport::writeFile(elsewhere.path() / "proj/p.ktable", kTableB);
    ASSERT_TRUE(Projects::openFolder((elsewhere.path() / "proj").string()));
    EXPECT_NE(DataTables::findInside("p.ktable"), nullptr);
}

} // namespace
