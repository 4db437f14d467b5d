// Part models and the plane cut.
//
// A model is listed as triangles in model space: every mesh placed by exactly one node, its first level of detail,
// corners multiplied by the node's rest-pose matrix. Corners weld on a 2 mm grid anchored at the model's box
// minimum (grid coordinates rounded to the nearest integer, saturated, NaN as 0, 21 bits per axis in the key), and
// triangles that share an edge of welded corners join one set (union-find with path halving, the later triangle's
// root hung under the earlier one's). A part model copies the source's nodes, materials and import matrix and holds
// one new mesh per source primitive that the part uses, its vertices copied once each in order of first use.
//
// Every result is cached by key before the work starts and never refreshed, so a model is cut or split at most
// once per run and an empty answer is remembered like any other.

#include "world/breakables/PartModels.h"

#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "scene/Scene.h"

#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace Breakables {

namespace {

constexpr float kWeldGrid = 0.002f; // metres

uint64_t weldKey(const glm::vec3& corner, const glm::vec3& boundsMin) {
    uint64_t q[3];
    for (int axis = 0; axis < 3; ++axis) {
        float cells = (corner[axis] - boundsMin[axis]) / kWeldGrid;
        q[axis] = uint64_t(Json::saturated<int64_t>(double(std::round(cells))));
    }
    return ((q[0] << 42) & 0x7FFFFC0000000000ull) | ((q[1] << 21) & 0x3FFFFE00000ull) | (q[2] & 0x1FFFFFull);
}

uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

void growBox(glm::vec3& min, glm::vec3& max, const glm::vec3& point) {
    min = glm::min(min, point);
    max = glm::max(max, point);
}

/// The part mesh of one run of triangles sharing a source primitive.
std::shared_ptr<Mesh> buildPartMesh(const Mesh& source, const Triangle* first, const Triangle* last) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = source.name;
    mesh->hasVertexColors = source.hasVertexColors;
    bool withUv2 = !source.uv2.empty() && source.uv2.size() == source.vertices.size();
    std::unordered_map<uint32_t, uint32_t> renumbered;
    renumbered.reserve(size_t(last - first) * 2);
    for (const Triangle* t = first; t != last; ++t) {
        for (uint32_t sourceIndex : t->index) {
            auto [it, added] = renumbered.try_emplace(sourceIndex, uint32_t(mesh->vertices.size()));
            if (added) {
                mesh->vertices.push_back(source.vertices[sourceIndex]);
                if (withUv2)
                    mesh->uv2.push_back(source.uv2[sourceIndex]);
            }
            mesh->indices.push_back(it->second);
        }
    }
    mesh->lods.push_back(MeshLod{0, uint32_t(mesh->indices.size()), 0.0f});
    mesh->updateBounds();
    mesh->upload();
    return mesh;
}

} // namespace

std::map<std::string, std::vector<Part>>& partCache() {
    static std::map<std::string, std::vector<Part>> cache;
    return cache;
}

void Group::add(const Triangle& triangle) {
    triangles.push_back(triangle);
    for (const glm::vec3& corner : triangle.corner)
        growBox(min, max, corner);
}

void Group::merge(Group& other) {
    if (&other == this)
        return;
    triangles.insert(triangles.end(), other.triangles.begin(), other.triangles.end());
    growBox(min, max, other.min);
    growBox(min, max, other.max);
    other.triangles.clear();
}

float Group::volume() const {
    glm::vec3 side = glm::max(max - min, glm::vec3(0.02f));
    return side.x * side.y * side.z;
}

bool modelTriangles(const ModelAsset& model, std::vector<Triangle>& out) {
    out.clear();
    std::vector<glm::mat4> matrices(model.nodes.size(), glm::mat4(1.0f));
    model.globalMatrices(model.restPose(), matrices);
    std::vector<int32_t> placer(model.meshes.size(), -1);
    for (size_t n = 0; n < model.nodes.size(); ++n) {
        int32_t mesh = model.nodes[n].mesh;
        if (mesh < 0 || size_t(mesh) >= model.meshes.size())
            continue;
        if (placer[size_t(mesh)] >= 0)
            return false;
        placer[size_t(mesh)] = int32_t(n);
    }
    for (size_t m = 0; m < model.meshes.size(); ++m) {
        if (placer[m] < 0)
            continue;
        const glm::mat4& matrix = matrices[size_t(placer[m])];
        const auto& parts = model.meshes[m].parts;
        for (size_t p = 0; p < parts.size(); ++p) {
            const Mesh* mesh = parts[p].mesh.get();
            if (!mesh || mesh->lods.empty() || mesh->lods[0].indexCount < 3)
                continue;
            const MeshLod& lod = mesh->lods[0];
            uint64_t end = std::min<uint64_t>(uint64_t(lod.firstIndex) + lod.indexCount, mesh->indices.size());
            for (uint64_t i = lod.firstIndex; i + 3 <= end; i += 3) {
                Triangle t;
                t.mesh = int32_t(m);
                t.primitive = int32_t(p);
                bool inside = true;
                for (int c = 0; c < 3; ++c) {
                    t.index[c] = mesh->indices[i + uint64_t(c)];
                    if (t.index[c] >= mesh->vertices.size()) {
                        inside = false;
                        break;
                    }
                    t.corner[c] = glm::vec3(matrix * glm::vec4(mesh->vertices[t.index[c]].position, 1.0f));
                }
                if (inside)
                    out.push_back(t);
            }
        }
    }
    return true;
}

std::vector<uint32_t> connectedPieces(const std::vector<Triangle>& triangles, const glm::vec3& boundsMin) {
    std::vector<uint32_t> parent(triangles.size());
    for (uint32_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    std::unordered_map<uint64_t, uint32_t> weldIds;
    weldIds.reserve(triangles.size() * 2);
    std::unordered_map<uint64_t, uint32_t> edgeOwner;
    edgeOwner.reserve(triangles.size() * 2);
    for (uint32_t t = 0; t < triangles.size(); ++t) {
        uint32_t id[3];
        for (int c = 0; c < 3; ++c)
            id[c] = weldIds.try_emplace(weldKey(triangles[t].corner[c], boundsMin), uint32_t(weldIds.size()))
                        .first->second;
        const uint32_t edges[3][2] = {{id[1], id[0]}, {id[2], id[1]}, {id[0], id[2]}};
        for (const auto& edge : edges) {
            if (edge[0] == edge[1])
                continue;
            uint64_t key = (uint64_t(std::min(edge[0], edge[1])) << 32) | std::max(edge[0], edge[1]);
            auto [it, added] = edgeOwner.try_emplace(key, t);
            if (added)
                continue;
            uint32_t mine = findRoot(parent, t);
            uint32_t theirs = findRoot(parent, it->second);
            if (mine != theirs)
                parent[mine] = theirs;
        }
    }
    for (uint32_t i = 0; i < parent.size(); ++i)
        parent[i] = findRoot(parent, i);
    return parent;
}

Part buildPart(const ModelAsset& source, const std::string& partName, const std::string& suffix, Group& group) {
    auto model = std::make_shared<ModelAsset>();
    model->path = partName;
    model->name = source.name + suffix;
    model->nodes = source.nodes;
    model->roots = source.roots;
    model->materials = source.materials;
    model->rootTransform = source.rootTransform;
    model->scale = source.scale;
    model->keepOrigin = source.keepOrigin;

    Part part;
    part.name = partName;
    for (const Triangle& t : group.triangles)
        for (const glm::vec3& corner : t.corner)
            growBox(part.min, part.max, corner);
    part.triangleCount = uint32_t(group.triangles.size());
    model->boundsMin = part.min;
    model->boundsMax = part.max;
    model->triangleCount = part.triangleCount;

    model->meshes.resize(source.meshes.size());
    for (size_t m = 0; m < source.meshes.size(); ++m)
        model->meshes[m].name = source.meshes[m].name;
    std::sort(group.triangles.begin(), group.triangles.end(), [](const Triangle& a, const Triangle& b) {
        return a.mesh != b.mesh ? a.mesh < b.mesh : a.primitive < b.primitive;
    });
    const Triangle* all = group.triangles.data();
    for (size_t start = 0; start < group.triangles.size();) {
        size_t end = start;
        while (end < group.triangles.size() && all[end].mesh == all[start].mesh &&
               all[end].primitive == all[start].primitive)
            ++end;
        const ModelMeshPart& sourcePart = source.meshes[size_t(all[start].mesh)].parts[size_t(all[start].primitive)];
        ModelMeshPart partMesh;
        partMesh.mesh = buildPartMesh(*sourcePart.mesh, all + start, all + end);
        partMesh.material = sourcePart.material;
        model->meshes[size_t(all[start].mesh)].parts.push_back(std::move(partMesh));
        start = end;
    }
    part.triangles.reserve(group.triangles.size());
    for (const Triangle& t : group.triangles)
        part.triangles.push_back({t.corner[0], t.corner[1], t.corner[2]});
    Scene::cacheModel(partName, std::move(model));
    return part;
}

const std::vector<Part>& cutModel(const std::string& name, uint32_t axis, float coordinate) {
    char parameters[64];
    std::snprintf(parameters, sizeof parameters, "|cut%d|%.4f", int(axis), double(coordinate));
    auto [entry, added] = partCache().try_emplace(name + parameters);
    std::vector<Part>& parts = entry->second;
    if (!added)
        return parts;
    std::shared_ptr<ModelAsset> model = Scene::loadModel(name);
    std::vector<Triangle> triangles;
    if (!model || !model->skins.empty() || axis > 2 || !modelTriangles(*model, triangles))
        return parts;
    std::vector<uint32_t> piece = connectedPieces(triangles, model->boundsMin);

    std::unordered_map<uint32_t, std::pair<float, float>> extent; // piece id -> lowest, highest on the axis
    for (size_t t = 0; t < triangles.size(); ++t) {
        auto [it, fresh] = extent.try_emplace(piece[t], 1e30f, -1e30f);
        for (const glm::vec3& corner : triangles[t].corner) {
            it->second.first = std::min(it->second.first, corner[int(axis)]);
            it->second.second = std::max(it->second.second, corner[int(axis)]);
        }
    }
    Group below, above;
    for (size_t t = 0; t < triangles.size(); ++t) {
        const auto& range = extent[piece[t]];
        float centre = (range.first + range.second) * 0.5f;
        (centre >= coordinate ? above : below).add(triangles[t]);
    }
    if (below.triangles.empty() || above.triangles.empty())
        return parts;
    parts.push_back(buildPart(*model, name + "#below", "#below", below));
    parts.push_back(buildPart(*model, name + "#above", "#above", above));
    Log::print(0, "LogAsset", "Cut %s at %c = %.2f: %u triangles below, %u above", model->name.c_str(),
               "xyz"[axis], double(coordinate), parts[0].triangleCount, parts[1].triangleCount);
    return parts;
}

} // namespace Breakables
