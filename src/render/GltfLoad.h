#pragma once
/// The glTF loader's per-load state and its steps, shared by the loader's
/// source files (materials, meshes, skins and clips). Internal to the render
/// library; one load, one thread.

#include "render/Gltf.h"
#include "render/GltfImport.h"
#include "render/Model.h"

#include <map>
#include <string>
#include <vector>

namespace GltfImport {

struct LoadState {
    ModelAsset& model;
    const cgltf_data* data = nullptr;
    std::string folder; ///< the model's folder, "" for the working folder
    std::vector<CapturedTexture>* capture = nullptr; ///< the thread's capture list, or null
    int32_t defaultMaterial = -1; ///< shared default material of primitives without one
    int rebuiltNormals = 0; ///< mesh parts whose normals were recomputed
    std::map<const cgltf_image*, uint32_t> colourCache; ///< sRGB textures by image
    std::map<const cgltf_image*, uint32_t> linearCache; ///< linear textures by image
    std::map<uint32_t, std::pair<int32_t, int32_t>> samplerKeys; ///< texture id -> first sampler key
    bool specularGlossinessLogged = false;

    explicit LoadState(ModelAsset& target) : model(target) {}
};

/// One Material per glTF material, in file order.
void readMaterials(LoadState& state);
/// One ImportedMesh per glTF mesh; the model-wide morph names and slots.
void readMeshes(LoadState& state);
/// Skins, then clips.
void readSkinsAndClips(LoadState& state);

} // namespace GltfImport
