// Cooked textures on the software driver: the stored blocks go to the card as they are, and the driver's own
// decoder (Mesa's) agrees with ours within one step on every block format the writer makes; with block compression
// off the cooked chain goes up decoded, level for level.

#include "GLTestSupport.h"
#include "assets/texture/CookedTexture.h"
#include "assets/texture/TextureUpload.h"
#include "files/cook/CookSettings.h"
#include "files/cook/CookedPicture.h"
#include "files/cook/TextureFile.h"
#include "files/cook/TextureWriter.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

class CookedTextureGL : public GLTest {
protected:
    void TearDown() override {
        Textures::setCompression(true);
        GLTest::TearDown();
    }
};

std::vector<uint8_t> picture(int width, int height) {
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &out[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = uint8_t(128 + 100 * std::sin(x * 0.4));
            p[1] = uint8_t(128 + 90 * std::cos(y * 0.3));
            p[2] = uint8_t((x * 9 + y * 5) & 0xff);
            p[3] = uint8_t(x < width / 2 ? 255 : 180);
        }
    return out;
}

Cook::CookedTexture cook(const std::vector<uint8_t>& pixels, int width, int height, int32_t role,
                         const char* dataFormat) {
    Cook::Settings settings;
    settings.dataFormat = dataFormat;
    const std::string file = Cook::writeCookedTexture(pixels.data(), width, height, role, false, settings, true, 0.5f);
    Cook::CookedTexture texture;
    EXPECT_TRUE(Cook::readCookedTexture(reinterpret_cast<const uint8_t*>(file.data()), file.size(), texture));
    return texture;
}

TEST_F(CookedTextureGL, DriverDecodesTheStoredBlocksAsWeDo) {
    const int width = 20;
    const int height = 12;
    const std::vector<uint8_t> pixels = picture(width, height);
    struct Case {
        int32_t role;
        const char* dataFormat;
        uint32_t format;
        GLenum internalFormat;
        int channels; // compared: the driver returns red (BC4) or red and green (BC5) only
    };
    const Case cases[] = {
        {Cook::RoleData, "BC7", Cook::FormatBC7, GL_COMPRESSED_RGBA_BPTC_UNORM, 4},
        {Cook::RoleData, "BC1", Cook::FormatBC3, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4},
        {Cook::RoleNormal, "BC7", Cook::FormatBC5, GL_COMPRESSED_RG_RGTC2, 2},
        {Cook::RoleMask, "BC7", Cook::FormatBC4, GL_COMPRESSED_RED_RGTC1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Cook::textureFormatName(c.format));
        const Cook::CookedTexture texture = cook(pixels, width, height, c.role, c.dataFormat);
        ASSERT_EQ(texture.format, c.format);
        if (!Textures::cookedFormatSupported(c.internalFormat))
            GTEST_SKIP() << "the driver does not take the format";
        const uint32_t name = Cook::createCookedGLTexture(texture, texture.srgb, texture.masked);
        ASSERT_NE(name, 0u);
        glBindTexture(GL_TEXTURE_2D, name);
        GLint internalFormat = 0;
        GLint compressed = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
        EXPECT_EQ(GLenum(internalFormat), c.internalFormat);
        EXPECT_EQ(compressed, GL_TRUE);
        std::vector<uint8_t> driver(size_t(width) * size_t(height) * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, driver.data());
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        int w = 0, h = 0;
        unsigned char* ours = Cook::decodeCookedLevel(texture, 0, &w, &h);
        ASSERT_NE(ours, nullptr);
        int worst = 0;
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
            for (int ch = 0; ch < c.channels; ++ch)
                worst = std::max(worst, std::abs(int(driver[i * 4 + size_t(ch)]) - int(ours[i * 4 + size_t(ch)])));
        EXPECT_LE(worst, 1);
        std::free(ours);
        Textures::release(name);
    }
}

TEST_F(CookedTextureGL, WithoutCompressionTheChainGoesUpDecoded) {
    Textures::setCompression(false);
    const std::vector<uint8_t> pixels = picture(16, 8);
    const Cook::CookedTexture texture = cook(pixels, 16, 8, Cook::RoleData, "BC7");
    const uint32_t name = Cook::createCookedGLTexture(texture, false, false);
    ASSERT_NE(name, 0u);
    glBindTexture(GL_TEXTURE_2D, name);
    GLint internalFormat = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    EXPECT_EQ(GLenum(internalFormat), GLenum(GL_RGBA8));
    const size_t last = texture.levels.size() - 1;
    GLint lastWidth = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, GLint(last), GL_TEXTURE_WIDTH, &lastWidth);
    EXPECT_EQ(lastWidth, 1);
    std::vector<uint8_t> driver(16 * 8 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, driver.data());
    int w = 0, h = 0;
    unsigned char* ours = Cook::decodeCookedLevel(texture, 0, &w, &h);
    ASSERT_NE(ours, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(ours, ours + driver.size()), driver);
    std::free(ours);
    Textures::release(name);
}

} // namespace
