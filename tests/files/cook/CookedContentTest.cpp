// Cooked content: the counterpart path rule, and the cooked picture and script readers on files on disk.

#include "files/cook/CookedContent.h"
#include "TestSupport.h"
#include "files/cook/CookSettings.h"
#include "files/cook/CookedPicture.h"
#include "files/cook/CookedScripts.h"
#include "files/cook/TextureWriter.h"
#include "files/pak/Pak.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

/// A content root in a fresh folder, cooked content on; both restored afterwards.
class CookedContent : public ::testing::Test {
protected:
    void SetUp() override {
        previousRoot_ = Pak::contentRoot();
        Pak::setContentRoot(dir_.path().string());
        root_ = Pak::contentRoot();
        Cook::setCookedContentEnabled(true);
    }
    void TearDown() override {
        Cook::setCookedContentEnabled(false);
        Pak::setContentRoot(previousRoot_);
    }
    void write(const std::string& relative, const std::string& bytes) {
        ASSERT_TRUE(TestSupport::writeFile(dir_.path() / relative, bytes));
    }

    TestSupport::TempDir dir_;
    std::string root_;
    std::string previousRoot_;
};

TEST_F(CookedContent, MapsPathsUnderTheRoot) {
    std::string upper = root_;
    for (char& c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string path;
        std::string expected; // after the root
    };
    const Case cases[] = {
        {"textures/wood.png", "/Cooked/textures/wood.png.ktex"},
        {"./textures//wood.png", "/Cooked/textures/wood.png.ktex"},
        {"Textures\\Wood.PNG", "/Cooked/Textures/Wood.PNG.ktex"},
        {root_ + "/textures/wood.png", "/Cooked/textures/wood.png.ktex"},
        {upper + "/Textures/Wood.png", "/Cooked/Textures/Wood.png.ktex"}, // root in other case, own case kept
        {"cooked/textures/wood.png.ktex", "/Cooked/cooked/textures/wood.png.ktex.ktex"}, // only "Cooked/" is caught
        {"", ""},
        {"../wood.png", ""},
        {"a/../../wood.png", ""},
        {"Cooked/textures/wood.png.ktex", ""},
        {root_, ""},
        {root_ + "/", ""},
        {root_ + "x/wood.png", ""}, // a sibling folder whose name begins like the root
        {"/elsewhere/wood.png", ""},
    };
    for (const Case& c : cases) {
        const std::string cooked = Cook::cookedPathFor(c.path, ".ktex");
        EXPECT_EQ(cooked, c.expected.empty() ? "" : root_ + c.expected) << c.path;
    }
    Pak::setContentRoot("");
    EXPECT_EQ(Cook::cookedPathFor("textures/wood.png", ".ktex"), "");
}

TEST_F(CookedContent, ReadsCookedScriptsOnlyAsBytecode) {
    const std::string chunk = std::string(1, char(27)) + "Lua\x54 bytecode";
    write("Cooked/scripts/door.lua.luac", chunk);
    write("Cooked/scripts/four.lua.luac", std::string(1, char(27)) + "Lua");
    write("Cooked/scripts/text.lua.luac", "return { open = true }");
    std::string bytes;
    EXPECT_TRUE(Cook::readCookedScript("scripts/door.lua", bytes));
    EXPECT_EQ(bytes, chunk);
    EXPECT_TRUE(Cook::readCookedScript(root_ + "/scripts/door.lua", bytes));
    EXPECT_FALSE(Cook::readCookedScript("scripts/four.lua", bytes)); // exactly 4 bytes
    EXPECT_FALSE(Cook::readCookedScript("scripts/text.lua", bytes)); // source text under a cooked name
    EXPECT_FALSE(Cook::readCookedScript("scripts/missing.lua", bytes));
    EXPECT_FALSE(Cook::readCookedScript("/elsewhere/scripts/door.lua", bytes));

    Cook::setCookedContentEnabled(false);
    bytes = "untouched";
    EXPECT_FALSE(Cook::readCookedScript("scripts/door.lua", bytes));
    EXPECT_EQ(bytes, "untouched");
}

TEST_F(CookedContent, ReadsCookedPicturesAtLevelZero) {
    std::vector<uint8_t> pixels(6 * 4 * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i * 7);
    Cook::Settings settings;
    settings.colourFormat = "RGBA8";
    write("Cooked/pictures/tile.png.ktex",
          Cook::writeCookedTexture(pixels.data(), 6, 4, Cook::RoleColour, false, settings, true, 0.5f));
    write("Cooked/pictures/bad.png.ktex", "KTEX and nothing else of a cooked texture");

    int width = 0, height = 0;
    unsigned char* rgba = Cook::readCookedPicture("pictures/tile.png", &width, &height, 4);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 4);
    EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + pixels.size()), pixels);
    std::free(rgba);
    unsigned char* rgb = Cook::readCookedPicture("pictures/tile.png", &width, &height, 3);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(rgb[3], pixels[4]); // second pixel's red
    std::free(rgb);

    EXPECT_EQ(Cook::readCookedPicture("pictures/tile.png", &width, &height, 1), nullptr);
    EXPECT_EQ(Cook::readCookedPicture("pictures/bad.png", &width, &height, 4), nullptr);
    EXPECT_EQ(Cook::readCookedPicture("pictures/missing.png", &width, &height, 4), nullptr);
    Cook::setCookedContentEnabled(false);
    EXPECT_EQ(Cook::readCookedPicture("pictures/tile.png", &width, &height, 4), nullptr);
}

} // namespace
