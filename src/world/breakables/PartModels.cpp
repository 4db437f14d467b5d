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
#include <bit>
#include <cmath>
#include <cstdio>
#include <unordered_map>

namespace Breakables {

namespace {

constexpr float kWeldGrid = 0.002f; // metres

/// The grid coordinate of one axis: rounded half away from zero (exact in double for every float), saturated,
/// NaN as 0.
int64_t gridCoordinate(float cells) {
    double c = double(cells);
    if (std::isnan(c))
        return 0;
    c = std::trunc(c + std::copysign(0.5, c));
    if (c >= 9.2e18)
        return INT64_MAX;
    if (c <= -9.2e18)
        return INT64_MIN;
    return int64_t(c);
}

uint64_t weldKey(const glm::vec3& corner, const glm::vec3& boundsMin) {
    uint64_t q[3];
    for (int axis = 0; axis < 3; ++axis)
        q[axis] = uint64_t(gridCoordinate((corner[axis] - boundsMin[axis]) / kWeldGrid));
    return ((q[0] << 42) & 0x7FFFFC0000000000ull) | ((q[1] << 21) & 0x3FFFFE00000ull) | (q[2] & 0x1FFFFFull);
}

/// A map from 64-bit keys to 32-bit values with open addressing (linear probing, at most half full); the key
/// ~0 is never stored. Far cheaper than a node-based map for the millions of corners and edges of a large model.
class FlatMap {
public:
    explicit FlatMap(size_t expected) { resize(std::max<size_t>(16, std::bit_ceil(expected * 2))); }

    /// The value of `key`, inserting `value` first when the key is new; `added` tells which.
    uint32_t findOrAdd(uint64_t key, uint32_t value, bool& added) {
        if ((count_ + 1) * 2 > keys_.size())
            resize(keys_.size() * 2);
        size_t slot = place(key);
        added = keys_[slot] == kEmpty;
        if (added) {
            keys_[slot] = key;
            values_[slot] = value;
            ++count_;
        }
        return values_[slot];
    }
    size_t size() const { return count_; }

private:
    static constexpr uint64_t kEmpty = ~uint64_t(0);

    size_t place(uint64_t key) const {
        // Fibonacci hashing: the high bits of the product depend on every bit of the key.
        size_t mask = keys_.size() - 1;
        size_t slot = size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);
        while (keys_[slot] != kEmpty && keys_[slot] != key)
            slot = (slot + 1) & mask;
        return slot;
    }
    void resize(size_t capacity) {
        shift_ = 64 - std::countr_zero(capacity);
        std::vector<uint64_t> oldKeys(capacity, kEmpty);
        std::vector<uint32_t> oldValues(capacity);
        oldKeys.swap(keys_);
        oldValues.swap(values_);
        for (size_t i = 0; i < oldKeys.size(); ++i) {
            if (oldKeys[i] == kEmpty)
                continue;
            size_t slot = place(oldKeys[i]);
            keys_[slot] = oldKeys[i];
            values_[slot] = oldValues[i];
        }
    }

    std::vector<uint64_t> keys_;
    std::vector<uint32_t> values_;
    size_t count_ = 0;
    int shift_ = 60;
};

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
    const size_t count = triangles.size();
    std::vector<uint32_t> parent(count);
    for (uint32_t i = 0; i < count; ++i)
        parent[i] = i;

    // Weld ids in the order the corners are met.
    std::vector<uint32_t> ids(count * 3);
    FlatMap weldIds(count);
    bool added = false;
    for (size_t corner = 0; corner < ids.size(); ++corner)
        ids[corner] = weldIds.findOrAdd(weldKey(triangles[corner / 3].corner[corner % 3], boundsMin),
                                        uint32_t(weldIds.size()), added);

    // Each edge is kept in the bucket of its lower weld id as (higher id, first triangle): buckets are small and
    // laid out in the order the corners were met, so the look-ups stay near each other in memory.
    auto edgeOf = [&ids](size_t t, int e) {
        static constexpr int kFrom[3] = {1, 2, 0}, kTo[3] = {0, 1, 2};
        return std::pair<uint32_t, uint32_t>(ids[t * 3 + size_t(kFrom[e])], ids[t * 3 + size_t(kTo[e])]);
    };
    std::vector<uint32_t> bucketStart(weldIds.size() + 1, 0);
    for (size_t t = 0; t < count; ++t)
        for (int e = 0; e < 3; ++e) {
            auto [a, b] = edgeOf(t, e);
            if (a != b)
                ++bucketStart[std::min(a, b) + 1];
        }
    for (size_t i = 1; i < bucketStart.size(); ++i)
        bucketStart[i] += bucketStart[i - 1];
    std::vector<uint32_t> bucketFill(weldIds.size(), 0);
    std::vector<std::pair<uint32_t, uint32_t>> edges(bucketStart.back()); // (higher id, first triangle)

    for (uint32_t t = 0; t < count; ++t) {
        for (int e = 0; e < 3; ++e) {
            auto [a, b] = edgeOf(t, e);
            if (a == b)
                continue;
            uint32_t low = std::min(a, b), high = std::max(a, b);
            auto* bucket = edges.data() + bucketStart[low];
            uint32_t& fill = bucketFill[low];
            uint32_t owner = t;
            for (uint32_t k = 0; k < fill; ++k)
                if (bucket[k].first == high) {
                    owner = bucket[k].second;
                    break;
                }
            if (owner == t) {
                bucket[fill++] = {high, t};
                continue;
            }
            uint32_t mine = findRoot(parent, t);
            uint32_t theirs = findRoot(parent, owner);
            if (mine != theirs)
                parent[mine] = theirs;
        }
    }
    for (uint32_t i = 0; i < count; ++i)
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
