// Built-in shapes.
//
// Every shape fits the box -0.5..0.5 (before the rock's displacement), is
// centred on the origin with y up, and carries no skin and opaque white vertex
// colours. Rims at angle 2 pi j / n repeat their first vertex at j = n so
// that the texture seam has vertices of its own. A shared last step names the
// mesh, turns shapes that face inwards on the whole outwards, builds the
// levels of detail where asked, and uploads.

#include "assets/mesh/Mesh.h"

#include <glm/geometric.hpp>
#include <glm/gtc/noise.hpp>

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace {

constexpr float kPi = 3.14159265358979f;

MeshVertex makeVertex(glm::vec3 position, glm::vec3 normal, glm::vec2 uv) {
    MeshVertex v;
    v.position = position;
    v.normal = normal;
    v.uv = uv;
    return v;
}

void addTriangle(Mesh& mesh, uint32_t a, uint32_t b, uint32_t c) {
    mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

void swapWinding(Mesh& mesh) {
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        std::swap(mesh.indices[t + 1], mesh.indices[t + 2]);
    }
}

// A bottom cap at y = -0.5 (centre, then n + 1 rim vertices).
void addBottomCap(Mesh& mesh, int n) {
    const uint32_t c = static_cast<uint32_t>(mesh.vertices.size());
    mesh.vertices.push_back(makeVertex({0.0f, -0.5f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f}));
    for (int j = 0; j <= n; ++j) {
        const float theta = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(n);
        mesh.vertices.push_back(
            makeVertex({0.5f * std::cos(theta), -0.5f, 0.5f * std::sin(theta)}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f}));
    }
    for (int k = 1; k <= n; ++k) {
        addTriangle(mesh, c, c + k, c + k + 1);
    }
}

} // namespace

std::shared_ptr<Mesh> Mesh::finishPrimitive(std::shared_ptr<Mesh> mesh, const char* name, bool withLods) {
    mesh->name = name;
    if (std::strcmp(name, "Plane") != 0) {
        mesh->updateBounds();
        if (mesh->indices.size() >= 3) {
            float sum = 0.0f;
            for (size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
                const glm::vec3& p0 = mesh->vertices[mesh->indices[t]].position;
                const glm::vec3& p1 = mesh->vertices[mesh->indices[t + 1]].position;
                const glm::vec3& p2 = mesh->vertices[mesh->indices[t + 2]].position;
                const glm::vec3 centroid = (p0 + p1 + p2) / 3.0f;
                sum += glm::dot(centroid - mesh->center, glm::cross(p1 - p0, p2 - p0));
            }
            if (sum < 0.0f) {
                swapWinding(*mesh);
            }
        }
    }
    if (withLods) {
        mesh->buildLods(5, 0.02f, false);
    }
    mesh->upload();
    return mesh;
}

std::shared_ptr<Mesh> Mesh::cube() {
    auto mesh = std::make_shared<Mesh>();
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const glm::vec3& n : normals) {
        const glm::vec3 u = std::fabs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 v = glm::cross(n, u);
        const uint32_t b = static_cast<uint32_t>(mesh->vertices.size());
        for (const auto& corner : corners) {
            const float h = corner[0], l = corner[1];
            mesh->vertices.push_back(makeVertex((n + h * u + l * v) / 2.0f, n, {(h + 1) / 2, (l + 1) / 2}));
        }
        const glm::vec3& q0 = mesh->vertices[b].position;
        const glm::vec3& q1 = mesh->vertices[b + 1].position;
        const glm::vec3& q2 = mesh->vertices[b + 2].position;
        if (glm::dot(glm::cross(q1 - q0, q2 - q0), n) > 0.0f) {
            addTriangle(*mesh, b, b + 1, b + 2);
            addTriangle(*mesh, b, b + 2, b + 3);
        } else {
            addTriangle(*mesh, b, b + 2, b + 1);
            addTriangle(*mesh, b, b + 3, b + 2);
        }
    }
    return finishPrimitive(mesh, "Cube", false);
}

std::shared_ptr<Mesh> Mesh::sphere(int segments, int rings) {
    auto mesh = std::make_shared<Mesh>();
    for (int i = 0; i <= rings; ++i) {
        const float phi = kPi * static_cast<float>(i) / static_cast<float>(rings);
        for (int j = 0; j <= segments; ++j) {
            const float theta = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(segments);
            const glm::vec3 n(std::cos(theta) * std::sin(phi), std::cos(phi), std::sin(theta) * std::sin(phi));
            mesh->vertices.push_back(makeVertex(n / 2.0f, n,
                                                {static_cast<float>(j) / static_cast<float>(segments),
                                                 static_cast<float>(i) / static_cast<float>(rings)}));
        }
    }
    if (segments > 0) {
        for (int i = 0; i < rings; ++i) {
            for (int j = 0; j < segments; ++j) {
                const uint32_t a = static_cast<uint32_t>(i * (segments + 1) + j);
                const uint32_t c = a + segments + 1;
                addTriangle(*mesh, a, a + 1, c);
                addTriangle(*mesh, a + 1, c + 1, c);
            }
        }
    }
    return finishPrimitive(mesh, "Sphere", true);
}

std::shared_ptr<Mesh> Mesh::plane(int cells) {
    auto mesh = std::make_shared<Mesh>();
    const float n = static_cast<float>(cells);
    for (int i = 0; i <= cells; ++i) {
        for (int j = 0; j <= cells; ++j) {
            mesh->vertices.push_back(
                makeVertex({static_cast<float>(j) / n - 0.5f, 0.0f, static_cast<float>(i) / n - 0.5f},
                           {0.0f, 1.0f, 0.0f}, {static_cast<float>(j) / n, static_cast<float>(i) / n}));
        }
    }
    for (int i = 0; i < cells; ++i) {
        for (int j = 0; j < cells; ++j) {
            const uint32_t a = static_cast<uint32_t>(i * (cells + 1) + j);
            const uint32_t b = a + cells + 1;
            addTriangle(*mesh, a, b, a + 1);
            addTriangle(*mesh, a + 1, b, b + 1);
        }
    }
    return finishPrimitive(mesh, "Plane", false);
}

std::shared_ptr<Mesh> Mesh::cylinder(int n) {
    auto mesh = std::make_shared<Mesh>();
    addBottomCap(*mesh, n);
    const uint32_t c = static_cast<uint32_t>(mesh->vertices.size());
    mesh->vertices.push_back(makeVertex({0.0f, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f}));
    for (int j = 0; j <= n; ++j) {
        const float theta = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(n);
        mesh->vertices.push_back(
            makeVertex({0.5f * std::cos(theta), 0.5f, 0.5f * std::sin(theta)}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f}));
    }
    for (int k = 1; k <= n; ++k) {
        addTriangle(*mesh, c, c + k + 1, c + k);
    }
    const uint32_t side = static_cast<uint32_t>(mesh->vertices.size());
    for (int j = 0; j <= n; ++j) {
        const float theta = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(n);
        const float x = 0.5f * std::cos(theta), z = 0.5f * std::sin(theta);
        const glm::vec3 normal(std::cos(theta), 0.0f, std::sin(theta));
        const float u = static_cast<float>(j) / static_cast<float>(n);
        mesh->vertices.push_back(makeVertex({x, -0.5f, z}, normal, {u, 0.0f}));
        mesh->vertices.push_back(makeVertex({x, 0.5f, z}, normal, {u, 1.0f}));
    }
    for (int j = 0; j < n; ++j) {
        const uint32_t s = side + 2 * j;
        addTriangle(*mesh, s, s + 1, s + 2);
        addTriangle(*mesh, s + 2, s + 1, s + 3);
    }
    return finishPrimitive(mesh, "Cylinder", false);
}

std::shared_ptr<Mesh> Mesh::cone(int n) {
    auto mesh = std::make_shared<Mesh>();
    addBottomCap(*mesh, n);
    const uint32_t side = static_cast<uint32_t>(mesh->vertices.size());
    const float invLength = 1.0f / std::sqrt(1.25f);
    for (int j = 0; j <= n; ++j) {
        const float theta = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(n);
        const glm::vec3 normal = glm::vec3(std::cos(theta), 0.5f, std::sin(theta)) * invLength;
        mesh->vertices.push_back(
            makeVertex({0.5f * std::cos(theta), -0.5f, 0.5f * std::sin(theta)}, normal, {0.0f, 0.0f}));
        mesh->vertices.push_back(makeVertex({0.0f, 0.5f, 0.0f}, normal, {0.0f, 0.0f}));
    }
    for (int j = 0; j < n; ++j) {
        const uint32_t s = side + 2 * j;
        addTriangle(*mesh, s, s + 1, s + 2);
    }
    return finishPrimitive(mesh, "Cone", false);
}

std::shared_ptr<Mesh> Mesh::rock(uint32_t seed, int subdivisions) {
    const float t = 0.8506508f, s = 0.5257311f; // the icosahedron (-1, phi, 0)... normalised
    std::vector<glm::vec3> points = {{-s, t, 0},  {s, t, 0},  {-s, -t, 0}, {s, -t, 0}, {0, -s, t},  {0, s, t},
                                     {0, -s, -t}, {0, s, -t}, {t, 0, -s},  {t, 0, s},  {-t, 0, -s}, {-t, 0, s}};
    std::vector<uint32_t> triangles = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                                       4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                                       6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    // Keyed by the ordered edge (smaller index in the high half).
    std::unordered_map<uint64_t, uint32_t> midpoints;
    auto midpoint = [&](uint32_t a, uint32_t b) {
        const uint64_t key = uint64_t{std::min(a, b)} << 32 | std::max(a, b);
        auto found = midpoints.find(key);
        if (found != midpoints.end()) {
            return found->second;
        }
        const uint32_t index = static_cast<uint32_t>(points.size());
        points.push_back(glm::normalize(points[a] + points[b]));
        midpoints.emplace(key, index);
        return index;
    };
    for (int pass = 0; pass < subdivisions; ++pass) {
        midpoints.reserve(triangles.size() * 3 / 2);
        std::vector<uint32_t> next;
        next.reserve(triangles.size() * 4);
        for (size_t i = 0; i < triangles.size(); i += 3) {
            const uint32_t a = triangles[i], b = triangles[i + 1], c = triangles[i + 2];
            const uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            next.insert(next.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        midpoints.clear();
        triangles.swap(next);
    }

    const float k = static_cast<float>(seed);
    const glm::vec3 scale(1.0f + 0.25f * std::sin(1.3f * k), 0.65f + 0.2f * std::cos(0.7f * k),
                          1.0f + 0.2f * std::sin(2.1f * k));
    const glm::vec3 offset(3.1f * static_cast<float>(seed % 97), 1.7f * static_cast<float>(seed % 31),
                           5.3f * static_cast<float>(seed % 13));
    auto mesh = std::make_shared<Mesh>();
    mesh->vertices.reserve(points.size());
    for (const glm::vec3& p : points) {
        const float r = 0.5f + 0.22f * glm::perlin(1.1f * p + offset) + 0.11f * glm::perlin(2.31f * p + offset) +
                        0.055f * glm::perlin(4.851f * p + offset) + 0.0275f * glm::perlin(10.187099f * p + offset) +
                        0.01375f * glm::perlin(21.392908f * p + offset) +
                        0.006875f * glm::perlin(44.925106f * p + offset) -
                        0.08f * std::fabs(glm::perlin(3.0f * p + offset / 2.0f));
        mesh->vertices.push_back(makeVertex(r * p * scale, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f}));
    }
    mesh->indices = std::move(triangles);
    mesh->computeNormals();
    float outward = 0.0f;
    for (const MeshVertex& v : mesh->vertices) {
        outward += glm::dot(v.normal, v.position);
    }
    if (outward < 0.0f) {
        swapWinding(*mesh);
        mesh->computeNormals();
    }
    for (MeshVertex& v : mesh->vertices) {
        v.uv = {v.position.x + v.position.y, v.position.y + v.position.z};
    }
    return finishPrimitive(mesh, "Rock", true);
}
