#pragma once
/// Cooked models (.kmesh): the writer that turns a glTF model into the cooked stream, the reader that fills a
/// `ModelAsset` from it, and the glTF loader's first stop, the cooked counterpart of a model path. The stream's
/// model-free pieces (cursor, codecs, limits) are in tools/cook/ModelFile.h.
///
/// The writer makes no GL call (the glTF loader runs with the calling thread's texture capture set), so cook
/// workers run it on many threads at once. The reader makes GL textures and uploads meshes only when asked to, and
/// then runs on the thread that owns the GL context; without GL objects it touches no shared state.

#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Mesh;
class ModelAsset;
struct Material;

namespace Cook {

struct ModelCursor;
struct Settings;

/// The cooked model of the glTF at `gltfPath`, or an empty string with `error` (when given) holding why: the
/// loader's exception text, "the glTF could not be read (the log says why)", or a text naming a part of the result
/// that does not read back (a picture, a mesh). With `settings.optimiseMeshes` triangles are reordered for the
/// vertex cache and overdraw and, unless `keepVertexOrder`, vertices are put in first-use order (unused ones go).
/// On success `summary`, when given, gets "<m> meshes, <l> LODs, <p> pictures, <c> clips".
std::string writeCookedModel(const std::string& gltfPath, const Settings& settings, bool keepVertexOrder,
                             std::string* error = nullptr, std::vector<std::string>* summary = nullptr);

/// One picture record of a cooked model: the sampler's wrap modes (GL enums), nearest magnification, and a whole
/// cooked texture file (may be empty).
struct CookedModelPicture {
    uint32_t wrapS = 10497;
    uint32_t wrapT = 10497;
    bool nearest = false;
    std::string texture;
};

/// The cooked stream of a loaded model as it is (no optimisation, no read-back): header, nodes, roots, materials
/// (texture slots holding 1-based picture numbers), `pictures`, meshes, skins, clips and morph names.
std::string encodeCookedModel(const ModelAsset& model, const std::vector<CookedModelPicture>& pictures, bool quantised);

/// Appends one mesh record (60-byte vertices, or 28-byte quantised ones with a 16-byte skin stream).
void writeMeshRecord(std::string& out, const Mesh& mesh, bool quantised);

/// Reorders a per-vertex vec3 stream by a fetch remap (`remap[old]` = new index, ~0u for an unused vertex) and
/// cuts it to `newCount`.
void remapVertexStream(std::vector<glm::vec3>& stream, const std::vector<uint32_t>& remap, size_t newCount);

/// Fills `model` (name and path left alone) from cooked bytes and fits it to `fitHeight` (metres, 0 keeps the
/// size). False with one message in `error` (when given) naming the first fault; the model then holds part of the
/// data, with every GL texture it made in `model.textures`, and is to be discarded.
bool readCookedModel(const std::string& bytes, ModelAsset& model, float fitHeight, bool makeGpuObjects,
                     std::string* error = nullptr);

/// One material record; picture numbers (1-based) map through `pictures`, 0 or out of range to no map.
void readMaterialRecord(ModelCursor& cursor, Material& material, const std::vector<uint32_t>& pictures);

/// One mesh record into `mesh`; false on any fault.
bool readMeshRecord(ModelCursor& cursor, Mesh& mesh);

/// A GL texture of an embedded picture (a whole cooked texture file) with the sampler's wrap modes and, when
/// `nearest`, nearest magnification; 0 when the bytes do not read or the texture cannot be made. GL thread.
uint32_t createModelPicture(const uint8_t* bytes, size_t length, uint32_t wrapS, uint32_t wrapT, bool nearest);

/// When cooked content is on, fills `model` from the cooked counterpart of `gltfPath` (".kmesh") and logs the
/// load. False when cooked content is off or there is no readable counterpart (silently), or the counterpart is
/// refused (a Warning on "LogAsset"; the textures it made are released): the caller reads the glTF. GL thread.
bool loadCookedModel(ModelAsset& model, const std::string& gltfPath, float fitHeight);

} // namespace Cook
