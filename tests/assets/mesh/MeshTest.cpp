#include "assets/mesh/Mesh.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

MeshVertex vertexAt(float x, float y, float z) {
    MeshVertex v;
    v.position = {x, y, z};
    return v;
}

void expectVec(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

// A closed tetrahedron wound outwards.
void makeTetrahedron(Mesh& mesh) {
    mesh.vertices = {vertexAt(0, 0, 0), vertexAt(1, 0, 0), vertexAt(0, 1, 0), vertexAt(0, 0, 1)};
    mesh.indices = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
}

TEST(MeshTest, VertexLayoutIsTheBufferFormat) {
    MeshVertex v;
    EXPECT_EQ(sizeof(v), 60u);
    EXPECT_EQ(v.color[0], 255);
    EXPECT_EQ(v.color[3], 255);
    EXPECT_EQ(v.weights.x, 0.0f);
    EXPECT_EQ(Mesh::instanceBufferGeneration, 1u);
}

TEST(MeshTest, NormalsAreAreaWeighted) {
    Mesh mesh;
    // Two triangles sharing vertex 0: a large one in the xy plane (normal +z)
    // and a small one in the xz plane (normal -y).
    mesh.vertices = {vertexAt(0, 0, 0), vertexAt(4, 0, 0), vertexAt(0, 4, 0), vertexAt(0, 0, 1), vertexAt(1, 0, 0)};
    mesh.indices = {0, 1, 2, 0, 3, 4};
    mesh.computeNormals();
    // Weights 16 (+z) and 1 (+y from cross((0,0,1),(1,0,0)) = (0,1,0)).
    expectVec(mesh.vertices[0].normal, glm::normalize(glm::vec3(0, 1, 16)));
    expectVec(mesh.vertices[1].normal, {0, 0, 1});
    expectVec(mesh.vertices[3].normal, {0, 1, 0});
}

TEST(MeshTest, NormalsOfTooFewIndicesPointUp) {
    for (size_t count : {1u, 2u}) {
        Mesh mesh;
        mesh.vertices = {vertexAt(0, 0, 0), vertexAt(1, 0, 0)};
        mesh.vertices[0].normal = {1, 0, 0};
        mesh.indices.assign(count, 0);
        mesh.computeNormals();
        expectVec(mesh.vertices[0].normal, {0, 1, 0});
        expectVec(mesh.vertices[1].normal, {0, 1, 0});
    }
}

TEST(MeshTest, RepairNormalsOnlyWhenMostFaceAway) {
    Mesh mesh;
    makeTetrahedron(mesh);
    mesh.computeNormals();
    EXPECT_FALSE(mesh.repairNormals()); // all agree

    for (MeshVertex& v : mesh.vertices) {
        v.normal = -v.normal;
    }
    EXPECT_TRUE(mesh.repairNormals());
    mesh.computeNormals();
    const glm::vec3 outward = mesh.vertices[3].normal;
    EXPECT_GT(glm::dot(outward, glm::vec3(0, 0, 1)), 0.0f);

    // Three triangles never count as enough evidence.
    Mesh small;
    makeTetrahedron(small);
    small.indices.resize(9);
    small.computeNormals();
    for (MeshVertex& v : small.vertices) {
        v.normal = -v.normal;
    }
    EXPECT_FALSE(small.repairNormals());
}

TEST(MeshTest, BoundsCenterAndRadius) {
    Mesh mesh;
    mesh.updateBounds(); // no vertices: nothing changes
    expectVec(mesh.boundsMin, {0, 0, 0});
    mesh.vertices = {vertexAt(-1, 0, 2), vertexAt(3, 4, 2), vertexAt(1, 2, 6)};
    mesh.updateBounds();
    expectVec(mesh.boundsMin, {-1, 0, 2});
    expectVec(mesh.boundsMax, {3, 4, 6});
    expectVec(mesh.center, {1, 2, 4});
    EXPECT_NEAR(mesh.radius, std::sqrt(4.0f + 4.0f + 4.0f), 1e-5f);

    Mesh single;
    single.vertices = {vertexAt(5, 5, 5)};
    single.updateBounds();
    EXPECT_EQ(single.radius, 0.0f);
}

TEST(MeshTest, UploadWithoutGLPreparesTheListsOnly) {
    Mesh mesh;
    makeTetrahedron(mesh);
    mesh.vertices[2].weights = {0.0f, 0.5f, 0.0f, 0.0f};
    mesh.upload();
    ASSERT_EQ(mesh.lods.size(), 1u);
    EXPECT_EQ(mesh.lods[0].firstIndex, 0u);
    EXPECT_EQ(mesh.lods[0].indexCount, 12u);
    EXPECT_EQ(mesh.lods[0].error, 0.0f);
    EXPECT_TRUE(mesh.skinned);
    EXPECT_EQ(mesh.restVertices.size(), 4u);
    EXPECT_EQ(mesh.vao, 0u);
    expectVec(mesh.boundsMax, {0, 0, 0}); // bounds are not refreshed without GL

    // The rest copy is taken at the first upload only; skinned is never cleared.
    mesh.vertices[0].position = {9, 9, 9};
    mesh.vertices[2].weights = glm::vec4(0.0f);
    mesh.upload();
    expectVec(mesh.restVertices[0].position, {0, 0, 0});
    EXPECT_TRUE(mesh.skinned);
    mesh.draw(0); // no vertex array: nothing happens
}

TEST(MeshTest, MorphWeightsBlendFromRestBySlot) {
    Mesh mesh;
    mesh.vertices = {vertexAt(0, 0, 0), vertexAt(1, 0, 0)};
    for (MeshVertex& v : mesh.vertices) {
        v.normal = {0, 1, 0};
    }
    mesh.morphPositions = {{{1, 0, 0}, {1, 0, 0}}, {{0, 2, 0}, {0, 2, 0}}, {{0, 0, 3}, {0, 0, 3}}};
    mesh.morphNormals = {{{2, 0, 0}, {2, 0, 0}}}; // only the first target moves normals
    mesh.morphSlots = {2, -1}; // target 0 reads weight 2, target 1 its own, target 2 its own
    mesh.upload();

    mesh.setMorphWeights({0.0f, 0.5f, 0.5f});
    // Target 0 (slot 2, w 0.5): +0.5 x; target 1 (w 0.5): +1 y; target 2 (w 0.5): +1.5 z.
    expectVec(mesh.vertices[0].position, {0.5f, 1.0f, 1.5f});
    expectVec(mesh.vertices[0].normal, glm::normalize(glm::vec3(1, 1, 0)));

    // A weight below 1e-4 is skipped; only the stored weights change.
    mesh.setMorphWeights({0.0f, 0.0f, 0.00009f});
    expectVec(mesh.vertices[1].position, {1, 0, 0});
    expectVec(mesh.vertices[1].normal, {0, 1, 0});
    EXPECT_EQ(mesh.morphWeights[2], 0.00009f);

    // A weight list too short for a slot skips that target.
    mesh.setMorphWeights({0.0f, 1.0f});
    expectVec(mesh.vertices[0].position, {0, 2, 0});
}

} // namespace
