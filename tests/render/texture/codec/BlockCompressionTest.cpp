#include "render/texture/codec/BlockCompression.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::vector<uint8_t> texelsOf(const std::vector<std::array<uint8_t, 4>>& colours) {
    std::vector<uint8_t> texels;
    for (const auto& c : colours)
        texels.insert(texels.end(), c.begin(), c.end());
    return texels;
}

std::vector<uint8_t> solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return texelsOf(std::vector<std::array<uint8_t, 4>>(16, {r, g, b, a}));
}

// The encoder's exact output for blocks whose results follow by hand from its
// steps (mean, axis, inset ends, 5:6:5 rounding, nearest palette entry).
TEST(BlockCompression, EncodesKnownBlocksExactly) {
    std::vector<uint8_t> split = solid(255, 255, 255, 255);
    for (int i = 0; i < 8; ++i)
        std::memset(&split[size_t(4 * i)], 0, 3); // rows 0 and 1 black

    struct Case {
        const char* name;
        std::vector<uint8_t> texels;
        std::vector<uint8_t> colourBlock;
    };
    const Case cases[] = {
        {"solid red", solid(255, 0, 0, 255), {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0}},
        // Ends 239 and 16 after the inset: 0xEF7D and 0x1082; black rows index 1.
        {"black over white", split, {0x7D, 0xEF, 0x82, 0x10, 0x55, 0x55, 0x00, 0x00}},
        {"solid grey", solid(128, 128, 128, 7), {0x10, 0x84, 0x10, 0x84, 0, 0, 0, 0}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        uint8_t block[8];
        Textures::encodeColorBlock(test.texels.data(), block);
        EXPECT_EQ(std::vector<uint8_t>(block, block + 8), test.colourBlock);
        uint8_t bc1[8];
        Textures::encodeBC1Block(test.texels.data(), bc1);
        EXPECT_EQ(std::memcmp(bc1, block, 8), 0);
    }
}

TEST(BlockCompression, EncodesAlphaBlocks) {
    std::vector<uint8_t> texels = solid(10, 20, 30, 255);
    for (int i = 0; i < 8; ++i)
        texels[size_t(4 * i + 3)] = 0;
    uint8_t block[16];
    Textures::encodeBC3Block(texels.data(), block);
    const uint8_t alpha[8] = {0xFF, 0x00, 0x49, 0x92, 0x24, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(block, alpha, 8), 0);
    uint8_t colour[8];
    Textures::encodeColorBlock(texels.data(), colour);
    EXPECT_EQ(std::memcmp(block + 8, colour, 8), 0) << "the colour block follows the alpha block";

    const std::vector<uint8_t> flat = solid(1, 2, 3, 77);
    Textures::encodeAlphaBlock(flat.data(), block);
    const uint8_t flatAlpha[8] = {77, 77, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block, flatAlpha, 8), 0);
}

TEST(BlockCompression, DecodersFollowTheirModes) {
    // BC1 with color0 == color1: three-colour mode, index 3 opaque black.
    const uint8_t equalEnds[8] = {0x00, 0xF8, 0x00, 0xF8, 0xE4, 0, 0, 0}; // texels 0..3: indices 0, 1, 2, 3
    uint8_t texels[64];
    Textures::decodeBC1Block(equalEnds, texels);
    EXPECT_EQ((std::vector<uint8_t>(texels, texels + 16)),
              (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0, 255}));

    // BC3's colour block uses four colours whatever the endpoint order:
    // index 3 of white (0xFFFF) as color1 over black is 170, not black.
    uint8_t bc3[16] = {0, 255, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x00, 0x00, 0xFF, 0xFF, 0x03, 0, 0, 0};
    // alpha0 = 0 < alpha1 = 255: the six-value mode; texels 14 and 15 take
    // indices 6 and 7, the others 0.
    Textures::decodeBC3Block(bc3, texels);
    EXPECT_EQ(texels[0], 170);
    EXPECT_EQ(texels[3], 0);
    EXPECT_EQ(texels[4 * 14 + 3], 0) << "index 6 of the six-value mode";
    EXPECT_EQ(texels[4 * 15 + 3], 255) << "index 7 of the six-value mode";
}

TEST(BlockCompression, CompressLevelRepeatsTheLastColumnAndRow) {
    // A 5 × 5 level: every texel a distinct colour, column 4 and row 4 red.
    std::vector<uint8_t> level(5 * 5 * 4);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) {
            uint8_t* p = &level[size_t(4 * (5 * y + x))];
            const bool edge = x == 4 || y == 4;
            p[0] = edge ? 255 : uint8_t(40 * x);
            p[1] = edge ? 0 : uint8_t(40 * y);
            p[2] = 0;
            p[3] = 255;
        }
    }
    const std::vector<uint8_t> blocks = Textures::compressLevel(5, 5, level.data(), Textures::BlockFormat::BC1);
    ASSERT_EQ(blocks.size(), 4u * 8u);
    uint8_t red[8];
    Textures::encodeColorBlock(solid(255, 0, 0, 255).data(), red);
    EXPECT_EQ(std::memcmp(&blocks[8], red, 8), 0) << "the right-hand block is column 4 repeated";
    EXPECT_EQ(std::memcmp(&blocks[16], red, 8), 0) << "the bottom block is row 4 repeated";
    EXPECT_EQ(std::memcmp(&blocks[24], red, 8), 0);

    const uint8_t one[4] = {12, 200, 99, 3};
    const std::vector<uint8_t> single = Textures::compressLevel(1, 1, one, Textures::BlockFormat::BC3);
    ASSERT_EQ(single.size(), 16u);
    std::vector<uint8_t> copies;
    for (int i = 0; i < 16; ++i)
        copies.insert(copies.end(), one, one + 4);
    uint8_t expected[16];
    Textures::encodeBC3Block(copies.data(), expected);
    EXPECT_EQ(std::memcmp(single.data(), expected, 16), 0);
}

// Round trips on varied blocks: a solid colour comes back at 5:6:5
// precision; smooth gradients within 8 per channel (one 5-bit step plus
// rounding of the thirds); random blocks keep a mean squared error that
// plain endpoint fitting reaches; alpha within a fourteenth of its range.
TEST(BlockCompression, RoundTripsStayWithinTheirErrors) {
    uint8_t block[16];
    uint8_t decoded[64];
    for (int grey = 0; grey < 256; grey += 5) {
        const std::vector<uint8_t> texels = solid(uint8_t(grey), uint8_t(255 - grey), uint8_t(grey / 2), 255);
        Textures::encodeBC1Block(texels.data(), block);
        Textures::decodeBC1Block(block, decoded);
        const int r5 = (grey * 31 + 127) / 255, g6 = ((255 - grey) * 63 + 127) / 255, b5 = (grey / 2 * 31 + 127) / 255;
        EXPECT_EQ(decoded[0], (r5 << 3) | (r5 >> 2)) << grey;
        EXPECT_EQ(decoded[1], (g6 << 2) | (g6 >> 4)) << grey;
        EXPECT_EQ(decoded[2], (b5 << 3) | (b5 >> 2)) << grey;
    }
    Textures::encodeBC1Block(solid(255, 0, 0, 255).data(), block);
    Textures::decodeBC1Block(block, decoded);
    EXPECT_EQ((std::vector<int>{decoded[0], decoded[1], decoded[2], decoded[3]}), (std::vector<int>{255, 0, 0, 255}));

    std::mt19937 random(7);
    double squaredError = 0.0;
    int samples = 0;
    for (int trial = 0; trial < 500; ++trial) {
        std::vector<uint8_t> texels(64);
        const int base[3] = {int(random() % 200), int(random() % 200), int(random() % 200)};
        const int step[3] = {int(random() % 8) - 3, int(random() % 8), int(random() % 8) - 2};
        for (int i = 0; i < 16; ++i) {
            const int t = (i % 4) + (i / 4);
            for (int c = 0; c < 3; ++c)
                texels[size_t(4 * i + c)] = uint8_t(std::clamp(base[c] + 20 + step[c] * t, 0, 255));
            texels[size_t(4 * i + 3)] = uint8_t(random() % 256);
        }
        Textures::encodeBC3Block(texels.data(), block);
        Textures::decodeBC3Block(block, decoded);
        int alphaLow = 255, alphaHigh = 0;
        for (int i = 0; i < 16; ++i) {
            alphaLow = std::min(alphaLow, int(texels[size_t(4 * i + 3)]));
            alphaHigh = std::max(alphaHigh, int(texels[size_t(4 * i + 3)]));
        }
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(std::abs(int(decoded[4 * i + c]) - int(texels[size_t(4 * i + c)])), 8)
                    << "trial " << trial << " texel " << i;
            ASSERT_LE(std::abs(int(decoded[4 * i + 3]) - int(texels[size_t(4 * i + 3)])),
                      (alphaHigh - alphaLow) / 14 + 1);
        }

        for (int i = 0; i < 64; ++i)
            texels[size_t(i)] = uint8_t(random() % 256);
        Textures::encodeBC1Block(texels.data(), block);
        Textures::decodeBC1Block(block, decoded);
        for (int i = 0; i < 16; ++i) {
            for (int c = 0; c < 3; ++c) {
                const double d = double(decoded[4 * i + c]) - double(texels[size_t(4 * i + c)]);
                squaredError += d * d;
                ++samples;
            }
        }
    }
    // Uniform noise has a variance of 5461 a channel; one line through it
    // removes about a third.
    EXPECT_LT(squaredError / samples, 4000.0);
}

} // namespace
