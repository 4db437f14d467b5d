#include "tools/cook/CookedStart.h"

#include "TestSupport.h"
#include "files/cook/CookedContent.h"
#include "files/pak/Pak.h"
#include "files/pak/PakWriter.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kCookedLine = "Cooked content: on (cooked textures, models, levels and scripts are read first)";

class CookedStartTest : public ::testing::Test {
protected:
    void TearDown() override {
        Pak::unmountAll();
        Pak::setContentRoot("");
        Cook::setCookedContentEnabled(false);
    }
    void writePak(const char* name, int32_t order, int32_t chunk, const std::string& shared) {
        Pak::Writer writer;
        ASSERT_TRUE(writer.open((game_.path() / "Paks" / name).string()));
        writer.order = order;
        writer.chunk = chunk;
        writer.label = order ? "patch" : "";
        ASSERT_TRUE(writer.add("Content/shared.txt", shared, true));
        ASSERT_TRUE(writer.add(std::string("Content/only-") + name, "x", false));
        ASSERT_TRUE(writer.finish());
    }
    TestSupport::TempDir game_;
};

TEST_F(CookedStartTest, NothingToMountGivesOnlyTheSwitchLine) {
    EXPECT_EQ(Cook::mountGameContent(game_.path().string(), false), Lines{});
    EXPECT_FALSE(Cook::cookedContentEnabled());
    EXPECT_EQ(Cook::mountGameContent(game_.path().string(), true), Lines{kCookedLine});
    EXPECT_TRUE(Cook::cookedContentEnabled());
    EXPECT_EQ(Pak::contentRoot(), game_.path().generic_string());

    fs::create_directories(game_.path() / "Paks");
    EXPECT_EQ(Cook::mountGameContent(game_.path().string(), false),
              Lines{"No paks in " + (game_.path() / "Paks").generic_string() + ": the game's loose files are read"});
}

TEST_F(CookedStartTest, PaksMountInOrderAndDamagedOnesAreReported) {
    writePak("a.kpak", 0, 0, "base");
    writePak("b.kpak", 1, 1, "patched");
    const Lines lines = Cook::mountGameContent(game_.path().string(), true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Mounted a.kpak (2 files, chunk 0, order 0)");
    EXPECT_EQ(lines[1], "Mounted b.kpak (2 files, chunk 1, order 1, patch)");
    EXPECT_EQ(lines[2], kCookedLine);
    std::string bytes;
    ASSERT_TRUE(Pak::readFile("Content/shared.txt", bytes));
    EXPECT_EQ(bytes, "patched");

    Pak::unmountAll();
    ASSERT_TRUE(TestSupport::writeFile(game_.path() / "Paks/c.kpak", "damaged"));
    const Lines again = Cook::mountGameContent(game_.path().string(), false);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[2].rfind("ERROR: pak not mounted: ", 0), 0u) << again[2];
}

TEST_F(CookedStartTest, PatchRemovesOnlyLooseFilesInsideTheGameFolder) {
    TestSupport::TempDir outside;
    const fs::path& g = game_.path();
    for (const char* file : {"Content/old.txt", "Content/gone.txt", "Full/keep.txt"})
        ASSERT_TRUE(TestSupport::writeFile(g / file, "x"));
    ASSERT_TRUE(TestSupport::writeFile(outside.path() / "victim.txt", "x"));
    ASSERT_TRUE(TestSupport::writeFile(g / "sibling.txt", "x"));
    fs::create_directory_symlink(outside.path(), g / "Linked");
    const std::string escape = "../" + outside.path().filename().string() + "/victim.txt";
    ASSERT_TRUE(TestSupport::writeFile(g / "patch.json",
                                       R"({"looseRemoved":["Content/old.txt","Content\/gone.txt","Content/missing.txt",
        ")" + escape + R"(","/etc/hostname","Linked/victim.txt","Full","Content/../sibling.txt","",7]})"));
    const Lines lines = Cook::mountGameContent(g.string(), false);
    EXPECT_EQ(lines, Lines{"Patch: 3 file(s) the new version no longer has were removed"});
    EXPECT_FALSE(fs::exists(g / "Content/old.txt"));
    EXPECT_FALSE(fs::exists(g / "sibling.txt"));
    EXPECT_TRUE(fs::exists(g / "Full/keep.txt"));
    EXPECT_TRUE(fs::exists(outside.path() / "victim.txt"));
    EXPECT_EQ(Cook::mountGameContent(g.string(), false), Lines{});

    ASSERT_TRUE(TestSupport::writeFile(g / "Full/x.txt", "x"));
    ASSERT_TRUE(TestSupport::writeFile(g / "patch.json", R"({"looseRemoved":["Full/x.txt"],})"));
    EXPECT_EQ(Cook::mountGameContent(g.string(), false), Lines{});
    EXPECT_TRUE(fs::exists(g / "Full/x.txt"));
}

} // namespace
