// Instanced meshes and foliage without a context: the 48 m cells of
// instance points (also for huge and non-finite ones), cluster order, centres
// and radii, the cluster LOD and the screen-size LOD with their hysteresis,
// and the foliage's culling, shadow casters, buckets and draw lists.

#include "render/renderer/InstancedMeshes.h"

#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

glm::mat4 at(float x, float z, float scale = 1.0f) {
    return glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, 0.0f, z)), glm::vec3(scale));
}

// --- clusters ------------------------------------------------------------------------------------------------

TEST(InstanceClustersTest, CellsOfPoints) {
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr int32_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int32_t highest = std::numeric_limits<int32_t>::max();
    struct Case {
        glm::vec3 point;
        int32_t x, z;
    } cases[] = {
        {{-0.1f, 0.0f, 0.0f}, -1, 0},
        {{47.9f, 0.0f, 47.99f}, 0, 0},
        {{48.0f, 0.0f, -48.0f}, 1, -1},
        {{-48.01f, 5.0f, 96.0f}, -2, 2},
        {{1e30f, 0.0f, -1e30f}, highest, lowest},
        {{inf, 0.0f, -inf}, highest, lowest},
        {{std::nanf(""), 0.0f, 100.0f}, 0, 2},
    };
    for (const Case& c : cases) {
        const std::array<int32_t, 2> cell = InstanceClusters::cellOf(c.point);
        EXPECT_EQ(cell[0], c.x) << c.point.x;
        EXPECT_EQ(cell[1], c.z) << c.point.z;
    }
}

TEST(InstanceClustersTest, ClustersFollowCellOrderAndKeepInstanceOrder) {
    // Instances given out of cell order: cell (1, 0), (0, 1), (0, 0), (1, 0), (0, 0).
    const std::vector<glm::mat4> worlds = {at(50.0f, 1.0f), at(1.0f, 50.0f), at(2.0f, 2.0f), at(60.0f, 3.0f),
                                           at(10.0f, 4.0f)};
    std::vector<uint32_t> order;
    const std::vector<InstanceCluster> clusters = InstanceClusters::buildClusters(worlds, glm::vec3(0.0f), 0.5f, order);
    ASSERT_EQ(clusters.size(), 3u);
    // x first, then z: (0, 0), (0, 1), (1, 0).
    EXPECT_EQ(order, (std::vector<uint32_t>{2, 4, 1, 0, 3}));
    EXPECT_EQ(clusters[0].first, 0);
    EXPECT_EQ(clusters[0].count, 2);
    EXPECT_EQ(clusters[1].first, 2);
    EXPECT_EQ(clusters[1].count, 1);
    EXPECT_EQ(clusters[2].first, 3);
    EXPECT_EQ(clusters[2].count, 2);
    // Centre: the middle of the points' box; radius: model radius plus the farthest point's distance.
    EXPECT_NEAR(clusters[0].centre.x, 6.0f, 1e-5f);
    EXPECT_NEAR(clusters[0].centre.z, 3.0f, 1e-5f);
    EXPECT_NEAR(clusters[0].radius, 0.5f + std::sqrt(16.0f + 1.0f), 1e-5f);
    EXPECT_EQ(clusters[0].lod, -1);
    // One instance: its largest scale times the model radius.
    const std::vector<glm::mat4> one = {glm::scale(at(5.0f, 5.0f), glm::vec3(1.0f, 3.0f, 2.0f))};
    const std::vector<InstanceCluster> single = InstanceClusters::buildClusters(one, glm::vec3(0.0f), 0.5f, order);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_NEAR(single[0].radius, 1.5f, 1e-5f);
}

TEST(InstanceClustersTest, TenInstancesInOneCellAndThePointIsTheModelCentre) {
    std::vector<glm::mat4> worlds;
    for (int i = 0; i < 10; ++i) {
        worlds.push_back(at(1.0f + static_cast<float>(i), 1.0f));
    }
    std::vector<uint32_t> order;
    std::vector<InstanceCluster> clusters = InstanceClusters::buildClusters(worlds, glm::vec3(0.0f), 0.5f, order);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_EQ(clusters[0].first, 0);
    EXPECT_EQ(clusters[0].count, 10);
    // A model whose box centre lies 2 m to -x: the instance at x = 1 has its point in cell -1.
    clusters = InstanceClusters::buildClusters({at(1.0f, 1.0f)}, glm::vec3(-2.0f, 0.0f, 0.0f), 0.5f, order);
    ASSERT_EQ(clusters.size(), 1u);
    EXPECT_NEAR(clusters[0].centre.x, -1.0f, 1e-6f);
}

// --- LODs ----------------------------------------------------------------------------------------------------

TEST(InstanceLodTest, ClusterLodThresholdsAndHysteresis) {
    auto renderer = std::make_unique<Renderer>();
    RendererInstanceState& state = renderer->instancingState();
    state.lodBias = 1.0f;
    state.orthoSize = 0.0f;
    InstancedMeshCache cache;
    cache.modelRadius = 1.0f;
    // tanHalfFov 1, radius 0: the screen size is 1 / distance.
    struct Case {
        float size;
        int remembered;
        int want;
    } cases[] = {
        {0.5f, -1, 0},  {0.3f, -1, 1}, {0.2f, -1, 1}, {0.1f, -1, 2}, {0.05f, -1, 3},
        {0.02f, -1, 4}, {0.2f, 2, 2},  {0.2f, 0, 1},  {0.3f, 2, 1},  {0.15f, 1, 2},
    };
    for (const Case& c : cases) {
        InstanceCluster cluster;
        cluster.centre = glm::vec3(0.0f, 0.0f, -1.0f / c.size);
        cluster.lod = static_cast<int8_t>(c.remembered);
        EXPECT_EQ(renderer->meshLod(cache, cluster, glm::vec3(0.0f), 1.0f), c.want)
            << "size " << c.size << " remembered " << c.remembered;
        EXPECT_EQ(cluster.lod, c.want);
    }
    // An orthographic view uses its size whatever the distance; a bias of 2 halves every threshold.
    state.orthoSize = 4.0f;
    InstanceCluster far;
    far.centre = glm::vec3(0.0f, 0.0f, -1000.0f);
    EXPECT_EQ(renderer->meshLod(cache, far, glm::vec3(0.0f), 1.0f), 1); // 0.25
    state.orthoSize = 0.0f;
    state.lodBias = 2.0f;
    InstanceCluster near;
    near.centre = glm::vec3(0.0f, 0.0f, -1.0f / 0.3f);
    EXPECT_EQ(renderer->meshLod(cache, near, glm::vec3(0.0f), 1.0f), 0);
}

TEST(InstanceLodTest, ScreenSizeLodTable) {
    struct Case {
        float size, scale;
        int count, previous, want;
    } cases[] = {
        {0.001f, 1.0f, 1, 3, 0}, {0.001f, 1.0f, 0, -1, 0}, {0.5f, 1.0f, 4, -1, 0},
        {0.3f, 1.0f, 4, -1, 1},  {0.001f, 1.0f, 3, -1, 2}, {0.2f, 1.0f, 4, 2, 2},
        {0.2f, 1.0f, 4, 0, 1},   {0.3f, 1.0f, 4, 2, 1},    {0.3f, 0.5f, 4, -1, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Renderer::lodForScreenSize(c.size, c.scale, c.count, c.previous), c.want)
            << c.size << " " << c.scale << " " << c.count << " " << c.previous;
    }
}

// --- foliage -------------------------------------------------------------------------------------------------

FoliageInstance tree(uint8_t species, const glm::vec3& position, float scale = 1.0f) {
    FoliageInstance t;
    t.species = species;
    t.position = position;
    t.scale = scale;
    return t;
}

/// A camera at the origin looking down -z, 90 degrees wide, 500 m deep.
Foliage::CullView lookingDownMinusZ(int shadowQuality) {
    Foliage::CullView view;
    const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.1f, 500.0f);
    view.planes = frustumPlanes(projection);
    view.shadowQuality = shadowQuality;
    view.sunShadowDistance = 100.0f;
    return view;
}

size_t countAll(const std::vector<std::vector<glm::mat4>>& buckets) {
    size_t n = 0;
    for (const auto& b : buckets) {
        n += b.size();
    }
    return n;
}

TEST(FoliageTest, VisibleTreesAndShadowCasters) {
    const std::vector<Foliage::SpeciesSize> species = {{10.0f}, {20.0f}};
    struct Case {
        const char* what;
        FoliageInstance tree;
        int shadowQuality;
        int visibleBucket; ///< -1 none
        int shadowBucket;
    } cases[] = {
        {"beyond the species list", tree(2, {0.0f, 0.0f, -10.0f}), 3, -1, -1},
        {"near, in view: LOD 0, casting with LOD 1", tree(0, {0.0f, -5.0f, -20.0f}), 3, 0, 1},
        {"40 m, species 1: LOD 1 both", tree(1, {0.0f, -10.0f, -40.0f}), 3, 4, 4},
        {"behind, 20 m: shadow only", tree(0, {0.0f, -5.0f, 20.0f}), 3, -1, 1},
        {"behind, 130 m: dropped", tree(0, {0.0f, -5.0f, 130.0f}), 3, -1, -1},
        {"200 m in view: drawn, no sun shadow", tree(0, {0.0f, -5.0f, -200.0f}), 3, 2, -1},
        {"no shadows: behind is dropped", tree(0, {0.0f, -5.0f, 20.0f}), 0, -1, -1},
        {"no shadows: in view only", tree(0, {0.0f, -5.0f, -20.0f}), 0, 0, -1},
        {"a huge scale counts", tree(0, {0.0f, -5.0f, -200.0f}, 10.0f), 3, 0, -1},
        {"NaN position: dropped", tree(0, {std::nanf(""), 0.0f, -20.0f}), 3, -1, -1},
    };
    for (const Case& c : cases) {
        Foliage::Buckets buckets;
        Foliage::bucketTrees({c.tree}, species, lookingDownMinusZ(c.shadowQuality), nullptr, buckets);
        ASSERT_EQ(buckets.visible.size(), 6u) << c.what;
        EXPECT_EQ(countAll(buckets.visible), c.visibleBucket < 0 ? 0u : 1u) << c.what;
        EXPECT_EQ(countAll(buckets.shadow), c.shadowBucket < 0 ? 0u : 1u) << c.what;
        if (c.visibleBucket >= 0) {
            EXPECT_EQ(buckets.visible[static_cast<size_t>(c.visibleBucket)].size(), 1u) << c.what;
        }
        if (c.shadowBucket >= 0) {
            EXPECT_EQ(buckets.shadow[static_cast<size_t>(c.shadowBucket)].size(), 1u) << c.what;
        }
    }
}

TEST(FoliageTest, OcclusionOnlyHidesTreesInView) {
    const std::vector<Foliage::SpeciesSize> species = {{10.0f}};
    int asked = 0;
    const std::function<bool(const glm::vec3&, const glm::vec3&)> hidden = [&](const glm::vec3&, const glm::vec3&) {
        ++asked;
        return true;
    };
    Foliage::Buckets buckets;
    Foliage::bucketTrees({tree(0, {0.0f, -5.0f, -20.0f}), tree(0, {0.0f, -5.0f, 20.0f})}, species, lookingDownMinusZ(3),
                         &hidden, buckets);
    EXPECT_EQ(asked, 1) << "the tree behind the camera is never asked";
    EXPECT_EQ(countAll(buckets.visible), 0u);
    EXPECT_EQ(countAll(buckets.shadow), 2u) << "hidden from view, both still cast";
}

TEST(FoliageTest, DrawListsPairBarkAndLeavesOverOneMatrixList) {
    const std::vector<Foliage::SpeciesSize> species = {{10.0f}, {10.0f}};
    Foliage::CullView view = lookingDownMinusZ(3);
    view.virtualShadows = true;
    Foliage::Buckets buckets;
    Foliage::bucketTrees({tree(1, {0.0f, -5.0f, -10.0f}), tree(0, {0.0f, -5.0f, -40.0f}),
                          tree(1, {0.0f, -5.0f, -12.0f}), tree(0, {3.0f, -5.0f, 10.0f})},
                         species, view, nullptr, buckets);
    std::vector<glm::mat4> matrices;
    std::vector<TreeDraw> visible, shadow;
    Foliage::appendDraws(buckets.visible, matrices, visible);
    Foliage::appendDraws(buckets.shadow, matrices, shadow);
    // Visible: species 0 LOD 1 (one tree), species 1 LOD 0 (two trees); bark first.
    ASSERT_EQ(visible.size(), 4u);
    const struct {
        int species, lod;
        bool leaves;
        uint64_t first;
        int count;
    } want[] = {{0, 1, false, 0, 1}, {0, 1, true, 0, 1}, {1, 0, false, 1, 2}, {1, 0, true, 1, 2}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(visible[i].species, want[i].species) << i;
        EXPECT_EQ(visible[i].lod, want[i].lod) << i;
        EXPECT_EQ(visible[i].leaves, want[i].leaves) << i;
        EXPECT_EQ(visible[i].first, want[i].first) << i;
        EXPECT_EQ(visible[i].count, want[i].count) << i;
    }
    // Shadow: species 0 LOD 1 (both of it), species 1 LOD 1 (both); their matrices follow the visible ones.
    ASSERT_EQ(shadow.size(), 4u);
    EXPECT_EQ(shadow[0].first, 3u);
    EXPECT_EQ(shadow[0].count, 2);
    EXPECT_EQ(shadow[2].first, 5u);
    EXPECT_EQ(matrices.size(), 7u);
    EXPECT_EQ(buckets.shadowSpheres.size(), 4u);
    // The second visible matrix is species 1's first tree: yaw 0, scale 1, at its foot.
    EXPECT_EQ(matrices[1][3], glm::vec4(0.0f, -5.0f, -10.0f, 1.0f));
}

TEST(FoliageTest, TheFirstComponentsWindIsTheOneLeft) {
    auto renderer = std::make_unique<Renderer>();
    Scene scene;
    const float winds[] = {0.5f, 2.0f};
    for (float wind : winds) {
        const entt::entity e = scene.createEntity("Trees");
        FoliageComponent& foliage = scene.registry.emplace<FoliageComponent>(e);
        foliage.wind = wind;
        foliage.instances.push_back(tree(200, {0.0f, 0.0f, -10.0f})); // no such species: nothing drawn
    }
    renderer->gatherFoliage(scene, glm::vec3(0.0f), glm::perspective(1.0f, 1.0f, 0.1f, 100.0f));
    EXPECT_EQ(renderer->instancing->foliageWind, 0.5f);
    EXPECT_TRUE(renderer->instancing->visibleTrees.empty());
    EXPECT_TRUE(renderer->instancing->treeMatrices.empty());
}

TEST(FoliageTest, TreeMatrixTurnsAboutYAndScales) {
    FoliageInstance t = tree(0, {1.0f, 2.0f, 3.0f}, 2.0f);
    t.yaw = 90.0f;
    const glm::mat4 m = Foliage::treeMatrix(t);
    const glm::vec3 x(m * glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_NEAR(x.x, 0.0f, 1e-5f);
    EXPECT_NEAR(x.z, -2.0f, 1e-5f);
    EXPECT_EQ(glm::vec3(m[3]), glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(m[1][1], 2.0f);
}

} // namespace
