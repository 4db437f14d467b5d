// Landscape splines with their meshes, and procedural volumes.

#include "LogSupport.h"
#include "WorldGenSupport.h"

#include "scene/MeshComponents.h"
#include "world/Generators.h"
#include "world/WorldGen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

entt::entity landscapeSpline(Scene& scene, std::vector<glm::vec3> points) {
    const entt::entity actor = scene.createEntity("Road");
    scene.registry.emplace<WorldGen::SplineComponent>(actor).points = std::move(points);
    scene.registry.emplace<WorldGen::LandscapeSplineComponent>(actor);
    return actor;
}

const InstancedMeshComponent* holderMeshes(Scene& scene) {
    const entt::entity holder = scene.findByName("Road_Meshes");
    return holder == entt::null ? nullptr : scene.registry.try_get<InstancedMeshComponent>(holder);
}

TEST(LandscapeSplines, MeshesStandAlongTheCurve) {
    const struct {
        float offset;
        bool bothSides;
        std::vector<glm::vec3> positions;
    } cases[] = {
        {0.0f, false, {{0, 0, 0}, {0, 0, 4}, {0, 0, 8}}},
        {2.0f, false, {{2, 0, 0}, {2, 0, 4}, {2, 0, 8}}},
        {2.0f, true, {{2, 0, 0}, {-2, 0, 0}, {2, 0, 4}, {-2, 0, 4}, {2, 0, 8}, {-2, 0, 8}}},
    };
    for (const auto& c : cases) {
        Scene scene;
        const entt::entity road = landscapeSpline(scene, {{0, 0, 0}, {0, 0, 10}});
        auto& band = scene.registry.get<WorldGen::LandscapeSplineComponent>(road);
        band.mesh = "Post";
        band.meshOffset = c.offset;
        band.meshBothSides = c.bothSides;
        band.deform = false;
        band.paintLayer = -1;
        const WorldGen::LandscapeSplineResult result = WorldGen::applyLandscapeSpline(scene, road);
        const InstancedMeshComponent* mesh = holderMeshes(scene);
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->instances.size(), c.positions.size());
        EXPECT_EQ(result.meshInstances, int(c.positions.size()));
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_NEAR(glm::length(mesh->instances[i].position - c.positions[i]), 0.0f, 1e-4f) << i;
            const float yaw = 2.0f * std::atan2(mesh->instances[i].rotation.y, mesh->instances[i].rotation.w);
            EXPECT_NEAR(yaw, i % 2 == 1 && c.bothSides ? 3.1415927f : 0.0f, 1e-5f) << i;
        }
    }
}

TEST(LandscapeSplines, TheBandIsPaintedAndApplyingTwiceEqualsOnce) {
    Scene scene;
    const entt::entity ground = TestSupport::flatLandscape(scene, {0, 0, 0}, 33, 32.0f, 1.0f);
    const entt::entity road = landscapeSpline(scene, {{-12, 0, 0}, {12, 0, 0}});
    scene.registry.get<WorldGen::LandscapeSplineComponent>(road).mesh = "Post";
    const WorldGen::LandscapeSplineResult first = WorldGen::applyLandscapeSpline(scene, road);
    EXPECT_GT(first.heightsChanged, 0);
    EXPECT_GT(first.samplesPainted, 0);
    const LandscapeComponent& land = scene.registry.get<LandscapeComponent>(ground);
    const std::size_t middle = 16 * 33 + 16;
    EXPECT_FLOAT_EQ(land.heights[middle], 0.0f); // the band follows the curve's height
    EXPECT_EQ(land.weights[middle * 4 + 2], 255);
    EXPECT_EQ(land.weights[middle * 4 + 0], 0);
    const std::vector<float> heights = land.heights;
    const std::vector<std::uint8_t> weights = land.weights;
    const WorldGen::LandscapeSplineResult second = WorldGen::applyLandscapeSpline(scene, road);
    EXPECT_EQ(second.heightsChanged, first.heightsChanged);
    EXPECT_EQ(second.meshInstances, first.meshInstances);
    EXPECT_EQ(land.heights, heights);
    EXPECT_EQ(land.weights, weights);
    EXPECT_EQ(scene.registry.view<WorldGen::SplineMeshesComponent>().size_hint(), 1u);

    // No mesh: the holder goes; no deform and no paint: the band's layer goes and the ground comes back.
    auto& band = scene.registry.get<WorldGen::LandscapeSplineComponent>(road);
    band.mesh.clear();
    band.deform = false;
    band.paintLayer = -1;
    EXPECT_EQ(WorldGen::applyLandscapeSpline(scene, road).meshInstances, 0);
    EXPECT_EQ(holderMeshes(scene), nullptr);
    EXPECT_EQ(land.heights[middle], 1.0f);
    EXPECT_EQ(land.weights[middle * 4 + 0], 255);
}

entt::entity volume(Scene& scene, const glm::vec3& size, std::uint32_t seed, WorldGen::PCGRule rule) {
    const entt::entity actor = scene.createEntity("Woods");
    auto& v = scene.registry.emplace<WorldGen::PCGVolumeComponent>(actor);
    v.size = size;
    v.seed = seed;
    v.rules.push_back(std::move(rule));
    return actor;
}

WorldGen::PCGRule ruleOf(float density, float spacing = 0.0f) {
    WorldGen::PCGRule rule;
    rule.name = "Trees";
    rule.model = "Tree";
    rule.density = density;
    rule.minSpacing = spacing;
    return rule;
}

TEST(ProceduralVolumes, TheSameSeedGivesTheSameInstances) {
    Scene scene;
    TestSupport::flatLandscape(scene, {0, 0, 0}, 65, 128.0f);
    const entt::entity woods = volume(scene, {100, 60, 100}, 7, ruleOf(0.05f));
    const std::vector<WorldGen::PCGPoint> a = WorldGen::scatterRule(scene, woods, 0);
    const std::vector<WorldGen::PCGPoint> b = WorldGen::scatterRule(scene, woods, 0);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(WorldGen::PCGPoint)), 0);
    scene.registry.get<WorldGen::PCGVolumeComponent>(woods).seed = 8;
    const std::vector<WorldGen::PCGPoint> c = WorldGen::scatterRule(scene, woods, 0);
    EXPECT_FALSE(c.size() == a.size() && c[0].position == a[0].position);
    // A second rule with the same settings scatters differently: its index enters the seed.
    scene.registry.get<WorldGen::PCGVolumeComponent>(woods).rules.push_back(ruleOf(0.05f));
    const std::vector<WorldGen::PCGPoint> d = WorldGen::scatterRule(scene, woods, 1);
    EXPECT_NE(d[0].position, c[0].position);
}

TEST(ProceduralVolumes, GridSizeAndItsLimit) {
    const struct {
        float side, density;
        std::size_t most; ///< candidates of the grid
        bool any;
    } cases[] = {
        {64.0f, 0.01f, 49, true},
        {100.0f, 1000.0f, 0, false}, // 3163 x 3163 cells: refused whole
        {100.0f, 400.0f, 4000000, true},
        {64.0f, 0.0f, 0, false},
        {64.0f, std::nanf(""), 0, false},
    };
    for (const auto& c : cases) {
        Scene scene;
        TestSupport::flatLandscape(scene, {0, 0, 0}, 33, 256.0f);
        const entt::entity woods = volume(scene, {c.side, 60, c.side}, 1, ruleOf(c.density));
        const std::vector<WorldGen::PCGPoint> points = WorldGen::scatterRule(scene, woods, 0);
        EXPECT_LE(points.size(), c.most) << c.density;
        EXPECT_EQ(!points.empty(), c.any) << c.density;
        for (const WorldGen::PCGPoint& p : points) {
            EXPECT_LE(std::fabs(p.position.x), c.side / 2.0f);
            EXPECT_LE(std::fabs(p.position.z), c.side / 2.0f);
        }
    }
}

TEST(ProceduralVolumes, SpacingHoldsAndGeneratingReplacesTheOutput) {
    Scene scene;
    TestSupport::flatLandscape(scene, {0, 0, 0}, 65, 128.0f);
    const entt::entity woods = volume(scene, {60, 60, 60}, 3, ruleOf(1.0f, 3.0f));
    const std::vector<WorldGen::PCGPoint> points = WorldGen::scatterRule(scene, woods, 0);
    ASSERT_GT(points.size(), 50u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            ASSERT_GE(std::hypot(points[i].position.x - points[j].position.x,
                                 points[i].position.z - points[j].position.z),
                      3.0f);
        }
    }
    std::string report;
    const int made = WorldGen::generatePCGVolume(scene, woods, &report);
    EXPECT_EQ(made, int(points.size()));
    EXPECT_EQ(report, "PCG Woods: " + std::to_string(made) + " instances (seed 3)\n  Trees: " +
                          std::to_string(made) + " points");
    EXPECT_EQ(WorldGen::generatePCGVolume(scene, woods), made);
    const std::vector<entt::entity> actors = WorldGen::pcgGeneratedActors(scene, woods);
    ASSERT_EQ(actors.size(), 1u);
    EXPECT_EQ(scene.registry.get<NameComponent>(actors[0]).name, "Woods_Trees");
    EXPECT_EQ(scene.registry.get<InstancedMeshComponent>(actors[0]).instances.size(), points.size());
    // Without a model the points are reported and no actor is made.
    scene.registry.get<WorldGen::PCGVolumeComponent>(woods).rules[0].model.clear();
    EXPECT_EQ(WorldGen::generatePCGVolume(scene, woods, &report), 0);
    EXPECT_TRUE(WorldGen::pcgGeneratedActors(scene, woods).empty());
}

TEST(ProceduralVolumes, GroundTests) {
    Scene scene;
    const entt::entity ground = TestSupport::flatLandscape(scene, {0, 0, 0}, 17, 64.0f);
    LandscapeComponent& land = scene.registry.get<LandscapeComponent>(ground);
    land.weights2.assign(land.weights.size(), 0);
    for (std::size_t i = 0; i < 17 * 17; ++i) {
        land.weights2[i * 4 + 1] = 200; // paint layer 5
    }
    const struct {
        int layer;
        float layerMin;
        float sink;
        bool any;
    } cases[] = {{0, 1.0f, 0.0f, true}, {1, 0.1f, 0.0f, false}, {5, 0.7f, 0.5f, true}, {5, 0.8f, 0.0f, false},
                 {-1, 2.0f, 0.0f, true}};
    for (const auto& c : cases) {
        WorldGen::PCGRule rule = ruleOf(0.05f);
        rule.layer = c.layer;
        rule.layerMin = c.layerMin;
        rule.sink = c.sink;
        rule.alignToNormal = true;
        const entt::entity woods = volume(scene, {60, 60, 60}, 1, rule);
        const std::vector<WorldGen::PCGPoint> points = WorldGen::scatterRule(scene, woods, 0);
        EXPECT_EQ(!points.empty(), c.any) << c.layer << " " << c.layerMin;
        for (const WorldGen::PCGPoint& p : points) {
            EXPECT_EQ(p.position.y, -c.sink);
        }
        scene.destroyEntity(woods);
    }
}

} // namespace
