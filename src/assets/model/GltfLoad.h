#pragma once
/// The glTF loader's per-load state and its steps, shared by the loader's
/// source files (materials, meshes, skins and clips). Internal to the render
/// library; one load, one thread.

#include "assets/model/GltfImport.h"
#include "assets/model/Model.h"
#include "assets/model/gltf/Gltf.h"

#include <map>
#include <string>
#include <vector>

namespace GltfImport {

struct LoadState;

/// The per-load texture caches, keyed by glTF image: one texture per image
/// and use (sRGB colour or linear data), 0 kept for a picture that failed.
struct TextureCache {
    std::map<const cgltf_image*, uint32_t> colour;
    std::map<const cgltf_image*, uint32_t> linear;
    uint32_t colourTexture(LoadState& state, const cgltf_image* image);
    uint32_t linearTexture(LoadState& state, const cgltf_image* image);
};

/// The sampler first applied to each texture id of a load.
struct SamplerMap {
    std::map<uint32_t, std::pair<int32_t, int32_t>> keys; ///< id -> (wrap S x 4 + nearest, wrap T)
    void apply(LoadState& state, uint32_t id, const cgltf_texture* texture);
};

/// What one load may build from the counts in a file: vertices (once per
/// primitive and morph target), indices and animation keys together, at most
/// ImportFloor plus ImportPerByte for every byte of the file and its buffers.
/// Counts read from a file are backed by its bytes, but one accessor may be
/// named by any number of primitives and channels, and an accessor without
/// data claims elements for free; the budget bounds both.
constexpr size_t ImportFloor = size_t(1) << 16;
constexpr size_t ImportPerByte = 64;

struct LoadState {
    ModelAsset& model;
    const cgltf_data* data = nullptr;
    std::string folder; ///< the model's folder, "" for the working folder
    std::vector<CapturedTexture>* capture = nullptr; ///< the thread's capture list, or null
    int32_t defaultMaterial = -1; ///< shared default material of primitives without one
    int rebuiltNormals = 0; ///< mesh parts whose normals were recomputed
    TextureCache textureCache;
    SamplerMap samplerMap;
    bool specularGlossinessLogged = false;
    size_t budget = ImportFloor; ///< elements this load may still build

    explicit LoadState(ModelAsset& target) : model(target) {}

    /// Takes `elements` from the budget; false (nothing taken) when they do
    /// not fit.
    bool take(size_t elements) {
        if (elements > budget)
            return false;
        budget -= elements;
        return true;
    }
};

/// The WebP source step, then one Material per glTF material, in file order.
void readMaterials(LoadState& state);
/// One ImportedMesh per glTF mesh; the model-wide morph names and slots.
void readMeshes(LoadState& state);
/// Skins, then clips.
void readSkinsAndClips(LoadState& state);

} // namespace GltfImport
