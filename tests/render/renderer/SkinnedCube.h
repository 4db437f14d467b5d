#pragma once
/// A uploaded unit cube whose every vertex follows joint 0 with full weight, for GL tests of skinned draws. Context
/// current.

#include "assets/mesh/Mesh.h"

#include <memory>

namespace TestSupport {

inline std::shared_ptr<Mesh> skinnedCube() {
    const std::shared_ptr<Mesh> plain = Mesh::cube();
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "SkinnedCube";
    mesh->vertices = plain->vertices;
    mesh->indices = plain->indices;
    mesh->lods = plain->lods;
    mesh->boundsMin = plain->boundsMin;
    mesh->boundsMax = plain->boundsMax;
    for (MeshVertex& v : mesh->vertices) {
        v.weights = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
    }
    mesh->skinned = true;
    mesh->upload();
    return mesh;
}

} // namespace TestSupport
