// The height field's queries and direct edits: bilinear heights, holes, rays (against the analytic surface and
// against Bullet's height-field ray test on the same heights), levelling, holes in rotated rectangles and the
// collision mesh.

#include "scene/LandscapeComponents.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeEdits.h"

#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

namespace {

/// A plane with sines on it: the analytic surface the grids sample.
float surface(float x, float z) {
    return 0.1f * x + 0.05f * z + 3.0f * std::sin(x / 9.0f) + 2.0f * std::cos(z / 13.0f);
}

LandscapeComponent sampledLand(int resolution, float spacing = 1.0f) {
    LandscapeComponent land;
    land.resolution = resolution;
    land.size = spacing * float(resolution - 1);
    land.chunkQuads = Landscape::chunkQuadsFor(resolution);
    const std::size_t n = std::size_t(resolution);
    land.heights.resize(n * n);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            land.heights[r * n + c] =
                surface(float(c) * spacing - land.size / 2.0f, float(r) * spacing - land.size / 2.0f);
        }
    }
    Landscape::resizeChunks(land);
    return land;
}

LandscapeComponent flatLand(int resolution, float size, float height = 0.0f) {
    LandscapeComponent land;
    land.resolution = resolution;
    land.size = size;
    land.chunkQuads = Landscape::chunkQuadsFor(resolution);
    land.heights.assign(std::size_t(resolution) * std::size_t(resolution), height);
    Landscape::resizeChunks(land);
    return land;
}

/// Bullet's collision world with the landscape's heights as one height-field object.
class BulletGround {
  public:
    explicit BulletGround(const LandscapeComponent& land, const glm::vec3& origin) {
        const auto [low, high] = std::minmax_element(land.heights.begin(), land.heights.end());
        shape_ = std::make_unique<btHeightfieldTerrainShape>(land.resolution, land.resolution, land.heights.data(),
                                                             *low, *high, 1, false);
        const float spacing = land.size / float(land.resolution - 1);
        shape_->setLocalScaling(btVector3(spacing, 1.0f, spacing));
        object_.setCollisionShape(shape_.get());
        // The shape is centred on its box, heights included.
        object_.setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(origin.x, origin.y + (*low + *high) / 2.0f, origin.z)));
        world_.addCollisionObject(&object_);
    }
    ~BulletGround() { world_.removeCollisionObject(&object_); }

    bool ray(const glm::vec3& from, const glm::vec3& to, glm::vec3& hit) {
        const btVector3 a(from.x, from.y, from.z);
        const btVector3 b(to.x, to.y, to.z);
        btCollisionWorld::ClosestRayResultCallback result(a, b);
        world_.rayTest(a, b, result);
        if (!result.hasHit()) {
            return false;
        }
        hit = glm::vec3(result.m_hitPointWorld.x(), result.m_hitPointWorld.y(), result.m_hitPointWorld.z());
        return true;
    }

  private:
    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_{&configuration_};
    btDbvtBroadphase broadphase_;
    btCollisionWorld world_{&dispatcher_, &broadphase_, &configuration_};
    std::unique_ptr<btHeightfieldTerrainShape> shape_;
    btCollisionObject object_;
};

TEST(LandscapeField, HeightsAtSamplesAndEdges) {
    for (const int resolution : {257, 1025}) {
        const LandscapeComponent land = sampledLand(resolution);
        const std::size_t n = std::size_t(resolution);
        std::mt19937 random(3);
        for (int i = 0; i < 200; ++i) {
            const std::size_t c = random() % (n - 1); // the last row and column read 0.999 of the way
            const std::size_t r = random() % (n - 1);
            const float x = float(c) - land.size / 2.0f;
            const float z = float(r) - land.size / 2.0f;
            ASSERT_EQ(land.heightAt(x, z), land.heights[r * n + c]) << resolution << ": " << c << "," << r;
        }
        // At the far corner and beyond: 0.999 of the way into the last cell, never past the grid.
        const auto h = [&](std::size_t c, std::size_t r) { return land.heights[r * n + c]; };
        const float f = 0.999f;
        const float expected = (h(n - 2, n - 2) * (1 - f) + h(n - 1, n - 2) * f) * (1 - f) +
                               (h(n - 2, n - 1) * (1 - f) + h(n - 1, n - 1) * f) * f;
        EXPECT_NEAR(land.heightAt(land.size / 2.0f, land.size / 2.0f), expected, 1e-3f);
        EXPECT_EQ(land.heightAt(land.size * 40.0f, land.size / 2.0f), land.heightAt(land.size / 2.0f, land.size / 2.0f));
        EXPECT_EQ(land.heightAt(-1e30f, -1e30f), h(0, 0));
        // A coordinate that is not a number counts as 0, the landscape's middle.
        EXPECT_EQ(land.heightAt(NAN, 0.0f), land.heightAt(0.0f, 0.0f));
        EXPECT_EQ(land.heightAt(3.0f, INFINITY), land.heightAt(3.0f, 0.0f));
    }
    EXPECT_EQ(LandscapeComponent().heightAt(0.0f, 0.0f), 0.0f) << "no heights";
}

TEST(LandscapeField, RaysHitTheSurfaceWhereBulletDoes) {
    for (const int resolution : {257, 1025}) {
        const LandscapeComponent land = sampledLand(resolution);
        const glm::vec3 origin(100.0f, -20.0f, 50.0f);
        BulletGround bullet(land, origin);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        int hits = 0;
        for (int i = 0; i < 1000; ++i) {
            const float tx = (unit(random) - 0.5f) * 0.9f * land.size;
            const float tz = (unit(random) - 0.5f) * 0.9f * land.size;
            const glm::vec3 target = origin + glm::vec3(tx, surface(tx, tz), tz);
            const float angle = unit(random) * 6.2831855f;
            // Descending faster than the surface can rise (its slope stays below 0.5), a ray crosses it once.
            const glm::vec3 direction = glm::normalize(
                glm::vec3(std::cos(angle), -(0.6f + 1.5f * unit(random)), std::sin(angle)));
            const glm::vec3 from = target - direction * 40.0f;
            glm::vec3 ours(0.0f);
            glm::vec3 theirs(0.0f);
            ASSERT_TRUE(land.raycast(origin, from, direction, ours)) << resolution << " ray " << i;
            ASSERT_TRUE(bullet.ray(from, from + direction * 80.0f, theirs)) << resolution << " ray " << i;
            const glm::vec3 local = ours - origin;
            EXPECT_LE(std::fabs(local.y - surface(local.x, local.z)), 0.5f) << resolution << " ray " << i;
            EXPECT_LE(glm::length(ours - theirs), 0.5f) << resolution << " ray " << i;
            ++hits;
        }
        EXPECT_EQ(hits, 1000);
    }
}

TEST(LandscapeField, RaysThatMustMiss) {
    const LandscapeComponent land = sampledLand(257);
    const glm::vec3 origin(0.0f);
    glm::vec3 hit(7.0f);
    const struct {
        const char* name;
        glm::vec3 from, direction;
    } rays[] = {
        {"from below, down", glm::vec3(10.0f, surface(10.0f, 5.0f) - 2.0f, 5.0f), glm::vec3(0.1f, -1.0f, 0.0f)},
        {"from below, up", glm::vec3(10.0f, surface(10.0f, 5.0f) - 2.0f, 5.0f), glm::vec3(0.0f, 1.0f, 0.2f)},
        {"leaving upward", glm::vec3(0.0f, 50.0f, 0.0f), glm::vec3(0.3f, 1.0f, 0.0f)},
        {"beside the square", glm::vec3(500.0f, 10.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f)},
        {"no direction", glm::vec3(0.0f, 50.0f, 0.0f), glm::vec3(0.0f)},
        {"NaN origin", glm::vec3(NAN, 50.0f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f)},
    };
    for (const auto& r : rays) {
        EXPECT_FALSE(land.raycast(origin, r.from, r.direction, hit)) << r.name;
    }
    EXPECT_EQ(hit, glm::vec3(7.0f));
    // Re-entering the square below the surface counts as a crossing.
    EXPECT_TRUE(land.raycast(origin, glm::vec3(-200.0f, -30.0f, 0.0f), glm::vec3(1.0f, 0.0f, 0.0f), hit));
    EXPECT_NEAR(hit.x, -128.0f, 0.5f);
    EXPECT_FALSE(LandscapeComponent().raycast(origin, glm::vec3(0, 5, 0), glm::vec3(0, -1, 0), hit)) << "no heights";
}

TEST(LandscapeField, HolesAndLayerWeights) {
    LandscapeComponent land = flatLand(5, 8.0f); // cells of 2 m
    EXPECT_FALSE(land.isHole(0.0f, 0.0f));
    land.holes.assign(16, 0);
    land.holes[0] = 1; // cell (0, 0)
    land.holes[3] = 1; // cell (3, 0)
    const struct {
        float x, z;
        bool hole;
    } points[] = {{-4.0f, -4.0f, true}, {-2.01f, -3.0f, true}, {-2.0f, -3.0f, false}, {3.9f, -4.0f, true},
                  {4.0f, -4.0f, false}, {-4.01f, -4.0f, false}, {NAN, -4.0f, false}, {-4.0f, NAN, false}};
    for (const auto& p : points) {
        EXPECT_EQ(land.isHole(p.x, p.z), p.hole) << p.x << "," << p.z;
    }
    land.holes.push_back(1); // the wrong length counts as no mask
    EXPECT_FALSE(land.isHole(-4.0f, -4.0f));
    EXPECT_EQ(Landscape::setHolesInRect(land, glm::vec2(0.0f), glm::vec2(10.0f), 0.0f, false), 0);

    land.weights = {0, 255, 0, 0, 10, 0, 0, 51};
    land.weights2 = {0, 0, 0, 102};
    const struct {
        std::size_t sample;
        int layer;
        float weight;
    } weights[] = {{0, 1, 1.0f}, {1, 3, 0.2f}, {0, 7, 0.4f}, {1, 7, 0.0f}, {2, 0, 0.0f}, {0, 8, 0.0f}, {0, -1, 0.0f}};
    for (const auto& w : weights) {
        EXPECT_FLOAT_EQ(land.layerWeight(w.sample, w.layer), w.weight) << w.sample << " " << w.layer;
    }
}

TEST(LandscapeField, HolesInRotatedRectangles) {
    LandscapeComponent land = flatLand(9, 16.0f); // cells of 2 m, 64 cells, 1 chunk
    glm::vec4 bounds(0.0f);
    // A square of 4 x 4 m around the middle: exactly cells (3..4, 3..4).
    EXPECT_EQ(Landscape::setHolesInRect(land, glm::vec2(0.0f), glm::vec2(2.0f), 0.0f, true, &bounds), 4);
    EXPECT_EQ(bounds, glm::vec4(-2.0f, -2.0f, 2.0f, 2.0f));
    EXPECT_EQ(Landscape::holeCount(land), 4u);
    EXPECT_TRUE(land.isHole(0.0f, 0.0f));
    // Partly covered cells keep their flag; a 45-degree square smaller than a cell changes nothing.
    EXPECT_EQ(Landscape::setHolesInRect(land, glm::vec2(1.5f), glm::vec2(2.0f), 0.0f, true), 0);
    EXPECT_EQ(Landscape::setHolesInRect(land, glm::vec2(-5.0f), glm::vec2(0.7f), 45.0f, true, &bounds), 0);
    EXPECT_EQ(bounds, glm::vec4(1e9f, 1e9f, -1e9f, -1e9f));
    const int changes = land.changeCount;
    EXPECT_EQ(Landscape::setHolesInRect(land, glm::vec2(NAN), glm::vec2(2.0f), 0.0f, true), 0) << "NaN: no range";
    EXPECT_EQ(Landscape::setHolesInRect(land, glm::vec2(1e30f), glm::vec2(1.0f), 0.0f, false), 0);
    EXPECT_EQ(land.changeCount, changes);
    // Clearing the last holes empties the mask.
    EXPECT_EQ(Landscape::setHolesInRect(land, glm::vec2(0.0f), glm::vec2(8.0f), 0.0f, false), 4);
    EXPECT_TRUE(land.holes.empty());

    std::vector<glm::vec3> points;
    std::vector<std::uint32_t> indices;
    land.collisionPoints(points, indices);
    EXPECT_EQ(points.size(), 81u);
    EXPECT_EQ(indices.size(), 64u * 6u);
    EXPECT_EQ(points[10], glm::vec3(-6.0f, 0.0f, -6.0f));
    EXPECT_EQ(std::vector<std::uint32_t>(indices.begin(), indices.begin() + 6), (std::vector<std::uint32_t>{0, 9, 1, 1, 9, 10}));
    EXPECT_EQ(Landscape::setHolesInRect(land, glm::vec2(0.0f), glm::vec2(8.0f), 0.0f, true), 64);
    land.collisionPoints(points, indices);
    EXPECT_EQ(points.size(), 81u);
    EXPECT_TRUE(indices.empty()) << "every cell a hole";
}

TEST(LandscapeField, LevellingRectangles) {
    LandscapeComponent land = flatLand(9, 16.0f, 1.0f);
    std::fill(land.chunkDirty.begin(), land.chunkDirty.end(), 0);
    // Falloff 0 changes only the samples inside: x, z in [-2, 2] holds 3 x 3 samples.
    EXPECT_EQ(Landscape::flattenRect(land, glm::vec2(-2.0f), glm::vec2(2.0f), 5.0f, 0.0f), 9);
    EXPECT_EQ(land.heightAt(2.0f, 2.0f), 5.0f);
    EXPECT_EQ(land.heightAt(4.0f, 2.0f), 1.0f);
    EXPECT_EQ(land.chunkDirty[0], 1);
    // Already level: nothing counted, no change.
    const int changes = land.changeCount;
    EXPECT_EQ(Landscape::flattenRect(land, glm::vec2(-2.0f), glm::vec2(2.0f), 5.000001f, 0.0f), 0);
    EXPECT_EQ(land.changeCount, changes);
    // A soft edge blends the next ring of samples part of the way.
    EXPECT_EQ(Landscape::flattenRect(land, glm::vec2(-2.0f), glm::vec2(2.0f), 9.0f, 4.0f), 25);
    const float edge = land.heightAt(4.0f, 0.0f);
    EXPECT_GT(edge, 1.0f);
    EXPECT_LT(edge, 9.0f);
    EXPECT_EQ(land.heightAt(0.0f, 0.0f), 9.0f);
    // Huge or broken rectangles are bounded by the grid.
    EXPECT_EQ(Landscape::flattenRect(land, glm::vec2(NAN), glm::vec2(2.0f), 5.0f, 0.0f), 0);
    EXPECT_EQ(Landscape::flattenRect(land, glm::vec2(-1e30f), glm::vec2(1e30f), 3.0f, 1e30f), 81);
    LandscapeComponent bare;
    EXPECT_EQ(Landscape::flattenRect(bare, glm::vec2(-1), glm::vec2(1), 3.0f, 1.0f), 0) << "no heights";
}

} // namespace
