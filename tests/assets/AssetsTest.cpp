#include "assets/Assets.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

class AssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Assets::contentRoot();
        root_ = dir_.path() / "Game";
        TestSupport::writeFile(root_ / "Content" / "x.png", "png");
        fs::create_directories(root_ / "Content" / "Folder");
        TestSupport::writeFile(dir_.path() / "outside-7f3a.txt", "secret");
        Assets::setContentRoot(root_.string());
    }
    void TearDown() override { Assets::setContentRoot(saved_); }

    TestSupport::TempDir dir_;
    fs::path root_;
    std::string saved_;
};

TEST_F(AssetsTest, PathsResolveUnderTheContentRootFirst) {
    EXPECT_EQ(Assets::contentRoot(), root_.string());
    EXPECT_EQ(Assets::resolvePath(""), "");
    EXPECT_EQ(Assets::resolvePath("Content/x.png"), (root_ / "Content/x.png").string());
    EXPECT_EQ(Assets::resolvePath("Content/Folder"), (root_ / "Content/Folder").string()); // any kind counts
    // Absolute paths stay as they are, even when the same relative file exists.
    EXPECT_EQ(Assets::resolvePath("/Content/x.png"), "/Content/x.png");
    // Missing: the project's resolution of the path as passed, here unchanged.
    EXPECT_EQ(Assets::resolvePath("Content/missing-91c2.png"), "Content/missing-91c2.png");
    // Climbing above the content root is not looked for there.
    EXPECT_EQ(Assets::resolvePath("../outside-7f3a.txt"), "../outside-7f3a.txt");
    EXPECT_EQ(Assets::resolvePath("Content/../Content/x.png"), (root_ / "Content/../Content/x.png").string());

    Assets::setContentRoot("");
    EXPECT_EQ(Assets::resolvePath("Content/x.png"), "Content/x.png");
    Assets::setContentRoot(".");
    EXPECT_EQ(Assets::resolvePath("Content/missing-91c2.png"), "Content/missing-91c2.png");
    Assets::setContentRoot(Assets::contentRoot()); // assigning to itself changes nothing
    EXPECT_EQ(Assets::contentRoot(), ".");
}

// The one containment rule of the cached loaders: links are followed, so a link inside the content to a file
// elsewhere leads out; ".." steps likewise; a path naming nothing is handed on for its reader to refuse.
TEST_F(AssetsTest, CachedLoadersReadOnlyInsideTheContentsPlaces) {
    fs::create_symlink(dir_.path() / "outside-7f3a.txt", root_ / "Content" / "link.txt");
    fs::create_directory_symlink(dir_.path(), root_ / "Content" / "up");
    struct Case {
        std::string path;
        bool contained;
        std::string resolved;
    };
    const Case cases[] = {
        {"Content/x.png", true, (root_ / "Content/x.png").string()},
        {(root_ / "Content/x.png").string(), true, (root_ / "Content/x.png").string()},
        {"Content/link.txt", false, ""},
        {"Content/up/outside-7f3a.txt", false, ""},
        {(dir_.path() / "outside-7f3a.txt").string(), false, ""},
        {(root_ / "Content/../../outside-7f3a.txt").string(), false, ""},
        {(root_ / "Content/missing.png").string(), true, (root_ / "Content/missing.png").string()},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        std::string resolved = "untouched", error;
        EXPECT_EQ(Assets::resolveContained(c.path, resolved, &error), c.contained) << c.path;
        EXPECT_EQ(resolved, c.contained ? c.resolved : "untouched") << c.path;
        EXPECT_EQ(Assets::liesInside((root_ / "Content/link.txt").string()), false);
        if (!c.contained && !c.path.empty())
            EXPECT_EQ(error, "the path \"" + c.path +
                                 "\" lies outside the content, the project, its plugins and the engine folder");
    }
}

TEST_F(AssetsTest, MaterialAssetsAreFoundByName) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir_.path());
    TestSupport::writeFile(dir_.path() / "Content" / "Bricks.kmaterial", ""); // empty: skipped
    TestSupport::writeFile(dir_.path() / "Content" / "Materials" / "Bricks.kmaterial", "{}");
    TestSupport::writeFile(dir_.path() / "Walls" / "Brick.kmaterial", "{}");
    const std::string bricks = Materials::findAsset("Bricks");
    const std::string walls = Materials::findAsset("Walls/Brick.kmaterial");
    const std::string none = Materials::findAsset("Nothing");
    const std::string empty = Materials::findAsset("");
    fs::current_path(previous);
    ASSERT_FALSE(bricks.empty());
    EXPECT_TRUE(fs::equivalent(fs::path(bricks).is_absolute() ? fs::path(bricks) : dir_.path() / bricks,
                               dir_.path() / "Content/Materials/Bricks.kmaterial"));
    ASSERT_FALSE(walls.empty());
    EXPECT_TRUE(fs::equivalent(fs::path(walls).is_absolute() ? fs::path(walls) : dir_.path() / walls,
                               dir_.path() / "Walls/Brick.kmaterial"));
    EXPECT_EQ(none, "");
    EXPECT_EQ(empty, "");
}

} // namespace
