// The lightmap UV check on small meshes built by hand (a unit quad, duplicated and stray triangles, out-of-range
// and missing UVs) and the run-long cache of its answers.

#include "render/lighting/LightmapUvs.h"

#include "assets/mesh/Mesh.h"
#include "scene/MeshComponents.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

/// A mesh with one vertex per UV pair and the given triangle list.
std::shared_ptr<Mesh> meshWith(const std::vector<glm::vec2>& uvs, const std::vector<uint32_t>& indices) {
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices.resize(uvs.size());
    mesh->uv2 = uvs;
    mesh->indices = indices;
    return mesh;
}

const std::vector<glm::vec2> kQuad = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

TEST(LightmapUvs, KeyNamesMeshSeedAndSizes) {
    StaticMeshComponent component;
    component.mesh = "Rock";
    component.seed = 3;
    Mesh rock;
    rock.vertices.resize(1200);
    rock.indices.resize(3600);
    EXPECT_EQ(Lighting::lightmapUvKey(component, rock), "Rock#3#1200/3600#u1");
    component.mesh = "Cube";
    component.seed = 0;
    const auto cube = meshWith(std::vector<glm::vec2>(24), std::vector<uint32_t>(36));
    EXPECT_EQ(Lighting::lightmapUvKey(component, *cube), "Cube#0#24/36#u1");
}

TEST(LightmapUvs, CheckAcceptsOwnTexelsAndNamesEachRefusal) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::shared_ptr<Mesh> mesh;
        int resolution;
        const char* reason; ///< empty: accepted
    };
    auto noUvs = meshWith(kQuad, {0, 1, 2});
    noUvs->uv2.clear();
    auto fewUvs = meshWith(kQuad, {0, 1, 2});
    fewUvs->uv2.pop_back();
    auto secondLevel = meshWith(kQuad, {0, 1, 2, 0, 2, 3, 0, 1, 2});
    secondLevel->lods = {{0, 6, 0.0f}, {6, 3, 0.1f}}; // the repeated triangle lies in level 1 only
    const Case cases[] = {
        {"quad", meshWith(kQuad, {0, 1, 2, 0, 2, 3}), 8, ""},
        {"quad at the smallest grid", meshWith(kQuad, {0, 1, 2, 0, 2, 3}), 1, ""},
        {"level 1 is not checked", secondLevel, 8, ""},
        {"no second set", noUvs, 8, "no second UV set"},
        {"one pair short", fewUvs, 8, "no second UV set"},
        {"outside", meshWith({{0, 0}, {1.01f, 0}, {1, 1}}, {0, 1, 2}), 8, "UVs outside [0, 1]"},
        {"NaN", meshWith({{0, 0}, {nan, 0}, {1, 1}}, {0, 1, 2}), 8, "UVs outside [0, 1]"},
        {"two indices", meshWith(kQuad, {0, 1}), 8, "the UVs cover nothing"},
        {"degenerate", meshWith({{0, 0}, {0.5f, 0.5f}, {1, 1}}, {0, 1, 2}), 8, "the UVs cover nothing"},
        {"a triangle twice", meshWith(kQuad, {0, 1, 2, 0, 2, 3, 0, 1, 2}), 8,
         "triangles overlap in the UVs (120 of 240 cells)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason = "untouched";
        EXPECT_EQ(Lighting::checkLightmapUvs(*c.mesh, c.resolution, &reason), *c.reason == '\0');
        EXPECT_EQ(reason, *c.reason == '\0' ? "untouched" : c.reason);
    }
}

TEST(LightmapUvs, SmallOverlapsAreAllowedForSharedEdges) {
    // A sliver over the quad lying between two rows of cell centres of the coarse grid covers none of them there.
    auto mesh = meshWith({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.1f, 0.0325f}, {0.9f, 0.0325f}, {0.9f, 0.09f}},
                         {0, 1, 2, 0, 2, 3, 4, 5, 6});
    std::string reason;
    EXPECT_TRUE(Lighting::checkLightmapUvs(*mesh, 8, &reason)) << reason;
    // A corner triangle over one coarse cell centre already taken: one shared cell, within the allowance of two.
    auto corner = meshWith({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.88f, 0.01f}, {0.99f, 0.01f}, {0.99f, 0.06f}},
                           {0, 1, 2, 0, 2, 3, 4, 5, 6});
    EXPECT_TRUE(Lighting::checkLightmapUvs(*corner, 8, &reason)) << reason;
    EXPECT_FALSE(Lighting::checkLightmapUvs(*mesh, 64, &reason)) << "at a finer grid the sliver covers more cells";
    EXPECT_EQ(reason.rfind("triangles overlap in the UVs (", 0), 0u) << reason;
}

TEST(LightmapUvs, AnswersAreKeptForTheRunUnderKeyAndResolution) {
    const auto good = meshWith(kQuad, {0, 1, 2, 0, 2, 3});
    const auto bad = meshWith(kQuad, {0, 1, 2, 0, 1, 2});
    EXPECT_EQ(Lighting::lightmapUvMesh(nullptr, "Empty", 8), nullptr);
    EXPECT_EQ(Lighting::lightmapUvMesh(good, "Quad", 8), good);
    EXPECT_EQ(Lighting::lightmapUvMesh(bad, "Quad", 8), good) << "the key's first answer stands";
    EXPECT_EQ(Lighting::lightmapUvMesh(bad, "Bad", 8), nullptr) << "no automatic UVs: a failing mesh gets none";
    EXPECT_EQ(Lighting::lightmapUvMesh(good, "Bad", 8), nullptr);
    EXPECT_EQ(Lighting::lightmapUvMesh(good, "Bad", 16), good) << "another resolution is another entry";
}

} // namespace
