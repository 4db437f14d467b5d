#include "gpu/display/Splash.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <cmath>

namespace {

const std::string kFont = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Medium.ttf";

TEST(SplashLogo, SizeFollowsTheDesignBox) {
    const struct {
        int request, width, height;
    } cases[] = {{0, 1, 1}, {-7, 1, 1}, {1, 1, 1}, {74, 74, 62}, {240, 240, 201}, {153, 153, 128}, {512, 512, 429}};
    for (const auto& c : cases) {
        int width = -1;
        int height = -1;
        const std::vector<unsigned char> bitmap = Splash::rasterizeLogo(c.request, width, height);
        EXPECT_EQ(width, c.width) << c.request;
        EXPECT_EQ(height, c.height) << c.request;
        EXPECT_EQ(bitmap.size(), static_cast<size_t>(width) * height) << c.request;
    }
}

TEST(SplashLogo, CoverageLevelsInsideAndOutside) {
    for (const auto& polygon : Splash::logoShape()) {
        for (const Splash::Point& p : polygon) {
            EXPECT_TRUE(p.x >= 13 && p.x <= 87 && p.y >= 19 && p.y <= 81);
        }
    }
    int width = 0;
    int height = 0;
    // At 74 pixels one pixel is one design unit: pixel (j, i) spans design
    // x 13 + j .. 14 + j and y 19 + i .. 20 + i.
    const std::vector<unsigned char> logo = Splash::rasterizeLogo(74, width, height);
    int partial = 0;
    for (unsigned char value : logo) {
        const int samples = (value * 16 + 254) / 255; // one of the 17 levels (inside samples x 255) / 16
        EXPECT_EQ(samples * 255 / 16, value) << int(value);
        partial += value != 0 && value != 255;
    }
    EXPECT_GT(partial, 0); // the slanted edges are antialiased
    EXPECT_EQ(logo[31 * 74 + 9], 255); // inside the stem (design 22, 50)
    EXPECT_EQ(logo[41 * 74 + 47], 255); // inside the lower leg (design 60, 60)
    EXPECT_EQ(logo[41 * 74 + 62], 0); // right of the leg (design 75, 60)
    EXPECT_EQ(logo[31 * 74 + 67], 0); // right middle (design 80, 50)
}

struct FontFacts {
    float scale;
    int ascent, descent;
    stbtt_fontinfo info;
    std::string data;
};

FontFacts fontFacts(int pixelHeight) {
    FontFacts facts;
    facts.data = TestSupport::readFile(kFont);
    const auto* bytes = reinterpret_cast<const unsigned char*>(facts.data.data());
    stbtt_InitFont(&facts.info, bytes, 0);
    int gap = 0;
    stbtt_GetFontVMetrics(&facts.info, &facts.ascent, &facts.descent, &gap);
    facts.scale = stbtt_ScaleForPixelHeight(&facts.info, static_cast<float>(pixelHeight));
    return facts;
}

TEST(SplashText, EmptyTextGivesABlankLine) {
    const struct { int pixelHeight, width; } cases[] = {{30, 2}, {14, 3}};
    for (const auto& c : cases) {
        int width = 0;
        int height = 0;
        const std::vector<unsigned char> bitmap = Splash::rasterizeText("", kFont, c.pixelHeight, width, height);
        const FontFacts facts = fontFacts(c.pixelHeight);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, static_cast<int>(std::ceil(float(facts.ascent - facts.descent) * facts.scale)) + 2);
        ASSERT_EQ(bitmap.size(), static_cast<size_t>(width) * height);
        for (unsigned char value : bitmap) {
            ASSERT_EQ(value, 0);
        }
    }
}

TEST(SplashText, FontsThatCannotBeUsedGiveNothing) {
    TestSupport::TempDir dir;
    std::string mangled = TestSupport::readFile(kFont).substr(0, 2000); // directory intact, tables cut off
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"short.ttf", std::string(15, '\0')},
        {"noise.ttf", std::string(64, '\x5a')},
        {"cut.ttf", mangled},
        {"huge-directory.ttf", std::string("\0\1\0\0\xff\xff", 6) + std::string(26, '\0')},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(TestSupport::writeFile(dir.path() / c.name, c.bytes));
        int width = -1;
        int height = -1;
        EXPECT_TRUE(Splash::rasterizeText("Kelmor", dir.file(c.name), 30, width, height).empty()) << c.name;
        EXPECT_EQ(width, 0) << c.name;
        EXPECT_EQ(height, 0) << c.name;
    }
    int width = -1;
    int height = -1;
    EXPECT_TRUE(Splash::rasterizeText("Kelmor", dir.file("missing.ttf"), 30, width, height).empty());
    EXPECT_EQ(width, 0);
}

int firstInkColumn(const std::vector<unsigned char>& bitmap, int width, int height) {
    for (int x = 0; x < width; ++x) {
        for (int y = 0; y < height; ++y) {
            if (bitmap[static_cast<size_t>(y) * width + x]) {
                return x;
            }
        }
    }
    return -1;
}

TEST(SplashText, LayoutStartsAtColumnOneAndDropsTheLastSpacing) {
    const int pixelHeight = 40;
    const FontFacts facts = fontFacts(pixelHeight);
    int advance = 0;
    int bearing = 0;
    stbtt_GetCodepointHMetrics(&facts.info, 'H', &advance, &bearing);
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> one = Splash::rasterizeText("H", kFont, pixelHeight, width, height);
    EXPECT_EQ(width, static_cast<int>(std::ceil(1.0f + float(advance) * facts.scale)) + 2);
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBoxSubpixel(&facts.info, 'H', facts.scale, facts.scale, 0.0f, 0.0f, &x0, &y0, &x1, &y1);
    EXPECT_EQ(firstInkColumn(one, width, height), 1 + x0);

    // A second H adds its advance and one spacing (kerning aside).
    int width2 = 0;
    Splash::rasterizeText("HH", kFont, pixelHeight, width2, height);
    const float step = float(advance) * facts.scale + 0.06f * pixelHeight +
                       float(stbtt_GetCodepointKernAdvance(&facts.info, 'H', 'H')) * facts.scale;
    EXPECT_NEAR(width2 - width, step, 1.0f);
}

TEST(SplashText, BytesAreCodePoints) {
    int width = 0;
    int height = 0;
    const std::vector<unsigned char> plain = Splash::rasterizeText("e", kFont, 48, width, height);
    int accentedWidth = 0;
    int accentedHeight = 0;
    const std::vector<unsigned char> accented = Splash::rasterizeText("\xE9", kFont, 48, accentedWidth, accentedHeight);
    ASSERT_EQ(accentedWidth, width); // é and e share their advance
    ASSERT_EQ(accentedHeight, height);
    // é has ink above the e's top row (the accent); a multi-byte reading would
    // have drawn nothing or a replacement glyph of another shape.
    int plainTop = height;
    int accentedTop = height;
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            if (plain[static_cast<size_t>(y) * width + x]) {
                plainTop = y;
            }
            if (accented[static_cast<size_t>(y) * width + x]) {
                accentedTop = y;
            }
        }
    }
    EXPECT_LT(accentedTop + 3, plainTop);
}

} // namespace
