// Brush dabs, the chunk flags they set, and the terrain generator.

#include "scene/LandscapeComponents.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeEdits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using Landscape::BrushDab;
using Landscape::BrushKind;

/// 65 samples a side over 64 m (1 m apart), 2 x 2 chunks of 32 quads, heights from `height(x, z)`.
LandscapeComponent gridLand(float (*height)(float, float)) {
    LandscapeComponent land;
    land.resolution = 65;
    land.size = 64.0f;
    land.chunkQuads = 32;
    land.heights.resize(65 * 65);
    for (int r = 0; r < 65; ++r) {
        for (int c = 0; c < 65; ++c) {
            land.heights[std::size_t(r) * 65 + std::size_t(c)] = height(float(c) - 32.0f, float(r) - 32.0f);
        }
    }
    land.weights.assign(65 * 65 * 4, 0);
    for (std::size_t i = 0; i < land.weights.size(); i += 4) {
        land.weights[i] = 255;
    }
    Landscape::resizeChunks(land);
    std::fill(land.chunkDirty.begin(), land.chunkDirty.end(), 0);
    return land;
}

float flat(float, float) {
    return 0.0f;
}

float slope(float x, float z) {
    return 0.3f * x - 0.2f * z + 4.0f;
}

BrushDab dabAt(BrushKind kind, float x, float z, float radius) {
    BrushDab dab;
    dab.kind = kind;
    dab.centre = glm::vec3(x, 0.0f, z);
    dab.radius = radius;
    return dab;
}

TEST(LandscapeEdits, SculptSmoothFlatten) {
    LandscapeComponent land = gridLand(flat);
    const glm::vec3 at(100.0f, 7.0f, -50.0f); // the landscape's world position
    BrushDab sculpt = dabAt(BrushKind::Sculpt, 103.0f, -48.0f, 4.0f);
    Landscape::applyBrush(land, at, sculpt);
    EXPECT_EQ(land.heightAt(3.0f, 2.0f), 12.0f) << "the centre rises by exactly 12 m";
    EXPECT_EQ(land.heightAt(7.0f, 2.0f), 0.0f) << "nothing at the radius";
    EXPECT_GT(land.heightAt(5.0f, 2.0f), 0.0f);
    sculpt.invert = true;
    Landscape::applyBrush(land, at, sculpt);
    EXPECT_EQ(land.heightAt(3.0f, 2.0f), 0.0f);

    LandscapeComponent tilted = gridLand(slope);
    const std::vector<float> before = tilted.heights;
    BrushDab smooth = dabAt(BrushKind::Smooth, 0.0f, 0.0f, 10.0f);
    smooth.scale1 = 2.0f;
    Landscape::applyBrush(tilted, glm::vec3(0.0f), smooth);
    for (std::size_t i = 0; i < before.size(); ++i) {
        ASSERT_NEAR(tilted.heights[i], before[i], 1e-4f) << "a smoothed plane stays a plane";
    }

    BrushDab flatten = dabAt(BrushKind::Flatten, 0.0f, 0.0f, 5.0f);
    flatten.scale1 = 0.5f;
    flatten.scale2 = 0.25f; // strength 1/8: the centre reaches the target
    flatten.targetHeight = -3.5f;
    Landscape::applyBrush(tilted, glm::vec3(0.0f), flatten);
    EXPECT_EQ(tilted.heightAt(0.0f, 0.0f), -3.5f);
    EXPECT_NE(tilted.heightAt(3.0f, 0.0f), -3.5f);
}

TEST(LandscapeEdits, PaintingKeepsWeightsSummed) {
    LandscapeComponent land = gridLand(flat);
    BrushDab paint = dabAt(BrushKind::Paint, 0.0f, 0.0f, 6.0f);
    paint.layer = 5; // paint layer 6
    EXPECT_EQ(Landscape::layerCount(land), 4);
    Landscape::applyBrush(land, glm::vec3(0.0f), paint);
    ASSERT_EQ(land.weights2.size(), land.weights.size()) << "layer 6 makes the second weights";
    const std::size_t middle = (32 * 65 + 32) * 4;
    EXPECT_EQ(land.weights2[middle + 1], 255);
    EXPECT_EQ(land.weights[middle], 0);
    EXPECT_GE(Landscape::layerCount(land), 6);
    EXPECT_TRUE(land.gpuDirty);
    const std::size_t rim = (32 * 65 + 36) * 4;
    const int sum = std::accumulate(land.weights.begin() + std::ptrdiff_t(rim), land.weights.begin() + std::ptrdiff_t(rim + 4), 0) +
                    std::accumulate(land.weights2.begin() + std::ptrdiff_t(rim), land.weights2.begin() + std::ptrdiff_t(rim + 4), 0);
    EXPECT_NEAR(sum, 255, 2);
    // Erasing layer 1 where nothing else has weight leaves less than full weight.
    LandscapeComponent bare = gridLand(flat);
    BrushDab erase = dabAt(BrushKind::Paint, 0.0f, 0.0f, 6.0f);
    erase.layer = -4; // clamped to layer 1
    erase.invert = true;
    erase.scale1 = 0.1f;
    Landscape::applyBrush(bare, glm::vec3(0.0f), erase);
    EXPECT_LT(bare.weights[middle], 255);
    EXPECT_EQ(bare.weights[middle + 1] + bare.weights[middle + 2] + bare.weights[middle + 3], 0);
    EXPECT_TRUE(bare.weights2.empty()) << "layers 1..4 alone leave the second weights alone";
}

TEST(LandscapeEdits, HolesAndChunkFlags) {
    LandscapeComponent land = gridLand(flat);
    BrushDab holes = dabAt(BrushKind::Holes, 10.0f, 10.0f, 2.0f);
    holes.invert = true;
    Landscape::applyBrush(land, glm::vec3(0.0f), holes);
    EXPECT_TRUE(land.holes.empty()) << "nothing to fill";
    holes.invert = false;
    Landscape::applyBrush(land, glm::vec3(0.0f), holes);
    ASSERT_EQ(land.holes.size(), 64u * 64u);
    EXPECT_TRUE(land.isHole(10.0f, 10.0f));
    EXPECT_EQ(land.chunkDirty, (std::vector<std::uint8_t>{0, 0, 0, 1})) << "only the chunk under the dab";
    holes.invert = true;
    Landscape::applyBrush(land, glm::vec3(0.0f), holes);
    EXPECT_EQ(Landscape::holeCount(land), 0u);
    EXPECT_EQ(land.holes.size(), 64u * 64u) << "a brushed mask stays in place";

    // A one-sample edit flags the chunks whose normals read it: the sample (32, 10) borders both columns.
    std::fill(land.chunkDirty.begin(), land.chunkDirty.end(), 0);
    Landscape::flattenRect(land, glm::vec2(0.0f, -22.0f), glm::vec2(0.0f, -22.0f), 1.0f, 0.0f);
    EXPECT_EQ(land.chunkDirty, (std::vector<std::uint8_t>{1, 1, 0, 0}));
    std::fill(land.chunkDirty.begin(), land.chunkDirty.end(), 0);
    Landscape::flattenRect(land, glm::vec2(-20.0f, 20.0f), glm::vec2(-20.0f, 20.0f), 1.0f, 0.0f);
    EXPECT_EQ(land.chunkDirty, (std::vector<std::uint8_t>{0, 0, 1, 0}));
}

TEST(LandscapeEdits, BrokenDabsDoNothing) {
    const struct {
        const char* name;
        glm::vec3 centre;
        float radius;
        bool changesHeights;
    } dabs[] = {
        {"NaN centre", glm::vec3(NAN, 0.0f, 0.0f), 4.0f, false},
        {"NaN radius", glm::vec3(0.0f), NAN, false},
        {"far away", glm::vec3(1e30f, 0.0f, 1e30f), 4.0f, false},
        {"a million metres wide", glm::vec3(0.0f), 1e6f, true},
    };
    for (const auto& d : dabs) {
        LandscapeComponent land = gridLand(flat);
        BrushDab dab = dabAt(BrushKind::Sculpt, d.centre.x, d.centre.z, d.radius);
        Landscape::applyBrush(land, glm::vec3(0.0f), dab);
        const bool changed = std::any_of(land.heights.begin(), land.heights.end(), [](float h) { return h != 0.0f; });
        EXPECT_EQ(changed, d.changesHeights) << d.name;
    }
    LandscapeComponent empty;
    Landscape::applyBrush(empty, glm::vec3(0.0f), dabAt(BrushKind::Sculpt, 0.0f, 0.0f, 4.0f));
    EXPECT_TRUE(empty.heights.empty());
}

TEST(LandscapeEdits, GeneratedTerrain) {
    LandscapeComponent a;
    LandscapeComponent b;
    LandscapeComponent c;
    ASSERT_TRUE(Landscape::generate(a, 129, 256.0f, 12345u, 20.0f));
    ASSERT_TRUE(Landscape::generate(b, 129, 256.0f, 12345u + 101u * 37u, 20.0f));
    ASSERT_TRUE(Landscape::generate(c, 129, 256.0f, 12346u, 20.0f));
    EXPECT_EQ(a.heights, b.heights) << "seeds equal modulo 101 and 37 agree";
    EXPECT_NE(a.heights, c.heights);
    EXPECT_EQ(a.heights[64 * 129 + 64], 0.0f) << "the middle at height 0";
    EXPECT_EQ(a.heights.size(), 129u * 129u);
    EXPECT_EQ(a.weights[0], 255);
    EXPECT_EQ(a.weights[1], 0);
    EXPECT_TRUE(a.holes.empty());
    EXPECT_EQ(a.chunkDirty.size(), 16u);
    const auto [low, high] = std::minmax_element(a.heights.begin(), a.heights.end());
    EXPECT_GT(*high - *low, 5.0f);
    for (const int resolution : {1, 0, 8194}) {
        LandscapeComponent refused = a;
        EXPECT_FALSE(Landscape::generate(refused, resolution, 256.0f, 1u, 20.0f)) << resolution;
        EXPECT_EQ(refused.heights, a.heights);
    }
    EXPECT_FALSE(Landscape::generate(c, 65, NAN, 1u, 20.0f));
}

} // namespace
