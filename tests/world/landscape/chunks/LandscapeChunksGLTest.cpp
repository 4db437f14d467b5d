// A landscape's chunk meshes, their levels of detail and flags, the weight textures on the software GPU, and the
// automatic painting from a colour map.

#include "world/landscape/chunks/LandscapeChunks.h"

#include "assets/mesh/Mesh.h"
#include "scene/LandscapeComponents.h"
#include "world/WorldGLSupport.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeEdits.h"

#include <glad/gl.h>
#include <gtest/gtest.h>

#include <numeric>

namespace {

LandscapeComponent gentleLand(int resolution, int chunkQuads) {
    LandscapeComponent land;
    land.resolution = resolution;
    land.size = float(resolution - 1);
    land.chunkQuads = chunkQuads;
    const std::size_t n = std::size_t(resolution);
    land.heights.resize(n * n);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            land.heights[r * n + c] = 3.0f * std::sin(float(c) * 0.21f) * std::cos(float(r) * 0.17f);
        }
    }
    land.weights.assign(n * n * 4, 0);
    for (std::size_t i = 0; i < land.weights.size(); i += 4) {
        land.weights[i] = 255;
    }
    return land;
}

std::vector<std::uint8_t> readTexture(std::uint32_t texture, int side) {
    std::vector<std::uint8_t> bytes(std::size_t(side) * std::size_t(side) * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return bytes;
}

class LandscapeChunksGLTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(TestSupport::worldRenderer(), nullptr); }
};

TEST_F(LandscapeChunksGLTest, ChunkLayoutHolesAndLevels) {
    LandscapeComponent land = gentleLand(257, 32);
    Landscape::rebuildChunks(land, false);
    ASSERT_EQ(land.chunkMeshes.size(), 64u);
    for (const auto& mesh : land.chunkMeshes) {
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->name, "LandscapeChunk");
        EXPECT_EQ(mesh->vertices.size(), 33u * 33u);
        EXPECT_EQ(mesh->indices.size(), 2048u * 3u);
        EXPECT_NE(mesh->vao, 0u);
    }
    EXPECT_EQ(land.chunkDirty, std::vector<std::uint8_t>(64, 2)) << "quick: levels of detail still to come";
    const MeshVertex& v = land.chunkMeshes[9]->vertices[33 + 2]; // chunk (1, 1), local (2, 1)
    EXPECT_EQ(v.position.x, 34.0f - 128.0f);
    EXPECT_EQ(v.position.z, 33.0f - 128.0f);
    EXPECT_EQ(v.uv, glm::vec2(34.0f / 256.0f, 33.0f / 256.0f));
    EXPECT_EQ(v.position.y, land.heights[33 * 257 + 34]);

    // A full rebuild makes the levels without any edit in between, aiming at 35 %, 12.25 % and 4.29 %.
    Landscape::rebuildChunks(land, true);
    EXPECT_EQ(land.chunkDirty, std::vector<std::uint8_t>(64, 0));
    const Mesh& chunk = *land.chunkMeshes[27];
    ASSERT_GE(chunk.lods.size(), 2u);
    EXPECT_LE(chunk.lods.size(), 4u);
    EXPECT_EQ(chunk.lods[0].indexCount, 6144u);
    EXPECT_LE(chunk.lods[1].indexCount, 6144u * 35u / 100u + 3u);
    for (std::size_t level = 2; level < chunk.lods.size(); ++level) {
        EXPECT_LT(chunk.lods[level].indexCount, chunk.lods[level - 1].indexCount) << level;
    }
    // The locked border: every level keeps the chunk's outer vertices.
    std::vector<bool> used(chunk.vertices.size(), false);
    const MeshLod& coarsest = chunk.lods.back();
    for (std::uint32_t i = 0; i < coarsest.indexCount; ++i) {
        used[chunk.indices[coarsest.firstIndex + i]] = true;
    }
    for (std::uint32_t k = 0; k <= 32; ++k) {
        EXPECT_TRUE(used[k] && used[32 * 33 + k] && used[k * 33] && used[k * 33 + 32]) << k;
    }

    // A chunk of at most 4,499 indices keeps level 0 only; an all-hole chunk holds one degenerate triangle.
    LandscapeComponent small = gentleLand(55, 27);
    small.holes.assign(54u * 54u, 0);
    for (int r = 0; r < 27; ++r) {
        for (int c = 27; c < 54; ++c) {
            small.holes[std::size_t(r) * 54 + std::size_t(c)] = 1;
        }
    }
    Landscape::rebuildChunks(small, true);
    ASSERT_EQ(small.chunkMeshes.size(), 4u);
    EXPECT_EQ(small.chunkMeshes[0]->lods.size(), 1u);
    EXPECT_EQ(small.chunkMeshes[0]->indices.size(), 4374u);
    EXPECT_EQ(small.chunkMeshes[1]->indices, (std::vector<std::uint32_t>{0, 0, 0}));
    Landscape::releaseChunks(small);
    Landscape::releaseChunks(land);
}

TEST_F(LandscapeChunksGLTest, OnlyFlaggedChunksAreRebuilt) {
    LandscapeComponent land = gentleLand(129, 32);
    Landscape::rebuildChunks(land, true);
    std::vector<const void*> before;
    std::vector<std::uint64_t> sums;
    for (const auto& mesh : land.chunkMeshes) {
        before.push_back(mesh.get());
        sums.push_back(std::accumulate(mesh->indices.begin(), mesh->indices.end(), std::uint64_t(0)));
    }
    // One sample inside chunk (2, 1), away from its edges.
    Landscape::flattenRect(land, glm::vec2(80.0f - 64.0f, 40.0f - 64.0f), glm::vec2(80.0f - 64.0f, 40.0f - 64.0f), 9.0f,
                           0.0f);
    const std::vector<std::uint8_t> flagged = land.chunkDirty;
    EXPECT_EQ(std::count(flagged.begin(), flagged.end(), 1), 1);
    EXPECT_EQ(flagged[1 * 4 + 2], 1);
    Landscape::rebuildChunks(land, false);
    for (std::size_t i = 0; i < land.chunkMeshes.size(); ++i) {
        EXPECT_EQ(land.chunkMeshes[i].get(), before[i]) << "meshes are refilled, not replaced";
        EXPECT_EQ(land.chunkDirty[i], i == 6 ? 2 : 0) << i;
        if (i != 6) {
            EXPECT_EQ(std::accumulate(land.chunkMeshes[i]->indices.begin(), land.chunkMeshes[i]->indices.end(),
                                      std::uint64_t(0)),
                      sums[i])
                << "untouched chunk " << i << " keeps its levels";
        }
    }
    EXPECT_EQ(land.chunkMeshes[6]->lods.size(), 1u);
    Landscape::releaseChunks(land);
    EXPECT_TRUE(land.chunkMeshes.empty());
    Landscape::rebuildChunks(land, true);
    EXPECT_EQ(land.chunkMeshes.size(), 16u) << "a released list is laid out again";
    Landscape::releaseChunks(land);
}

TEST_F(LandscapeChunksGLTest, WeightTextures) {
    LandscapeComponent land = gentleLand(33, 32);
    land.weights[4 * 5 + 2] = 77;
    Landscape::rebuildChunks(land, false);
    ASSERT_NE(land.weightTexture, 0u);
    EXPECT_EQ(land.weightTexture2, 0u);
    EXPECT_FALSE(land.gpuDirty);
    EXPECT_EQ(readTexture(land.weightTexture, 33), land.weights);

    // Painting layer 6 makes the second texture; erasing it again deletes it.
    Landscape::BrushDab paint;
    paint.kind = Landscape::BrushKind::Paint;
    paint.layer = 5;
    paint.radius = 4.0f;
    Landscape::applyBrush(land, glm::vec3(0.0f), paint);
    Landscape::rebuildChunks(land, false);
    ASSERT_NE(land.weightTexture2, 0u);
    EXPECT_EQ(readTexture(land.weightTexture2, 33), land.weights2);
    paint.invert = true;
    paint.scale1 = 10.0f;
    Landscape::applyBrush(land, glm::vec3(0.0f), paint);
    ASSERT_EQ(std::accumulate(land.weights2.begin(), land.weights2.end(), 0), 0);
    Landscape::rebuildChunks(land, false);
    EXPECT_EQ(land.weightTexture2, 0u);

    // A new resolution makes textures of the new size.
    Landscape::generate(land, 17, 16.0f, 4u, 2.0f);
    Landscape::rebuildChunks(land, false);
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, land.weightTexture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 17);
    const std::uint32_t texture = land.weightTexture;
    Landscape::releaseChunks(land);
    EXPECT_EQ(land.weightTexture, 0u);
    EXPECT_FALSE(glIsTexture(texture));
}

TEST(LandscapePainting, ColourMapFillsWhatIsUnpainted) {
    LandscapeComponent land;
    land.resolution = 2;
    land.weights = {255, 0, 0, 0, 200, 53, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0};
    const std::vector<glm::vec3> grey(4, glm::vec3(0.5f));
    const std::vector<glm::vec3> tints = {glm::vec3(0.1f), glm::vec3(0.45f), glm::vec3(0.9f), glm::vec3(0.3f)};
    const std::vector<std::uint8_t> painted = Landscape::weightsFromColorMap(land, grey, 2, tints);
    EXPECT_EQ(std::vector<std::uint8_t>(painted.begin(), painted.begin() + 8),
              std::vector<std::uint8_t>(land.weights.begin(), land.weights.begin() + 8))
        << "253 or more painted: unchanged";
    // Grey over grey tints: shares by brightness, the leftover to the nearest in brightness (0.45 x 3 against 1.5).
    const auto score = [](float tint) { return std::exp(-5.0f * std::pow((1.5f - 3.0f * tint) / 3.0f, 2.0f)); };
    const float total = score(0.1f) + score(0.45f) + score(0.9f) + score(0.3f);
    int sum = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        sum += painted[8 + k];
        const int share = int(score(tints[k].r) * 255.0f / total);
        EXPECT_NEAR(painted[8 + k], share, k == 1 ? 4 : 0) << k;
    }
    EXPECT_EQ(sum, 255);
    EXPECT_GT(painted[9], painted[11]);
    EXPECT_EQ(painted[12] + painted[13] + painted[14] + painted[15], 255);
    EXPECT_EQ(land.weights[8], 0) << "the landscape itself is left alone";

    std::vector<std::uint8_t> second;
    const std::vector<glm::vec3> wide = {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1),
                                         glm::vec3(1, 1, 0), glm::vec3(0.5f, 0.5f, 0.5f), glm::vec3(0, 1, 1)};
    const std::vector<std::uint8_t> first = Landscape::weightsFromColorMapWide(land, grey, 2, wide, 6, second);
    ASSERT_EQ(second.size(), 16u);
    EXPECT_GT(second[8], 200) << "the grey tint of layer 5 takes a grey sample";
    EXPECT_EQ(Landscape::weightsFromColorMap(land, grey, 3, tints), land.weights) << "a grid too small paints nothing";
}

} // namespace
