#include "app/ProgramEntry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct SizeCase {
    std::vector<std::string> args;
    int width, height;
    std::string autotest;
};

TEST(ProgramEntry, ClientCommandLine) {
    const SizeCase cases[] = {
        {{"p"}, 1600, 900, ""},
        {{"p", "--size", "1280x720"}, 1280, 720, ""},
        {{"p", "--size", "1280"}, 1280, 900, ""},
        {{"p", "--size", "big"}, 1600, 900, ""},
        {{"p", "--size"}, 1600, 900, ""},
        {{"p", "--autotest", "out", "--size", "800x600"}, 800, 600, "out"},
        {{"p", "--autotest"}, 1600, 900, ""},
        {{"p", "-vulkan", "--size", "640x480", "extra"}, 640, 480, ""},
        {{"p", "--autotest", "--size", "640x480"}, 1600, 900, "--size"},
    };
    for (const auto& c : cases) {
        auto options = App::parseClientOptions(c.args);
        EXPECT_EQ(options.width, c.width) << testing::PrintToString(c.args);
        EXPECT_EQ(options.height, c.height) << testing::PrintToString(c.args);
        EXPECT_EQ(options.autotestFolder, c.autotest) << testing::PrintToString(c.args);
    }
}

TEST(ProgramEntry, ServerRoadNeedsServerSwitchAfterProgramName) {
    EXPECT_TRUE(App::wantsServer({"p", "-port", "1", "-server"}));
    EXPECT_TRUE(App::wantsServer({"p", "--server"}));
    EXPECT_FALSE(App::wantsServer({"-server"}));
    EXPECT_FALSE(App::wantsServer({"p", "-servers"}));
}

TEST(ProgramEntry, GameFolderSearch) {
    TestSupport::TempDir dir;
    auto root = dir.path();
    // The real game folder, two levels above the executable.
    TestSupport::writeFile(root / "game" / "Levels" / "a.klevel", "{}");
    TestSupport::writeFile(root / "game" / "assets" / "tavrok" / "x", "");
    TestSupport::writeFile(root / "game" / "bin" / "sub" / "KelmorTavrok", "");
    // A decoy holding Levels but no assets/tavrok.
    TestSupport::writeFile(root / "game" / "bin" / "Levels" / "b", "");
    std::string exe = (root / "game" / "bin" / "sub" / "KelmorTavrok").string();
    std::string elsewhere = (root / "elsewhere").string();
    std::filesystem::create_directories(elsewhere);

    EXPECT_EQ(App::findGameFolder(exe, elsewhere), (root / "game").string());
    // From the working folder when the executable gives nothing.
    EXPECT_EQ(App::findGameFolder("", (root / "game" / "bin").string()), (root / "game").string());
    // Nowhere: the working folder itself.
    EXPECT_EQ(App::findGameFolder((root / "elsewhere" / "p").string(), elsewhere), elsewhere);
    // Marks may be files.
    TestSupport::writeFile(root / "flat" / "Levels", "");
    TestSupport::writeFile(root / "flat" / "assets" / "tavrok", "");
    EXPECT_TRUE(App::isGameFolder((root / "flat").string()));
}

} // namespace
