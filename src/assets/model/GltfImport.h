#pragma once
/// The pieces of the glTF loader (`ModelAsset::loadGltf`) that other code
/// calls or tests on their own: the pak-aware file reader handed to the glTF
/// reader, the texture capture of the cook, the engine's "kelmor" extras and
/// the choice of four skin influences.
///
/// The texture capture is per thread: while a list is set, loads on that
/// thread make no GL call. Everything else here is free of shared state.

#include "assets/model/gltf/Gltf.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct Material;
class Mesh;
class ModelAsset;

namespace GltfImport {

/// One picture of a model loaded while a texture capture is set; the cook
/// stores these records in the cooked model.
struct CapturedTexture {
    std::vector<uint8_t> pixels; ///< RGBA8, width * height * 4 bytes
    int32_t width = 0; ///< pixels
    int32_t height = 0;
    uint8_t colour = 0; ///< 1: sRGB colour picture, 0: linear data
    uint8_t alphaTested = 0;
    float alphaCutoff = 0.5f;
    uint8_t normalMap = 0; ///< set when the picture serves as a normal map
    uint8_t linearData = 0; ///< set when it serves as a metallic-roughness or occlusion map
    int32_t wrapS = 10497; ///< GL wrap modes
    int32_t wrapT = 10497;
    uint8_t nearest = 0; ///< sampled without filtering
};

/// Sets (or clears, with null) the calling thread's capture list.
void setTextureCapture(std::vector<CapturedTexture>* capture);
/// The calling thread's capture list, or null.
std::vector<CapturedTexture>* textureCapture();

/// The reader's file function: the whole file through Pak::readFile into a
/// malloc'd buffer (at least 1 byte). When the file options carry a
/// `FileScope`, a path outside it is refused as not found.
cgltf_result readFile(const cgltf_memory_options* memory, const cgltf_file_options* file, const char* path,
                      cgltf_size* size, void** data);
/// Frees a buffer from readFile.
void releaseFile(const cgltf_memory_options* memory, const cgltf_file_options* file, void* data);

/// Where the files named inside a model may come from: its own folder (and
/// below), or a place the project layer accepts for outside paths.
struct FileScope {
    std::string modelPath; ///< the model file itself
    std::string folder; ///< its folder, "" for the working folder
};
/// True when `path` may be read for the model of `scope`.
bool allowedPath(const FileScope& scope, const std::string& path);

/// RGBA8 pixels of a glTF image (from its buffer view, else its URI beside
/// the model through Picture::load), released with Picture::free; null when
/// the picture cannot be had or picture loading is switched off.
unsigned char* decodeImage(const cgltf_image* image, const std::string& folder, int* width, int* height);
/// One texture from RGBA8 pixels: a GL texture, or while a capture is set a
/// new capture record whose 1-based index is returned. 0 on failure.
uint32_t uploadTexture(const unsigned char* pixels, int width, int height, bool srgb, bool alphaTested,
                       float alphaCutoff);
/// 0 solid, 1 cut-out, 2 alpha copies the brightness, 3 see-through.
int classifyAlpha(const unsigned char* pixels, int width, int height);
/// A URI as a message shows it: a data URI by its media type and length, any
/// other cut to 120 characters.
std::string describeUri(const char* uri);
/// The Warning for a map of a material that yielded no texture.
void warnUnreadMap(const ModelAsset& model, const cgltf_texture* texture, const char* map, const std::string& material);
/// Gives a texture named only by "EXT_texture_webp" that picture.
void resolveWebpSources(const cgltf_data* data);

/// Material extras: "kelmor" shading model and parameters.
void readShadingExtras(const char* extras, Material& material);
/// Mesh extras: "kelmor" "lods" ranges; true when they replaced mesh.lods.
bool readLodExtras(const char* extras, Mesh& mesh);

/// The four strongest of `count` (up to 16) joint/weight candidates,
/// normalised to sum 1 (joints cut to 16 bits, negative weights 0).
void pickInfluences(const uint32_t* joints, const float* weights, int count, uint16_t outJoints[4],
                    float outWeights[4]);

} // namespace GltfImport
