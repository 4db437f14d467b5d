// The glTF loader's mesh step: every triangle primitive becomes one Mesh in
// the engine's 60-byte vertex layout, with its indices, second UV set, morph
// targets and levels of detail, and one ModelMeshPart of its ImportedMesh.
//
// Attributes are read element by element through the reader's accessor
// functions, which never read past an accessor and unpack normalized and
// quantized components; an accessor shorter than the vertex count leaves the
// default values in the vertices it does not reach. Index values are checked
// against the vertex count: a primitive that refers to a vertex it does not
// have is left out with a warning, so nothing later indexes past a list.

#include "core/Log.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/GltfLoad.h"

#include <algorithm>
#include <cmath>

namespace GltfImport {

void pickInfluences(const uint32_t* joints, const float* weights, int count, uint16_t outJoints[4],
                    float outWeights[4]) {
    for (int i = 0; i < 4; ++i) {
        outJoints[i] = 0;
        outWeights[i] = 0.0f;
    }
    count = std::clamp(count, 0, 16);
    if (count < 1)
        return;
    int order[16];
    for (int i = 0; i < count; ++i)
        order[i] = i;
    std::stable_sort(order, order + count, [&](int a, int b) { return weights[a] > weights[b]; });
    const int taken = std::min(count, 4);
    float sum = 0.0f;
    for (int i = 0; i < taken; ++i) {
        outJoints[i] = uint16_t(joints[order[i]] & 0xFFFFu);
        outWeights[i] = weights[order[i]] > 0.0f ? weights[order[i]] : 0.0f;
        sum += outWeights[i];
    }
    if (sum > 0.0f)
        for (int i = 0; i < taken; ++i)
            outWeights[i] /= sum;
}

namespace {

const cgltf_attribute* findAttribute(const cgltf_primitive& prim, cgltf_attribute_type type, int index) {
    for (size_t i = 0; i < prim.attributes_count; ++i)
        if (prim.attributes[i].type == type && prim.attributes[i].index == index)
            return &prim.attributes[i];
    return nullptr;
}

uint8_t colourByte(float value) {
    if (!(value >= 0.0f))
        return 0;
    if (value > 1.0f)
        return 255;
    return uint8_t(int(value * 255.0f + 0.5f));
}

void readTargetDeltas(const cgltf_morph_target& target, cgltf_attribute_type type, size_t vertices,
                      std::vector<glm::vec3>& out) {
    for (size_t a = 0; a < target.attributes_count; ++a) {
        if (target.attributes[a].type != type)
            continue;
        out.assign(vertices, glm::vec3(0.0f));
        float v[3];
        for (size_t i = 0; i < vertices; ++i)
            if (cgltf_accessor_read_float(target.attributes[a].data, i, v, 3))
                out[i] = glm::vec3(v[0], v[1], v[2]);
        return;
    }
}

int32_t materialIndex(LoadState& state, const cgltf_primitive& prim) {
    if (prim.material)
        return int32_t(prim.material - state.data->materials);
    if (state.data->materials_count == 0)
        return 0;
    if (state.defaultMaterial < 0) {
        state.defaultMaterial = int32_t(state.model.materials.size());
        state.model.materials.emplace_back();
    }
    return state.defaultMaterial;
}

// Reads one triangle primitive into a new mesh; null when it is left out.
std::shared_ptr<Mesh> readPrimitive(LoadState& state, const cgltf_mesh& source, const cgltf_primitive& prim,
                                    size_t primIndex, ImportedMesh& imported, int32_t& material) {
    ModelAsset& model = state.model;
    auto mesh = std::make_shared<Mesh>();
    mesh->name = imported.name;

    const cgltf_attribute* position = findAttribute(prim, cgltf_attribute_type_position, 0);
    const size_t V = position ? position->data->count : 0;
    const size_t indexCount = prim.indices ? prim.indices->count : V;
    // Each count is bounded by the loaded bytes (or 2^24 without data), so
    // the sum cannot wrap.
    if (!state.take(V * (1 + prim.targets_count) + indexCount)) {
        Log::print(1, "LogAsset",
                   "%s: mesh '%s' primitive %zu needs more vertices and indices than a file of its size may hold; "
                   "the primitive is left out",
                   model.name.c_str(), imported.name.c_str(), primIndex);
        return nullptr;
    }
    MeshVertex defaults;
    defaults.normal = glm::vec3(0.0f, 1.0f, 0.0f);
    mesh->vertices.assign(V, defaults);

    const cgltf_attribute* joints0 = findAttribute(prim, cgltf_attribute_type_joints, 0);
    const cgltf_attribute* weights0 = findAttribute(prim, cgltf_attribute_type_weights, 0);
    const cgltf_attribute* joints1 = findAttribute(prim, cgltf_attribute_type_joints, 1);
    const cgltf_attribute* weights1 = findAttribute(prim, cgltf_attribute_type_weights, 1);
    bool anyJoints = joints0 || joints1;
    if (joints0 && weights0 && V > 0) {
        const bool second = joints1 && weights1;
        for (size_t i = 0; i < V; ++i) {
            uint32_t j[8] = {};
            float w[8] = {};
            cgltf_accessor_read_uint(joints0->data, i, j, 4);
            cgltf_accessor_read_float(weights0->data, i, w, 4);
            if (second) {
                cgltf_accessor_read_uint(joints1->data, i, j + 4, 4);
                cgltf_accessor_read_float(weights1->data, i, w + 4, 4);
            }
            MeshVertex& v = mesh->vertices[i];
            float picked[4];
            pickInfluences(j, w, second ? 8 : 4, v.joints, picked);
            v.weights = glm::vec4(picked[0], picked[1], picked[2], picked[3]);
            if (picked[0] > 0.0f)
                mesh->skinned = true;
        }
    }

    bool hasNormals = false;
    for (size_t a = 0; a < prim.attributes_count; ++a) {
        const cgltf_attribute& attribute = prim.attributes[a];
        const cgltf_accessor* accessor = attribute.data;
        float v[4];
        switch (attribute.type) {
        case cgltf_attribute_type_position:
            if (attribute.index != 0)
                break;
            for (size_t i = 0; i < V; ++i)
                if (cgltf_accessor_read_float(accessor, i, v, 3))
                    mesh->vertices[i].position = glm::vec3(v[0], v[1], v[2]);
            break;
        case cgltf_attribute_type_normal:
            if (attribute.index != 0)
                break;
            hasNormals = true;
            for (size_t i = 0; i < V; ++i)
                if (cgltf_accessor_read_float(accessor, i, v, 3))
                    mesh->vertices[i].normal = glm::vec3(v[0], v[1], v[2]);
            break;
        case cgltf_attribute_type_texcoord:
            if (attribute.index == 0) {
                for (size_t i = 0; i < V; ++i)
                    if (cgltf_accessor_read_float(accessor, i, v, 2))
                        mesh->vertices[i].uv = glm::vec2(v[0], v[1]);
            } else if (attribute.index == 1) {
                mesh->uv2.assign(V, glm::vec2(0.0f));
                for (size_t i = 0; i < V; ++i)
                    if (cgltf_accessor_read_float(accessor, i, v, 2))
                        mesh->uv2[i] = glm::vec2(v[0], v[1]);
            }
            break;
        case cgltf_attribute_type_color: {
            if (attribute.index != 0)
                break;
            mesh->hasVertexColors = true;
            const size_t components = accessor->type == cgltf_type_vec3 ? 3 : 4;
            for (size_t i = 0; i < V; ++i) {
                v[3] = 1.0f;
                if (!cgltf_accessor_read_float(accessor, i, v, components))
                    continue;
                for (int c = 0; c < 4; ++c)
                    mesh->vertices[i].color[c] = colourByte(v[c]);
            }
            break;
        }
        default:
            break;
        }
    }

    if (prim.indices) {
        const size_t count = prim.indices->count;
        mesh->indices.resize(count);
        for (size_t i = 0; i < count; ++i) {
            cgltf_size index = cgltf_accessor_read_index(prim.indices, i);
            if (index >= V) {
                Log::print(1, "LogAsset",
                           "%s: mesh '%s' primitive %zu refers to vertex %zu of %zu; the primitive is left out",
                           model.name.c_str(), imported.name.c_str(), primIndex, size_t(index), V);
                return nullptr;
            }
            mesh->indices[i] = uint32_t(index);
        }
    } else {
        mesh->indices.resize(V);
        for (size_t i = 0; i < V; ++i)
            mesh->indices[i] = uint32_t(i);
    }

    if (mesh->indices.size() % 3 != 0) {
        Log::print(1, "LogAsset",
                   "%s: mesh '%s' primitive %zu has %zu indices, not whole triangles; the primitive is left out",
                   model.name.c_str(), imported.name.c_str(), primIndex, mesh->indices.size());
        return nullptr;
    }

    material = materialIndex(state, prim);
    const Material* mat =
        material >= 0 && size_t(material) < model.materials.size() ? &model.materials[size_t(material)] : nullptr;
    if (!hasNormals) {
        mesh->computeNormals();
    } else if (prim.targets_count == 0 && !(prim.material && prim.material->double_sided)) {
        if (mesh->repairNormals())
            ++state.rebuiltNormals;
    }

    const size_t T = prim.targets_count;
    for (size_t t = 0; t < T; ++t) {
        std::vector<glm::vec3> positions(V, glm::vec3(0.0f));
        readTargetDeltas(prim.targets[t], cgltf_attribute_type_position, V, positions);
        std::vector<glm::vec3> normals;
        readTargetDeltas(prim.targets[t], cgltf_attribute_type_normal, V, normals);
        mesh->morphPositions.push_back(std::move(positions));
        mesh->morphNormals.push_back(std::move(normals));
    }
    while (imported.morphNames.size() < T)
        imported.morphNames.push_back(imported.name + "." + std::to_string(imported.morphNames.size()));
    mesh->morphNames = imported.morphNames;

    if (mesh->uv2.empty() && mat && (mat->aoMapUV1 || mat->emissiveMapUV1)) {
        Log::print(1, "LogAsset",
                   "%s: mesh '%s' has no second UV set for its occlusion / emissive map; the first one is used",
                   model.name.c_str(), imported.name.c_str());
        mesh->uv2.resize(V);
        for (size_t i = 0; i < V; ++i)
            mesh->uv2[i] = mesh->vertices[i].uv;
    }

    if (!readLodExtras(source.extras.data, *mesh) && mesh->lods.empty() && mesh->morphPositions.empty())
        mesh->buildLods(mesh->skinned || anyJoints ? 3 : 4, 0.02f, false);

    if (state.capture) {
        if (mesh->lods.empty())
            mesh->lods.push_back({0, uint32_t(mesh->indices.size()), 0.0f});
        for (const MeshVertex& v : mesh->vertices)
            if (v.weights[0] + v.weights[1] + v.weights[2] + v.weights[3] > 0.0f) {
                mesh->skinned = true;
                break;
            }
        mesh->updateBounds();
    } else {
        mesh->upload();
    }
    return mesh;
}

} // namespace

void readMeshes(LoadState& state) {
    ModelAsset& model = state.model;
    const cgltf_data* data = state.data;
    for (size_t m = 0; m < data->meshes_count; ++m) {
        const cgltf_mesh& source = data->meshes[m];
        ImportedMesh imported;
        imported.name = source.name ? source.name : "Mesh";
        for (size_t t = 0; t < source.target_names_count; ++t)
            imported.morphNames.push_back(source.target_names[t]);
        for (size_t p = 0; p < source.primitives_count; ++p) {
            const cgltf_primitive& prim = source.primitives[p];
            if (prim.type != cgltf_primitive_type_triangles)
                continue;
            int32_t material = 0;
            std::shared_ptr<Mesh> mesh = readPrimitive(state, source, prim, p, imported, material);
            if (!mesh)
                continue;
            model.triangleCount += mesh->lods.empty() ? 0 : mesh->lods[0].indexCount / 3;
            imported.parts.push_back({std::move(mesh), material});
        }
        for (const std::string& morph : imported.morphNames)
            if (std::find(model.morphTargetNames.begin(), model.morphTargetNames.end(), morph) ==
                model.morphTargetNames.end())
                model.morphTargetNames.push_back(morph);
        model.meshes.push_back(std::move(imported));
    }
    for (ImportedMesh& imported : model.meshes)
        for (ModelMeshPart& part : imported.parts) {
            Mesh& mesh = *part.mesh;
            if (mesh.morphPositions.empty())
                continue;
            mesh.morphSlots.clear();
            for (const std::string& morph : mesh.morphNames)
                mesh.morphSlots.push_back(
                    int32_t(std::find(model.morphTargetNames.begin(), model.morphTargetNames.end(), morph) -
                            model.morphTargetNames.begin()));
        }
}

} // namespace GltfImport
