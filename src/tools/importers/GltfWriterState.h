#pragma once
/// The working state of one call of `Importers::writeGlb`, shared by the writer's steps: the binary buffer
/// with its views and accessors, the document's arrays and the texture cache. Internal to the importers.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace Importers {

struct Scene;

namespace detail {

/// glTF constants the writer uses.
enum : int {
    kArrayBuffer = 34962, ///< target of vertex data
    kElementArrayBuffer = 34963, ///< target of triangle indices
    kFloat = 5126,
    kUnsignedShort = 5123,
    kUnsignedInt = 5125,
};

struct GltfWriteState {
    std::string buffer; ///< the BIN chunk, growing
    nlohmann::json accessors = nlohmann::json::array();
    nlohmann::json bufferViews = nlohmann::json::array();
    nlohmann::json meshes = nlohmann::json::array();
    nlohmann::json nodes = nlohmann::json::array();
    nlohmann::json materials = nlohmann::json::array();
    nlohmann::json images = nlohmann::json::array();
    nlohmann::json textures = nlohmann::json::array();
    nlohmann::json samplers = nlohmann::json::array();
    nlohmann::json skins = nlohmann::json::array();
    nlohmann::json animations = nlohmann::json::array();
    std::map<std::string, int> textureCache; ///< texture path (exact bytes) -> texture index
    std::filesystem::path outputFolder;

    /// Pads the buffer to a multiple of 4, appends a view of `bytes` bytes of `data` (with "target" when
    /// `target` is not 0) and returns its index.
    int addBufferView(const void* data, size_t bytes, int target = 0);
    /// Appends an accessor over a whole view; "min" and "max" only when given. Returns its index.
    int addAccessor(int view, int componentType, size_t count, const char* type, const nlohmann::json* min = nullptr,
                    const nlohmann::json* max = nullptr);
    int addFloatAccessor(int view, size_t count, const char* type, const nlohmann::json* min = nullptr,
                         const nlohmann::json* max = nullptr) {
        return addAccessor(view, kFloat, count, type, min, max);
    }
};

/// True with the object in `extras` when the text parses (strictly, without comments) to a JSON object.
bool parseExtrasObject(const std::string& text, nlohmann::json& extras);
/// Materials with their textures, images and the one sampler (before the meshes).
void writeMaterials(GltfWriteState& state, const Scene& scene);
/// The texture index for an image path (-1 for an empty path), copying the image beside the output once.
int addTexture(GltfWriteState& state, const std::string& path);
/// Skins, then animations (after the nodes).
void writeSkins(GltfWriteState& state, const Scene& scene);
void writeAnimations(GltfWriteState& state, const Scene& scene);

} // namespace detail
} // namespace Importers
