#include "assets/texture/TextureCache.h"

#include "GLTestSupport.h"
#include "TestSupport.h"
#include "files/media/Picture.h"
#include "assets/Assets.h"

#include <glad/gl.h>

#include <cmath>
#include <vector>

namespace {

class TextureCacheTest : public GLTest {
protected:
    void TearDown() override {
        Textures::clearCaches();
        GLTest::TearDown();
    }
};

TEST_F(TextureCacheTest, CaptureTargetsKeepTheirIdAcrossSizes) {
    const uint32_t id = Textures::captureTarget("Mirror", 0, 5000);
    ASSERT_NE(id, 0u);
    int width = 0, height = 0;
    Textures::captureSize("Mirror", width, height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 4096);
    EXPECT_EQ(Textures::captureTarget("Mirror", 1, 4096), id);
    EXPECT_EQ(Textures::captureTexture("Mirror"), id);

    // A fresh target holds 40 in every channel until a capture is drawn.
    EXPECT_EQ(Textures::captureTarget("Mirror", 3, 2), id) << "new storage, same id";
    glBindTexture(GL_TEXTURE_2D, id);
    std::vector<uint8_t> texels(3 * 2 * 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    EXPECT_EQ(texels, std::vector<uint8_t>(texels.size(), 40));

    // Read-back clamps to the edges; row 0 is the texture's first row.
    const uint8_t corner[4] = {255, 0, 0, 255};
    glTexSubImage2D(GL_TEXTURE_2D, 0, 2, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
    float pixel[4] = {};
    ASSERT_TRUE(Textures::readCapturePixel("Mirror", 1.0f, 1.0f, pixel));
    EXPECT_FLOAT_EQ(pixel[0], 1.0f);
    EXPECT_FLOAT_EQ(pixel[1], 0.0f);
    ASSERT_TRUE(Textures::readCapturePixel("Mirror", -3.0f, 0.0f, pixel));
    EXPECT_FLOAT_EQ(pixel[0], 40.0f / 255.0f);

    Textures::captureSize("Nothing", width, height);
    EXPECT_EQ(width + height, 0);
    EXPECT_EQ(Textures::captureTexture("Nothing"), 0u);
    EXPECT_FALSE(Textures::readCapturePixel("Nothing", 0.5f, 0.5f, pixel));
}

TEST_F(TextureCacheTest, ImageCacheBoxFiltersIntoLinearColours) {
    TestSupport::TempDir dir;
    // 4 × 2: the left half black, the right half white, one red texel.
    std::vector<uint8_t> pixels = {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255,
                                   0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0,   0};
    const std::string path = dir.file("tint.png");
    ASSERT_TRUE(Picture::writePng(path, 4, 2, 3, pixels.data(), false));

    const std::vector<Textures::LinearColor>* one = Textures::loadImageCached(path, 1);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_NEAR((*one)[0].r, 0.5, 1e-6);
    EXPECT_NEAR((*one)[0].g, 3.0 / 8.0, 1e-6);
    const std::vector<Textures::LinearColor>* two = Textures::loadImageCached(path, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(two, one) << "another size, another entry";
    EXPECT_FLOAT_EQ((*two)[0].r, 0.0f);
    EXPECT_FLOAT_EQ((*two)[3].g, 0.5f);
    EXPECT_EQ(Textures::loadImageCached(path, 1), one) << "decoded once";

    // Larger than the image: cells without pixels stay black.
    const std::vector<Textures::LinearColor>* eight = Textures::loadImageCached(path, 8);
    ASSERT_NE(eight, nullptr);
    EXPECT_FLOAT_EQ((*eight)[8 * 4 + 6].r, 1.0f) << "the red texel: image row 1 in cell row 4";
    EXPECT_FLOAT_EQ((*eight)[8 * 1 + 7].r, 0.0f) << "row 1 has no image row";

    EXPECT_EQ(Textures::loadImageCached(dir.file("missing.png"), 4), nullptr);
    EXPECT_EQ(Textures::loadImageCached("", 4), nullptr);
    EXPECT_EQ(Textures::loadImageCached(path, 0), nullptr);
}

TEST_F(TextureCacheTest, AverageColoursAndClearing) {
    const Textures::LinearColor unknown = Textures::averageColor("never.png");
    EXPECT_EQ(unknown.r + unknown.g + unknown.b, 3.0f);
    Textures::averageColors()["black.png"] = {0.0f, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(Textures::averageColor("black.png").g, 0.001f);

    const std::vector<uint8_t> pixels(4 * 4 * 4, 200);
    const uint32_t texture = Textures::uploadPixels(pixels.data(), 4, 4, true, false, 0.5f);
    ASSERT_NE(texture, 0u);
    Textures::fileTextureCache()["a.png"] = texture;
    Textures::fileTextureCache()["missing.png"] = 0;
    Textures::captureTarget("Mirror", 4, 4);
    Textures::clearCaches();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_TRUE(Textures::fileTextureCache().empty());
    EXPECT_EQ(Textures::captureTexture("Mirror"), 0u);
    EXPECT_FLOAT_EQ(Textures::averageColor("black.png").r, 1.0f);
}

} // namespace
