#include "files/codec/texture/BlockCompression.h"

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

namespace {

// The encoders' steps written out again, one line of arithmetic per rule:
// the mean and covariance (32-bit floats, texels in order), six power
// iterations from (0.9, 1.0, 0.7), the projections, the ends inset by a
// sixteenth, rounding half away from zero, 5:6:5 with rounding, the palette
// and the nearest entry with the lower index winning ties.
struct Reference {
    static uint16_t pack(const float end[3]) {
        int q[3];
        for (int c = 0; c < 3; ++c) {
            const float r = std::round(end[c]); // half away from zero
            q[c] = int(std::min(255.0f, std::max(0.0f, r)));
        }
        return uint16_t(((q[0] * 31 + 127) / 255) << 11 | ((q[1] * 63 + 127) / 255) << 5 | ((q[2] * 31 + 127) / 255));
    }
    static void expand(uint16_t c, int out[3]) {
        const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
        out[0] = (r << 3) | (r >> 2);
        out[1] = (g << 2) | (g >> 4);
        out[2] = (b << 3) | (b >> 2);
    }
    static std::array<uint8_t, 8> colour(const uint8_t* t) {
        float m[3] = {};
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 3; ++c)
                m[c] += float(t[4 * i + c]) * 0.0625f;
        float cov[3][3] = {};
        for (int i = 0; i < 16; ++i) {
            float d[3];
            for (int c = 0; c < 3; ++c)
                d[c] = float(t[4 * i + c]) - m[c];
            cov[0][0] += d[0] * d[0];
            cov[1][1] += d[1] * d[1];
            cov[2][2] += d[2] * d[2];
            cov[0][1] += d[0] * d[1];
            cov[0][2] += d[0] * d[2];
            cov[1][2] += d[1] * d[2];
        }
        cov[1][0] = cov[0][1];
        cov[2][0] = cov[0][2];
        cov[2][1] = cov[1][2];
        float v[3] = {0.9f, 1.0f, 0.7f};
        for (int step = 0; step < 6; ++step) {
            float w[3];
            for (int r = 0; r < 3; ++r)
                w[r] = cov[r][0] * v[0] + cov[r][1] * v[1] + cov[r][2] * v[2];
            const float n = std::max({std::fabs(w[0]), std::fabs(w[1]), std::fabs(w[2])});
            if (n < 1e-6f)
                break;
            for (int c = 0; c < 3; ++c)
                v[c] = w[c] / n;
        }
        const float L = std::max(v[0] * v[0] + v[1] * v[1] + v[2] * v[2], 1e-6f);
        float tmax = 0.0f, tmin = 0.0f;
        for (int i = 0; i < 16; ++i) {
            const float along = ((float(t[4 * i]) - m[0]) * v[0] + (float(t[4 * i + 1]) - m[1]) * v[1] +
                                 (float(t[4 * i + 2]) - m[2]) * v[2]) /
                                L;
            tmax = std::max(tmax, along);
            tmin = std::min(tmin, along);
        }
        const float delta = (tmax - tmin) / 16.0f;
        const float high = tmax - delta, low = tmin + delta;
        float eh[3], el[3];
        for (int c = 0; c < 3; ++c) {
            eh[c] = high * v[c] + m[c];
            el[c] = low * v[c] + m[c];
        }
        const uint16_t a = pack(eh), b = pack(el);
        std::array<uint8_t, 8> out{};
        if (a == b) {
            out = {uint8_t(a), uint8_t(a >> 8), uint8_t(a), uint8_t(a >> 8), 0, 0, 0, 0};
            return out;
        }
        const uint16_t c0 = std::max(a, b), c1 = std::min(a, b);
        int p[4][3];
        expand(c0, p[0]);
        expand(c1, p[1]);
        for (int c = 0; c < 3; ++c) {
            p[2][c] = (2 * p[0][c] + p[1][c]) / 3;
            p[3][c] = (p[0][c] + 2 * p[1][c]) / 3;
        }
        uint32_t indices = 0;
        for (int i = 0; i < 16; ++i) {
            int best = 0, bestDistance = 1 << 30;
            for (int k = 0; k < 4; ++k) {
                int distance = 0;
                for (int c = 0; c < 3; ++c)
                    distance += (int(t[4 * i + c]) - p[k][c]) * (int(t[4 * i + c]) - p[k][c]);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = k;
                }
            }
            indices |= uint32_t(best) << (2 * i);
        }
        out = {uint8_t(c0),           uint8_t(c0 >> 8),       uint8_t(c1),           uint8_t(c1 >> 8), uint8_t(indices),
               uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
        return out;
    }
    static std::array<uint8_t, 8> alpha(const uint8_t* t) {
        int amax = 0, amin = 255;
        for (int i = 0; i < 16; ++i) {
            amax = std::max(amax, int(t[4 * i + 3]));
            amin = std::min(amin, int(t[4 * i + 3]));
        }
        std::array<uint8_t, 8> out{uint8_t(amax), uint8_t(amin)};
        if (amax == amin)
            return out;
        const int P[8] = {amax,
                          amin,
                          (6 * amax + amin) / 7,
                          (5 * amax + 2 * amin) / 7,
                          (4 * amax + 3 * amin) / 7,
                          (3 * amax + 4 * amin) / 7,
                          (2 * amax + 5 * amin) / 7,
                          (amax + 6 * amin) / 7};
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i) {
            int best = 0;
            for (int k = 1; k < 8; ++k)
                if (std::abs(t[4 * i + 3] - P[k]) < std::abs(t[4 * i + 3] - P[best]))
                    best = k;
            bits |= uint64_t(best) << (3 * i);
        }
        for (int j = 0; j < 6; ++j)
            out[size_t(2 + j)] = uint8_t(bits >> (8 * j));
        return out;
    }
};

std::array<uint8_t, 8> encoded(const std::vector<uint8_t>& texels) {
    std::array<uint8_t, 8> block{};
    Textures::encodeColorBlock(texels.data(), block.data());
    return block;
}

// Blocks whose colour axis is far from grey, and blocks with ties: the bytes
// of the steps above, pinned here, and the same steps over many blocks.
TEST(BlockCompression, SkewedAxesAndTiesFollowEveryStep) {
    // A red ramp against a falling blue and a little green: the axis leans
    // far from (1, 1, 1), and the rounding and iteration count show in the
    // endpoints.
    std::vector<uint8_t> ramp;
    for (int i = 0; i < 16; ++i)
        ramp.insert(ramp.end(), {uint8_t(16 * i), uint8_t(40 + (i % 4) * 3), uint8_t(250 - 11 * i), 255});
    // Two colours only, each texel as far from two palette entries: ties.
    std::vector<uint8_t> ties;
    for (int i = 0; i < 16; ++i) {
        const bool first = (i * 7) % 3 == 0;
        ties.insert(ties.end(), {uint8_t(first ? 10 : 200), uint8_t(first ? 100 : 60), uint8_t(first ? 30 : 31), 255});
    }
    using Bytes = std::array<uint8_t, 8>;
    EXPECT_EQ(encoded(ramp), (Bytes{0x6C, 0xD9, 0x7D, 0x11, 0x55, 0xFF, 0xAA, 0x00}));
    EXPECT_EQ(encoded(ties), (Bytes{0x04, 0xBA, 0x04, 0x1B, 0x41, 0x10, 0x04, 0x41}));
    for (const auto& block : {ramp, ties})
        EXPECT_EQ(encoded(block), Reference::colour(block.data()));

    std::mt19937 random(29);
    int colourDiffers = 0, alphaDiffers = 0;
    for (int n = 0; n < 4000; ++n) {
        std::vector<uint8_t> texels(64);
        // Mostly two or three colours with noise, so ties and skewed axes are common.
        const int kind = n % 3;
        uint8_t base[3][4];
        for (auto& colour : base)
            for (auto& channel : colour)
                channel = uint8_t(random() % 256);
        for (int i = 0; i < 16; ++i)
            for (int c = 0; c < 4; ++c) {
                const int noise = kind == 0 ? 0 : int(random() % 9) - 4;
                texels[size_t(4 * i + c)] = uint8_t(std::clamp(int(base[random() % 3][c]) + noise, 0, 255));
            }
        colourDiffers += encoded(texels) != Reference::colour(texels.data());
        std::array<uint8_t, 8> alphaBlock{};
        Textures::encodeAlphaBlock(texels.data(), alphaBlock.data());
        alphaDiffers += alphaBlock != Reference::alpha(texels.data());
    }
    EXPECT_EQ(colourDiffers, 0);
    EXPECT_EQ(alphaDiffers, 0);
}

} // namespace
