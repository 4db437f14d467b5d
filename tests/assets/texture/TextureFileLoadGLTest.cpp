#include "assets/texture/TextureFileLoad.h"

#include "TextureGLTestSupport.h"
#include "core/Log.h"
#include "files/media/Picture.h"
#include "assets/Assets.h"
#include "assets/texture/TextureCache.h"

#include <cmath>
#include <vector>

namespace {

// Pictures under a temporary content root; the caches are emptied after
// each test while its context is current.
class TextureFileLoadTest : public TextureTest::ContentRootTest {
protected:
    void TearDown() override {
        Textures::clearCaches();
        ContentRootTest::TearDown();
    }
};

TEST_F(TextureFileLoadTest, EachKeyIsLoadedOnce) {
    writePicture("tex/a.png", 200, 100, 50, 128, 4, 2);
    EXPECT_EQ(Textures::loadFile("", true, false, 0.5f), 0u);

    const uint32_t colour = Textures::loadFile("tex/a.png", true, false, 0.5f);
    ASSERT_NE(colour, 0u);
    EXPECT_EQ(Textures::loadFile("tex/a.png", true, false, 0.5f), colour);
    EXPECT_EQ(logged("Texture tex/a.png: 4x2"), 1);

    const uint32_t linear = Textures::loadFile("tex/a.png", false, false, 0.5f);
    EXPECT_NE(linear, 0u);
    EXPECT_NE(linear, colour);

    // Cutoffs meet at the nearest thousandth.
    const uint32_t masked = Textures::loadFile("tex/a.png", true, true, 0.5f);
    EXPECT_NE(masked, 0u);
    EXPECT_NE(masked, colour);
    EXPECT_EQ(Textures::loadFile("tex/a.png", true, true, 0.5004f), masked);
    const uint32_t lower = Textures::loadFile("tex/a.png", true, true, 0.3f);
    EXPECT_NE(lower, masked);
    EXPECT_EQ(logged("Texture tex/a.png: 4x2 (alpha tested)"), 2);

    const std::map<std::string, uint32_t> expected = {
        {"tex/a.png|s", colour}, {"tex/a.png|l", linear}, {"tex/a.png|sm500", masked}, {"tex/a.png|sm300", lower}};
    EXPECT_EQ(Textures::fileTextureCache(), expected);
}

TEST_F(TextureFileLoadTest, MissingPictureWarnsOnceUntilTheClear) {
    const std::string warning = "Texture " + Assets::resolvePath("tex/none.png") + " could not be read";
    EXPECT_EQ(Textures::loadFile("tex/none.png", true, false, 0.5f), 0u);
    EXPECT_EQ(Textures::loadFile("tex/none.png", true, false, 0.5f), 0u);
    EXPECT_EQ(logged(warning), 1);
    EXPECT_EQ(Textures::fileTextureCache().count("tex/none.png|s"), 1u);

    // Remembered even once the file is there, until the caches are emptied.
    writePicture("tex/none.png", 1, 2, 3);
    EXPECT_EQ(Textures::loadFile("tex/none.png", true, false, 0.5f), 0u);
    Textures::clearCaches();
    EXPECT_NE(Textures::loadFile("tex/none.png", true, false, 0.5f), 0u);
    EXPECT_EQ(logged(warning), 1);
}

TEST_F(TextureFileLoadTest, PicturesOutsideTheContentRootAreNotRead) {
    // A readable picture beside the content root, named absolutely and by a
    // path that climbs out of it, and one reached through a link inside it.
    TestSupport::TempDir outside;
    const std::filesystem::path picture = outside.path() / "secret.png";
    const std::vector<uint8_t> pixels(2 * 2 * 4, 77);
    ASSERT_TRUE(Picture::writePng(picture.string(), 2, 2, 4, pixels.data(), false));
    std::filesystem::create_directory_symlink(outside.path(), dir_.path() / "link");
    const std::string climbing = (std::filesystem::path("..") / outside.path().filename() / "secret.png").string();
    for (const std::string& path : {picture.string(), climbing, std::string("link/secret.png")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Textures::loadFile(path, true, false, 0.5f), 0u);
        EXPECT_EQ(logged("Texture " + Assets::resolvePath(path) + " could not be read"), 1);
    }
}

TEST_F(TextureFileLoadTest, AverageColourFollowsTheColourSpace) {
    struct Case {
        const char* name;
        uint8_t byte;
        bool srgb;
        float expected;
    };
    const Case cases[] = {
        {"white.png", 255, true, 1.0f},
        {"grey.png", 128, true, float(std::pow(128.0 / 255.0, 2.2))}, // about 0.22
        {"grey_data.png", 128, false, 128.0f / 255.0f}, // about 0.50
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePicture(c.name, c.byte, c.byte, c.byte);
        ASSERT_NE(Textures::loadFile(c.name, c.srgb, false, 0.5f), 0u);
        const Textures::LinearColor mean = Textures::averageColor(c.name);
        EXPECT_NEAR(mean.r, c.expected, 1e-6f);
        EXPECT_NEAR(mean.g, c.expected, 1e-6f);
        EXPECT_NEAR(mean.b, c.expected, 1e-6f);
    }
    EXPECT_NEAR(Textures::averageColor("grey.png").r, 0.22f, 0.005f);
    EXPECT_NEAR(Textures::averageColor("grey_data.png").r, 0.50f, 0.005f);
}

} // namespace
