// Painting trees onto a landscape and erasing them: tries, spacing, slope and edge rules, the stream's order and
// the foliage revision.

#include "world/trees/Trees.h"

#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "world/trees/TreeBuilder.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

LandscapeComponent flatLand(float slopeX = 0.0f) {
    LandscapeComponent land;
    land.resolution = 65;
    land.size = 128.0f;
    land.heights.resize(65 * 65);
    for (int r = 0; r < 65; ++r) {
        for (int c = 0; c < 65; ++c) {
            land.heights[std::size_t(r) * 65 + std::size_t(c)] = slopeX * float(c) * 2.0f;
        }
    }
    return land;
}

TEST(TreePainting, TriesAndDrawOrder) {
    FoliageComponent foliage;
    const LandscapeComponent land = flatLand();
    // Radius 1 and density 1 expect 0.03 trees but still try once: r, then a and b, then c and d for the tree.
    std::uint32_t state = 77;
    EXPECT_EQ(Trees::paintTrees(foliage, land, glm::vec3(0.0f), glm::vec3(5.0f, 0.0f, 5.0f), 1.0f, 1.0f, 2, state,
                                10.0f),
              1);
    std::uint32_t expected = 77;
    for (int i = 0; i < 5; ++i) {
        Trees::nextRandom(expected);
    }
    EXPECT_EQ(state, expected);
    EXPECT_EQ(foliage.revision, 1);
    const FoliageInstance& tree = foliage.instances[0];
    EXPECT_EQ(tree.species, 2);
    EXPECT_FLOAT_EQ(tree.position.y, -0.1f) << "sunk into the ground";
    EXPECT_GE(tree.scale, 0.75f);
    EXPECT_LE(tree.scale, 1.3f);
    EXPECT_LE(glm::length(glm::vec2(tree.position.x - 5.0f, tree.position.z - 5.0f)), 1.0f);

    // A spot next to that tree is refused and draws only its two numbers.
    state = 77;
    EXPECT_EQ(Trees::paintTrees(foliage, land, glm::vec3(0.0f), glm::vec3(5.0f, 0.0f, 5.0f), 1.0f, 1.0f, 0, state,
                                10.0f),
              0);
    expected = 77;
    for (int i = 0; i < 3; ++i) {
        Trees::nextRandom(expected);
    }
    EXPECT_EQ(state, expected);
    EXPECT_EQ(foliage.revision, 1);
}

TEST(TreePainting, SpacingSlopeEdgeAndSpecies) {
    const struct {
        const char* name;
        LandscapeComponent land;
        glm::vec3 centre;
        float radius;
        int species;
        float maxSlope;
        bool any;
    } cases[] = {
        {"open ground", flatLand(), glm::vec3(0.0f), 20.0f, 0, 1.0f, true},
        {"steeper than allowed", flatLand(1.0f), glm::vec3(0.0f), 20.0f, 0, 0.6f, false},
        {"gentle enough", flatLand(1.0f), glm::vec3(0.0f), 20.0f, 0, 1.2f, true},
        {"off the edge", flatLand(), glm::vec3(200.0f, 0.0f, 0.0f), 5.0f, 0, 1.0f, false},
        {"within 2 m of the edge", flatLand(), glm::vec3(63.0f, 0.0f, 0.0f), 1.0f, 0, 1.0f, false},
    };
    for (const auto& c : cases) {
        FoliageComponent foliage;
        std::uint32_t state = 5;
        const int added = Trees::paintTrees(foliage, c.land, glm::vec3(0.0f), c.centre, c.radius, 10.0f, c.species,
                                            state, c.maxSlope);
        EXPECT_EQ(added > 0, c.any) << c.name;
        EXPECT_EQ(int(foliage.instances.size()), added) << c.name;
        for (std::size_t i = 0; i < foliage.instances.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                const glm::vec3 d = foliage.instances[i].position - foliage.instances[j].position;
                ASSERT_GE(std::sqrt(d.x * d.x + d.z * d.z), 4.0f) << c.name;
            }
        }
    }
    // The pine packs to 3.2 m; painting the same spot again adds little.
    FoliageComponent pines;
    std::uint32_t state = 9;
    const int first = Trees::paintTrees(pines, flatLand(), glm::vec3(0.0f), glm::vec3(0.0f), 12.0f, 60.0f, 1, state, 1.0f);
    float closest = 1e9f;
    for (std::size_t i = 0; i < pines.instances.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            const glm::vec3 d = pines.instances[i].position - pines.instances[j].position;
            closest = std::min(closest, std::sqrt(d.x * d.x + d.z * d.z));
        }
    }
    EXPECT_GE(closest, 3.2f);
    EXPECT_LT(closest, 4.0f);
    const int second = Trees::paintTrees(pines, flatLand(), glm::vec3(0.0f), glm::vec3(0.0f), 4.0f, 60.0f, 1, state, 1.0f);
    EXPECT_GT(first, 10);
    EXPECT_LE(second, 1);

    const struct {
        int species;
        std::uint8_t stored;
    } bytes[] = {{-3, 0}, {1, 1}, {300, 44}};
    for (const auto& b : bytes) {
        FoliageComponent foliage;
        std::uint32_t s = 1;
        Trees::paintTrees(foliage, flatLand(), glm::vec3(0.0f), glm::vec3(0.0f), 1.0f, 1.0f, b.species, s, 1.0f);
        ASSERT_EQ(foliage.instances.size(), 1u);
        EXPECT_EQ(foliage.instances[0].species, b.stored) << b.species;
    }
}

TEST(TreePainting, HugeOrBrokenBrushesAreBounded) {
    const struct {
        const char* name;
        float radius, density;
        int most;
    } cases[] = {
        {"NaN radius", std::nanf(""), 1.0f, 0},
        {"infinite density", 10.0f, INFINITY, 0},
        {"radius of a million metres", 1e6f, 1.0f, 300},
        {"NaN density", 10.0f, std::nanf(""), 0},
    };
    for (const auto& c : cases) {
        FoliageComponent foliage;
        std::uint32_t state = 3;
        const int added = Trees::paintTrees(foliage, flatLand(), glm::vec3(0.0f), glm::vec3(0.0f), c.radius, c.density,
                                            0, state, 1.0f);
        EXPECT_LE(added, c.most) << c.name;
    }
}

TEST(TreePainting, EraseKeepsOrderAndTheRadiusItself) {
    FoliageComponent foliage;
    for (float x : {0.0f, 3.0f, 5.0f, 10.0f}) {
        FoliageInstance tree;
        tree.position = glm::vec3(x, 7.0f, 0.0f);
        foliage.instances.push_back(tree);
    }
    EXPECT_EQ(Trees::eraseTrees(foliage, glm::vec3(0.0f, -50.0f, 0.0f), 0.0f), 0);
    EXPECT_EQ(Trees::eraseTrees(foliage, glm::vec3(40.0f, 0.0f, 0.0f), 5.0f), 0);
    EXPECT_EQ(foliage.revision, 0);
    EXPECT_EQ(Trees::eraseTrees(foliage, glm::vec3(0.0f), 5.0f), 2) << "the tree at exactly 5 m stays";
    ASSERT_EQ(foliage.instances.size(), 2u);
    EXPECT_EQ(foliage.instances[0].position.x, 5.0f);
    EXPECT_EQ(foliage.instances[1].position.x, 10.0f);
    EXPECT_EQ(foliage.revision, 1);
}

} // namespace
