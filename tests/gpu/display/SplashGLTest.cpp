#include "gpu/display/Splash.h"

#include "GLTestSupport.h"

#include <glad/gl.h>

#include <cmath>

namespace {

const std::string kFont = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf";

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1; // right and bottom inclusive
    bool empty() const { return right < 0; }
};

// The bounding box of the lit pixels in rows [fromRow, toRow).
Box litBox(const TestSupport::Image& image, int fromRow, int toRow) {
    Box box;
    for (int y = std::max(fromRow, 0); y < std::min(toRow, image.height); ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y)[0] > 0) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

class SplashPicture : public GLTest {
  protected:
    SplashPicture() : GLTest(false, 1600, 900) {}
};

TEST_F(SplashPicture, LogoAndTextWhereTheLayoutPutsThem) {
    Splash::drawInto(1600, 900, kFont);
    const TestSupport::Image image = readFramebuffer();

    // 900 pixels high: a logo 153 x 128, text 30 pixels high, a gap of 33.
    int textWidth = 0;
    int textHeight = 0;
    Splash::rasterizeText("Powered By Kelmor Engine", kFont, 30, textWidth, textHeight);
    ASSERT_GT(textWidth, 0);
    const float gap = 30 * 1.1f;
    const int logoTop = static_cast<int>(std::floor((900 - (128 + textHeight + gap)) * 0.5f));
    const int logoLeft = (1600 - 153) / 2;
    const int textTop = static_cast<int>(logoTop + 128 + gap);
    const int textLeft = (1600 - textWidth) / 2;

    const Box logo = litBox(image, 0, logoTop + 128);
    ASSERT_FALSE(logo.empty());
    EXPECT_EQ(logo.top, logoTop);
    EXPECT_EQ(logo.left, logoLeft);
    EXPECT_EQ(logo.bottom, logoTop + 127);
    EXPECT_EQ(logo.right, logoLeft + 152);
    // Inside the stem: full coverage is opaque white.
    const uint8_t* stem = image.at(logoLeft + 20, logoTop + 64);
    EXPECT_EQ(stem[0], 255);
    EXPECT_EQ(stem[1], 255);
    EXPECT_EQ(stem[2], 255);

    const Box text = litBox(image, logoTop + 128, 900);
    ASSERT_FALSE(text.empty());
    EXPECT_GE(text.top, textTop);
    EXPECT_LE(text.bottom, textTop + textHeight);
    EXPECT_GE(text.left, textLeft);
    EXPECT_LE(text.right, textLeft + textWidth);
    EXPECT_GT(text.right - text.left, textWidth * 9 / 10);
    EXPECT_NEAR((text.left + text.right) / 2.0, 800.0, 4.0);

    // Nothing else is lit, and the background is opaque black.
    EXPECT_EQ(litBox(image, 0, logoTop).right, -1);
    const uint8_t* corner = image.at(0, 0);
    EXPECT_EQ(corner[0] + corner[1] + corner[2], 0);
    EXPECT_EQ(corner[3], 255);
}

TEST_F(SplashPicture, LeavesTheStateItPromises) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 1, 1);
    glColorMask(GL_FALSE, GL_TRUE, GL_TRUE, GL_TRUE);
    Splash::drawInto(1600, 900, kFont);
    GLint value = -1;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    for (GLenum binding :
         {GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING, GL_CURRENT_PROGRAM, GL_TEXTURE_BINDING_2D}) {
        glGetIntegerv(binding, &value);
        EXPECT_EQ(value, 0) << std::hex << binding;
    }
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(value, 4);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1600);
    EXPECT_EQ(viewport[3], 900);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    // The colour mask was opened: the red channel of the stem is lit.
    const TestSupport::Image image = readFramebuffer();
    EXPECT_GT(litBox(image, 0, 900).right, 0);
}

TEST_F(SplashPicture, WithoutTheFontTheLogoAloneIsCentred) {
    Splash::drawInto(1600, 900, "/nonexistent/font.ttf");
    const TestSupport::Image image = readFramebuffer();
    const Box logo = litBox(image, 0, 900);
    ASSERT_FALSE(logo.empty());
    EXPECT_EQ(logo.top, (900 - 128) / 2);
    EXPECT_EQ(logo.bottom, (900 - 128) / 2 + 127);
    EXPECT_EQ(logo.left, (1600 - 153) / 2);
}

TEST_F(SplashPicture, SmallWindowMatchesTheReference) {
    // 320 x 180: the logo at its minimum of 48 pixels, text at 14 pixels.
    resizeFramebuffer(320, 180);
    Splash::drawInto(320, 180, kFont);
    const TestSupport::Image image = readFramebuffer();
    EXPECT_TRUE(TestSupport::matchesReference(image, "gpu/display", "splash_320x180.png", 2));
}

} // namespace
