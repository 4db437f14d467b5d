#include "assets/mesh/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A bumpy grid of w x h cells: 6 w h indices.
void makeGrid(Mesh& mesh, int w, int h) {
    for (int i = 0; i <= h; ++i) {
        for (int j = 0; j <= w; ++j) {
            MeshVertex v;
            v.position = {static_cast<float>(j), 0.3f * std::sin(j * 0.7f) * std::cos(i * 0.5f), static_cast<float>(i)};
            mesh.vertices.push_back(v);
        }
    }
    for (int i = 0; i < h; ++i) {
        for (int j = 0; j < w; ++j) {
            const uint32_t a = i * (w + 1) + j, b = a + w + 1;
            mesh.indices.insert(mesh.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
}

void expectChainIsConsistent(const Mesh& mesh) {
    uint32_t next = 0;
    for (size_t i = 0; i < mesh.lods.size(); ++i) {
        EXPECT_EQ(mesh.lods[i].firstIndex, next) << i;
        EXPECT_EQ(mesh.lods[i].indexCount % 3, 0u) << i;
        if (i > 0) {
            EXPECT_LT(mesh.lods[i].indexCount, mesh.lods[i - 1].indexCount) << i;
        }
        next += mesh.lods[i].indexCount;
    }
    EXPECT_EQ(next, mesh.indices.size());
    for (uint32_t index : mesh.indices) {
        ASSERT_LT(index, mesh.vertices.size());
    }
}

TEST(MeshLodTest, SmallMeshesKeepOneLevel) {
    Mesh mesh;
    makeGrid(mesh, 25, 30); // 4500 indices
    Mesh smaller;
    makeGrid(smaller, 25, 30);
    smaller.indices.resize(4499);
    const std::vector<uint32_t> before = smaller.indices;
    smaller.buildLods(5, 0.02f, false);
    ASSERT_EQ(smaller.lods.size(), 1u);
    EXPECT_EQ(smaller.lods[0].indexCount, 4499u);
    EXPECT_EQ(smaller.indices, before);

    mesh.buildLods(5, 0.02f, false);
    EXPECT_GT(mesh.lods.size(), 1u);
    expectChainIsConsistent(mesh);

    for (int levels : {0, 1}) {
        Mesh one;
        makeGrid(one, 25, 30);
        one.buildLods(levels, 0.02f, false);
        EXPECT_EQ(one.lods.size(), 1u);
        EXPECT_EQ(one.indices.size(), 4500u);
    }
}

TEST(MeshLodTest, TargetsFollowTheRatioAndStopRules) {
    // 6000 indices: levels aim at 2100, 735 and 255; ratio 0.015 is below 0.02.
    Mesh mesh;
    makeGrid(mesh, 25, 40);
    ASSERT_EQ(mesh.indices.size(), 6000u);
    mesh.buildLods(5, 0.02f, false);
    ASSERT_EQ(mesh.lods.size(), 4u);
    // The smooth grid simplifies all the way to each target, so the counts
    // pin the ratio itself, not only an upper bound.
    EXPECT_EQ(mesh.lods[1].indexCount, 2100u);
    EXPECT_EQ(mesh.lods[2].indexCount, 735u);
    EXPECT_EQ(mesh.lods[3].indexCount, 255u);
    EXPECT_EQ(mesh.lods[0].error, 0.0f);
    expectChainIsConsistent(mesh);

    // With minRatio 0 level 4 aims at 90; a fifth level would aim at 30 (< 36).
    Mesh deeper;
    makeGrid(deeper, 25, 40);
    deeper.buildLods(10, 0.0f, false);
    ASSERT_EQ(deeper.lods.size(), 5u);
    EXPECT_EQ(deeper.lods[4].indexCount, 90u);

    // minRatio 0.2 stops after the first level (0.35).
    Mesh shallow;
    makeGrid(shallow, 25, 40);
    shallow.buildLods(5, 0.2f, false);
    EXPECT_EQ(shallow.lods.size(), 2u);
}

TEST(MeshLodTest, SecondCallTreatsTheWholeListAsLevelZero) {
    Mesh mesh;
    makeGrid(mesh, 25, 40);
    mesh.buildLods(5, 0.02f, false);
    const size_t chained = mesh.indices.size();
    mesh.buildLods(2, 0.02f, false);
    EXPECT_EQ(mesh.lods[0].indexCount, chained);
    expectChainIsConsistent(mesh);
}

TEST(MeshLodTest, LockedBordersNeverUseTheSloppySimplifier) {
    // 1500 separate triangles: every edge is a border, so the border-keeping
    // simplifier removes nothing and only the sloppy one could.
    auto make = [](Mesh& mesh) {
        for (int t = 0; t < 1500; ++t) {
            for (int k = 0; k < 3; ++k) {
                MeshVertex v;
                v.position = {static_cast<float>(t % 40) + (k == 1 ? 0.5f : 0.0f),
                              static_cast<float>(t / 40) + (k == 2 ? 0.5f : 0.0f), 0.0f};
                mesh.vertices.push_back(v);
                mesh.indices.push_back(static_cast<uint32_t>(mesh.indices.size()));
            }
        }
    };
    Mesh locked;
    make(locked);
    locked.buildLods(5, 0.02f, true);
    EXPECT_EQ(locked.lods.size(), 1u);
    EXPECT_EQ(locked.indices.size(), 4500u);

    Mesh free;
    make(free);
    free.buildLods(5, 0.02f, false);
    EXPECT_GT(free.lods.size(), 1u);
    expectChainIsConsistent(free);
}

} // namespace
