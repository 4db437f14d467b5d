// The plane cut and the split on models built in memory: which triangles go to which part, the names and counts of
// the parts, the cache that answers a key once, the weld grid, and the refusals.

#include "world/breakables/PartModels.h"

#include "LogSupport.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Breakables::Part;
using Breakables::Triangle;

/// Vertices and indices of one primitive.
struct Shape {
    std::vector<glm::vec3> points;
    std::vector<uint32_t> indices;

    /// A closed box of 12 triangles over 8 shared corners.
    void addBox(glm::vec3 lo, glm::vec3 hi) {
        uint32_t base = uint32_t(points.size());
        for (int i = 0; i < 8; ++i)
            points.emplace_back(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
        for (const auto& f : faces)
            for (uint32_t c : {f[0], f[1], f[2], f[0], f[2], f[3]})
                indices.push_back(base + c);
    }
    /// A flat sheet in the plane y = 0 from `lo` to `hi` (x, z) of `nx` x `nz` quads, all connected.
    void addSheet(glm::vec2 lo, glm::vec2 hi, int nx, int nz) {
        uint32_t base = uint32_t(points.size());
        for (int j = 0; j <= nz; ++j)
            for (int i = 0; i <= nx; ++i)
                points.emplace_back(lo.x + (hi.x - lo.x) * float(i) / float(nx), 0.0f,
                                    lo.y + (hi.y - lo.y) * float(j) / float(nz));
        for (int j = 0; j < nz; ++j)
            for (int i = 0; i < nx; ++i) {
                uint32_t a = base + uint32_t(j * (nx + 1) + i), b = a + 1, c = a + uint32_t(nx + 1), d = c + 1;
                for (uint32_t v : {a, b, d, a, d, c})
                    indices.push_back(v);
            }
    }
};

std::shared_ptr<Mesh> meshOf(const Shape& shape) {
    auto mesh = std::make_shared<Mesh>();
    for (const glm::vec3& p : shape.points) {
        MeshVertex v;
        v.position = p;
        mesh->vertices.push_back(v);
    }
    mesh->indices = shape.indices;
    mesh->lods.push_back(MeshLod{0, uint32_t(shape.indices.size()), 0.0f});
    mesh->updateBounds();
    return mesh;
}

/// Caches a model of one node per shape (or `nodesPerMesh` nodes placing the same mesh) under `name`.
void cacheModel(const std::string& name, const std::vector<Shape>& shapes, int nodesPerMesh = 1) {
    auto model = std::make_shared<ModelAsset>();
    model->name = name;
    model->path = name;
    model->boundsMin = glm::vec3(1e30f);
    model->boundsMax = glm::vec3(-1e30f);
    for (size_t s = 0; s < shapes.size(); ++s) {
        ImportedMesh imported;
        imported.name = "mesh" + std::to_string(s);
        imported.parts.push_back({meshOf(shapes[s]), 0});
        model->meshes.push_back(std::move(imported));
        for (int n = 0; n < nodesPerMesh; ++n) {
            ModelNode node;
            node.mesh = int32_t(s);
            model->roots.push_back(int32_t(model->nodes.size()));
            model->nodes.push_back(node);
        }
        for (const glm::vec3& p : shapes[s].points) {
            model->boundsMin = glm::min(model->boundsMin, p);
            model->boundsMax = glm::max(model->boundsMax, p);
        }
    }
    Scene::cacheModel(name, std::move(model));
}

uint32_t totalTriangles(const std::vector<Part>& parts) {
    uint32_t sum = 0;
    for (const Part& p : parts)
        sum += p.triangleCount;
    return sum;
}

Triangle triangleOf(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    Triangle t;
    t.corner[0] = a;
    t.corner[1] = b;
    t.corner[2] = c;
    return t;
}

TEST(PartModels, CutSplitsBodyFromLidByPieceCentre) {
    // A crate body (y 0..1) and a separate lid (y 1.02..1.2); a rod that reaches far across the plane but whose
    // centre lies below it stays whole below; a box centred exactly on the plane goes above.
    Shape crate;
    crate.addBox({0, 0, 0}, {1, 1, 1});
    crate.addBox({0, 1.02f, 0}, {1, 1.2f, 1});
    cacheModel("Crate", {crate});
    Log::clear();
    const std::vector<Part>& parts = Breakables::cutModel("Crate", 1, 1.01f);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "Crate#below");
    EXPECT_EQ(parts[1].name, "Crate#above");
    EXPECT_EQ(parts[0].triangleCount, 12u);
    EXPECT_EQ(parts[1].triangleCount, 12u);
    EXPECT_FLOAT_EQ(parts[1].min.y, 1.02f);
    EXPECT_FLOAT_EQ(parts[0].max.y, 1.0f);
    EXPECT_EQ(TestSupport::countLogged("Cut Crate at y = 1.01: 12 triangles below, 12 above"), 1);

    // The part model is in the cache under its name, with one new mesh holding only the lid's corners.
    std::shared_ptr<ModelAsset> lid = Scene::loadModel("Crate#above");
    ASSERT_TRUE(lid);
    EXPECT_EQ(lid->name, "Crate#above");
    EXPECT_EQ(lid->triangleCount, 12u);
    ASSERT_EQ(lid->meshes.size(), 1u);
    ASSERT_EQ(lid->meshes[0].parts.size(), 1u);
    const Mesh& lidMesh = *lid->meshes[0].parts[0].mesh;
    EXPECT_EQ(lidMesh.vertices.size(), 8u);
    EXPECT_EQ(lidMesh.indices.size(), 36u);
    ASSERT_EQ(lidMesh.lods.size(), 1u);
    EXPECT_EQ(lidMesh.lods[0].indexCount, 36u);
    for (const MeshVertex& v : lidMesh.vertices)
        EXPECT_GE(v.position.y, 1.02f);

    Shape rodAndCube;
    rodAndCube.addBox({0, -5, 0}, {0.1f, 4, 0.1f}); // centre -0.5, reaches to 4
    rodAndCube.addBox({2, 1, 0}, {3, 3, 1});        // centre exactly 2
    cacheModel("RodAndCube", {rodAndCube});
    const std::vector<Part>& split = Breakables::cutModel("RodAndCube", 1, 2.0f);
    ASSERT_EQ(split.size(), 2u);
    EXPECT_FLOAT_EQ(split[0].max.y, 4.0f);
    EXPECT_FLOAT_EQ(split[1].min.y, 1.0f);
}

TEST(PartModels, CutRefusalsGiveACachedEmptyList) {
    Shape one;
    one.addBox({0, 0, 0}, {1, 1, 1});
    cacheModel("OnePiece", {one});
    Shape two;
    two.addBox({0, 0, 0}, {1, 1, 1});
    two.addBox({0, 2, 0}, {1, 3, 1});
    cacheModel("PlacedTwice", {two}, 2);
    cacheModel("TwoBoxes", {two});

    struct Case {
        const char* model;
        uint32_t axis;
        float at;
    };
    for (const Case& c : {Case{"OnePiece", 1, 0.5f}, Case{"PlacedTwice", 1, 1.5f}, Case{"TwoBoxes", 3, 1.5f},
                          Case{"TwoBoxes", 1, 9.0f}, Case{"NoSuchModel", 1, 0.0f}}) {
        Log::clear();
        const std::vector<Part>& first = Breakables::cutModel(c.model, c.axis, c.at);
        EXPECT_TRUE(first.empty()) << c.model;
        EXPECT_EQ(TestSupport::countLoggedStarting("Cut "), 0u) << c.model;
        EXPECT_EQ(&Breakables::cutModel(c.model, c.axis, c.at), &first) << c.model;
    }
    // The key is kept even when the model changes: the first answer stands.
    cacheModel("OnePiece", {two});
    EXPECT_TRUE(Breakables::cutModel("OnePiece", 1, 0.5f).empty());
    EXPECT_EQ(Breakables::cutModel("OnePiece", 1, 1.5f).size(), 2u);
}

TEST(PartModels, CornersWeldOnTheGridNotByDistance) {
    // Two triangles share an edge from (0, 0, 0) to the corner at x = a (first) or x = b (second).
    struct Case {
        float a, b;
        bool joined;
    };
    for (const Case& c : {Case{0.0009f, 0.0019f, false},   // 1 mm apart, grid 0 and 1
                          Case{0.00105f, 0.00295f, true}, // 1.9 mm apart, both grid 1
                          Case{1.0f, 1.0f, true}}) {
        std::vector<Triangle> triangles = {triangleOf({0, 0, 0}, {c.a, 1, 0}, {0, 0, 1}),
                                           triangleOf({0, 0, 0}, {c.b, 1, 0}, {0, 0, -1})};
        std::vector<uint32_t> pieces = Breakables::connectedPieces(triangles, {0, 0, -1});
        EXPECT_EQ(pieces[0] == pieces[1], c.joined) << c.a << " " << c.b;
    }
    // Far and NaN corners saturate instead of overflowing; the edge still joins what it shares.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<Triangle> wild = {triangleOf({0, 0, 0}, {nan, 1, 0}, {1e30f, 0, 1}),
                                  triangleOf({0, 0, 0}, {nan, 1, 0}, {-1e30f, 0, 1}),
                                  triangleOf({5, 5, 5}, {6, 5, 5}, {5, 6, 5})};
    std::vector<uint32_t> pieces = Breakables::connectedPieces(wild, {0, 0, 0});
    EXPECT_EQ(pieces[0], pieces[1]);
    EXPECT_NE(pieces[2], pieces[0]);
}

TEST(PartModels, SplitKeepsThingsOfTheirOwnAndCutsLargePiecesIntoCells) {
    Shape planks;
    for (int i = 0; i < 4; ++i)
        planks.addBox({float(i) * 0.5f, 0, 0}, {float(i) * 0.5f + 0.3f, 0.1f, 1.2f});
    cacheModel("Planks", {planks});
    Log::clear();
    const std::vector<Part>& planksSplit = Breakables::splitModel("Planks", glm::vec3(1.0f), 4);
    ASSERT_EQ(planksSplit.size(), 4u);
    EXPECT_EQ(planksSplit[3].name, "Planks#piece3");
    EXPECT_EQ(TestSupport::countLogged("Split Planks into 4 pieces (4 things of their own"), 1);

    // A sheet three cells long: one part per cell, 100 triangles each.
    Shape sheet;
    sheet.addSheet({0, 0}, {3, 0.5f}, 30, 5);
    cacheModel("Sheet", {sheet});
    const std::vector<Part>& cells = Breakables::splitModel("Sheet", glm::vec3(1.0f), 4);
    ASSERT_EQ(cells.size(), 3u);
    for (size_t j = 0; j < 3; ++j) {
        EXPECT_EQ(cells[j].triangleCount, 100u);
        EXPECT_NEAR(cells[j].min.x, float(j), 1e-4f);
    }
    // With a minimum no cell reaches, every cell joins the first: one part, so nothing to split.
    EXPECT_TRUE(Breakables::splitModel("Sheet", glm::vec3(1.0f), 1000).empty());
}

TEST(PartModels, SplitCapsRefusesAndSharesKeys) {
    Shape many;
    for (int i = 0; i < 200; ++i)
        many.addBox({float(i % 20) * 2.0f, 0, float(i / 20) * 2.0f}, {float(i % 20) * 2.0f + 0.5f, 0.5f,
                                                                      float(i / 20) * 2.0f + 0.5f});
    cacheModel("Many", {many});
    const std::vector<Part>& capped = Breakables::splitModel("Many", glm::vec3(1.0f), 4);
    EXPECT_EQ(capped.size(), 160u);
    EXPECT_EQ(totalTriangles(capped), 2400u);

    Shape pair;
    pair.addBox({0, 0, 0}, {0.5f, 0.5f, 0.5f});
    pair.addBox({2, 0, 0}, {2.5f, 0.5f, 0.5f});
    cacheModel("Pair", {pair});
    struct Case {
        glm::vec3 cell;
        bool accepted;
    };
    for (const Case& c : {Case{{0.05f, 1, 1}, false}, Case{{1, 1, 0.05f}, false}, Case{{0.06f, 1, 1}, true}})
        EXPECT_EQ(Breakables::splitModel("Pair", c.cell, 4).size() >= 2, c.accepted) << c.cell.x << " " << c.cell.z;
    EXPECT_EQ(&Breakables::splitModel("Pair", glm::vec3(0.501f), 4),
              &Breakables::splitModel("Pair", glm::vec3(0.499f), 4));
    EXPECT_NE(&Breakables::splitModel("Pair", glm::vec3(0.501f), 4),
              &Breakables::splitModel("Pair", glm::vec3(0.509f), 4));
}

TEST(PartModels, SmallThingsJoinTouchingOrNearestGroups) {
    // A large and a small plank of their own; a two-triangle chip 5 mm from the large one and 35 mm from the small
    // one (both within 5 cm: the smaller wins), and a lone chip far from both (the nearest box wins).
    Shape things;
    things.addBox({1.55f, 0, 0}, {2.95f, 0.2f, 1.4f});
    things.addBox({3, 0, 0}, {3.4f, 0.2f, 0.4f});
    things.addSheet({2.955f, 0.1f}, {2.965f, 0.2f}, 1, 1);
    things.addSheet({9, 0}, {9.1f, 0.1f}, 1, 1);
    cacheModel("Chips", {things});
    const std::vector<Part>& parts = Breakables::splitModel("Chips", glm::vec3(1.0f), 4);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].triangleCount, 12u);
    EXPECT_EQ(parts[1].triangleCount, 16u);
    EXPECT_FLOAT_EQ(parts[1].min.x, 2.955f);
    EXPECT_FLOAT_EQ(parts[1].max.x, 9.1f);
}

} // namespace
