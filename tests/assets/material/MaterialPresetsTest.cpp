#include "assets/material/MaterialPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using MaterialPresets::hash01;
using MaterialPresets::valueNoise;

namespace {

constexpr int N = MaterialPresets::BakeSize;

PresetSample sampleOf(const char* name, float u, float v) {
    const std::optional<Preset> preset = makePreset(name);
    EXPECT_TRUE(preset.has_value()) << name;
    return preset ? preset->pattern(u, v) : PresetSample{};
}

TEST(MaterialPresets, HashMatchesReferenceValues) {
    struct Case {
        int32_t x, y;
        uint32_t seed;
        uint32_t bits;
        float value;
    };
    const Case cases[] = {
        {1, 0, 0, 1339862, 0.0798620f},
        {0, 1, 0, 11379749, 0.6782860f},
        {3, 7, 51, 16334175, 0.9735928f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hash01(c.x, c.y, c.seed), static_cast<float>(c.bits) / 16777215.0f) << c.x << "," << c.y;
        EXPECT_NEAR(hash01(c.x, c.y, c.seed), c.value, 1e-7f);
    }
}

TEST(MaterialPresets, ValueNoiseIsTheWrappedHashAtLatticePointsAndRepeats) {
    struct Case {
        float x, y;
        int period;
        int32_t wrappedX, wrappedY;
    };
    const Case cases[] = {
        {0, 0, 12, 0, 0}, {-1, 5, 12, 11, 5}, {13, -25, 12, 1, 11}, {255, 256, 256, 255, 0}, {-3, -3, 3, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(valueNoise(c.x, c.y, c.period, 7), hash01(c.wrappedX, c.wrappedY, 7)) << c.x << "," << c.y;
    }
    // Between lattice points: in 0..1, and the same one period further on.
    for (float x = -2.0f; x < 2.0f; x += 0.3125f) {
        const float y = 0.375f - x;
        const float n = valueNoise(x, y, 4, 11);
        EXPECT_GE(n, 0.0f);
        EXPECT_LE(n, 1.0f);
        EXPECT_EQ(valueNoise(x + 4.0f, y, 4, 11), n);
        EXPECT_EQ(valueNoise(x, y - 8.0f, 4, 11), n);
    }
}

TEST(MaterialPresets, TableHoldsTheNineNamesExactly) {
    const std::pair<const char*, float> expected[] = {
        {"Bricks", 6.0f}, {"Concrete", 2.5f}, {"Wood Floor", 3.0f}, {"Metal Plate", 5.0f}, {"Tiles", 5.0f},
        {"Marble", 0.6f}, {"Gravel", 7.0f},   {"Plaster", 1.5f},    {"Asphalt", 3.0f},
    };
    for (const auto& [name, strength] : expected) {
        const std::optional<Preset> preset = makePreset(name);
        ASSERT_TRUE(preset.has_value()) << name;
        EXPECT_NE(preset->pattern, nullptr);
        EXPECT_EQ(preset->normalStrength, strength) << name;
    }
    for (const char* other : {"", "bricks", "Bricks ", "WoodFloor", "Metal"}) {
        EXPECT_FALSE(makePreset(other).has_value()) << other;
    }
}

bool sameSample(const PresetSample& a, const PresetSample& b, float tolerance) {
    return std::fabs(a.red - b.red) <= tolerance && std::fabs(a.green - b.green) <= tolerance &&
           std::fabs(a.blue - b.blue) <= tolerance && std::fabs(a.height - b.height) <= tolerance &&
           std::fabs(a.roughness - b.roughness) <= tolerance && std::fabs(a.metallic - b.metallic) <= tolerance;
}

TEST(MaterialPresets, PatternsRepeatWherePromised) {
    // Terms built on wrapped noise repeat (the cell points' coordinates round
    // a little differently one period on); Marble's vein uses 6.2831 in place
    // of 2 pi, so it repeats only nearly. The per-row brick colour,
    // the tile colour, the wood boards and the brushed metal do not wrap.
    struct Case {
        const char* name;
        bool inU, inV;
        float tolerance;
    };
    const Case cases[] = {
        {"Bricks", true, false, 0.0f},  {"Concrete", true, true, 1e-5f}, {"Metal Plate", true, false, 0.0f},
        {"Marble", true, true, 2e-3f},  {"Gravel", true, true, 1e-5f},   {"Plaster", true, true, 0.0f},
        {"Asphalt", true, true, 1e-5f},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 24; ++i) {
            const float u = (static_cast<float>(i * 37 % 512) + 0.5f) / 512.0f;
            const float v = (static_cast<float>(i * 101 % 512) + 0.5f) / 512.0f;
            const PresetSample here = sampleOf(c.name, u, v);
            if (c.inU) {
                EXPECT_TRUE(sameSample(here, sampleOf(c.name, u + 1.0f, v), c.tolerance)) << c.name << " u " << u;
                EXPECT_TRUE(sameSample(here, sampleOf(c.name, u - 1.0f, v), c.tolerance)) << c.name << " u " << u;
            }
            if (c.inV) {
                EXPECT_TRUE(sameSample(here, sampleOf(c.name, u, v + 1.0f), c.tolerance)) << c.name << " v " << v;
            }
        }
    }
}

TEST(MaterialPresets, BricksShiftOddRowsByHalfABrick) {
    // Mid-row of row 0 (even) and row 1 (odd): the joint at u = 1/4 moves to
    // u = 1/8; mortar is rough (0.95), brick 0.82.
    const float row0 = 1.0f / 16.0f, row1 = 3.0f / 16.0f;
    EXPECT_FLOAT_EQ(sampleOf("Bricks", 0.25f, row0).roughness, 0.95f);
    EXPECT_FLOAT_EQ(sampleOf("Bricks", 0.125f, row0).roughness, 0.82f);
    EXPECT_FLOAT_EQ(sampleOf("Bricks", 0.125f, row1).roughness, 0.95f);
    EXPECT_FLOAT_EQ(sampleOf("Bricks", 0.25f, row1).roughness, 0.82f);

    // The brick colour factor E, recovered from a sample deep inside a brick
    // (height = 0.08 w + 1 there): the half brick at the right end of an odd
    // row (column 4) takes column 0's colour, so the row repeats across u = 1.
    const auto brickColour = [](float u, float v) {
        const PresetSample s = sampleOf("Bricks", u, v);
        const float w = (s.height - 1.0f) / 0.08f;
        return s.red / (0.36f * (0.3f * w + 0.85f));
    };
    const auto expected = [](int column, int row) { return 0.75f + 0.5f * hash01(column, row, 5); };
    EXPECT_NEAR(brickColour(0.05f, row1), expected(0, 1), 1e-4f);
    EXPECT_NEAR(brickColour(0.95f, row1), expected(0, 1), 1e-4f);
    EXPECT_NEAR(brickColour(0.2f, row1), expected(1, 1), 1e-4f);
    EXPECT_NEAR(brickColour(0.2f, row0), expected(0, 0), 1e-4f);
    EXPECT_NE(expected(0, 1), expected(1, 1));
}

TEST(MaterialPresets, OnlyMetalPlateIsMetallic) {
    for (const char* name :
         {"Bricks", "Concrete", "Wood Floor", "Metal Plate", "Tiles", "Marble", "Gravel", "Plaster", "Asphalt"}) {
        const float expected = std::string(name) == "Metal Plate" ? 1.0f : 0.0f;
        for (int i = 0; i < 16; ++i) {
            const float u = static_cast<float>(i) / 16.0f + 0.01f;
            EXPECT_EQ(sampleOf(name, u, 1.0f - u).metallic, expected) << name;
        }
    }
}

TEST(MaterialPresets, PatternsGiveTheSameNumbersEverywhere) {
    // A fingerprint of every pattern's exact sample bits on a 32 x 32 grid:
    // any change of evaluation order, constant or math library shows here.
    struct Case {
        const char* name;
        uint64_t fingerprint;
    };
    const Case cases[] = {
        {"Bricks", 7526441751650498955ull},     {"Concrete", 10896432937733807868ull},
        {"Wood Floor", 8828767271235212510ull}, {"Metal Plate", 9028165869470451574ull},
        {"Tiles", 16858735284297435438ull},     {"Marble", 11205434088776863648ull},
        {"Gravel", 1566419995480609342ull},     {"Plaster", 13999892151024033954ull},
        {"Asphalt", 16085106631558876530ull},
    };
    for (const Case& c : cases) {
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const PresetSample s = sampleOf(c.name, (x + 0.5f) / 32.0f, (y + 0.5f) / 32.0f);
                const float values[6] = {s.red, s.green, s.blue, s.height, s.roughness, s.metallic};
                for (float value : values) {
                    uint32_t bits = 0;
                    std::memcpy(&bits, &value, sizeof bits);
                    h = (h ^ bits) * 1099511628211ull;
                }
            }
        }
        EXPECT_EQ(h, c.fingerprint) << c.name;
    }
}

// A probe surface: flat at height 0 but for one bump (texel 0,0) and one pit
// (texel 256,256); roughness and metallic in three bands of columns; a
// colour with one channel in range and two out of it.
PresetSample probe(float u, float v) {
    const int x = static_cast<int>(u * N), y = static_cast<int>(v * N);
    PresetSample s;
    s.red = 0.25f;
    s.green = 1.5f;
    s.blue = -0.5f;
    s.height = x == 0 && y == 0 ? 1.0f : x == 256 && y == 256 ? -1.0f : 0.0f;
    s.roughness = x < 128 ? 0.02f : x < 256 ? 0.5f : 1.5f;
    s.metallic = x < 128 ? -0.5f : x < 256 ? 0.5f : 2.0f;
    return s;
}

TEST(MaterialPresets, BakeTurnsSamplesIntoTexels) {
    const MaterialPresets::PresetTexels t = MaterialPresets::bakeTexels(probe, 1.0f);
    ASSERT_EQ(t.albedo.size(), size_t(N) * N * 4);
    ASSERT_EQ(t.normal.size(), t.albedo.size());
    ASSERT_EQ(t.orm.size(), t.albedo.size());
    const auto texel = [](const std::vector<uint8_t>& texels, int x, int y) {
        const uint8_t* p = &texels[(size_t(y) * N + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    using V = std::vector<int>;
    // 0.25^(1/2.2) * 255 = 135.8; above 1 stores 255, below 0 stores 0.
    EXPECT_EQ(texel(t.albedo, 100, 100), (V{136, 255, 0, 255}));
    EXPECT_EQ(t.averageColor[0], 0.25f);
    EXPECT_EQ(t.averageColor[1], 1.5f);
    EXPECT_EQ(t.averageColor[2], -0.5f);

    struct Case {
        int x, y;
        V normal, orm;
        const char* what;
    };
    const Case cases[] = {
        {100, 100, {128, 128, 255, 255}, {255, 8, 0, 255}, "flat; roughness below 0.03 stores 8"},
        {200, 100, {128, 128, 255, 255}, {255, 128, 128, 255}, "middle band"},
        {300, 100, {128, 128, 255, 255}, {255, 255, 255, 255}, "values above 1 store 255"},
        {0, 0, {128, 128, 255, 255}, {255, 8, 0, 255}, "the bump itself: level, unoccluded"},
        {1, 0, {218, 128, 218, 255}, {255, 8, 0, 255}, "right of the bump"},
        {511, 0, {37, 128, 218, 255}, {255, 255, 255, 255}, "left of the bump across the edge"},
        {0, 1, {128, 218, 218, 255}, {255, 8, 0, 255}, "below the bump"},
        {0, 511, {128, 37, 218, 255}, {255, 8, 0, 255}, "above the bump across the edge"},
        {3, 0, {128, 128, 255, 255}, {170, 8, 0, 255}, "bump in the occlusion ring"},
        {509, 0, {128, 128, 255, 255}, {170, 255, 255, 255}, "ring wraps in x"},
        {0, 509, {128, 128, 255, 255}, {170, 8, 0, 255}, "ring wraps in y"},
        {509, 509, {128, 128, 255, 255}, {170, 255, 255, 255}, "ring wraps in both"},
        {256, 256, {128, 128, 255, 255}, {89, 255, 255, 255}, "the pit: occlusion below 0.35 stores 89"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texel(t.normal, c.x, c.y), c.normal) << c.what;
        EXPECT_EQ(texel(t.orm, c.x, c.y), c.orm) << c.what;
    }
}

} // namespace
