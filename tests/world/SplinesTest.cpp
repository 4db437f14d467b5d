// Spline curves and the landscape queries world generation shares.

#include "WorldGenSupport.h"

#include "world/Splines.h"
#include "world/WorldGen.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/spline.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

WorldGen::SplineComponent splineOf(std::vector<glm::vec3> points, bool closed = false) {
    WorldGen::SplineComponent spline;
    spline.points = std::move(points);
    spline.closed = closed;
    return spline;
}

TEST(Splines, ThePointAtAParameterIsTheUniformCatmullRomCubic) {
    const WorldGen::SplineComponent spline =
        splineOf({{0, 0, 0}, {3, 1, 2}, {7, -2, 5}, {9, 4, 1}, {12, 0, -3}});
    for (bool closed : {false, true}) {
        for (float t = 0.0f; t <= 4.0f; t += 0.125f) {
            const int s = std::min(int(t), closed ? 4 : 3);
            const auto p = [&](int i) { return WorldGen::controlPoint(spline.points, closed, i); };
            const glm::vec3 want = glm::catmullRom(p(s - 1), p(s), p(s + 1), p(s + 2), t - float(s));
            const glm::vec3 got = WorldGen::splinePointAt(spline, closed, t);
            EXPECT_NEAR(glm::length(got - want), 0.0f, 1e-5f) << t << (closed ? " closed" : " open");
        }
    }
    EXPECT_EQ(WorldGen::splinePointAt(spline, false, 2.0f), spline.points[2]);
    EXPECT_EQ(WorldGen::splinePointAt(spline, false, -3.0f), spline.points[0]);
    EXPECT_EQ(WorldGen::splinePointAt(spline, false, 1000.0f), spline.points[4]);
    EXPECT_EQ(WorldGen::splinePointAt(spline, true, 1000.0f), spline.points[0]);
    EXPECT_EQ(WorldGen::splinePointAt(splineOf({}), false, 0.5f), glm::vec3(0.0f));
    EXPECT_EQ(WorldGen::splinePointAt(splineOf({{4, 5, 6}}), false, 0.5f), glm::vec3(4, 5, 6));
}

TEST(Splines, SamplingSpacesPointsByWorldDistance) {
    const WorldGen::SplineComponent line = splineOf({{0, 0, 0}, {10, 0, 0}});
    const glm::mat4 scaled = glm::scale(glm::mat4(1.0f), glm::vec3(2.0f));
    const struct {
        WorldGen::SplineComponent spline;
        glm::mat4 matrix;
        float step;
        std::size_t count;
        glm::vec3 last;
    } cases[] = {
        {line, glm::mat4(1.0f), 1.0f, 11, {10, 0, 0}},
        {line, glm::mat4(1.0f), 0.01f, 201, {10, 0, 0}}, // the step is at least 0.05
        {splineOf(line.points, true), glm::mat4(1.0f), 1.0f, 11, {10, 0, 0}}, // two points are never closed
        {line, scaled, 1.0f, 21, {20, 0, 0}},
        {line, glm::mat4(1.0f), std::nanf(""), 201, {10, 0, 0}},
        {splineOf({{1, 2, 3}}), glm::translate(glm::mat4(1.0f), glm::vec3(1, 0, 0)), 1.0f, 1, {2, 2, 3}},
        {splineOf({}), glm::mat4(1.0f), 1.0f, 0, {0, 0, 0}},
        // File points at 1e30 ask for 10^31 samples and NaN points for an undefined count: both stay bounded.
        {splineOf({{0, 0, 0}, {1e18f, 0, 0}}), glm::mat4(1.0f), 1.0f, WorldGen::kMostSplineSamples + 1, {1e18f, 0, 0}},
        {splineOf({{0, 0, 0}, {1e30f, 0, 0}}), glm::mat4(1.0f), 1.0f, 2, {1e30f, 0, 0}}, // a length beyond float
        {splineOf({{0, 0, 0}, {std::nanf(""), 0, 0}, {1, 0, 0}}), glm::mat4(1.0f), 1.0f, 3, {std::nanf(""), 0, 0}},
    };
    for (const auto& c : cases) {
        const std::vector<glm::vec3> points = WorldGen::splinePoints(c.spline, c.matrix, c.step);
        ASSERT_EQ(points.size(), c.count) << c.step;
        if (!points.empty() && !std::isnan(points.back().x)) {
            EXPECT_LE(glm::length(points.back() - c.last), 1e-6f * std::max(1.0f, glm::length(c.last)));
        }
    }
    // The samples of a straight segment are about a step apart.
    const std::vector<glm::vec3> even = WorldGen::splinePoints(line, glm::mat4(1.0f), 1.0f);
    for (std::size_t i = 1; i < even.size(); ++i) {
        EXPECT_NEAR(glm::length(even[i] - even[i - 1]), 1.0f, 0.15f);
    }
    // A closed spline ends where it began, through the matrix.
    const WorldGen::SplineComponent loop = splineOf({{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}}, true);
    const glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(5, 1, 0));
    const std::vector<glm::vec3> ring = WorldGen::splinePoints(loop, moved, 2.0f);
    EXPECT_EQ(ring.front(), glm::vec3(5, 1, 0));
    EXPECT_EQ(ring.back(), glm::vec3(5, 1, 0));
    EXPECT_EQ(WorldGen::segmentCount(loop.points, true), 4);
    EXPECT_EQ(WorldGen::segmentCount(loop.points, false), 3);
}

TEST(Splines, InsideTheSquareByTheEvenOddRule) {
    const std::vector<glm::vec3> square{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    EXPECT_TRUE(WorldGen::insideXZ(square, {5, 100, 5}));
    EXPECT_FALSE(WorldGen::insideXZ(square, {15, 0, 5}));
    EXPECT_FALSE(WorldGen::insideXZ(square, {5, 0, -1}));
    EXPECT_FALSE(WorldGen::insideXZ({}, {5, 0, 5}));
}

TEST(Splines, NearestPointOfAPolyline) {
    EXPECT_EQ(WorldGen::nearestOnPolyline({}, glm::vec3(1.0f)).distance, 1.0e30f);
    const WorldGen::PolylineHit one = WorldGen::nearestOnPolyline({{3, 9, 4}}, {0, 0, 0});
    EXPECT_FLOAT_EQ(one.distance, 5.0f);
    EXPECT_EQ(one.tangent, glm::vec3(1, 0, 0));
    const WorldGen::PolylineHit same = WorldGen::nearestOnPolyline({{3, 0, 4}, {3, 0, 4}}, {0, 0, 0});
    EXPECT_FLOAT_EQ(same.distance, 5.0f);
    EXPECT_EQ(same.tangent, glm::vec3(1, 0, 0));
    const WorldGen::PolylineHit upright = WorldGen::nearestOnPolyline({{0, 0, 0}, {0, 5, 0}}, {3, 0, 4});
    EXPECT_FLOAT_EQ(upright.distance, 5.0f);
    EXPECT_EQ(upright.tangent, glm::vec3(0, 1, 0));
    const WorldGen::PolylineHit bend = WorldGen::nearestOnPolyline({{0, 0, 0}, {10, 0, 0}, {10, 2, 10}}, {12, 7, 6});
    EXPECT_FLOAT_EQ(bend.distance, 2.0f);
    EXPECT_FLOAT_EQ(bend.along, 16.0f);
    EXPECT_NEAR(bend.point.y, 1.2f, 1e-6f);
}

TEST(Splines, LandscapesAnswerInOrderAndHolesFallThrough) {
    Scene scene;
    TestSupport::flatLandscape(scene, {0, 5, 0}, 9, 16.0f);
    const entt::entity small = TestSupport::flatLandscape(scene, {0, 1, 0}, 9, 8.0f);
    LandscapeComponent& land = scene.registry.get<LandscapeComponent>(small);
    land.holes.assign(64, 0);
    land.holes[0] = 1; // the cell at the corner (-4, -4)
    const std::vector<WorldGen::PlacedLandscape> list = WorldGen::gatherLandscapes(scene);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].landscape, &land); // the scene's order: the last added first
    const struct {
        float x, z;
        bool found;
        float height;
    } cases[] = {{4.0f, 0.0f, true, 1.0f}, {4.001f, 0.0f, true, 5.0f}, {-3.5f, -3.5f, true, 5.0f},
                 {-2.5f, -3.5f, true, 1.0f}, {8.5f, 0.0f, false, 0.0f}};
    for (const auto& c : cases) {
        float h = 0.0f;
        glm::vec3 n(0.0f);
        EXPECT_EQ(WorldGen::sampleLandscapes(list, c.x, c.z, h, n), c.found) << c.x << " " << c.z;
        if (c.found) {
            EXPECT_EQ(h, c.height) << c.x << " " << c.z;
            EXPECT_EQ(n, glm::vec3(0, 1, 0));
        }
    }
}

TEST(Splines, RaisingAPaintLayersWeight) {
    Scene scene;
    LandscapeComponent& land = scene.registry.get<LandscapeComponent>(TestSupport::flatLandscape(scene, {}, 2, 1.0f));
    const struct {
        std::array<std::uint8_t, 4> before;
        int layer;
        float weight;
        bool written;
        std::array<std::uint8_t, 4> after;
    } cases[] = {
        {{0, 0, 0, 0}, 2, 0.6f, true, {102, 0, 153, 0}},
        {{255, 0, 0, 0}, 2, 1.0f, true, {0, 0, 255, 0}},
        {{0, 0, 255, 0}, 2, 1.0f, false, {0, 0, 255, 0}},
        {{0, 100, 0, 100}, 0, 0.5f, true, {128, 64, 0, 64}},
        {{0, 0, 0, 0}, 0, 0.25f, true, {64, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::copy(c.before.begin(), c.before.end(), land.weights.begin());
        EXPECT_EQ(Landscape::raiseLayerWeight(land, 0, 0, c.layer, c.weight), c.written);
        EXPECT_TRUE(std::equal(c.after.begin(), c.after.end(), land.weights.begin()))
            << int(land.weights[0]) << " " << int(land.weights[1]) << " " << int(land.weights[2]) << " "
            << int(land.weights[3]);
    }
    land.weights.clear();
    EXPECT_FALSE(Landscape::raiseLayerWeight(land, 0, 0, 1, 1.0f));
}

} // namespace
