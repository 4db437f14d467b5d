// The landscape's stored forms: Base64, the height and weight codecs, chunk sizes, the chunk list and the layer
// and hole counts.

#include "world/Landscape.h"
#include "scene/LandscapeComponents.h"

#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include <string>

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

TEST(Landscape, Base64BothWays) {
    const std::pair<const char*, const char*> known[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
                                                         {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : known) {
        const auto bytes = bytesOf(plain);
        EXPECT_EQ(Landscape::base64Encode(bytes.data(), bytes.size()), encoded);
        EXPECT_EQ(Landscape::base64Decode(encoded), bytes);
    }
    // Characters outside the alphabet are skipped; bits left over are dropped.
    EXPECT_EQ(Landscape::base64Decode(" Zm\n9v=Y!g"), bytesOf("foob"));
    EXPECT_EQ(Landscape::base64Decode("Zm9vY"), bytesOf("foo"));
    EXPECT_EQ(Landscape::base64Decode("Zm9vYmFy", 4), bytesOf("foob"));
}

TEST(Landscape, ChunkQuadsTable) {
    // Each candidate in turn, with resolution − 1 a multiple of it that no earlier candidate takes.
    const std::pair<int, int> cases[] = {
        {257, 32},  {2049, 32},   {3073, 48},   {4097, 64}, {505, 36},  {2201, 40}, {2563, 42}, {3529, 56}, {1709, 28},
        {1465, 24}, {977, 16},    {3844, 63},   {4393, 72}, {5125, 84}, {5857, 96}, {1282, 21}, {733, 12},  {489, 8},
        {1009, 48}, {8193, 8192}, {1010, 1009}, {18, 17},   {2, 1},     {1, 1},     {0, 1},     {-5, 1}};
    for (const auto& [resolution, quads] : cases) {
        EXPECT_EQ(Landscape::chunkQuadsFor(resolution), quads) << resolution;
    }
}

TEST(Landscape, HeightCodecKeepsHalfAStepAndBounds) {
    LandscapeComponent land;
    land.resolution = 3;
    land.heights = {-2.0f, 0.0f, 1.0f, 3.0f, 2.5f, -1.0f, 0.1f, 0.2f, 0.3f};
    float low = 0.0f;
    float high = 0.0f;
    const std::string text = Landscape::encodeHeights(land, low, high);
    EXPECT_EQ(low, -2.0f);
    EXPECT_EQ(high, 3.0f);
    LandscapeComponent back;
    back.resolution = 3;
    back.chunkQuads = 2;
    const int changes = back.changeCount;
    Landscape::decodeHeights(back, text, low, high);
    ASSERT_EQ(back.heights.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(back.heights[i], land.heights[i], 5.0f / 65535.0f / 2.0f) << i;
    }
    EXPECT_EQ(back.heights[0], -2.0f);
    EXPECT_EQ(back.heights[3], 3.0f);
    EXPECT_EQ(back.changeCount, changes + 1);
    EXPECT_EQ(back.chunkMeshes.size(), 1u);

    // A short text leaves the rest at 0; a long one is cut.
    Landscape::decodeHeights(back, text.substr(0, 4), low, high);
    EXPECT_EQ(back.heights.size(), 9u);
    EXPECT_EQ(back.heights[0], -2.0f);
    EXPECT_EQ(back.heights[2], 0.0f);
    back.resolution = 2;
    Landscape::decodeHeights(back, text, low, high);
    EXPECT_EQ(back.heights.size(), 4u);
    EXPECT_EQ(back.heights[3], 3.0f);

    LandscapeComponent empty;
    EXPECT_EQ(Landscape::encodeHeights(empty, low, high), "");
    EXPECT_EQ(low, 0.0f);
    EXPECT_EQ(high, 0.0f);
}

TEST(Landscape, WeightCodecsCutOrFill) {
    LandscapeComponent land;
    land.resolution = 2;
    land.weights = {1, 2, 3, 4, 5};
    const std::string text = Landscape::encodeWeights(land);
    Landscape::decodeWeights(land, text);
    EXPECT_EQ(land.weights, std::vector<std::uint8_t>({1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    land.weights2.assign(16, 0);
    EXPECT_EQ(Landscape::encodeWeights2(land), "");
    Landscape::decodeWeights2(land, "");
    EXPECT_TRUE(land.weights2.empty());
    std::vector<std::uint8_t> many(40, 9);
    Landscape::decodeWeights2(land, Landscape::base64Encode(many.data(), many.size()));
    EXPECT_EQ(land.weights2, std::vector<std::uint8_t>(16, 9));
    Landscape::decodeWeights(land, "");
    EXPECT_EQ(land.weights, std::vector<std::uint8_t>(16, 0));
}

TEST(Landscape, LayerAndHoleCounts) {
    LandscapeComponent land;
    EXPECT_EQ(land.layerCount(), 4);
    EXPECT_EQ(land.holeCount(), 0u);
    land.holes = {0, 1, 0, 7};
    EXPECT_EQ(land.holeCount(), 2u);
    land.layerTextures[4] = "a.png";
    EXPECT_EQ(land.layerCount(), 5);
    land.layerTextures[4].clear();
    land.weights2 = {0, 0, 0, 0, 0, 0, 3, 0};
    EXPECT_EQ(land.layerCount(), 7);
    // The weights part is cached until the change count or the size moves.
    land.weights2[7] = 1;
    EXPECT_EQ(land.layerCount(), 7);
    ++land.changeCount;
    EXPECT_EQ(land.layerCount(), 8);
    land.weights2.assign(8, 0);
    ++land.changeCount;
    EXPECT_EQ(land.layerCount(), 4);
    land.layerTextures[7] = "b.png";
    EXPECT_EQ(land.layerCount(), 8);
}

TEST(Landscape, TextureRectSuffix) {
    struct Row {
        const char* text;
        bool split;
        const char* path;
        glm::vec4 rect;
    };
    const glm::vec4 whole(0.0f, 0.0f, 1.0f, 1.0f);
    for (const Row& row : {
             Row{"maps/ground.png#rect=0.25,0.5,0.5,0.125", true, "maps/ground.png", {0.25f, 0.5f, 0.5f, 0.125f}},
             Row{"a#rect=1,2,3,4#rect=0,0,0.5,0.5", true, "a#rect=1,2,3,4", {0.0f, 0.0f, 0.5f, 0.5f}},
             Row{"maps/ground.png", false, "keep", whole},
             Row{"a#rect=1,2,3", false, "keep", whole},
             Row{"a#rect=1;2;3;4", false, "keep", whole},
             Row{"a#rect=nan,0,1,1", false, "keep", whole},
             Row{"a#rect=1e39,0,1,1", false, "keep", whole},
         }) {
        std::string path = "keep";
        glm::vec4 rect = whole;
        EXPECT_EQ(Landscape::splitTextureRect(row.text, path, rect), row.split) << row.text;
        EXPECT_EQ(path, row.path) << row.text;
        EXPECT_EQ(rect, row.rect) << row.text;
    }
}

} // namespace
