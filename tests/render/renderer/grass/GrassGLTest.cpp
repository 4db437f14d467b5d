#include "render/renderer/Grass.h"

#include "GLTestSupport.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/Renderer.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

/// A landscape of `resolution` samples a side over `size` metres at the origin, heights from `height(x, z)`
/// (metres relative to the actor), every sample painted `paint` on layer `layer`.
LandscapeComponent makeLand(int resolution, float size, uint8_t paint = 255, int layer = 0,
                            const std::function<float(float, float)>& height = nullptr) {
    LandscapeComponent land;
    land.resolution = resolution;
    land.size = size;
    const size_t n = static_cast<size_t>(resolution);
    land.heights.assign(n * n, 0.0f);
    land.weights.assign(n * n * 4, 0);
    const float step = size / static_cast<float>(resolution - 1);
    for (size_t row = 0; row < n; ++row) {
        for (size_t column = 0; column < n; ++column) {
            const float x = -0.5f * size + step * static_cast<float>(column);
            const float z = -0.5f * size + step * static_cast<float>(row);
            land.heights[row * n + column] = height ? height(x, z) : 0.0f;
            land.weights[(row * n + column) * 4 + static_cast<size_t>(layer)] = paint;
        }
    }
    return land;
}

class GrassGLTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        grass_.buildClump();
    }
    void TearDown() override {
        grass_.release();
        GLTest::TearDown();
    }

    /// The instances of one tile of `land` (at the origin) built by the grass renderer.
    std::vector<GrassInstance> build(const LandscapeComponent& land, int tileX, int tileZ, const GrassSettings& type,
                                     float spacing = 0.0f, uint32_t seed = 0, float y = 0.0f) {
        TransformComponent transform;
        transform.position.y = y;
        GrassTile tile;
        grass_.generateTile(tile, land, transform, tileX, tileZ, type, spacing, seed);
        EXPECT_EQ(tile.count, static_cast<int32_t>(grass_.lastInstances().size()));
        tile.release();
        return grass_.lastInstances();
    }

    entt::entity addLandscape(LandscapeComponent land, glm::vec3 position = glm::vec3(0.0f)) {
        const entt::entity entity = scene_.createEntity("Land");
        scene_.registry.get<TransformComponent>(entity).position = position;
        scene_.registry.emplace<LandscapeComponent>(entity, std::move(land));
        return entity;
    }

    GrassRenderer grass_;
    Scene scene_;
    std::vector<GrassBatch> batches_;
};

GrassSettings ownType(float density) {
    GrassSettings type;
    type.density = density;
    return type;
}

TEST(GrassRules, BladesPerSideAndSlopeLimitFollowTheTypeAndAreCapped) {
    const struct {
        float density;
        int32_t side;
    } sides[] = {{4.0f, 32},   {1.0f, 16},  {0.01f, 1},  {0.0f, 1}, {-1.0f, 1},
                 {64.0f, 128}, {1e6f, 128}, {kInf, 128}, {kNaN, 1}};
    for (const auto& row : sides) {
        EXPECT_EQ(GrassRenderer::bladesPerSide(row.density), row.side) << row.density;
    }
    const struct {
        float degrees;
        float limit;
    } slopes[] = {{30.0f, 0.57735f},  {0.0f, 0.0f},   {89.0f, 57.28996f},
                  {95.0f, 57.29004f}, {-1.0f, 0.35f}, {kNaN, 0.35f}};
    for (const auto& row : slopes) {
        EXPECT_NEAR(GrassRenderer::slopeLimit(row.degrees), row.limit, 1e-3f) << row.degrees;
    }
}

TEST(GrassRules, TheClumpHasTwelveBladesOfFourLevels) {
    const std::shared_ptr<Mesh> clump = GrassRenderer::makeClumpMesh();
    ASSERT_EQ(clump->vertices.size(), 96u);
    ASSERT_EQ(clump->indices.size(), 216u);
    for (int blade = 0; blade < 12; ++blade) {
        const MeshVertex* v = &clump->vertices[static_cast<size_t>(blade) * 8];
        // Roots on the ground near the centre, tips 0.5 to 1 m up, both sides of a level share their normal.
        EXPECT_FLOAT_EQ(v[0].position.y, 0.0f);
        EXPECT_LT(glm::length(0.5f * (v[0].position + v[1].position)), 0.19f);
        EXPECT_GE(v[6].position.y, 0.5f);
        EXPECT_LE(v[7].position.y, 1.0f);
        EXPECT_EQ(v[6].normal, v[7].normal);
        EXPECT_FLOAT_EQ(v[6].uv.y, 1.0f);
        EXPECT_FLOAT_EQ(v[7].uv.x, 1.0f);
        // The tip is narrower than the root (0.08 of its width).
        EXPECT_NEAR(glm::length(v[7].position - v[6].position), 0.08f * glm::length(v[1].position - v[0].position),
                    1e-4f);
    }
    for (uint32_t index : clump->indices) {
        EXPECT_LT(index, 96u);
    }
    // Blade 0's second triangle, (1, 3, 2).
    EXPECT_EQ(clump->indices[3], 1u);
    EXPECT_EQ(clump->indices[4], 3u);
    EXPECT_EQ(clump->indices[5], 2u);
}

TEST(LandscapeSampling, HeightsAreBilinearAndClampedHolesFollowTheMask) {
    LandscapeComponent land = makeLand(3, 4.0f, 0, 0, [](float x, float z) { return x + 10.0f * z; });
    land.holes = {0, 1, 0, 0}; // cell (column 1, row 0) cut
    const struct {
        float x, z, height;
    } heights[] = {{0.0f, 0.0f, 0.0f},   {1.0f, 0.0f, 1.0f}, {0.5f, -1.5f, -14.5f}, {9.0f, 9.0f, 21.978f},
                   {-9.0f, 0.0f, -2.0f}, {kNaN, 0.0f, 0.0f}, {kInf, -kInf, 0.0f}};
    // Beyond the far edge the height is 0.999 of the way into the last cell; a coordinate that is not a finite
    // number reads as the landscape's middle.
    for (const auto& row : heights) {
        EXPECT_FLOAT_EQ(land.heightAt(row.x, row.z), row.height) << row.x << " " << row.z;
    }
    EXPECT_TRUE(land.isHole(1.0f, -1.0f));
    EXPECT_FALSE(land.isHole(-1.0f, -1.0f));
    EXPECT_FALSE(land.isHole(1.0f, 1.0f));
    EXPECT_FALSE(land.isHole(3.0f, -1.0f)); // outside
    EXPECT_FALSE(land.isHole(kNaN, kNaN));
    // Lists that do not match the resolution read as flat ground without holes.
    land.heights.resize(4);
    land.holes.resize(2);
    EXPECT_EQ(land.heightAt(1.0f, 1.0f), 0.0f);
    EXPECT_FALSE(land.isHole(1.0f, -1.0f));
}

TEST_F(GrassGLTest, AFlatPaintedTileGivesTheGoldenBlades) {
    // Flat, fully painted, far below the snow line: every candidate survives and the blades are the hash's alone.
    const LandscapeComponent land = makeLand(65, 128.0f);
    const struct {
        int tileX, tileZ;
        float density;
        uint32_t seed;
        size_t count, index;
        GrassInstance blade;
    } golden[] = {
        {0, 0, 1.0f, 0, 256, 0, {{0.0f, -0.02f, 0.007765f, 0.602751f}, {2.572723f, 0.484636f, 0.733563f, 0.0f}}},
        {0, 0, 1.0f, 0, 256, 1, {{1.209123f, -0.02f, 0.768846f, 0.916377f}, {4.074486f, 0.521217f, 0.189375f, 0.f}}},
        {0,
         0,
         1.0f,
         0,
         256,
         255,
         {{15.930376f, -0.02f, 15.830148f, 0.958713f}, {5.328661f, 0.606526f, 0.385640f, 0.0f}}},
        {-1,
         2,
         0.0625f,
         0x9E3779B1u,
         16,
         0,
         {{-12.357656f, -0.02f, 33.944074f, 1.083681f}, {0.305640f, 0.374241f, 0.200695f, 0.0f}}},
        {-1,
         2,
         0.0625f,
         0x9E3779B1u,
         16,
         15,
         {{-0.503832f, -0.02f, 45.796344f, 0.715004f}, {5.320691f, 0.223691f, 0.845822f, 0.0f}}},
    };
    for (const auto& row : golden) {
        const std::vector<GrassInstance> blades =
            build(land, row.tileX, row.tileZ, ownType(row.density), 2.0f, row.seed);
        ASSERT_EQ(blades.size(), row.count);
        const GrassInstance& got = blades[row.index];
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(got.posScale[k], row.blade.posScale[k], 2e-4f) << row.index << " " << k;
            EXPECT_NEAR(got.params[k], row.blade.params[k], 2e-4f) << row.index << " " << k;
        }
    }
    // Every blade in its own cell of the tile, the scale within its range, on the ground.
    const std::vector<GrassInstance> blades = build(land, 1, -2, ownType(4.0f), 2.0f, 0, 3.0f);
    ASSERT_EQ(blades.size(), 1024u);
    for (size_t k = 0; k < blades.size(); ++k) {
        const float cellX = std::floor((blades[k].posScale[0] - 16.0f) * 2.0f);
        const float cellZ = std::floor((blades[k].posScale[2] + 32.0f) * 2.0f);
        EXPECT_EQ(static_cast<size_t>(cellZ * 32.0f + cellX), k);
        EXPECT_FLOAT_EQ(blades[k].posScale[1], 2.98f);
        EXPECT_GE(blades[k].posScale[3], 0.6f);
        EXPECT_LE(blades[k].posScale[3], 1.4f);
    }
}

TEST_F(GrassGLTest, WeightsSlopesSnowHolesAndMarginThinTheBlades) {
    const auto count = [&](const LandscapeComponent& land, int tileX, const GrassSettings& type, float spacing) {
        return build(land, tileX, 0, type, spacing).size();
    };
    GrassSettings snowType = ownType(4.0f);
    snowType.layer = 3;
    snowType.snowLine = false;
    GrassSettings picky = ownType(4.0f);
    picky.minWeight = 0.6f;
    GrassSettings steep = ownType(4.0f);
    steep.maxSlope = 50.0f;
    GrassSettings layerSeven = ownType(4.0f);
    layerSeven.layer = 7; // clamped to 3
    layerSeven.snowLine = false;
    const auto ramp = [](float x, float) { return x; };

    LandscapeComponent half = makeLand(65, 128.0f, 128);
    LandscapeComponent snowy = makeLand(65, 128.0f);
    snowy.snowHeight = 8.0f; // 2 m above the fade's foot: weight x 0.5
    LandscapeComponent snowed = makeLand(65, 128.0f, 255, 3);
    snowed.snowHeight = 0.0f;
    LandscapeComponent holes = makeLand(65, 128.0f);
    holes.holes.assign(64 * 64, 1);
    LandscapeComponent slope = makeLand(65, 128.0f, 255, 0, ramp);
    slope.snowHeight = 1000.0f;
    LandscapeComponent edge = makeLand(33, 64.0f); // tile 1 covers x 16..32; the margin is 30 (or 32 as a piece)
    LandscapeComponent single = makeLand(2, 64.0f);
    single.resolution = 1; // margin -32: nothing grows

    const struct {
        const char* what;
        const LandscapeComponent* land;
        int tileX;
        GrassSettings type;
        float spacing;
        size_t low, high;
    } cases[] = {
        {"full paint", &snowy, 0, ownType(4.0f), 0.0f, 400, 624}, // snow line halves it
        {"half paint", &half, 0, ownType(4.0f), 0.0f, 400, 624},
        {"half paint under minWeight", &half, 0, picky, 0.0f, 0, 0},
        {"snow layer above the snow line", &snowed, 0, snowType, 0.0f, 1024, 1024},
        {"grass layer above the snow line", &snowed, 0, ownType(4.0f), 0.0f, 0, 0},
        {"layer clamped to the snow layer", &snowed, 0, layerSeven, 0.0f, 1024, 1024},
        {"holes", &holes, 0, ownType(4.0f), 0.0f, 0, 0},
        {"slope 1 over the default limit", &slope, 0, ownType(4.0f), 0.0f, 0, 0},
        {"slope 1 under a 50 degree limit", &slope, 0, steep, 0.0f, 1024, 1024},
        {"margin of a whole landscape", &edge, 1, ownType(4.0f), 2.0f, 28 * 32, 28 * 32},
        {"margin of a piece", &edge, 1, ownType(4.0f), 0.0f, 1024, 1024},
        {"resolution 1", &single, 0, ownType(4.0f), 64.0f, 0, 0},
    };
    for (const auto& row : cases) {
        const size_t n = count(*row.land, row.tileX, row.type, row.spacing);
        EXPECT_GE(n, row.low) << row.what;
        EXPECT_LE(n, row.high) << row.what;
    }
    // The cap: a density of a million asks 16,000 blades a side and gets 128.
    EXPECT_EQ(count(
                  snowed, 0,
                  [] {
                      GrassSettings t = ownType(1e6f);
                      t.snowLine = false;
                      t.layer = 3;
                      return t;
                  }(),
                  0.0f),
              128u * 128u);
}

TEST_F(GrassGLTest, UpdateBuildsTilesInRangeOnceAndRebuildsOnChange) {
    LandscapeComponent land = makeLand(65, 128.0f);
    land.grassDensity = 0.25f; // 8 x 8 a tile
    land.grassDistance = 20.0f; // reach 36 m
    const entt::entity a = addLandscape(land);
    const entt::entity b = addLandscape(land, glm::vec3(128.0f, 0.0f, 0.0f)); // spans x 64..192
    const uint32_t idA = static_cast<uint32_t>(a), idB = static_cast<uint32_t>(b);
    const auto inRange = [](const GrassTileKey& key, float cameraX, float landX) {
        const float cx = (static_cast<float>(key.tileX) + 0.5f) * 16.0f;
        const float cz = (static_cast<float>(key.tileZ) + 0.5f) * 16.0f;
        return std::hypot(cx - cameraX, cz - 8.0f) <= 36.0f && std::fabs(cx - landX) <= 80.0f && std::fabs(cz) <= 80.0f;
    };

    // Around (8, 8): the 21 tiles whose centres (8 + 16 i, 8 + 16 j) have i² + j² <= 5, all on landscape a.
    grass_.update(scene_, glm::vec3(8.0f, 50.0f, 8.0f), batches_);
    ASSERT_EQ(batches_.size(), 2u);
    EXPECT_EQ(grass_.tiles.size(), 21u);
    EXPECT_EQ(batches_[0].tiles.size() + batches_[1].tiles.size(), 21u);
    EXPECT_EQ(grass_.instanceCount, 21 * 64);
    for (const auto& [key, tile] : grass_.tiles) {
        EXPECT_EQ(key.entity, idA);
        EXPECT_EQ(key.typeIndex, -1);
        EXPECT_TRUE(inRange(key, 8.0f, 0.0f));
        EXPECT_NE(tile.vao, 0u);
        EXPECT_EQ(tile.count, 64);
        EXPECT_FLOAT_EQ(tile.radius, 22.0f);
    }

    // Heights replaced without a change count: the same camera builds nothing again.
    auto& landA = scene_.registry.get<LandscapeComponent>(a);
    auto& landB = scene_.registry.get<LandscapeComponent>(b);
    std::fill(landA.heights.begin(), landA.heights.end(), 2.0f);
    std::fill(landB.heights.begin(), landB.heights.end(), 2.0f);
    grass_.update(scene_, glm::vec3(8.0f, 50.0f, 8.0f), batches_);
    EXPECT_EQ(grass_.tiles.size(), 21u);
    for (const auto& [key, tile] : grass_.tiles) {
        EXPECT_FLOAT_EQ(tile.centre.y, 0.0f);
    }

    // Moving to x = 60: tiles farther than 36 m leave, tiles of both landscapes come in, each on its own.
    grass_.update(scene_, glm::vec3(60.0f, 50.0f, 8.0f), batches_);
    size_t ofB = 0;
    for (const auto& [key, tile] : grass_.tiles) {
        EXPECT_TRUE(inRange(key, 60.0f, key.entity == idA ? 0.0f : 128.0f)) << key.tileX << " " << key.tileZ;
        ofB += key.entity == idB ? 1 : 0;
    }
    EXPECT_GT(ofB, 0u);
    EXPECT_EQ(grass_.tiles.count(GrassTileKey{0, -2, -1, idA}), 0u); // centre (-24, 8): 84 m away

    // a's change count moves: its tiles are rebuilt (those kept from (8, 8) still stand at 0 m); b's heights change
    // too, without its count: its tiles stay as built (2 m, not 5 m).
    std::fill(landB.heights.begin(), landB.heights.end(), 5.0f);
    ++landA.changeCount;
    grass_.update(scene_, glm::vec3(60.0f, 50.0f, 8.0f), batches_);
    for (const auto& [key, tile] : grass_.tiles) {
        EXPECT_EQ(tile.version, key.entity == idA ? landA.changeCount : landB.changeCount);
        EXPECT_FLOAT_EQ(tile.centre.y, 2.0f) << key.entity << " " << key.tileX << " " << key.tileZ;
    }
}

TEST_F(GrassGLTest, TypesGiveBatchesAndBadValuesGrowNothing) {
    LandscapeComponent land = makeLand(33, 64.0f);
    land.grassDistance = 8.0f;
    land.grassDensity = 0.0625f; // one blade a tile
    const entt::entity entity = addLandscape(land);
    const glm::vec3 camera(8.0f, 0.0f, 8.0f);

    grass_.update(scene_, camera, batches_);
    ASSERT_EQ(batches_.size(), 1u);
    EXPECT_EQ(batches_[0].landscape, &scene_.registry.get<LandscapeComponent>(entity));
    EXPECT_FLOAT_EQ(batches_[0].height, land.grassHeight);
    EXPECT_FLOAT_EQ(batches_[0].wind, land.wind);
    EXPECT_EQ(batches_[0].color, land.grassColor);

    LandscapeLayersComponent& layers = scene_.registry.emplace<LandscapeLayersComponent>(entity);
    LandscapeGrassType tall;
    tall.density = 0.0625f;
    tall.distance = 8.0f;
    tall.height = 1.5f;
    tall.color = {0.5f, 0.4f, 0.1f};
    LandscapeGrassType none = tall;
    none.density = 0.0f;
    LandscapeGrassType bare = tall;
    bare.layer = 2; // nothing painted: a batch without tiles
    layers.grassTypes = {tall, none, bare};
    grass_.update(scene_, camera, batches_);
    ASSERT_EQ(batches_.size(), 2u);
    EXPECT_FLOAT_EQ(batches_[0].height, 1.5f);
    EXPECT_FALSE(batches_[0].tiles.empty());
    EXPECT_TRUE(batches_[1].tiles.empty());
    for (const auto& [key, tile] : grass_.tiles) {
        EXPECT_NE(key.typeIndex, -1); // the landscape's own tiles left the cache
        EXPECT_NE(key.typeIndex, 1);
    }

    // Values that cannot be walked: no tiles, and the update returns.
    const struct {
        const char* what;
        std::function<void(LandscapeComponent&, LandscapeGrassType&)> edit;
        glm::vec3 camera;
        size_t batches;
    } cases[] = {
        {"NaN camera", [](LandscapeComponent&, LandscapeGrassType&) {}, glm::vec3(kNaN), 2},
        {"infinite camera", [](LandscapeComponent&, LandscapeGrassType&) {}, glm::vec3(kInf, 0.0f, 0.0f), 2},
        {"NaN size", [](LandscapeComponent& l, LandscapeGrassType&) { l.size = kNaN; }, camera, 2},
        {"infinite distance over a small landscape",
         [](LandscapeComponent&, LandscapeGrassType& t) { t.distance = kInf; }, camera, 2},
        {"NaN density", [](LandscapeComponent&, LandscapeGrassType& t) { t.density = kNaN; }, camera, 1},
        {"grass off", [](LandscapeComponent& l, LandscapeGrassType&) { l.grass = false; }, camera, 0},
        {"no heights", [](LandscapeComponent& l, LandscapeGrassType&) { l.heights.clear(); }, camera, 0},
    };
    for (const auto& row : cases) {
        LandscapeComponent& l = scene_.registry.get<LandscapeComponent>(entity);
        l = land;
        layers.grassTypes = {tall, bare};
        row.edit(l, layers.grassTypes[0]);
        grass_.update(scene_, row.camera, batches_);
        EXPECT_EQ(batches_.size(), row.batches) << row.what;
        if (std::string(row.what).find("infinite distance") == 0) {
            // Only tiles on the landscape: centres within 48 m of its position on both axes, 6 x 6.
            size_t tall = 0;
            for (const auto& [key, tile] : grass_.tiles) {
                tall += key.typeIndex == 0 ? 1 : 0;
            }
            EXPECT_EQ(tall, 36u) << row.what;
        } else if (std::string(row.what) != "NaN density") {
            EXPECT_TRUE(grass_.tiles.empty()) << row.what;
        }
    }
}

TEST_F(GrassGLTest, ReleaseDeletesTheTilesAndTheNextUpdateRebuildsThem) {
    LandscapeComponent land = makeLand(33, 64.0f);
    land.grassDistance = 8.0f;
    addLandscape(land);
    grass_.update(scene_, glm::vec3(8.0f, 0.0f, 8.0f), batches_);
    ASSERT_FALSE(grass_.tiles.empty());
    const uint32_t vao = grass_.tiles.begin()->second.vao;
    const int64_t instances = grass_.instanceCount;
    grass_.release();
    EXPECT_TRUE(grass_.tiles.empty());
    EXPECT_EQ(grass_.clump, nullptr);
    EXPECT_EQ(grass_.instanceCount, instances);
    EXPECT_FALSE(glIsVertexArray(vao));
    grass_.buildClump();
    grass_.update(scene_, glm::vec3(8.0f, 0.0f, 8.0f), batches_);
    EXPECT_EQ(grass_.instanceCount, instances);
    EXPECT_NE(grass_.tiles.begin()->second.vao, 0u);
}

TEST_F(GrassGLTest, ATileDrawsItsBladesInstanced) {
    // Seen from straight above, orthographic over the tile (0..16, 0..16): blades cover pixels all over it.
    LandscapeComponent land = makeLand(65, 128.0f);
    TransformComponent transform;
    GrassTile tile;
    grass_.generateTile(tile, land, transform, 0, 0, ownType(1.0f), 2.0f, 0);
    ASSERT_EQ(tile.count, 256);
    const uint32_t program = TestSupport::buildTestProgram(
        R"(#version 450 core
layout(location = 0) in vec3 aPos;
layout(location = 5) in vec4 iPosScale;
layout(location = 6) in vec4 iParams;
void main() {
    float c = cos(iParams.x), s = sin(iParams.x);
    vec3 p = vec3(c * aPos.x + s * aPos.z, aPos.y, -s * aPos.x + c * aPos.z) * iPosScale.w * 3.0;
    vec3 w = iPosScale.xyz + p;
    gl_Position = vec4(w.x / 8.0 - 1.0, w.z / 8.0 - 1.0, 0.5, 1.0);
})",
        R"(#version 450 core
out vec4 color;
void main() { color = vec4(0.0, 1.0, 0.0, 1.0); })");
    glViewport(0, 0, 256, 256);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_CULL_FACE);
    glUseProgram(program);
    grass_.drawTile(tile);
    GrassTile empty;
    grass_.drawTile(empty); // nothing to draw, nothing bound
    glFinish();
    const TestSupport::Image image = readFramebuffer();
    int quadrants[4] = {0, 0, 0, 0};
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y)[1] > 128) {
                ++quadrants[(y / 128) * 2 + x / 128];
            }
        }
    }
    for (int q : quadrants) {
        EXPECT_GT(q, 300); // every quarter of the tile holds blades
    }
    glDeleteProgram(program);
    tile.release();
    EXPECT_EQ(tile.vao, 0u);
}

TEST_F(GrassGLTest, TheRendererGathersGrassExceptInWireframe) {
    auto owned = std::make_unique<Renderer>();
    Renderer& renderer = *owned;
    GrassInstances::buildClump(renderer);
    ASSERT_NE(renderer.grass, nullptr);
    EXPECT_EQ(renderer.grassClump, renderer.grass->grass.clump);
    LandscapeComponent land = makeLand(33, 64.0f);
    land.grassDistance = 8.0f;
    land.grassDensity = 0.25f;
    addLandscape(land);
    GrassInstances::gather(renderer, scene_, glm::vec3(8.0f, 0.0f, 8.0f), DebugViewLit);
    EXPECT_EQ(renderer.grass->batches.size(), 1u);
    EXPECT_EQ(renderer.grassClumpCount, static_cast<size_t>(renderer.grass->grass.instanceCount));
    EXPECT_GT(renderer.grassClumpCount, 0u);
    GrassInstances::gather(renderer, scene_, glm::vec3(8.0f, 0.0f, 8.0f), DebugViewWireframe);
    EXPECT_TRUE(renderer.grass->batches.empty());
    EXPECT_EQ(renderer.grassClumpCount, 0u);
    GrassInstances::release(renderer);
    EXPECT_EQ(renderer.grassClump, nullptr);
    EXPECT_TRUE(renderer.grass->grass.tiles.empty());
}

} // namespace
