// The tree painters on the CPU: tileable noise, the card pictures, and the mip levels with their alpha coverage.

#include "world/trees/TreeTextures.h"

#include "world/WorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(TreeTextures, NoiseTilesAndStaysInRange) {
    const struct {
        int px, py;
        std::uint32_t seed;
    } periods[] = {{10, 3, 7}, {24, 6, 8}, {32, 16, 11}, {6, 48, 4}};
    for (const auto& p : periods) {
        for (float t = 0.0f; t < 3.0f; t += 0.37f) {
            EXPECT_FLOAT_EQ(Trees::tileNoise(0.0f, t, p.px, p.py, p.seed),
                            Trees::tileNoise(float(p.px), t, p.px, p.py, p.seed));
            EXPECT_FLOAT_EQ(Trees::tileNoise(t, -float(p.py), p.px, p.py, p.seed),
                            Trees::tileNoise(t, 0.0f, p.px, p.py, p.seed))
                << "negative lattice points wrap too";
            const float value = Trees::tileNoise(t * 3.1f, t * 1.7f, p.px, p.py, p.seed);
            EXPECT_GE(value, 0.0f);
            EXPECT_LE(value, 1.0f);
        }
    }
    // Bark repeats: column 0 continues column 255 for every noise component.
    const Trees::Pixels bark = Trees::paintNoiseBark(7, glm::vec3(0.34f, 0.26f, 0.19f));
    float seam = 0.0f;
    float inside = 0.0f;
    for (int row = 0; row < 256; ++row) {
        const auto at = [&](int column) { return bark[std::size_t(row) * 256 + std::size_t(column)]; };
        seam = std::max(seam, std::fabs(at(0).r - at(255).r));
        inside = std::max(inside, std::fabs(at(128).r - at(127).r));
    }
    EXPECT_LE(seam, inside * 1.5f + 1e-3f);
}

TEST(TreeTextures, CardsLeafTipAndNeedleOrder) {
    const Trees::Pixels leaves = Trees::paintLeafPixels(glm::vec3(0.38f, 0.52f, 0.17f), 11);
    ASSERT_EQ(leaves.size(), 65536u);
    // Texture v runs up the picture: image y 0.97 (the stem's foot) is near texture row 7, the tip near row 240.
    const auto alphaAt = [&](float x, float y) {
        const int row = 255 - int(y * 256.0f);
        return leaves[std::size_t(row) * 256 + std::size_t(x * 256.0f)].a;
    };
    EXPECT_EQ(alphaAt(0.5f, 0.96f), 1.0f) << "the stem";
    EXPECT_EQ(alphaAt(0.02f, 0.5f), 0.0f) << "the margin is transparent";
    EXPECT_GT(alphaAt(0.5f, 0.04f), 0.0f) << "the tip leaf points straight up the image";
    const Trees::Pixels needles = Trees::paintNeedlePixels(23);
    std::size_t opaque = 0;
    for (const glm::vec4& p : needles) {
        opaque += p.a == 1.0f;
    }
    EXPECT_GT(opaque, 2000u);
    EXPECT_LT(opaque, 40000u);
}

TEST(TreeTextures, MipLevelsKeepColourAndCoverage) {
    // One opaque green pixel in every 2 x 2 block of transparent black.
    Trees::Pixels sparse(65536, glm::vec4(0.0f));
    for (int row = 0; row < 256; row += 2) {
        for (int column = 0; column < 256; column += 2) {
            sparse[std::size_t(row) * 256 + std::size_t(column)] = glm::vec4(0.0f, 1.0f, 0.0f, 1.0f);
        }
    }
    const auto bark = Trees::mipLevels(sparse, false);
    ASSERT_EQ(bark.size(), 9u);
    EXPECT_EQ(bark[8].size(), 4u);
    const std::uint8_t* block = bark[1].data();
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 254) << "almost pure green: transparent black stays out";
    EXPECT_EQ(block[3], 64) << "alpha 0.25";
    // As a card, every level keeps level 0's coverage (a quarter of the pixels pass 0.5).
    const auto cards = Trees::mipLevels(sparse, true);
    for (std::size_t level = 1; level < 8; ++level) {
        std::size_t passing = 0;
        for (std::size_t i = 3; i < cards[level].size(); i += 4) {
            passing += cards[level][i] > 127;
        }
        EXPECT_GE(double(passing) / double(cards[level].size() / 4), 0.25) << level;
    }
    // A card with no pixel above 0.5 ends every halving at 4 / 4096: no alpha survives.
    const auto faint = Trees::mipLevels(Trees::Pixels(65536, glm::vec4(1.0f, 1.0f, 1.0f, 0.4f)), true);
    EXPECT_EQ(faint[0][3], 102);
    for (std::size_t level = 1; level < 9; ++level) {
        EXPECT_EQ(faint[level][3], 0) << level;
    }
}

TEST(TreeTextures, PaintedBytesAreTheSameOnEveryRun) {
    const struct {
        const char* name;
        Trees::Pixels pixels;
        bool cards;
        std::uint64_t digest;
    } textures[] = {
        {"oak bark", Trees::paintNoiseBark(7, glm::vec3(0.34f, 0.26f, 0.19f)), false, 16313809159903793814ull},
        {"pine bark", Trees::paintNoiseBark(9, glm::vec3(0.42f, 0.25f, 0.16f)), false, 7738708522794699851ull},
        {"birch bark", Trees::paintBirchBark(), false, 6729134533737618993ull},
        {"oak leaves", Trees::paintLeafPixels(glm::vec3(0.38f, 0.52f, 0.17f), 11), true, 13405703359429567402ull},
        {"birch leaves", Trees::paintLeafPixels(glm::vec3(0.5f, 0.64f, 0.22f), 37), true, 4496012817570337534ull},
        {"needles", Trees::paintNeedlePixels(23), true, 3997743750445644708ull},
    };
    for (const auto& t : textures) {
        std::uint64_t value = 0xcbf29ce484222325ull;
        for (const auto& level : Trees::mipLevels(t.pixels, t.cards)) {
            value = TestSupport::digest(level, value);
        }
        EXPECT_EQ(value, t.digest) << t.name;
    }
}

} // namespace
