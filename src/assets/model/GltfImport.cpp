// The glTF loader: one glTF 2.0 file into a fresh ModelAsset.
//
// Order of a load: path and name; the cooked counterpart when cooked content
// is on (never while a texture capture is set); parse; the extension policy
// (a required extension outside the accepted list refuses the file, used
// material extensions that are not drawn are named once); buffers; materials;
// nodes; meshes with the model-wide morph names; skins and clips; bounds of
// the rest pose; the import placement; the summary line. Every refusal
// happens before the first material, node or mesh is read.
//
// Files named inside the model (external buffers, pictures) come through the
// pak-aware reader and must lie in the model's own folder or in a place the
// project layer accepts for outside paths, so a model cannot make the program
// read an arbitrary file.
//
// Memory: what a load builds is bounded by the file's size (LoadState's
// budget), and running out of memory refuses the file; nothing is thrown.
//
// The reader does not validate index values against vertex counts; the mesh
// step does (a primitive that refers to a vertex it lacks is left out with a
// warning), and the bounds skip influences whose joint is not in the skin.

#include "assets/model/GltfImport.h"

#include "core/Log.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/GltfLoad.h"
#include "files/cook/CookedContent.h"
#include "assets/model/CookedModel.h"
#include "files/pak/Pak.h"
#include "files/project/Projects.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

namespace GltfImport {

namespace {

thread_local std::vector<CapturedTexture>* threadCapture = nullptr;

const char* const AcceptedExtensions[] = {
    "KHR_materials_emissive_strength",
    "KHR_texture_transform",
    "EXT_texture_webp",
    "KHR_mesh_quantization",
    "KHR_materials_pbrSpecularGlossiness",
    "KHR_lights_punctual",
    "KHR_materials_unlit",
    "KHR_materials_variants",
    "KHR_materials_specular",
    "KHR_materials_ior",
    "KHR_materials_clearcoat",
    "KHR_materials_sheen",
    "KHR_materials_transmission",
    "KHR_materials_volume",
    "KHR_materials_iridescence",
    "KHR_materials_anisotropy",
    "KHR_xmp_json_ld",
    "KHR_animation_pointer",
};

const char* const UndrawnMaterialExtensions[] = {
    "KHR_materials_unlit",  "KHR_materials_clearcoat",   "KHR_materials_sheen",      "KHR_materials_transmission",
    "KHR_materials_volume", "KHR_materials_iridescence", "KHR_materials_anisotropy", "KHR_materials_variants",
};

bool listed(const char* const* list, size_t count, const char* name) {
    for (size_t i = 0; i < count; ++i)
        if (std::strcmp(list[i], name) == 0)
            return true;
    return false;
}

const char* refusalReason(const std::string& extension) {
    if (extension == "KHR_draco_mesh_compression")
        return "its meshes are Draco-compressed: export it again without Draco compression";
    if (extension == "EXT_meshopt_compression")
        return "its buffers are meshopt-compressed: export it again without compression (gltfpack: no -c / -cc)";
    if (extension == "KHR_texture_basisu")
        return "its pictures are KTX2 / Basis: export it with PNG, JPEG or WebP pictures";
    return "export it again without that extension";
}

// Lexical normal form of a path: "." and ".." resolved where possible.
std::filesystem::path lexical(const std::string& path) {
    return std::filesystem::path(path).lexically_normal();
}

void readNodes(LoadState& state) {
    ModelAsset& model = state.model;
    const cgltf_data* data = state.data;
    model.nodes.resize(data->nodes_count);
    for (size_t i = 0; i < data->nodes_count; ++i) {
        const cgltf_node& source = data->nodes[i];
        ModelNode& node = model.nodes[i];
        node.name = source.name ? std::string(source.name) : "Node" + std::to_string(i);
        node.parent = source.parent ? int32_t(source.parent - data->nodes) : -1;
        for (size_t c = 0; c < source.children_count; ++c)
            node.children.push_back(int32_t(source.children[c] - data->nodes));
        if (source.has_matrix) {
            glm::mat4 m;
            std::memcpy(&m[0][0], source.matrix, sizeof(float) * 16);
            glm::vec3 scale, translation, skew;
            glm::vec4 perspective;
            glm::quat rotation;
            if (glm::decompose(m, scale, rotation, translation, skew, perspective)) {
                node.scale = scale;
                node.rotation = glm::vec4(rotation.x, rotation.y, rotation.z, rotation.w);
                node.translation = translation;
            }
        } else {
            if (source.has_translation)
                node.translation = glm::vec3(source.translation[0], source.translation[1], source.translation[2]);
            if (source.has_rotation)
                node.rotation =
                    glm::vec4(source.rotation[0], source.rotation[1], source.rotation[2], source.rotation[3]);
            if (source.has_scale)
                node.scale = glm::vec3(source.scale[0], source.scale[1], source.scale[2]);
        }
        node.mesh = source.mesh ? int32_t(source.mesh - data->meshes) : -1;
        node.skin = source.skin ? int32_t(source.skin - data->skins) : -1;
        if (node.parent < 0)
            model.roots.push_back(int32_t(i));
    }
}

// The elements a load may build: the floor, and ImportPerByte for every byte
// of the file and its loaded buffers (saturating).
size_t importBudget(const cgltf_data& data) {
    uint64_t bytes = data.json_size + data.bin_size;
    for (size_t i = 0; i < data.buffers_count; ++i)
        if (data.buffers[i].data && data.buffers[i].data != data.bin)
            bytes += data.buffers[i].size;
    const uint64_t most = (uint64_t(SIZE_MAX) - ImportFloor) / ImportPerByte;
    return ImportFloor + size_t(std::min(bytes, most) * ImportPerByte);
}

void computeBounds(ModelAsset& model) {
    Pose rest = model.restPose();
    std::vector<glm::mat4> globals;
    model.globalMatrices(rest, globals);
    bool first = true;
    auto widen = [&](const glm::vec3& p) {
        if (first) {
            model.boundsMin = model.boundsMax = p;
            first = false;
            return;
        }
        model.boundsMin = glm::min(model.boundsMin, p);
        model.boundsMax = glm::max(model.boundsMax, p);
    };
    std::vector<glm::mat4> jointMatrices;
    for (size_t n = 0; n < model.nodes.size(); ++n) {
        const ModelNode& node = model.nodes[n];
        if (node.mesh < 0 || size_t(node.mesh) >= model.meshes.size())
            continue;
        const ModelSkin* skin =
            node.skin >= 0 && size_t(node.skin) < model.skins.size() ? &model.skins[size_t(node.skin)] : nullptr;
        if (skin) {
            jointMatrices.resize(skin->joints.size());
            for (size_t j = 0; j < skin->joints.size(); ++j)
                jointMatrices[j] = globals[size_t(skin->joints[j])] * skin->inverseBindMatrices[j];
        }
        for (const ModelMeshPart& part : model.meshes[size_t(node.mesh)].parts) {
            const Mesh& mesh = *part.mesh;
            for (const MeshVertex& v : mesh.vertices) {
                if (mesh.skinned && skin) {
                    glm::mat4 sum(0.0f);
                    for (int k = 0; k < 4; ++k)
                        if (v.weights[k] > 0.0f && v.joints[k] < jointMatrices.size())
                            sum += v.weights[k] * jointMatrices[v.joints[k]];
                    widen(glm::vec3(sum * glm::vec4(v.position, 1.0f)));
                } else {
                    widen(glm::vec3(globals[n] * glm::vec4(v.position, 1.0f)));
                }
            }
        }
    }
}

} // namespace

void setTextureCapture(std::vector<CapturedTexture>* capture) {
    threadCapture = capture;
}

std::vector<CapturedTexture>* textureCapture() {
    return threadCapture;
}

bool allowedPath(const FileScope& scope, const std::string& path) {
    if (lexical(path) == lexical(scope.modelPath))
        return true;
    if (scope.folder.empty() ? std::filesystem::path(path).is_relative() && Projects::liesWithin(path, ".")
                             : Projects::liesWithin(path, scope.folder))
        return true;
    std::string resolved;
    return Projects::resolveContained(path, resolved);
}

cgltf_result readFile(const cgltf_memory_options*, const cgltf_file_options* file, const char* path, cgltf_size* size,
                      void** data) {
    if (file && file->user_data && !allowedPath(*static_cast<const FileScope*>(file->user_data), path))
        return cgltf_result_file_not_found;
    std::string bytes;
    try {
        if (!Pak::readFile(path, bytes))
            return cgltf_result_file_not_found;
    } catch (const std::exception&) { // a folder in the file's place, or no memory for the file
        return cgltf_result_io_error;
    }
    void* buffer = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!buffer)
        return cgltf_result_out_of_memory;
    if (!bytes.empty())
        std::memcpy(buffer, bytes.data(), bytes.size());
    *size = bytes.size();
    *data = buffer;
    return cgltf_result_success;
}

void releaseFile(const cgltf_memory_options*, const cgltf_file_options*, void* data) {
    std::free(data);
}

} // namespace GltfImport

bool ModelAsset::loadGltf(const std::string& filePath, float targetHeight) {
    using namespace GltfImport;
    std::filesystem::path fsPath = std::filesystem::path(filePath);
    path = filePath;
    name = fsPath.stem().string();

    std::vector<CapturedTexture>* capture = textureCapture();
    if (!capture && Cook::cookedContentEnabled() && Cook::loadCookedModel(*this, filePath, targetHeight))
        return true;

    FileScope scope{filePath, fsPath.parent_path().string()};
    cgltf_options options;
    options.file.read = &GltfImport::readFile;
    options.file.release = &GltfImport::releaseFile;
    options.file.user_data = &scope;
    cgltf_data* data = nullptr;
    if (cgltf_parse_file(&options, filePath.c_str(), &data) != cgltf_result_success) {
        Log::print(2, "LogAsset", "Failed to parse %s", filePath.c_str());
        if (*cgltf_last_error())
            Log::print(2, "LogAsset", "%s: %s", filePath.c_str(), cgltf_last_error());
        return false;
    }

    for (size_t i = 0; i < data->extensions_required_count; ++i) {
        const char* extension = data->extensions_required[i];
        if (!listed(AcceptedExtensions, std::size(AcceptedExtensions), extension)) {
            Log::print(2, "LogAsset", "%s cannot be read: it needs the glTF extension %s (%s)", filePath.c_str(),
                       extension, refusalReason(extension));
            cgltf_free(data);
            return false;
        }
    }
    std::string undrawn;
    for (size_t i = 0; i < data->extensions_used_count; ++i) {
        const char* extension = data->extensions_used[i];
        if (listed(UndrawnMaterialExtensions, std::size(UndrawnMaterialExtensions), extension)) {
            if (!undrawn.empty())
                undrawn += ", ";
            undrawn += extension + 14;
        }
    }
    if (!undrawn.empty())
        Log::print(1, "LogAsset",
                   "%s uses material features this engine does not draw (%s): those surfaces come out as plain PBR",
                   name.c_str(), undrawn.c_str());

    if (cgltf_load_buffers(&options, data, filePath.c_str()) != cgltf_result_success) {
        Log::print(2, "LogAsset", "Failed to load buffers for %s", filePath.c_str());
        if (*cgltf_last_error())
            Log::print(2, "LogAsset", "%s: %s", filePath.c_str(), cgltf_last_error());
        cgltf_free(data);
        return false;
    }

    capturedTextures_ = capture != nullptr;
    LoadState state(*this);
    state.data = data;
    state.folder = scope.folder;
    state.capture = capture;
    state.budget = importBudget(*data);
    try {
        readMaterials(state);
        if (materials.empty())
            materials.emplace_back();
        readNodes(state);
        readMeshes(state);
        readSkinsAndClips(state);
    } catch (const std::bad_alloc&) {
        cgltf_free(data);
        Log::print(2, "LogAsset", "%s cannot be read: it does not fit in memory", filePath.c_str());
        return false;
    }
    cgltf_free(data);

    computeBounds(*this);
    normalizeImport(targetHeight);
    if (state.rebuiltNormals > 0)
        Log::print(1, "LogAsset",
                   "%s: %d mesh parts had normals pointing away from their own faces (a broken export); computed from "
                   "the triangles instead",
                   name.c_str(), state.rebuiltNormals);
    Log::print(0, "LogAsset", "Loaded %s: %zu nodes, %zu meshes, %zu clips, %u tris, scale %.4f", name.c_str(),
               nodes.size(), meshes.size(), clips.size(), triangleCount, double(scale));
    return true;
}
