#include "gamegen/MeshBuilder.h"

#include <cmath>

namespace GameGen {

MeshBuilder::MeshBuilder(const std::string& name) {
    scene_.source = "Kelmor Tavrok game folder";
    Importers::Mesh mesh;
    mesh.name = name;
    scene_.meshes.push_back(mesh);
    Importers::Node node;
    node.name = name;
    node.mesh = 0;
    scene_.nodes.push_back(node);
}

int MeshBuilder::material(const std::string& name, const glm::vec4& colour, float metallic, float roughness) {
    Importers::Material m;
    m.name = name;
    m.baseColor = colour;
    m.metallic = metallic;
    m.roughness = roughness;
    scene_.materials.push_back(m);
    return int(scene_.materials.size()) - 1;
}

Importers::Primitive& MeshBuilder::primitiveOf(int material) {
    for (Importers::Primitive& p : mesh().primitives)
        if (p.material == material)
            return p;
    mesh().primitives.emplace_back();
    mesh().primitives.back().material = material;
    return mesh().primitives.back();
}

void MeshBuilder::box(int material, const glm::vec3& centre, const glm::vec3& half, const glm::quat& rotation) {
    Importers::Primitive& p = primitiveOf(material);
    static const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3& n : normals) {
        glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        glm::vec3 v = glm::cross(n, u);
        uint32_t base = uint32_t(p.positions.size());
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& c : corners) {
            glm::vec3 local = (n + u * c[0] + v * c[1]) * half;
            p.positions.push_back(centre + rotation * local);
            p.normals.push_back(glm::normalize(rotation * n));
            p.uvs.push_back({(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
        }
        bindNew(p);
        // Counter-clockwise seen from outside: u x v = n for the order 0, 1, 2.
        bool flip = glm::dot(glm::cross(u, v), n) < 0.0f;
        if (flip)
            p.indices.insert(p.indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        else
            p.indices.insert(p.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
}

void MeshBuilder::cylinder(int material, const glm::vec3& base, float radius, float height, int segments,
                           float topRadius) {
    if (topRadius < 0.0f)
        topRadius = radius;
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    for (int i = 0; i <= segments; ++i) {
        float a = 2.0f * kPi * float(i % segments) / float(segments);
        glm::vec3 dir(std::sin(a), 0.0f, std::cos(a));
        positions.push_back(base + dir * radius);
        positions.push_back(base + dir * topRadius + glm::vec3(0, height, 0));
    }
    for (int i = 0; i < segments; ++i) {
        uint32_t a = uint32_t(2 * i), b = a + 2;
        indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
    uint32_t bottom = uint32_t(positions.size()), top = bottom + 1;
    positions.push_back(base);
    positions.push_back(base + glm::vec3(0, height, 0));
    for (int i = 0; i < segments; ++i) {
        uint32_t a = uint32_t(2 * i), b = a + 2;
        indices.insert(indices.end(), {bottom, b, a, top, a + 1, b + 1});
    }
    triangles(material, positions, indices);
}

void MeshBuilder::sphere(int material, const glm::vec3& centre, const glm::vec3& radii, int segments, int rings) {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    for (int r = 0; r <= rings; ++r) {
        float phi = kPi * float(r) / float(rings);
        for (int s = 0; s <= segments; ++s) {
            float theta = 2.0f * kPi * float(s % segments) / float(segments);
            glm::vec3 dir(std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta));
            positions.push_back(centre + dir * radii);
        }
    }
    uint32_t row = uint32_t(segments + 1);
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t a = uint32_t(r) * row + uint32_t(s), b = a + row;
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    triangles(material, positions, indices);
}

void MeshBuilder::ring(int material, float y, float inner, float outer, int segments) {
    std::vector<glm::vec3> positions;
    std::vector<uint32_t> indices;
    for (int i = 0; i <= segments; ++i) {
        float a = 2.0f * kPi * float(i % segments) / float(segments);
        glm::vec3 dir(std::sin(a), 0.0f, std::cos(a));
        positions.push_back(dir * inner + glm::vec3(0, y, 0));
        positions.push_back(dir * outer + glm::vec3(0, y, 0));
    }
    for (int i = 0; i < segments; ++i) {
        uint32_t a = uint32_t(2 * i), b = a + 2;
        indices.insert(indices.end(), {a, a + 1, b, b, a + 1, b + 1});
    }
    triangles(material, positions, indices);
}

void MeshBuilder::triangles(int material, const std::vector<glm::vec3>& positions,
                            const std::vector<uint32_t>& indices, const std::vector<glm::vec2>& uvs) {
    Importers::Primitive part;
    part.positions = positions;
    part.indices = indices;
    Importers::computeNormals(part);
    Importers::Primitive& p = primitiveOf(material);
    uint32_t base = uint32_t(p.positions.size());
    p.positions.insert(p.positions.end(), part.positions.begin(), part.positions.end());
    p.normals.insert(p.normals.end(), part.normals.begin(), part.normals.end());
    for (size_t i = 0; i < positions.size(); ++i)
        p.uvs.push_back(i < uvs.size() ? uvs[i] : glm::vec2(positions[i].x, positions[i].z));
    for (uint32_t index : indices)
        p.indices.push_back(base + index);
    bindNew(p);
}

void MeshBuilder::bindNew(Importers::Primitive& p) {
    if (joint_ < 0)
        return;
    while (p.joints.size() < p.positions.size()) {
        p.joints.push_back({uint16_t(joint_), 0, 0, 0});
        p.weights.push_back({1, 0, 0, 0});
    }
}

void MeshBuilder::tube(int material, const glm::vec3& from, const glm::vec3& to, float radius, int segments,
                       float toRadius) {
    glm::vec3 axis = to - from;
    float length = glm::length(axis);
    if (length <= 0.0f)
        return;
    // A cylinder along +y, turned onto the axis.
    MeshBuilder part("part");
    int m = part.material("m", glm::vec4(1));
    part.cylinder(m, glm::vec3(0), radius, length, segments, toRadius);
    glm::quat turn(glm::vec3(0, 1, 0), axis / length); // the shortest turn of +y onto the axis
    Importers::Primitive& p = part.mesh().primitives[0];
    std::vector<glm::vec3> positions;
    for (const glm::vec3& v : p.positions)
        positions.push_back(from + turn * v);
    triangles(material, positions, p.indices);
}

} // namespace GameGen
