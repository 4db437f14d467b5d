#include "assets/texture/TextureUpload.h"

#include "TextureGLTestSupport.h"
#include "gpu/gl/GLTextures.h"
#include "assets/texture/TextureStreaming.h"
#include "files/codec/texture/BlockCompression.h"

#include <glad/gl.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint8_t> flat(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    return pixels;
}

GLint levelParameter(GLuint texture, int level, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

using TextureTest::release;

class TextureUploadTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        TextureStreaming::clear();
        unsetenv("KELMOR_TEXTURE_COMPRESSION");
    }
};

TEST_F(TextureUploadTest, ChainsReachTheCardWhole) {
    const std::vector<uint8_t> pixels = flat(5, 3, 10, 20, 30, 255);
    const GLuint texture = Textures::upload(pixels.data(), 5, 3, false, false, 0.5f);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(TextureStreaming::levelCount(texture), 3u);
    EXPECT_EQ(TextureStreaming::residentLevel(texture), 0);
    EXPECT_EQ(levelParameter(texture, 1, GL_TEXTURE_WIDTH), 2);
    EXPECT_EQ(levelParameter(texture, 2, GL_TEXTURE_HEIGHT), 1);
    EXPECT_EQ(levelParameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8) << "linear pictures stay RGBA8";
    EXPECT_EQ(TextureStreaming::stats().residentBytes, uint64_t(5 * 3 * 4 + 2 * 1 * 4 + 4));
    EXPECT_GT(GL::mipmappedTextureCount(), 0u);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, GL_LINEAR_MIPMAP_LINEAR);
    release(texture);
    EXPECT_EQ(TextureStreaming::stats().residentBytes, 0u);

    EXPECT_EQ(Textures::upload(nullptr, 4, 4, true, false, 0.5f), 0u);
    EXPECT_EQ(Textures::upload(pixels.data(), 0, 4, true, false, 0.5f), 0u);
    EXPECT_EQ(Textures::uploadLevels({}, GL_RGBA8, false), 0u);
}

// Colour pictures average in linear light on the way to the card.
TEST_F(TextureUploadTest, SrgbLevelsAverageInLinearLight) {
    Textures::setCompression(false);
    const std::vector<uint8_t> pixels = {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
    const GLuint texture = Textures::upload(pixels.data(), 2, 2, true, false, 0.5f);
    EXPECT_EQ(levelParameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8_ALPHA8);
    uint8_t texel[4] = {};
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    EXPECT_EQ(texel[0], 188);
    release(texture);
}

// BC1 for opaque colour pictures, BC3 as soon as one alpha is below 255;
// the card holds exactly the encoder's blocks.
TEST_F(TextureUploadTest, ColourTexturesAreBlockCompressed) {
    ASSERT_TRUE(Textures::s3tcSupported()) << "the software driver offers S3TC with sRGB";
    Textures::setCompression(true);
    std::vector<uint8_t> pixels = flat(8, 8, 200, 30, 90, 255);
    for (int i = 0; i < 16; ++i)
        pixels[size_t(4 * i)] = uint8_t(16 * i);
    const GLuint opaque = Textures::upload(pixels.data(), 8, 8, true, false, 0.5f);
    EXPECT_TRUE(TextureStreaming::isCompressed(opaque));
    EXPECT_EQ(levelParameter(opaque, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_SRGB_S3TC_DXT1_EXT);
    EXPECT_EQ(levelParameter(opaque, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 4 * 8);
    EXPECT_EQ(levelParameter(opaque, 3, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 8) << "one block for the 1×1 level";
    std::vector<uint8_t> blocks(32);
    glGetCompressedTexImage(GL_TEXTURE_2D, 0, blocks.data());
    EXPECT_EQ(blocks, Textures::compressLevel(8, 8, pixels.data(), Textures::BlockFormat::BC1));

    pixels[3] = 254;
    const GLuint translucent = Textures::upload(pixels.data(), 8, 8, true, false, 0.5f);
    EXPECT_EQ(levelParameter(translucent, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT);
    EXPECT_EQ(levelParameter(translucent, 2, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 16) << "every level is BC3";

    const GLuint linear = Textures::upload(pixels.data(), 8, 8, false, false, 0.5f);
    EXPECT_FALSE(TextureStreaming::isCompressed(linear)) << "data textures are never compressed";
    EXPECT_EQ(TextureStreaming::stats().compressed, 0) << "the statistics count at the next update";
    TextureStreaming::update(false, 0, 24);
    EXPECT_EQ(TextureStreaming::stats().compressed, 2);
    EXPECT_EQ(TextureStreaming::stats().textures, 3u);
    for (GLuint texture : {opaque, translucent, linear})
        release(texture);
}

TEST_F(TextureUploadTest, CompressionSwitchFollowsTheEnvironment) {
    struct Case {
        const char* value;
        bool on;
    };
    const Case cases[] = {{nullptr, true}, {"", true},       {"0", false},  {"off", false},
                          {"OFF", false},  {"false", false}, {"Off", true}, {"no", true}};
    for (const Case& test : cases) {
        if (test.value)
            setenv("KELMOR_TEXTURE_COMPRESSION", test.value, 1);
        else
            unsetenv("KELMOR_TEXTURE_COMPRESSION");
        EXPECT_EQ(Textures::compressionFromEnv(), test.on) << (test.value ? test.value : "unset");
        Textures::setCompression(!test.on);
        const bool expected = test.value && *test.value ? test.on : !test.on;
        EXPECT_EQ(Textures::compressionEnabled(), expected) << "the variable wins when set";
    }
    setenv("KELMOR_TEXTURE_COMPRESSION", "off", 1);
    Textures::setCompression(true);
    const std::vector<uint8_t> pixels = flat(4, 4, 1, 2, 3, 255);
    const GLuint texture = Textures::upload(pixels.data(), 4, 4, true, false, 0.5f);
    EXPECT_EQ(levelParameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_SRGB8_ALPHA8);
    release(texture);
}

TEST_F(TextureUploadTest, NewTexturesStartWithinTheBudget) {
    TextureStreaming::update(true, 1, 24); // no records: only the budget is stored
    ASSERT_EQ(TextureStreaming::stats().budgetBytes, uint64_t(1) << 20);
    auto zeroChain = [] {
        TextureChain chain;
        for (int side = 2048; side >= 1; side /= 2)
            chain.push_back({side, side, std::vector<uint8_t>(size_t(side) * side * 4, 0)});
        return chain;
    };
    const GLuint first = Textures::uploadLevels(zeroChain(), GL_RGBA8, false);
    EXPECT_EQ(TextureStreaming::residentLevel(first), 3) << "256 × 256 and below: 349,524 bytes";
    EXPECT_EQ(TextureStreaming::stats().residentBytes, 349524u);
    EXPECT_EQ(levelParameter(first, 0, GL_TEXTURE_WIDTH), 256);

    const GLuint second = Textures::uploadLevels(zeroChain(), GL_RGBA8, false);
    EXPECT_EQ(TextureStreaming::residentLevel(second), 3) << "699,048 bytes in all";
    const GLuint third = Textures::uploadLevels(zeroChain(), GL_RGBA8, false);
    EXPECT_EQ(TextureStreaming::residentLevel(third), 3) << "1,048,572 bytes: still within";
    const GLuint fourth = Textures::uploadLevels(zeroChain(), GL_RGBA8, false);
    EXPECT_EQ(TextureStreaming::residentLevel(fourth), 6) << "nothing fits: the 6 smallest levels";
    for (GLuint texture : {first, second, third, fourth})
        release(texture);
}

TEST_F(TextureUploadTest, CookedFormatsTheCardTakes) {
    EXPECT_TRUE(Textures::cookedFormatSupported(GL_RGBA8));
    EXPECT_TRUE(Textures::cookedFormatSupported(GL_COMPRESSED_RGBA_BPTC_UNORM)) << "desktop 4.5";
    EXPECT_TRUE(Textures::cookedFormatSupported(GL_COMPRESSED_RG_RGTC2));
    EXPECT_TRUE(Textures::cookedFormatSupported(GL_COMPRESSED_SRGB_S3TC_DXT1_EXT));
    EXPECT_FALSE(Textures::cookedFormatSupported(GL_COMPRESSED_RGBA_ASTC_4x4_KHR));
}

// Real rendering: a chain whose levels are flat colours, drawn at sizes that
// select single levels, under different sampling settings.
TEST_F(TextureUploadTest, DrawingPicksTheMipLevelOfTheSettings) {
    const uint8_t colours[7][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},    {255, 255, 0},
                                   {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
    TextureChain chain;
    for (int level = 0, side = 64; side >= 1; ++level, side /= 2) {
        const uint8_t* c = colours[level];
        chain.push_back({side, side, flat(side, side, c[0], c[1], c[2], 255)});
    }
    const GLuint texture = Textures::uploadLevels(std::move(chain), GL_RGBA8, false);
    GL::setAnisotropyLevel(2);
    GL::setLodBias(0.0f);
    auto centre = [&](int size) {
        const TestSupport::Image image = TextureTest::drawTextured(texture, size);
        const uint8_t* p = image.at(size / 2, size / 2);
        return std::vector<int>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(centre(64), (std::vector<int>{255, 0, 0})) << "level 0 at its own size";
    EXPECT_EQ(centre(16), (std::vector<int>{0, 0, 255})) << "level 2 at a quarter";
    GL::setAnisotropyLevel(0); // LOD offset +1
    EXPECT_EQ(centre(16), (std::vector<int>{255, 255, 0})) << "one level smaller";
    GL::setLodBias(-1.0f);
    EXPECT_EQ(centre(16), (std::vector<int>{0, 0, 255})) << "the global bias cancels the offset";
    GL::setLodBias(-0.65f); // LOD 2.35: a blend of blue and yellow
    const std::vector<int> blend = centre(16);
    EXPECT_NEAR(blend[0], 89, 4);
    EXPECT_NEAR(blend[1], 89, 4);
    EXPECT_NEAR(blend[2], 166, 4);
    release(texture);
}

} // namespace
