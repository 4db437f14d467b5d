// Writing cooked models.
//
// The writer does not read glTF itself: it runs the engine's own glTF loader with the thread's texture capture
// set, so the model it stores is exactly the `ModelAsset` a load would have produced, and the material texture
// slots already hold the 1-based picture numbers the file stores. Meshes are then optionally reordered with
// meshoptimizer (triangles for the vertex cache and overdraw, vertices in first-use order) and everything is
// appended in file order. Pictures are re-encoded as cooked textures by their role.
//
// Before the bytes are returned they are read back by the cooked-model reader (without GL objects): a model whose
// file the reader would refuse (a morph target of the wrong length, a picture over the size limit) fails here, at
// cook time, with the reader's message, rather than in the packaged game.

#include "assets/model/CookedModel.h"

#include "assets/mesh/Mesh.h"
#include "assets/model/GltfImport.h"
#include "assets/model/Model.h"
#include "files/cook/CookSettings.h"
#include "files/cook/ModelFile.h"
#include "files/cook/TextureWriter.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <exception>

namespace Cook {
namespace {

void appendVec3(std::string& out, const glm::vec3& v) {
    const float values[3] = {v.x, v.y, v.z};
    Cook::appendVec3(out, values);
}

void appendVec4(std::string& out, const glm::vec4& v) {
    for (int c = 0; c < 4; ++c)
        appendF32(out, v[c]);
}

void appendMaterial(std::string& out, const Material& material) {
    appendString(out, "");
    appendVec4(out, material.baseColor);
    appendF32(out, material.metallic);
    appendF32(out, material.roughness);
    appendVec3(out, material.emissive);
    appendF32(out, material.emissiveStrength);
    appendByte(out, material.worldGrid ? 1 : 0);
    appendU32(out, material.albedoMap);
    appendU32(out, material.normalMap);
    appendU32(out, material.ormMap);
    appendU32(out, material.aoMap);
    appendU32(out, material.emissiveMap);
    appendU32(out, material.paintMap);
    appendByte(out, material.ormOcclusion ? 1 : 0);
    appendByte(out, material.aoMapUV1 ? 1 : 0);
    appendByte(out, material.emissiveMapUV1 ? 1 : 0);
    appendByte(out, material.translucent ? 1 : 0);
    appendF32(out, material.normalScale);
    appendByte(out, material.flipNormalGreen ? 1 : 0);
    Cook::appendVec3(out, &material.uvRow0[0]);
    Cook::appendVec3(out, &material.uvRow1[0]);
    appendString(out, material.surface);
    appendF32(out, material.tiling);
    appendByte(out, material.worldAligned ? 1 : 0);
    appendByte(out, material.masked ? 1 : 0);
    appendF32(out, material.alphaCutoff);
    appendF32(out, material.paintScale);
    appendF32(out, material.translucency);
    appendF32(out, material.albedoEmissive);
    appendByte(out, material.selfLightLocal ? 1 : 0);
}

void appendChannel(std::string& out, const AnimChannel& channel) {
    appendI32(out, channel.node);
    appendU32(out, channel.path);
    appendByte(out, channel.step ? 1 : 0);
    appendByte(out, channel.cubic ? 1 : 0);
    appendWordArray(out, channel.times);
    appendArray(out, channel.values);
    appendWordArray(out, channel.slots);
    appendWordArray(out, channel.weights);
    appendArray(out, channel.inTangents);
    appendArray(out, channel.outTangents);
    appendWordArray(out, channel.weightInTangents);
    appendWordArray(out, channel.weightOutTangents);
}

int32_t roleOf(const GltfImport::CapturedTexture& picture) {
    if (picture.colour)
        return RoleColour;
    if (picture.normalMap && !picture.linearData)
        return RoleNormal;
    return RoleData;
}

void optimiseMesh(Mesh& mesh, bool keepVertexOrder) {
    const size_t vertexCount = mesh.vertices.size();
    const size_t indexCount = mesh.indices.size();
    if (vertexCount == 0 || indexCount < 3 || mesh.lods.empty())
        return;
    if (mesh.lods[0].firstIndex == 0) {
        const size_t g = std::min<size_t>(indexCount, mesh.lods[0].indexCount) / 3 * 3;
        if (g >= 3) {
            meshopt_optimizeVertexCache(mesh.indices.data(), mesh.indices.data(), g, vertexCount);
            meshopt_optimizeOverdraw(mesh.indices.data(), mesh.indices.data(), g, &mesh.vertices[0].position.x,
                                     vertexCount, sizeof(MeshVertex), 1.05f);
        }
    }
    if (keepVertexOrder || indexCount % 3 != 0)
        return;
    std::vector<uint32_t> remap(vertexCount);
    const size_t unique = meshopt_optimizeVertexFetchRemap(remap.data(), mesh.indices.data(), indexCount, vertexCount);
    if (unique == 0 || unique > vertexCount)
        return;
    meshopt_remapIndexBuffer(mesh.indices.data(), mesh.indices.data(), indexCount, remap.data());
    std::vector<MeshVertex> vertices(unique);
    meshopt_remapVertexBuffer(vertices.data(), mesh.vertices.data(), vertexCount, sizeof(MeshVertex), remap.data());
    mesh.vertices = std::move(vertices);
    if (mesh.uv2.size() == vertexCount) {
        std::vector<glm::vec2> uv2(unique);
        meshopt_remapVertexBuffer(uv2.data(), mesh.uv2.data(), vertexCount, sizeof(glm::vec2), remap.data());
        mesh.uv2 = std::move(uv2);
    }
    for (auto& deltas : mesh.morphPositions)
        if (deltas.size() == vertexCount)
            remapVertexStream(deltas, remap, unique);
    for (auto& deltas : mesh.morphNormals)
        if (deltas.size() == vertexCount)
            remapVertexStream(deltas, remap, unique);
}

} // namespace

void remapVertexStream(std::vector<glm::vec3>& stream, const std::vector<uint32_t>& remap, size_t newCount) {
    std::vector<glm::vec3> reordered(newCount, glm::vec3(0.0f));
    for (size_t i = 0; i < stream.size() && i < remap.size(); ++i)
        if (remap[i] < newCount)
            reordered[remap[i]] = stream[i];
    stream = std::move(reordered);
}

void writeMeshRecord(std::string& out, const Mesh& mesh, bool quantised) {
    const size_t V = mesh.vertices.size();
    const size_t I = mesh.indices.size();
    appendString(out, mesh.name);
    appendByte(out, mesh.skinned ? 1 : 0);
    appendByte(out, mesh.hasVertexColors ? 1 : 0);
    appendVec3(out, mesh.boundsMin);
    appendVec3(out, mesh.boundsMax);
    appendVec3(out, mesh.center);
    appendF32(out, mesh.radius);
    appendU32(out, uint32_t(V));
    appendU32(out, uint32_t(I));
    appendU32(out, uint32_t(mesh.lods.size()));
    for (const MeshLod& lod : mesh.lods) {
        appendU32(out, lod.firstIndex);
        appendU32(out, lod.indexCount);
        appendF32(out, lod.error);
    }
    appendByte(out, quantised ? 1 : 0);
    if (!quantised) {
        appendBlob(out, encodeVertices(mesh.vertices.data(), V, sizeof(MeshVertex)));
    } else {
        std::vector<uint8_t> packed(V * 28);
        bool weighted = false;
        for (size_t i = 0; i < V; ++i) {
            const MeshVertex& vertex = mesh.vertices[i];
            uint8_t* q = packed.data() + i * 28;
            std::memcpy(q, &vertex.position, 12);
            const float normal[3] = {vertex.normal.x, vertex.normal.y, vertex.normal.z};
            int16_t octahedral[2];
            encodeOctahedral(normal, octahedral);
            std::memcpy(q + 12, octahedral, 4);
            std::memcpy(q + 16, &vertex.uv, 8);
            std::memcpy(q + 24, vertex.color, 4);
            weighted = weighted || vertex.weights.x + vertex.weights.y + vertex.weights.z + vertex.weights.w > 0.0f;
        }
        appendBlob(out, encodeVertices(packed.data(), V, 28));
        appendByte(out, weighted ? 1 : 0);
        if (weighted) {
            std::vector<uint8_t> skin(V * 16);
            for (size_t i = 0; i < V; ++i) {
                const MeshVertex& vertex = mesh.vertices[i];
                uint16_t weights[4];
                for (int c = 0; c < 4; ++c)
                    weights[c] = encodeWeight(vertex.weights[c]);
                std::memcpy(skin.data() + i * 16, vertex.joints, 8);
                std::memcpy(skin.data() + i * 16 + 8, weights, 8);
            }
            appendBlob(out, encodeVertices(skin.data(), V, 16));
        }
    }
    if (I % 3 != 0) {
        appendByte(out, 0);
        appendWordArray(out, mesh.indices);
    } else {
        appendByte(out, 1);
        appendBlob(out, encodeIndices(mesh.indices.data(), I, V));
    }
    const bool hasUv2 = !mesh.uv2.empty() && mesh.uv2.size() == V;
    appendByte(out, hasUv2 ? 1 : 0);
    if (hasUv2)
        appendBlob(out, encodeVertices(mesh.uv2.data(), V, 8));
    appendU32(out, uint32_t(mesh.morphPositions.size()));
    for (size_t t = 0; t < mesh.morphPositions.size(); ++t) {
        const auto& deltas = mesh.morphPositions[t];
        appendBlob(out, encodeVertices(deltas.data(), deltas.size(), 12));
        const bool normals = t < mesh.morphNormals.size() && mesh.morphNormals[t].size() == V;
        appendByte(out, normals ? 1 : 0);
        if (normals)
            appendBlob(out, encodeVertices(mesh.morphNormals[t].data(), V, 12));
    }
    appendU32(out, uint32_t(mesh.morphNames.size()));
    for (const std::string& name : mesh.morphNames)
        appendString(out, name);
    appendWordArray(out, mesh.morphWeights);
}

std::string encodeCookedModel(const ModelAsset& model, const std::vector<CookedModelPicture>& pictures,
                              bool quantised) {
    std::string out;
    out.append("KMSH", 4);
    appendU32(out, kModelVersion);
    appendU32(out, quantised ? 1 : 0);
    appendVec3(out, model.boundsMin);
    appendVec3(out, model.boundsMax);
    appendU32(out, model.triangleCount);
    appendU32(out, uint32_t(model.nodes.size()));
    for (const ModelNode& node : model.nodes) {
        appendString(out, node.name);
        appendI32(out, node.parent);
        appendWordArray(out, node.children);
        appendVec3(out, node.translation);
        appendVec4(out, node.rotation);
        appendVec3(out, node.scale);
        appendI32(out, node.mesh);
        appendI32(out, node.skin);
    }
    appendWordArray(out, model.roots);
    appendU32(out, uint32_t(model.materials.size()));
    for (const Material& material : model.materials)
        appendMaterial(out, material);

    appendU32(out, uint32_t(pictures.size()));
    for (const CookedModelPicture& picture : pictures) {
        appendU32(out, picture.wrapS);
        appendU32(out, picture.wrapT);
        appendByte(out, picture.nearest ? 1 : 0);
        appendBlob(out, picture.texture);
    }

    appendU32(out, uint32_t(model.meshes.size()));
    for (const ImportedMesh& entry : model.meshes) {
        appendString(out, entry.name);
        appendU32(out, uint32_t(entry.morphNames.size()));
        for (const std::string& name : entry.morphNames)
            appendString(out, name);
        appendU32(out, uint32_t(entry.parts.size()));
        for (const ModelMeshPart& part : entry.parts) {
            appendI32(out, part.material);
            appendByte(out, part.mesh ? 1 : 0);
            if (part.mesh)
                writeMeshRecord(out, *part.mesh, quantised);
        }
    }

    appendU32(out, uint32_t(model.skins.size()));
    for (const ModelSkin& skin : model.skins) {
        appendWordArray(out, skin.joints);
        appendArray(out, skin.inverseBindMatrices);
    }
    appendU32(out, uint32_t(model.clips.size()));
    for (const AnimClip& clip : model.clips) {
        appendString(out, clip.name);
        appendF32(out, clip.duration);
        appendF32(out, clip.speed);
        appendU32(out, uint32_t(clip.channels.size()));
        for (const AnimChannel& channel : clip.channels)
            appendChannel(out, channel);
    }
    appendU32(out, uint32_t(model.morphTargetNames.size()));
    for (const std::string& name : model.morphTargetNames)
        appendString(out, name);

    return out;
}

std::string writeCookedModel(const std::string& gltfPath, const Settings& settings, bool keepVertexOrder,
                             std::string* error, std::vector<std::string>* summary) {
    ModelAsset model;
    std::vector<GltfImport::CapturedTexture> pictures;
    GltfImport::setTextureCapture(&pictures);
    bool loaded = false;
    try {
        loaded = model.loadGltf(gltfPath, 0.0f);
    } catch (const std::exception& failure) {
        if (error)
            *error = failure.what();
    }
    GltfImport::setTextureCapture(nullptr);
    if (!loaded) {
        if (error && error->empty())
            *error = "the glTF could not be read (the log says why)";
        return {};
    }

    size_t meshCount = 0;
    size_t largestLods = 0;
    for (ImportedMesh& entry : model.meshes)
        for (ModelMeshPart& part : entry.parts) {
            if (!part.mesh)
                continue;
            ++meshCount;
            largestLods = std::max(largestLods, part.mesh->lods.size());
            if (settings.optimiseMeshes)
                optimiseMesh(*part.mesh, keepVertexOrder);
            part.mesh->updateBounds();
            // A morph target of another length than the vertex list cannot be told from a whole one once coded
            // (the codec keeps no count), so it is refused here rather than shipped.
            for (const auto& deltas : part.mesh->morphPositions)
                if (deltas.size() != part.mesh->vertices.size()) {
                    if (error)
                        *error = "the mesh " + entry.name + " has a morph target of " + std::to_string(deltas.size()) +
                                 " deltas for " + std::to_string(part.mesh->vertices.size()) + " vertices";
                    return {};
                }
        }

    std::vector<CookedModelPicture> records(pictures.size());
    for (size_t p = 0; p < pictures.size(); ++p) {
        const GltfImport::CapturedTexture& picture = pictures[p];
        records[p].wrapS = uint32_t(picture.wrapS);
        records[p].wrapT = uint32_t(picture.wrapT);
        records[p].nearest = picture.nearest != 0;
        const bool encodable = !picture.pixels.empty() && picture.width >= 1 && picture.height >= 1 &&
                               picture.pixels.size() >= size_t(picture.width) * size_t(picture.height) * 4;
        if (!encodable)
            continue;
        records[p].texture = writeCookedTexture(picture.pixels.data(), picture.width, picture.height, roleOf(picture),
                                                picture.alphaTested != 0, settings, true, picture.alphaCutoff);
        if (records[p].texture.empty()) {
            if (error)
                *error = "picture " + std::to_string(p + 1) + " (" + std::to_string(picture.width) + "x" +
                         std::to_string(picture.height) + ") cannot be cooked";
            return {};
        }
    }
    const std::string out = encodeCookedModel(model, records, settings.quantiseMeshes);

    ModelAsset check;
    std::string why;
    if (!readCookedModel(out, check, 0.0f, false, &why)) {
        if (error)
            *error = "the cooked model does not read back: " + why;
        return {};
    }
    if (summary)
        summary->push_back(std::to_string(meshCount) + " meshes, " + std::to_string(largestLods) + " LODs, " +
                           std::to_string(pictures.size()) + " pictures, " + std::to_string(model.clips.size()) +
                           " clips");
    return out;
}

} // namespace Cook
