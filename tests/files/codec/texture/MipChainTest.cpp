#include "files/codec/texture/MipChain.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> picture(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    return pixels;
}

TEST(MipChain, LevelsHalveDownToOneTexel) {
    struct Case {
        int width;
        int height;
        std::vector<std::pair<int, int>> sizes;
    };
    const Case cases[] = {
        {1, 1, {{1, 1}}},
        {5, 3, {{5, 3}, {2, 1}, {1, 1}}},
        {8, 2, {{8, 2}, {4, 1}, {2, 1}, {1, 1}}},
    };
    for (const Case& test : cases) {
        const std::vector<uint8_t> pixels = picture(test.width, test.height, 1, 2, 3, 4);
        const TextureChain chain = Textures::buildMipChain(pixels.data(), test.width, test.height, true, false, 0.5f);
        ASSERT_EQ(chain.size(), test.sizes.size());
        EXPECT_EQ(int(chain.size()), Textures::mipLevelCount(test.width, test.height));
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i].width, test.sizes[i].first);
            EXPECT_EQ(chain[i].height, test.sizes[i].second);
            EXPECT_EQ(chain[i].data.size(), size_t(chain[i].width * chain[i].height * 4));
        }
        EXPECT_EQ(chain[0].data, pixels) << "level 0 is a copy";
    }
    EXPECT_EQ(Textures::buildMipChain(picture(1, 1, 1, 2, 3, 4).data(), 1, 1, true, true, 0.5f).size(), 1u);
    EXPECT_TRUE(Textures::buildMipChain(nullptr, 4, 4, false, false, 0.5f).empty());
    EXPECT_TRUE(Textures::buildLevels(picture(1, 1, 0, 0, 0, 0).data(), 0, 4, false, false, 0.5f).empty());
}

TEST(MipChain, BoxFilterTapsCoverTheSourceInterval) {
    const std::vector<Textures::BoxFilterTap> taps = Textures::boxFilterTaps(5, 2);
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_EQ(taps[0].first, 0);
    EXPECT_EQ(taps[0].count, 3);
    EXPECT_FLOAT_EQ(taps[0].weights[0], 0.4f);
    EXPECT_FLOAT_EQ(taps[0].weights[1], 0.4f);
    EXPECT_FLOAT_EQ(taps[0].weights[2], 0.2f);
    EXPECT_EQ(taps[1].first, 2);
    EXPECT_FLOAT_EQ(taps[1].weights[0], 0.2f);
    EXPECT_FLOAT_EQ(taps[1].weights[2], 0.4f);
    const std::vector<Textures::BoxFilterTap> halves = Textures::boxFilterTaps(4, 2);
    EXPECT_EQ(halves[1].first, 2);
    EXPECT_EQ(halves[1].count, 2);
    EXPECT_FLOAT_EQ(halves[1].weights[0], 0.5f);
}

TEST(MipChain, ColourAveragesInLinearLight) {
    // Two black and two white texels: linear 0.5, whose sRGB byte is 188.
    std::vector<uint8_t> pixels = {0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255};
    const TextureChain srgb = Textures::buildMipChain(pixels.data(), 2, 2, true, false, 0.5f);
    EXPECT_EQ(srgb[1].data, (std::vector<uint8_t>{188, 188, 188, 255}));
    const TextureChain linear = Textures::buildMipChain(pixels.data(), 2, 2, false, false, 0.5f);
    EXPECT_EQ(linear[1].data, (std::vector<uint8_t>{128, 128, 128, 255})) << "127.5 rounds up";
    // Alpha averages plainly, also for sRGB pictures.
    pixels[3] = 0;
    pixels[7] = 0;
    EXPECT_EQ(Textures::buildMipChain(pixels.data(), 2, 2, true, false, 0.5f)[1].data[3], 128);
}

TEST(MipChain, AlphaTestedLevelsKeepCoverage) {
    // Fully opaque: the bisection settles on the smallest passing scale,
    // 0.5009765625, and every smaller level gets alpha 128.
    const std::vector<uint8_t> opaque = picture(8, 8, 200, 100, 50, 255);
    for (float cutoff : {0.5f, 0.0f, 1.0f, 7.0f}) {
        const TextureChain chain = Textures::buildMipChain(opaque.data(), 8, 8, true, true, cutoff);
        ASSERT_EQ(chain.size(), 4u);
        for (size_t level = 1; level < chain.size(); ++level) {
            EXPECT_EQ(chain[level].data[3], 128) << "cutoff " << cutoff << " level " << level;
            EXPECT_EQ(chain[level].data[0], 200) << "a flat colour stays";
        }
    }

    // Thin white opaque lines (every fourth column) on a transparent black
    // field. Plain averaging leaves every texel of the 4 × 4 level at a
    // quarter alpha, below the cutoff; the coverage match lifts them just
    // above it (no scale gives exactly a quarter of equal texels), and the
    // transparent black lends the lines none of its colour.
    std::vector<uint8_t> lines = picture(16, 16, 0, 0, 0, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; x += 4) {
            uint8_t* p = &lines[size_t(4 * (16 * y + x))];
            p[0] = p[1] = p[2] = p[3] = 255;
        }
    }
    const TextureChain plain = Textures::buildMipChain(lines.data(), 16, 16, false, false, 0.5f);
    const TextureChain kept = Textures::buildMipChain(lines.data(), 16, 16, false, true, 0.5f);
    auto passing = [](const TextureLevel& level) {
        int count = 0;
        for (size_t i = 3; i < level.data.size(); i += 4)
            count += level.data[i] > 127;
        return count;
    };
    EXPECT_EQ(passing(plain[2]), 0);
    EXPECT_EQ(plain[2].data[0], 64);
    EXPECT_EQ(passing(kept[2]), 16);
    EXPECT_GE(kept[2].data[0], 250);
}

} // namespace
