#include "assets/mesh/Mesh.h"

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include <cstring>

namespace {

struct ShapeCase {
    const char* name;
    std::shared_ptr<Mesh> (*make)();
    size_t vertices;
    size_t level0Indices;
};

TEST(MeshPrimitivesTest, CountsNamesAndOutwardWinding) {
    const ShapeCase cases[] = {
        {"Cube", [] { return Mesh::cube(); }, 24, 36},     {"Sphere", [] { return Mesh::sphere(48, 32); }, 1617, 9216},
        {"Plane", [] { return Mesh::plane(1); }, 4, 6},    {"Cylinder", [] { return Mesh::cylinder(40); }, 166, 480},
        {"Cone", [] { return Mesh::cone(40); }, 124, 240}, {"Rock", [] { return Mesh::rock(1, 5); }, 10242, 61440},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Mesh> mesh = c.make();
        EXPECT_EQ(mesh->name, c.name);
        EXPECT_EQ(mesh->vertices.size(), c.vertices);
        ASSERT_FALSE(mesh->lods.empty());
        EXPECT_EQ(mesh->lods[0].indexCount, c.level0Indices);
        for (const MeshVertex& v : mesh->vertices) {
            ASSERT_EQ(v.color[0] & v.color[1] & v.color[2] & v.color[3], 255);
            ASSERT_EQ(v.weights.x + v.weights.y + v.weights.z + v.weights.w, 0.0f);
        }
        // Wound outwards on the whole: the signed volume is positive.
        float volume = 0.0f;
        for (uint32_t t = 0; t < mesh->lods[0].indexCount; t += 3) {
            const glm::vec3& p0 = mesh->vertices[mesh->indices[t]].position;
            const glm::vec3& p1 = mesh->vertices[mesh->indices[t + 1]].position;
            const glm::vec3& p2 = mesh->vertices[mesh->indices[t + 2]].position;
            volume += glm::dot(p0, glm::cross(p1, p2));
        }
        if (std::strcmp(c.name, "Plane") != 0) {
            EXPECT_GT(volume, 0.0f);
        }
    }
}

TEST(MeshPrimitivesTest, ShapeDetails) {
    const auto cube = Mesh::cube();
    for (uint32_t t = 0; t < 36; t += 3) {
        const MeshVertex& a = cube->vertices[cube->indices[t]];
        const glm::vec3 face = glm::normalize(glm::cross(cube->vertices[cube->indices[t + 1]].position - a.position,
                                                         cube->vertices[cube->indices[t + 2]].position - a.position));
        EXPECT_NEAR(glm::dot(face, a.normal), 1.0f, 1e-5f) << t;
    }
    EXPECT_FLOAT_EQ(cube->radius, std::sqrt(0.75f));

    const auto sphere = Mesh::sphere(48, 32);
    EXPECT_EQ(sphere->vertices[0].position, glm::vec3(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(sphere->vertices[0].uv, glm::vec2(0.0f, 0.0f));
    EXPECT_GT(sphere->lods.size(), 1u); // 9216 indices get levels of detail

    const auto plane = Mesh::plane(1);
    EXPECT_EQ(plane->indices, (std::vector<uint32_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_EQ(Mesh::cube()->lods.size(), 1u);
}

TEST(MeshPrimitivesTest, FinishFlipsInwardShapesButNeverThePlane) {
    auto inward = std::make_shared<Mesh>();
    for (glm::vec3 p : {glm::vec3(0, 0, 0), glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}) {
        MeshVertex v;
        v.position = p;
        inward->vertices.push_back(v);
    }
    inward->indices = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}; // every face inwards
    auto flipped = Mesh::finishPrimitive(inward, "Thing", false);
    EXPECT_EQ(flipped->indices, (std::vector<uint32_t>{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}));

    auto plane = std::make_shared<Mesh>();
    plane->vertices = inward->vertices;
    plane->indices = {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2};
    EXPECT_EQ(Mesh::finishPrimitive(plane, "Plane", false)->indices,
              (std::vector<uint32_t>{0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}));
}

TEST(MeshPrimitivesTest, RocksFollowTheirSeed) {
    const auto a = Mesh::rock(1, 3);
    const auto b = Mesh::rock(1, 3);
    const auto c = Mesh::rock(2, 3);
    ASSERT_EQ(a->vertices.size(), 642u);
    EXPECT_EQ(a->lods[0].indexCount, 1280u * 3);
    EXPECT_EQ(0, std::memcmp(a->vertices.data(), b->vertices.data(), a->vertices.size() * sizeof(MeshVertex)));
    EXPECT_EQ(a->indices, b->indices);
    EXPECT_NE(0, std::memcmp(a->vertices.data(), c->vertices.data(), a->vertices.size() * sizeof(MeshVertex)));
    // uv is (x + y, y + z) of the position.
    const MeshVertex& v = a->vertices[17];
    EXPECT_FLOAT_EQ(v.uv.x, v.position.x + v.position.y);
    EXPECT_FLOAT_EQ(v.uv.y, v.position.y + v.position.z);
}

} // namespace
