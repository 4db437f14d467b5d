#pragma once
/// The baked lighting of one level: a lightmap per baked static mesh, the shadow-mask channels of the stationary
/// lights and a grid of baked light probes, with its folder beside the level file ("<stem>_BuiltData": "Lighting.json",
/// "Lightmap_<uid as 16 hex digits>.bin" per lightmap, "Probes.bin") and the reader and writer of that folder.
///
/// The scene holds the level's record through a shared pointer; the renderer draws with it and keeps its GL objects
/// in the fields marked as caches (made and released on the thread that owns the GL context). Reading and writing
/// touch only the disk and run on the thread that owns the scene.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class Mesh;

namespace Lighting {

/// Texels of a lightmap side and probes of a grid that the reader takes.
constexpr int32_t kMaxLightmapSide = 8192;
constexpr int64_t kMaxProbes = 1048576;
/// Texels on a side of one probe's tile in the two atlases (a one-texel mirrored border around the interior).
constexpr int32_t kIrradianceTile = 8;
constexpr int32_t kDistanceTile = 10;

struct StationaryLight {
    uint64_t uid = 0; ///< the light actor's uid; 0 for the level's sun
    int32_t channel = 0; ///< 0..3: the byte of the lightmap mask that holds this light's shadowing
};

struct Lightmap {
    uint64_t uid = 0; ///< the static mesh actor the lightmap belongs to
    std::string mesh; ///< the key of the actor's lightmap UVs at bake time
    glm::mat4 transform{1.0f}; ///< the actor's world matrix at bake time
    int32_t width = 0;
    int32_t height = 0;
    float texelsPerMetre = 0.0f;
    std::vector<float> texels; ///< width x height x 3 linear RGB, row by row
    std::vector<uint8_t> mask; ///< empty, or width x height x 4 shadow-mask channels
    std::shared_ptr<Mesh> lightmappedMesh; ///< renderer cache, empty when read
    uint32_t texture = 0; ///< renderer cache
    uint32_t maskTexture = 0; ///< renderer cache
};

struct BuiltData {
    std::string quality; ///< "Production" or "Preview"
    std::string builtAt; ///< local time the bake finished, "%Y-%m-%d %H:%M"
    double seconds = 0.0;
    std::vector<Lightmap> lightmaps;
    std::unordered_map<uint64_t, int> lightmapIndex; ///< uid to index into `lightmaps`, see `reindex`
    std::vector<StationaryLight> stationary;
    glm::vec3 origin{0.0f}; ///< world position of probe (0, 0, 0)
    glm::vec3 spacing{2.0f}; ///< metres between probes
    std::array<int32_t, 3> count{0, 0, 0}; ///< probes along x, y, z; no grid when their product is below 1
    std::vector<float> probeIrradiance; ///< the irradiance atlas, 3 floats a texel
    std::vector<float> probeDistance; ///< the distance atlas, 2 floats a texel
    uint32_t probeIrradianceTexture = 0; ///< renderer cache
    uint32_t probeDistanceTexture = 0; ///< renderer cache

    /// Maps every lightmap's uid to its index, in list order (a later duplicate wins).
    void reindex();
    const Lightmap* findLightmap(uint64_t uid) const;
    /// The channel of the first stationary entry with this uid, or -1.
    int32_t stationaryChannel(uint64_t uid) const;
    /// Deletes the renderer's GL objects and meshes (the GL context must be current).
    void releaseGpu();
    /// The bytes the lightmap and probe files hold.
    uint64_t byteSize() const;
    /// cx x cy x cz in 64 bits; 0 when any count is below 1.
    int64_t probeCount() const;
};

/// "<folder of the level>/<stem>_BuiltData", the stem being the file name before its last dot.
std::string builtDataFolder(const std::string& levelPath);

/// The built lighting stored for a level, or empty when its folder holds none that reads (warnings in the log).
std::shared_ptr<BuiltData> loadBuiltData(const std::string& levelPath);

/// Writes the whole set into the level's folder through a temporary folder, "Lighting.json" moved in last. A record
/// that would not read back whole (a uid listed twice, texels, mask or probe atlases of another size than their
/// counts state) is refused before anything is written. False with one message in `error` (when given); the
/// temporary folder is then gone and the folder's old set is whole.
bool saveBuiltData(const BuiltData& data, const std::string& levelPath, std::string* error = nullptr);

/// Removes the old built lighting of a folder: regular files ending in ".bin" and "Lighting.json" (others stay).
void clearBuiltFiles(const std::string& folder);

/// "Lightmap_" + the uid as 16 lower-case hexadecimal digits + ".bin".
std::string lightmapFileName(uint64_t uid);

/// Halves of the two probe atlases of a grid: irradiance (cx*cy*8) x (cz*8) x 3, distance (cx*cy*10) x (cz*10) x 2.
uint64_t irradianceAtlasFloats(const std::array<int32_t, 3>& count);
uint64_t distanceAtlasFloats(const std::array<int32_t, 3>& count);

} // namespace Lighting
