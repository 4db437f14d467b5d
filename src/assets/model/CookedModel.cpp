// Reading cooked models.
//
// The stream is read in file order through one bounded cursor. Materials come before the pictures they name, but a
// material needs its pictures' GL names, so the materials are read twice: a skip pass that only moves past them,
// then the real pass once the pictures are made. Every count read from the file is checked against its stated cap
// and against the bytes left before anything is sized from it, and the coded vertex and index streams against the
// largest expansion of their codecs: a short or hostile file ends the read with a message, never with a large
// allocation. After the sections, every cross-reference is checked (parents, children, roots, joints, channels,
// materials), and so are the shapes other code walks without checking: the node tree must be a forest (each child
// names its parent, no node is its own ancestor), every joint has its inverse bind matrix, and every channel has
// finite, rising key times with one value per key (per key and lane for weights).

#include "assets/model/CookedModel.h"

#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "assets/texture/TextureLoading.h"
#include "files/cook/ModelFile.h"
#include "files/cook/TextureFile.h"

#include <cmath>
#include <memory>
#include <new>

namespace Cook {
namespace {

// Fewest bytes each record can take: what a count must leave room for before anything is sized from it.
constexpr uint64_t kMinNodeBytes = 4 + 4 + 4 + 12 + 16 + 12 + 4 + 4;
constexpr uint64_t kMinMaterialBytes = 137;
constexpr uint64_t kMinPictureBytes = 13;
constexpr uint64_t kMinMeshEntryBytes = 12;
constexpr uint64_t kMinPrimitiveBytes = 0; // parts are appended one by one, nothing is sized ahead
constexpr uint64_t kMinSkinBytes = 8;
constexpr uint64_t kMinClipBytes = 16;
constexpr uint64_t kMinChannelBytes = 4 + 4 + 1 + 1 + 8 * 4;
constexpr uint64_t kMinStringBytes = 4;
constexpr uint64_t kMinMorphTargetBytes = 5;

bool fail(std::string* error, const std::string& message) {
    if (error)
        *error = message;
    return false;
}

/// Reads a count and checks it against its cap and the bytes its records need; false clears the cursor.
bool readCount(ModelCursor& cursor, uint32_t cap, uint64_t minRecordBytes, uint32_t& count) {
    count = cursor.readU32();
    if (!cursor.ok || count > cap || uint64_t(count) * minRecordBytes > cursor.remaining()) {
        cursor.ok = false;
        return false;
    }
    return true;
}

glm::vec3 readVec3(ModelCursor& cursor) {
    float v[3];
    cursor.readVec3(v);
    return {v[0], v[1], v[2]};
}

uint32_t pictureName(uint32_t number, const std::vector<uint32_t>& pictures) {
    return number >= 1 && number <= pictures.size() ? pictures[number - 1] : 0;
}

bool channelValid(const AnimChannel& channel) {
    const size_t keys = channel.times.size();
    for (size_t k = 0; k < keys; ++k)
        if (!std::isfinite(channel.times[k]) || (k > 0 && !(channel.times[k] > channel.times[k - 1])))
            return false;
    const size_t tangents = channel.cubic ? keys : 0;
    if (channel.path <= PathScale)
        return channel.values.size() == keys && channel.inTangents.size() == tangents &&
               channel.outTangents.size() == tangents && channel.slots.empty() && channel.weights.empty() &&
               channel.weightInTangents.empty() && channel.weightOutTangents.empty();
    if (channel.path != PathWeights)
        return false;
    const uint64_t lanes = channel.slots.size();
    return channel.values.empty() && channel.inTangents.empty() && channel.outTangents.empty() &&
           channel.weights.size() == keys * lanes && channel.weightInTangents.size() == tangents * lanes &&
           channel.weightOutTangents.size() == tangents * lanes;
}

/// Each child names its parent and is listed once, and no parent chain loops.
bool nodeTreeValid(const std::vector<ModelNode>& nodes) {
    const size_t count = nodes.size();
    std::vector<uint8_t> listed(count, 0);
    for (size_t n = 0; n < count; ++n)
        for (int32_t child : nodes[n].children) {
            if (child < 0 || size_t(child) >= count || nodes[size_t(child)].parent != int32_t(n) ||
                listed[size_t(child)])
                return false;
            listed[size_t(child)] = 1;
        }
    // 0 unvisited, 1 on the current chain, 2 known to reach a root.
    std::vector<uint8_t> state(count, 0);
    std::vector<size_t> chain;
    for (size_t start = 0; start < count; ++start) {
        chain.clear();
        size_t node = start;
        while (true) {
            if (state[node] == 2)
                break;
            if (state[node] == 1)
                return false;
            state[node] = 1;
            chain.push_back(node);
            const int32_t parent = nodes[node].parent;
            if (parent < 0)
                break;
            node = size_t(parent);
        }
        for (size_t visited : chain)
            state[visited] = 2;
    }
    return true;
}

std::string checkReferences(const ModelAsset& model) {
    const int64_t nodes = int64_t(model.nodes.size());
    for (const ModelNode& node : model.nodes)
        if (node.parent >= nodes || node.mesh >= int64_t(model.meshes.size()) ||
            node.skin >= int64_t(model.skins.size()))
            return "a damaged cooked model (a node points outside it)";
    for (int32_t root : model.roots)
        if (uint32_t(root) >= uint64_t(nodes) || model.nodes[size_t(root)].parent != -1)
            return "a damaged cooked model (a root)";
    for (const ModelNode& node : model.nodes)
        for (int32_t child : node.children)
            if (uint32_t(child) >= uint64_t(nodes))
                return "a damaged cooked model (a child)";
    if (!nodeTreeValid(model.nodes))
        return "a damaged cooked model (a child)";
    for (const ModelSkin& skin : model.skins) {
        for (int32_t joint : skin.joints)
            if (uint32_t(joint) >= uint64_t(nodes))
                return "a damaged cooked model (a joint)";
        if (skin.inverseBindMatrices.size() != skin.joints.size())
            return "a damaged cooked model (a joint)";
    }
    for (const AnimClip& clip : model.clips)
        for (const AnimChannel& channel : clip.channels)
            if (channel.node < 0 || channel.node >= nodes || !channelValid(channel))
                return "a damaged cooked model (a channel)";
    for (const ImportedMesh& entry : model.meshes)
        for (const ModelMeshPart& part : entry.parts)
            if (part.material < 0 || part.material >= int64_t(model.materials.size()))
                return "a damaged cooked model (a material number)";
    return {};
}

/// One picture record into a GL texture name (0 for none).
uint32_t makePicture(ModelCursor& cursor, bool makeGpuObjects, bool& ok) {
    const uint32_t wrapS = cursor.readU32();
    const uint32_t wrapT = cursor.readU32();
    const bool nearest = cursor.readByte() != 0;
    const uint8_t* blob = nullptr;
    size_t length = 0;
    cursor.readBlob(blob, length);
    ok = cursor.ok;
    if (!ok || !makeGpuObjects || Textures::skipLoading())
        return 0;
    return createModelPicture(blob, length, wrapS, wrapT, nearest);
}

void readChannel(ModelCursor& cursor, AnimChannel& channel) {
    channel.node = cursor.readI32();
    channel.path = cursor.readU32();
    channel.step = cursor.readByte() != 0;
    channel.cubic = cursor.readByte() != 0;
    channel.times = cursor.readArray<float>();
    channel.values = cursor.readArray<glm::vec4>();
    channel.slots = cursor.readArray<int32_t>();
    channel.weights = cursor.readArray<float>();
    channel.inTangents = cursor.readArray<glm::vec4>();
    channel.outTangents = cursor.readArray<glm::vec4>();
    channel.weightInTangents = cursor.readArray<float>();
    channel.weightOutTangents = cursor.readArray<float>();
}

bool readModel(const std::string& bytes, ModelAsset& model, float fitHeight, bool makeGpuObjects, std::string* error) {
    if (bytes.size() < 16 || bytes.compare(0, 4, "KMSH") != 0)
        return fail(error, "not a cooked model");
    ModelCursor cursor(bytes.data(), bytes.size());
    cursor.position = 4;
    if (cursor.readU32() != kModelVersion)
        return fail(error, "a cooked model of another version");
    cursor.position = 12;
    model.boundsMin = readVec3(cursor);
    model.boundsMax = readVec3(cursor);
    model.triangleCount = cursor.readU32();
    uint32_t count = 0;
    if (!readCount(cursor, kMaxModelNodes, kMinNodeBytes, count))
        return fail(error, "a damaged cooked model (nodes)");

    model.nodes.assign(count, ModelNode{});
    for (ModelNode& node : model.nodes) {
        node.name = cursor.readString();
        node.parent = cursor.readI32();
        node.children = cursor.readArray<int32_t>();
        node.translation = readVec3(cursor);
        for (int c = 0; c < 4; ++c)
            node.rotation[c] = cursor.readF32();
        node.scale = readVec3(cursor);
        node.mesh = cursor.readI32();
        node.skin = cursor.readI32();
        if (!cursor.ok)
            return fail(error, "a damaged cooked model (a node)");
    }
    model.roots = cursor.readArray<int32_t>();

    uint32_t materialCount = 0;
    if (!readCount(cursor, kMaxModelMaterials, kMinMaterialBytes, materialCount))
        return fail(error, "a damaged cooked model (materials)");
    const uint64_t materialsAt = cursor.position;
    for (uint32_t m = 0; m < materialCount; ++m) {
        Material skipped;
        readMaterialRecord(cursor, skipped, {});
    }

    uint32_t pictureCount = 0;
    if (!readCount(cursor, kMaxModelPictures, kMinPictureBytes, pictureCount))
        return fail(error, "a damaged cooked model (pictures)");
    model.textures.clear();
    std::vector<uint32_t> pictures;
    pictures.reserve(pictureCount);
    for (uint32_t p = 0; p < pictureCount; ++p) {
        bool ok = true;
        const uint32_t name = makePicture(cursor, makeGpuObjects, ok);
        if (!ok)
            return fail(error, "a damaged cooked model (a picture)");
        pictures.push_back(name);
        if (name != 0)
            model.textures.push_back(name);
    }

    const uint64_t afterPictures = cursor.position;
    cursor.position = materialsAt;
    model.materials.assign(materialCount, Material{});
    for (Material& material : model.materials)
        readMaterialRecord(cursor, material, pictures);
    cursor.position = afterPictures;

    if (!readCount(cursor, kMaxModelMeshes, kMinMeshEntryBytes, count))
        return fail(error, "a damaged cooked model (meshes)");
    model.meshes.assign(count, ImportedMesh{});
    for (ImportedMesh& entry : model.meshes) {
        entry.name = cursor.readString();
        uint32_t names = 0;
        if (!readCount(cursor, kMaxMeshMorphs, kMinStringBytes, names))
            return fail(error, "a damaged cooked model (morph names)");
        for (uint32_t n = 0; n < names; ++n)
            entry.morphNames.push_back(cursor.readString());
        uint32_t primitives = 0;
        if (!readCount(cursor, kMaxMeshPrimitives, kMinPrimitiveBytes, primitives))
            return fail(error, "a damaged cooked model (primitives)");
        for (uint32_t p = 0; p < primitives; ++p) {
            ModelMeshPart part;
            part.material = cursor.readI32();
            if (cursor.readByte() != 0) {
                auto mesh = std::make_shared<Mesh>();
                if (!readMeshRecord(cursor, *mesh))
                    return fail(error, "a damaged cooked model (the mesh " + entry.name + ")");
                if (makeGpuObjects)
                    mesh->upload();
                part.mesh = std::move(mesh);
            }
            entry.parts.push_back(std::move(part));
        }
    }

    if (!readCount(cursor, kMaxModelSkins, kMinSkinBytes, count))
        return fail(error, "a damaged cooked model (skins)");
    model.skins.assign(count, ModelSkin{});
    for (ModelSkin& skin : model.skins) {
        skin.joints = cursor.readArray<int32_t>();
        skin.inverseBindMatrices = cursor.readArray<glm::mat4>();
    }

    if (!readCount(cursor, kMaxModelClips, kMinClipBytes, count))
        return fail(error, "a damaged cooked model (clips)");
    model.clips.assign(count, AnimClip{});
    for (AnimClip& clip : model.clips) {
        clip.name = cursor.readString();
        clip.duration = cursor.readF32();
        clip.speed = cursor.readF32();
        uint32_t channels = 0;
        if (!readCount(cursor, kMaxModelChannels, kMinChannelBytes, channels))
            return fail(error, "a damaged cooked model (a clip)");
        clip.channels.assign(channels, AnimChannel{});
        for (AnimChannel& channel : clip.channels)
            readChannel(cursor, channel);
    }

    if (!readCount(cursor, kMaxModelMorphNames, kMinStringBytes, count))
        return fail(error, "a damaged cooked model (morph names)");
    model.morphTargetNames.clear();
    for (uint32_t n = 0; n < count; ++n)
        model.morphTargetNames.push_back(cursor.readString());
    if (!cursor.ok)
        return fail(error, "a damaged cooked model (cut short)");

    if (std::string fault = checkReferences(model); !fault.empty())
        return fail(error, fault);
    model.normalizeImport(fitHeight);
    return true;
}

} // namespace

void readMaterialRecord(ModelCursor& cursor, Material& material, const std::vector<uint32_t>& pictures) {
    (void)cursor.readString(); // the material's name: the engine's materials carry none
    for (int c = 0; c < 4; ++c)
        material.baseColor[c] = cursor.readF32();
    material.metallic = cursor.readF32();
    material.roughness = cursor.readF32();
    material.emissive = readVec3(cursor);
    material.emissiveStrength = cursor.readF32();
    material.worldGrid = cursor.readByte() != 0;
    material.albedoMap = pictureName(cursor.readU32(), pictures);
    material.normalMap = pictureName(cursor.readU32(), pictures);
    material.ormMap = pictureName(cursor.readU32(), pictures);
    material.aoMap = pictureName(cursor.readU32(), pictures);
    material.emissiveMap = pictureName(cursor.readU32(), pictures);
    material.paintMap = pictureName(cursor.readU32(), pictures);
    material.ormOcclusion = cursor.readByte() != 0;
    material.aoMapUV1 = cursor.readByte() != 0;
    material.emissiveMapUV1 = cursor.readByte() != 0;
    material.translucent = cursor.readByte() != 0;
    material.normalScale = cursor.readF32();
    material.flipNormalGreen = cursor.readByte() != 0;
    material.uvRow0 = readVec3(cursor);
    material.uvRow1 = readVec3(cursor);
    material.surface = cursor.readString();
    material.tiling = cursor.readF32();
    material.worldAligned = cursor.readByte() != 0;
    material.masked = cursor.readByte() != 0;
    material.alphaCutoff = cursor.readF32();
    material.paintScale = cursor.readF32();
    material.translucency = cursor.readF32();
    material.albedoEmissive = cursor.readF32();
    material.selfLightLocal = cursor.readByte() != 0;
}

/// Reads one encoded stream of `count` vertices of `stride` bytes into `out`, after checking that the blob can back
/// it; no vertices leave `out` empty.
template <class T> bool readVertexStream(ModelCursor& cursor, size_t count, size_t stride, std::vector<T>& out) {
    const uint8_t* blob = nullptr;
    size_t length = 0;
    cursor.readBlob(blob, length);
    out.clear();
    if (!cursor.ok)
        return false;
    if (count == 0)
        return true;
    if (!vertexStreamBacks(count, stride, length))
        return false;
    out.resize(count * stride / sizeof(T));
    return decodeVertices(out.data(), count, stride, blob, length);
}

bool readMeshRecord(ModelCursor& cursor, Mesh& mesh) {
    mesh.name = cursor.readString();
    mesh.skinned = cursor.readByte() != 0;
    mesh.hasVertexColors = cursor.readByte() != 0;
    mesh.boundsMin = readVec3(cursor);
    mesh.boundsMax = readVec3(cursor);
    mesh.center = readVec3(cursor);
    mesh.radius = cursor.readF32();
    const uint32_t vertexCount = cursor.readU32();
    const uint32_t indexCount = cursor.readU32();
    uint32_t lodCount = 0;
    if (!readCount(cursor, kMaxMeshLods, 12, lodCount) || vertexCount > kMaxMeshVertices ||
        indexCount > kMaxMeshIndices)
        return false;
    mesh.lods.assign(lodCount, MeshLod{});
    for (MeshLod& lod : mesh.lods) {
        lod.firstIndex = cursor.readU32();
        lod.indexCount = cursor.readU32();
        lod.error = cursor.readF32();
    }

    const bool quantised = cursor.readByte() != 0;
    const uint8_t* blob = nullptr;
    size_t length = 0;
    cursor.readBlob(blob, length);
    if (!cursor.ok)
        return false;
    const size_t V = vertexCount;
    if (!quantised) {
        if (V > 0) {
            if (!vertexStreamBacks(V, sizeof(MeshVertex), length))
                return false;
            mesh.vertices.assign(V, MeshVertex{});
            for (MeshVertex& vertex : mesh.vertices)
                vertex.normal = glm::vec3(0.0f, 1.0f, 0.0f);
            if (!decodeVertices(mesh.vertices.data(), V, sizeof(MeshVertex), blob, length))
                return false;
        } else {
            mesh.vertices.clear();
        }
    } else {
        mesh.vertices.clear();
        if (V > 0) {
            if (!vertexStreamBacks(V, 28, length))
                return false;
            std::vector<uint8_t> scratch(V * 28);
            if (!decodeVertices(scratch.data(), V, 28, blob, length))
                return false;
            mesh.vertices.assign(V, MeshVertex{});
            for (size_t i = 0; i < V; ++i) {
                const uint8_t* q = scratch.data() + i * 28;
                MeshVertex& vertex = mesh.vertices[i];
                std::memcpy(&vertex.position, q, 12);
                int16_t octahedral[2];
                std::memcpy(octahedral, q + 12, 4);
                float normal[3];
                decodeOctahedral(octahedral, normal);
                vertex.normal = glm::vec3(normal[0], normal[1], normal[2]);
                std::memcpy(&vertex.uv, q + 16, 8);
                std::memcpy(vertex.color, q + 24, 4);
            }
        }
        std::vector<uint8_t> skin;
        if (cursor.readByte() != 0) {
            if (!readVertexStream(cursor, V, 16, skin))
                return false;
            for (size_t i = 0; i < V; ++i) {
                MeshVertex& vertex = mesh.vertices[i];
                std::memcpy(vertex.joints, skin.data() + i * 16, 8);
                uint16_t weights[4];
                std::memcpy(weights, skin.data() + i * 16 + 8, 8);
                float decoded[4];
                decodeWeights(weights, decoded);
                vertex.weights = glm::vec4(decoded[0], decoded[1], decoded[2], decoded[3]);
            }
        }
    }

    const uint8_t coding = cursor.readByte();
    mesh.indices.clear();
    if (coding != 0) {
        cursor.readBlob(blob, length);
        if (!cursor.ok)
            return false;
        if (indexCount > 0) {
            if (!indexStreamBacks(indexCount, length))
                return false;
            mesh.indices.resize(indexCount);
            if (!decodeIndices(mesh.indices.data(), indexCount, blob, length))
                return false;
        }
    } else {
        mesh.indices = cursor.readArray<uint32_t>();
    }
    if (mesh.indices.size() != indexCount)
        return false;
    for (uint32_t index : mesh.indices)
        if (index >= vertexCount)
            return false;

    mesh.uv2.clear();
    if (cursor.readByte() != 0 && !readVertexStream(cursor, V, 8, mesh.uv2))
        return false;
    if (!cursor.ok)
        return false;

    uint32_t targets = 0;
    if (!readCount(cursor, kMaxMeshMorphs, kMinMorphTargetBytes, targets))
        return false;
    mesh.morphPositions.assign(targets, {});
    mesh.morphNormals.assign(targets, {});
    for (uint32_t t = 0; t < targets; ++t) {
        if (!readVertexStream(cursor, V, 12, mesh.morphPositions[t]))
            return false;
        if (cursor.readByte() != 0 && !readVertexStream(cursor, V, 12, mesh.morphNormals[t]))
            return false;
    }

    uint32_t names = 0;
    if (!readCount(cursor, kMaxMeshMorphs, kMinStringBytes, names))
        return false;
    mesh.morphNames.clear();
    for (uint32_t n = 0; n < names; ++n)
        mesh.morphNames.push_back(cursor.readString());
    mesh.morphWeights = cursor.readArray<float>();

    for (const MeshLod& lod : mesh.lods)
        if (uint64_t(lod.firstIndex) + uint64_t(lod.indexCount) > mesh.indices.size())
            return false;
    return cursor.ok;
}

bool readCookedModel(const std::string& bytes, ModelAsset& model, float fitHeight, bool makeGpuObjects,
                     std::string* error) {
    try {
        return readModel(bytes, model, fitHeight, makeGpuObjects, error);
    } catch (const std::bad_alloc&) {
        return fail(error, "a cooked model too large for memory");
    } catch (const std::length_error&) {
        return fail(error, "a cooked model too large for memory");
    }
}

} // namespace Cook
