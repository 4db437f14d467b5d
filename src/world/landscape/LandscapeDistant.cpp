// The distant landscape: a coarse copy of a streamed landscape, drawn where its pieces are not loaded.
//
// The owner keeps (pieces x distantStep + 1)² points, each on a sample of the whole landscape, filled from the
// pieces as they are made or change; neighbouring pieces write the same points along their border. The mesh is one
// draw: a vertex per point, and two triangles per distant quad whose piece is not loaded. Changing the loaded set
// rebuilds the indices only; the vertices are rebuilt when the grid changed or the mesh is new. The mesh lives in a
// model of its own in the scene's model cache and is shown by a transient actor with an instanced mesh of it.

#include "world/landscape/LandscapeStream.h"

#include "assets/material/Material.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace Landscape {
namespace {

std::uint8_t channel(float value) {
    return value < 0.0f ? 0 : value > 1.0f ? 255 : std::uint8_t(int(value * 255.0f + 0.5f));
}

/// The colour of a distant point from the look's first four layer colours, its weights and its steepness.
glm::vec3 pointColour(const LandscapeComponent& look, const std::uint8_t* weights, float normalY) {
    glm::vec3 base(0.0f);
    float sum = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const float w = weights ? float(weights[k]) / 255.0f : 0.0f;
        base += look.layerColors[std::size_t(k)] * w;
        sum += w;
    }
    base += look.layerColors[0] * std::max(0.0f, 1.0f - sum);
    const float t = ((1.0f - normalY) - (look.rockSlope - 0.08f)) / 0.16f;
    const glm::vec3 rock = look.layerColors[1];
    if (t < 0.0f) {
        return base;
    }
    if (t > 1.0f) {
        return rock;
    }
    const float u = t * t * (3.0f - 2.0f * t);
    return base * (1.0f - u) + rock * u;
}

void fillVertices(Mesh& mesh, const LandscapeStreamComponent& stream, int n) {
    const std::size_t side = std::size_t(n) + 1;
    const float length = float(stream.pieces) * stream.pieceSize;
    const float half = length / 2.0f;
    const float step = length / float(n);
    const std::vector<float>& h = stream.distantHeights;
    const bool weighted = stream.distantWeights.size() == side * side * 4;
    const auto height = [&](int i, int j) {
        return h[std::size_t(std::clamp(j, 0, n)) * side + std::size_t(std::clamp(i, 0, n))];
    };
    mesh.vertices.assign(side * side, MeshVertex{});
    for (int j = 0; j <= n; ++j) {
        for (int i = 0; i <= n; ++i) {
            MeshVertex& v = mesh.vertices[std::size_t(j) * side + std::size_t(i)];
            v.position = glm::vec3(float(i) * step - half, height(i, j), float(j) * step - half);
            v.normal = glm::normalize(glm::vec3(height(i - 1, j) - height(i + 1, j), 2.0f * step,
                                                height(i, j - 1) - height(i, j + 1)));
            v.uv = glm::vec2(float(i) / float(n), float(j) / float(n));
            const std::size_t point = std::size_t(j) * side + std::size_t(i);
            const glm::vec3 colour =
                pointColour(stream.look, weighted ? &stream.distantWeights[point * 4] : nullptr, v.normal.y);
            v.color[0] = channel(colour.r);
            v.color[1] = channel(colour.g);
            v.color[2] = channel(colour.b);
            v.color[3] = 255;
        }
    }
    mesh.updateBounds();
}

void fillIndices(Mesh& mesh, const LandscapeStreamComponent& stream, int n) {
    const std::uint32_t side = std::uint32_t(n) + 1;
    const bool masked = stream.loadedPieces.size() == std::size_t(stream.pieces) * std::size_t(stream.pieces);
    const int d = stream.distantStep;
    mesh.indices.clear();
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (masked && stream.loadedPieces[std::size_t(j / d) * std::size_t(stream.pieces) + std::size_t(i / d)]) {
                continue;
            }
            const std::uint32_t a = std::uint32_t(j) * side + std::uint32_t(i);
            mesh.indices.insert(mesh.indices.end(), {a, a + side, a + 1, a + 1, a + side, a + side + 1});
        }
    }
    if (mesh.indices.empty()) {
        mesh.indices = {0, 0, 0};
    }
    mesh.lods = {MeshLod{0, std::uint32_t(mesh.indices.size()), 0.0f}};
}

std::shared_ptr<ModelAsset> distantModel(const std::string& key, std::shared_ptr<Mesh> mesh) {
    auto model = std::make_shared<ModelAsset>();
    model->name = key;
    model->path = key;
    ModelNode node;
    node.name = "LandscapeDistant";
    node.mesh = 0;
    model->nodes.push_back(node);
    model->roots.push_back(0);
    ImportedMesh imported;
    imported.name = "LandscapeDistant";
    imported.parts.push_back({std::move(mesh), 0});
    model->meshes.push_back(std::move(imported));
    Material material;
    material.baseColor = glm::vec4(1.0f);
    material.roughness = 0.92f;
    model->materials.push_back(material);
    return model;
}

} // namespace

void sampleDistant(LandscapeStreamComponent& stream, const LandscapeComponent& piece, std::int32_t x, std::int32_t z) {
    const int d = std::max(stream.distantStep, 1);
    const std::size_t side = std::size_t(stream.pieces) * std::size_t(d) + 1;
    if (stream.distantHeights.size() != side * side) {
        stream.distantHeights.assign(side * side, 0.0f);
    }
    if (stream.distantWeights.size() != side * side * 4) {
        stream.distantWeights.assign(side * side * 4, 0);
    }
    const int f = piece.resolution;
    if (f < 1 || piece.heights.size() != std::size_t(f) * std::size_t(f) || x < 0 || z < 0 ||
        x >= stream.pieces || z >= stream.pieces) {
        return;
    }
    const int s = std::max(stream.pieceQuads / d, 1);
    for (int j = 0; j <= d; ++j) {
        for (int i = 0; i <= d; ++i) {
            const std::size_t sample =
                std::size_t(std::min(j * s, f - 1)) * std::size_t(f) + std::size_t(std::min(i * s, f - 1));
            const std::size_t point = std::size_t(z * d + j) * side + std::size_t(x * d + i);
            stream.distantHeights[point] = piece.heights[sample];
            if (piece.weights.size() >= (sample + 1) * 4) {
                std::copy_n(&piece.weights[sample * 4], 4, &stream.distantWeights[point * 4]);
            }
        }
    }
    stream.distantDirty = true;
}

std::vector<std::uint8_t> loadedMask(const LandscapeStreamComponent& stream, const PieceGrid& grid) {
    std::vector<std::uint8_t> mask(std::size_t(stream.pieces) * std::size_t(stream.pieces), 0);
    for (const auto& [cell, entity] : grid) {
        if (cell.first >= 0 && cell.second >= 0 && cell.first < stream.pieces && cell.second < stream.pieces) {
            mask[std::size_t(cell.second) * std::size_t(stream.pieces) + std::size_t(cell.first)] = 1;
        }
    }
    return mask;
}

void buildDistant(Scene& scene, entt::entity owner, LandscapeStreamComponent& stream, bool force) {
    const IdComponent* id = scene.registry.try_get<IdComponent>(owner);
    const std::uint64_t uid = id ? id->uid : 0;
    const std::string key = "LandscapeDistant:" + std::to_string(uid);
    const int n = stream.distantStep * stream.pieces;
    const std::size_t side = std::size_t(n) + 1;
    if (n < 1 || stream.distantHeights.size() != side * side) {
        return;
    }
    std::shared_ptr<Mesh> mesh;
    if (stream.distantModel && !stream.distantModel->meshes.empty() && !stream.distantModel->meshes[0].parts.empty()) {
        mesh = stream.distantModel->meshes[0].parts[0].mesh;
    }
    const bool fresh = !mesh;
    if (fresh) {
        mesh = std::make_shared<Mesh>();
        mesh->name = "LandscapeDistant";
        mesh->hasVertexColors = true; // the gentler simplification
    }
    if (fresh || force || mesh->vertices.size() != side * side) {
        fillVertices(*mesh, stream, n);
    }
    fillIndices(*mesh, stream, n);
    mesh->upload();
    if (fresh || !stream.distantModel) {
        stream.distantModel = distantModel(key, mesh);
    }
    stream.distantModel->boundsMin = mesh->boundsMin;
    stream.distantModel->boundsMax = mesh->boundsMax;
    stream.distantModel->triangleCount = std::uint32_t(mesh->indices.size() / 3);
    Scene::cacheModel(key, stream.distantModel);

    entt::entity actor = stream.distantActor;
    if (actor == entt::null || !scene.registry.valid(actor)) {
        actor = distantOf(scene, owner);
    }
    if (actor == entt::null) {
        const NameComponent* name = scene.registry.try_get<NameComponent>(owner);
        actor = scene.createEntity((name ? name->name : std::string("Landscape")) + " (distant)");
        scene.registry.emplace<World::TransientComponent>(actor);
        scene.registry.emplace<LandscapeDistantComponent>(actor, LandscapeDistantComponent{uid});
        InstancedMeshComponent instances;
        instances.model = key;
        instances.instances.push_back(MeshInstance{});
        instances.castShadows = false;
        instances.collision = 0;
        scene.registry.emplace<InstancedMeshComponent>(actor, std::move(instances));
    }
    stream.distantActor = actor;
    const TransformComponent* place = scene.registry.try_get<TransformComponent>(owner);
    scene.registry.get<TransformComponent>(actor).position = place ? place->position : glm::vec3(0.0f);
    if (InstancedMeshComponent* instances = scene.registry.try_get<InstancedMeshComponent>(actor)) {
        ++instances->revision;
    }
}

} // namespace Landscape
