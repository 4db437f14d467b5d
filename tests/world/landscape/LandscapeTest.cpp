// The landscape's stored forms: Base64, the height and weight codecs, chunk sizes, the chunk list and the layer
// and hole counts.

#include "world/landscape/Landscape.h"

#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <glm/vec4.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include <string>

using nlohmann::json;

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
    EXPECT_EQ(Landscape::layerCount(land), 4);
    EXPECT_EQ(Landscape::holeCount(land), 0u);
    land.holes = {0, 1, 0, 7};
    EXPECT_EQ(Landscape::holeCount(land), 2u);
    land.layerTextures[4] = "a.png";
    EXPECT_EQ(Landscape::layerCount(land), 5);
    land.layerTextures[4].clear();
    land.weights2 = {0, 0, 0, 0, 0, 0, 3, 0};
    EXPECT_EQ(Landscape::layerCount(land), 7);
    // The weights part is cached until the change count or the size moves.
    land.weights2[7] = 1;
    EXPECT_EQ(Landscape::layerCount(land), 7);
    ++land.changeCount;
    EXPECT_EQ(Landscape::layerCount(land), 8);
    land.weights2.assign(8, 0);
    ++land.changeCount;
    EXPECT_EQ(Landscape::layerCount(land), 4);
    land.layerTextures[7] = "b.png";
    EXPECT_EQ(Landscape::layerCount(land), 8);
}

TEST(Landscape, CodecsThroughTheEntityObject) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Ground", 3);
    LandscapeComponent& land = scene.registry.emplace<LandscapeComponent>(actor);
    land.resolution = 33;
    land.size = 64.0f;
    land.chunkQuads = 32;
    for (int i = 0; i < 33 * 33; ++i) {
        land.heights.push_back(-10.0f + 40.0f * float((i * 7919) % 1089) / 1088.0f);
    }
    land.weights.assign(33 * 33 * 4, 7);
    land.weights2.assign(33 * 33 * 4, 0);
    const json written = scene.writeEntity(actor);
    EXPECT_FALSE(written["landscape"].contains("weights2")) << "no layer 5..8 is painted";
    EXPECT_FALSE(written["landscape"].contains("holes"));
    EXPECT_EQ(written["landscape"]["heightMin"], -10.0);
    EXPECT_EQ(written["landscape"]["heightMax"], 30.0);
    Scene other;
    const LandscapeComponent& back = other.registry.get<LandscapeComponent>(other.entityFromJson(written, true));
    ASSERT_EQ(back.heights.size(), land.heights.size());
    float worst = 0.0f;
    for (std::size_t i = 0; i < land.heights.size(); ++i) {
        worst = std::max(worst, std::fabs(back.heights[i] - land.heights[i]));
        if (land.heights[i] == -10.0f || land.heights[i] == 30.0f) {
            EXPECT_EQ(back.heights[i], land.heights[i]) << "the bounds come back exactly";
        }
    }
    EXPECT_LE(worst, 40.0f / 65535.0f);
    EXPECT_TRUE(back.weights2.empty());
    EXPECT_EQ(back.weights, land.weights);

    const json holes = json::parse(R"({"landscape": {"resolution": 257, "holes": [3, -1, 2.5, 99999999]}})");
    const LandscapeComponent& holed = other.registry.get<LandscapeComponent>(other.entityFromJson(holes, false));
    EXPECT_EQ(holed.holes.size(), 256u * 256u);
    EXPECT_EQ(Landscape::holeCount(holed), 1u);
    EXPECT_EQ(holed.holes[3], 1);
    EXPECT_EQ(holed.heights.size(), 257u * 257u) << "no heights text: a flat landscape";
}

} // namespace
