// The glTF writer: one scene record in, one GLB file out.
//
// The whole file is assembled in memory and written with a single write. The order of the steps fixes the
// numbering of every array and the layout of the binary buffer, so the same scene always gives the same bytes:
//   1. copy the scene and recompute the normals of every primitive whose normal count is not its vertex count;
//   2. create the output folder;
//   3. the "asset" member;
//   4. the sampler, the materials and their images and textures (GltfWriterMaterials.cpp);
//   5. the meshes: their vertex and index data come first in the buffer;
//   6. the nodes and the scene's root list;
//   7. skins, then animations, whose data follows the meshes' in the buffer;
//   8. the document (keys in ascending order, compact) and the GLB container;
//   9. the write.
// Every piece of data is a multiple of 4 bytes, so views follow one another without gaps. Anything that cannot
// be written (a primitive without positions or indices, a stream of the wrong length, an index out of range) is
// left out; the only failure is the file write itself.

#include "tools/importers/GltfWriter.h"

#include "tools/importers/GltfWriterState.h"
#include "tools/importers/ImportScene.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

namespace Importers {

void computeNormals(Primitive& primitive) {
    const size_t count = primitive.positions.size();
    primitive.normals.assign(count, glm::vec3(0.0f));
    const std::vector<uint32_t>& indices = primitive.indices;
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a >= count || b >= count || c >= count)
            continue;
        const glm::vec3& p0 = primitive.positions[a];
        glm::vec3 n = glm::cross(primitive.positions[b] - p0, primitive.positions[c] - p0);
        primitive.normals[a] += n;
        primitive.normals[b] += n;
        primitive.normals[c] += n;
    }
    for (glm::vec3& normal : primitive.normals) {
        float length = glm::length(normal);
        normal = length > 1e-12f ? normal / length : glm::vec3(0.0f, 1.0f, 0.0f);
    }
}

namespace detail {

using nlohmann::json;

namespace {

void padBuffer(std::string& bytes, char fill) {
    while (bytes.size() % 4 != 0)
        bytes.push_back(fill);
}

json vec3Json(const glm::vec3& v) {
    return json::array({double(v.x), double(v.y), double(v.z)});
}

/// Appends a VEC3 position stream with its per-component min and max; returns the accessor.
int addPositions(GltfWriteState& state, const glm::vec3* positions, size_t count) {
    glm::vec3 low(1e30f), high(-1e30f);
    for (size_t i = 0; i < count; ++i) {
        low = glm::min(low, positions[i]);
        high = glm::max(high, positions[i]);
    }
    json min = vec3Json(low), max = vec3Json(high);
    int view = state.addBufferView(positions, count * sizeof(glm::vec3), kArrayBuffer);
    return state.addFloatAccessor(view, count, "VEC3", &min, &max);
}

template <class T>
int addVertexStream(GltfWriteState& state, const std::vector<T>& values, int componentType, const char* type) {
    int view = state.addBufferView(values.data(), values.size() * sizeof(T), kArrayBuffer);
    return state.addAccessor(view, componentType, values.size(), type);
}

json targetsOf(GltfWriteState& state, const Mesh& mesh, const Primitive& primitive) {
    const size_t count = primitive.positions.size();
    json targets = json::array();
    std::vector<glm::vec3> offsets;
    for (size_t t = 0; t < mesh.targetNames.size(); ++t) {
        offsets.assign(count, glm::vec3(0.0f));
        if (t < primitive.targetPositions.size()) {
            const std::vector<glm::vec3>& given = primitive.targetPositions[t];
            std::copy_n(given.begin(), std::min(given.size(), count), offsets.begin());
        }
        json target = json::object();
        target["POSITION"] = addPositions(state, offsets.data(), count);
        if (t < primitive.targetNormals.size() && primitive.targetNormals[t].size() == count)
            target["NORMAL"] = addVertexStream(state, primitive.targetNormals[t], kFloat, "VEC3");
        targets.push_back(std::move(target));
    }
    return targets;
}

json primitiveOf(GltfWriteState& state, const Scene& scene, const Mesh& mesh, const Primitive& primitive) {
    const size_t count = primitive.positions.size();
    json attributes = json::object();
    attributes["POSITION"] = addPositions(state, primitive.positions.data(), count);
    attributes["NORMAL"] = addVertexStream(state, primitive.normals, kFloat, "VEC3");
    if (primitive.uvs.size() == count)
        attributes["TEXCOORD_0"] = addVertexStream(state, primitive.uvs, kFloat, "VEC2");
    if (primitive.colors.size() == count)
        attributes["COLOR_0"] = addVertexStream(state, primitive.colors, kFloat, "VEC4");
    if (primitive.joints.size() == count && primitive.weights.size() == count) {
        attributes["JOINTS_0"] = addVertexStream(state, primitive.joints, kUnsignedShort, "VEC4");
        attributes["WEIGHTS_0"] = addVertexStream(state, primitive.weights, kFloat, "VEC4");
    }
    int indexView = state.addBufferView(primitive.indices.data(), primitive.indices.size() * sizeof(uint32_t),
                                        kElementArrayBuffer);
    json object = json::object();
    object["attributes"] = std::move(attributes);
    object["indices"] = state.addAccessor(indexView, kUnsignedInt, primitive.indices.size(), "SCALAR");
    object["mode"] = 4;
    if (primitive.material >= 0 && size_t(primitive.material) < scene.materials.size())
        object["material"] = primitive.material;
    if (!mesh.targetNames.empty())
        object["targets"] = targetsOf(state, mesh, primitive);
    return object;
}

json meshOf(GltfWriteState& state, const Scene& scene, const Mesh& mesh) {
    json primitives = json::array();
    for (const Primitive& primitive : mesh.primitives)
        if (!primitive.positions.empty() && !primitive.indices.empty())
            primitives.push_back(primitiveOf(state, scene, mesh, primitive));
    json object = json::object();
    object["name"] = mesh.name;
    object["primitives"] = std::move(primitives);
    json extras = json::object();
    if (!parseExtrasObject(mesh.extras, extras))
        extras = json::object();
    if (!mesh.targetNames.empty()) {
        extras["targetNames"] = mesh.targetNames;
        object["weights"] = std::vector<double>(mesh.targetNames.size(), 0.0);
    }
    if (!extras.empty())
        object["extras"] = std::move(extras);
    return object;
}

void writeMeshes(GltfWriteState& state, const Scene& scene) {
    for (const Mesh& mesh : scene.meshes)
        state.meshes.push_back(meshOf(state, scene, mesh));
}

json nodeOf(const GltfWriteState& state, const Scene& scene, const Node& node, std::vector<int>& children) {
    json object = json::object();
    object["name"] = node.name;
    // Exact comparisons on purpose: a NaN component counts as different and is written.
    if (!(node.translation.x == 0.0f && node.translation.y == 0.0f && node.translation.z == 0.0f))
        object["translation"] = vec3Json(node.translation);
    const glm::vec4& q = node.rotation;
    if (!(q.x == 0.0f && q.y == 0.0f && q.z == 0.0f && q.w == 1.0f))
        object["rotation"] = json::array({double(q.x), double(q.y), double(q.z), double(q.w)});
    if (!(node.scale.x == 1.0f && node.scale.y == 1.0f && node.scale.z == 1.0f))
        object["scale"] = vec3Json(node.scale);
    if (node.mesh >= 0 && size_t(node.mesh) < scene.meshes.size() &&
        !state.meshes[size_t(node.mesh)]["primitives"].empty()) {
        object["mesh"] = node.mesh;
        if (node.skin >= 0 && size_t(node.skin) < scene.skins.size())
            object["skin"] = node.skin;
    }
    if (!children.empty())
        object["children"] = std::move(children);
    return object;
}

json writeNodes(GltfWriteState& state, const Scene& scene) {
    const size_t count = scene.nodes.size();
    std::vector<std::vector<int>> children(count);
    std::vector<int> roots;
    for (size_t i = 0; i < count; ++i) {
        int32_t parent = scene.nodes[i].parent;
        if (parent >= 0 && size_t(parent) < count && size_t(parent) != i)
            children[size_t(parent)].push_back(int(i));
        else
            roots.push_back(int(i));
    }
    for (size_t i = 0; i < count; ++i)
        state.nodes.push_back(nodeOf(state, scene, scene.nodes[i], children[i]));
    return roots;
}

void putUint32(std::string& bytes, uint32_t value) {
    char raw[4] = {char(value & 0xff), char((value >> 8) & 0xff), char((value >> 16) & 0xff),
                   char((value >> 24) & 0xff)};
    bytes.append(raw, 4);
}

std::string glbBytes(std::string text, const std::string& buffer) {
    padBuffer(text, ' ');
    std::string bytes;
    size_t total = 20 + text.size() + (buffer.empty() ? 0 : 8 + buffer.size());
    bytes.reserve(total);
    putUint32(bytes, 0x46546C67u);
    putUint32(bytes, 2);
    putUint32(bytes, uint32_t(total));
    putUint32(bytes, uint32_t(text.size()));
    putUint32(bytes, 0x4E4F534Au);
    bytes += text;
    if (!buffer.empty()) {
        putUint32(bytes, uint32_t(buffer.size()));
        putUint32(bytes, 0x004E4942u);
        bytes += buffer;
    }
    return bytes;
}

void createFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
}

} // namespace

int GltfWriteState::addBufferView(const void* data, size_t bytes, int target) {
    padBuffer(buffer, '\0');
    json view = json::object();
    view["buffer"] = 0;
    view["byteOffset"] = buffer.size();
    view["byteLength"] = bytes;
    if (target != 0)
        view["target"] = target;
    if (bytes > 0)
        buffer.append(static_cast<const char*>(data), bytes);
    bufferViews.push_back(std::move(view));
    return int(bufferViews.size()) - 1;
}

int GltfWriteState::addAccessor(int view, int componentType, size_t count, const char* type, const json* min,
                                const json* max) {
    json accessor = json::object();
    accessor["bufferView"] = view;
    accessor["componentType"] = componentType;
    accessor["count"] = count;
    accessor["type"] = type;
    if (min)
        accessor["min"] = *min;
    if (max)
        accessor["max"] = *max;
    accessors.push_back(std::move(accessor));
    return int(accessors.size()) - 1;
}

} // namespace detail

bool writeGlb(const Scene& original, const std::string& path, std::string* error) {
    using nlohmann::json;
    Scene scene = original;
    for (Mesh& mesh : scene.meshes)
        for (Primitive& primitive : mesh.primitives)
            if (primitive.normals.size() != primitive.positions.size())
                computeNormals(primitive);

    detail::GltfWriteState state;
    state.outputFolder = std::filesystem::path(path).parent_path();
    detail::createFolder(state.outputFolder);

    json document = json::object();
    document["asset"] = {{"generator", "Kelmor Engine importer (" + (scene.source.empty() ? "?" : scene.source) + ")"},
                         {"version", "2.0"}};
    detail::writeMaterials(state, scene);
    detail::writeMeshes(state, scene);
    json roots = detail::writeNodes(state, scene);
    detail::writeSkins(state, scene);
    detail::writeAnimations(state, scene);
    detail::padBuffer(state.buffer, '\0');

    document["scene"] = 0;
    document["scenes"] = json::array({json{{"nodes", std::move(roots)}}});
    document["nodes"] = std::move(state.nodes);
    if (!state.meshes.empty())
        document["meshes"] = std::move(state.meshes);
    if (!state.materials.empty())
        document["materials"] = std::move(state.materials);
    if (!state.images.empty()) {
        document["images"] = std::move(state.images);
        document["textures"] = std::move(state.textures);
        document["samplers"] = std::move(state.samplers);
    }
    if (!state.skins.empty())
        document["skins"] = std::move(state.skins);
    if (!state.animations.empty())
        document["animations"] = std::move(state.animations);
    if (!state.accessors.empty()) {
        document["accessors"] = std::move(state.accessors);
        document["bufferViews"] = std::move(state.bufferViews);
    }
    if (!state.buffer.empty())
        document["buffers"] = json::array({json{{"byteLength", state.buffer.size()}}});

    // Texts of the scene that are not UTF-8 are written with U+FFFD instead of raising the library's error.
    std::string bytes =
        detail::glbBytes(document.dump(-1, ' ', false, json::error_handler_t::replace), state.buffer);

    detail::createFolder(state.outputFolder);
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    if (file)
        file.write(bytes.data(), std::streamsize(bytes.size()));
    if (!file) {
        if (error)
            *error = "Cannot write " + path;
        return false;
    }
    return true;
}

} // namespace Importers
