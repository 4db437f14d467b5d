#pragma once
/// Landscape grass: clumps of blades scattered over landscapes in square tiles of 16 m on the world grid around the
/// camera, one set of tiles per landscape and grass type. A tile's instances are built once on the CPU from the
/// landscape's heights, holes and paint weights with a deterministic hash, uploaded as an instance buffer, and
/// rebuilt only when the landscape's change count moves.
///
/// The renderer owns one `GrassRenderer` (through `RendererGrassState`): `Renderer::init` builds the clump mesh,
/// each frame calls `update` after its gather, the grass passes walk the batch list and call `drawTile`, and
/// `Renderer::releaseGpu` calls `release`. Main thread only, with the renderer's GL context current. The tile
/// pointers of a batch stay valid until the next `update` or `release`.

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class Mesh;
class Renderer;
class Scene;
struct LandscapeComponent;
struct TransformComponent;

/// The cache key of one tile: ordered by entity, type, then tile x and z.
struct GrassTileKey {
    int32_t tileZ = 0; ///< the tile covers world z from 16 tileZ to 16 (tileZ + 1)
    int32_t tileX = 0; ///< and x likewise
    int32_t typeIndex = 0; ///< index in the landscape's grass type list; -1 for the landscape's own grass
    uint32_t entity = 0; ///< the landscape's entity id

    bool operator<(const GrassTileKey& other) const;
};

/// One cached tile: its instance buffer set up in a vertex array with the clump mesh's attributes.
struct GrassTile {
    uint32_t vao = 0; ///< 0 until first built
    uint32_t vbo = 0; ///< the instance buffer (32-byte records, locations 5 and 6)
    int32_t count = 0; ///< instances
    glm::vec3 centre{0.0f}; ///< bounding sphere, world metres
    float radius = 0.0f;
    int32_t version = 0; ///< the landscape's change count when the tile was built

    /// Deletes the vertex array and buffer and zeroes the record.
    void release();
};

/// One instance record as the grass vertex stage reads it ("iPosScale" at location 5, "iParams" at 6).
struct GrassInstance {
    float posScale[4] = {0.0f, 0.0f, 0.0f, 0.0f}; ///< world x, y, z (metres), scale
    float params[4] = {0.0f, 0.0f, 0.0f, 0.0f}; ///< yaw (radians), flutter phase 0..1, fade threshold 0..1, 0
};
static_assert(sizeof(GrassInstance) == 32, "GrassInstance is a GPU buffer format");

/// The tiles of one landscape and grass type to draw this frame, with the type's look.
struct GrassBatch {
    const LandscapeComponent* landscape = nullptr;
    std::vector<const GrassTile*> tiles; ///< tiles in range that hold instances (into the cache)
    float height = 0.0f; ///< blade height, metres
    float distance = 0.0f; ///< fade distance, metres
    float wind = 0.0f; ///< the landscape's wind
    glm::vec3 color{0.0f};
};

/// The parameters of one grass type for tile generation.
struct GrassSettings {
    int32_t layer = 0; ///< paint layer whose weight grows the grass (clamped to 0..3)
    float density = 0.0f; ///< 1 gives 256 candidates per tile
    float maxSlope = -1.0f; ///< degrees; below 0 the default limit
    float minWeight = 0.0f;
    float scaleMin = 0.6f;
    float scaleMax = 1.4f;
    float scaleMul = 1.0f;
    bool snowLine = true; ///< fade out below the landscape's snow height
};

class GrassRenderer {
public:
    /// Tile side, metres.
    static constexpr float kTileSize = 16.0f;
    /// Largest number of candidate blades per tile side, whatever the density asks.
    static constexpr int32_t kMaxBladesPerSide = 128;

    GrassRenderer() = default;
    ~GrassRenderer() = default; ///< frees CPU memory only: call `release` on the GL thread first
    GrassRenderer(const GrassRenderer&) = delete;
    GrassRenderer& operator=(const GrassRenderer&) = delete;

    std::shared_ptr<Mesh> clump; ///< 12 blades, 96 vertices, 72 triangles
    std::map<GrassTileKey, GrassTile> tiles; ///< the cache
    int64_t instanceCount = 0; ///< instances of the tiles handed out by the last update

    /// Builds and uploads the clump mesh, replacing the previous one.
    void buildClump();
    /// Rebuilds the frame's batch list for a camera position (x and z used) and keeps the cache: builds tiles that
    /// came into range or whose landscape changed, evicts tiles not seen.
    void update(Scene& scene, const glm::vec3& camera, std::vector<GrassBatch>& batches);
    /// Builds one tile's instances and uploads them (without loaded GL entry points only the record is filled).
    void generateTile(GrassTile& tile, const LandscapeComponent& land, const TransformComponent& transform, int tileX,
                      int tileZ, const GrassSettings& type, float spacing, uint32_t seed);
    /// Draws the clump instanced `count` times from the tile's vertex array.
    void drawTile(const GrassTile& tile);
    /// Deletes every tile's GL objects, empties the cache and drops the clump (`instanceCount` stays).
    void release();

    /// The instances of the last `generateTile`, in build order (kept for inspection; reused between builds).
    const std::vector<GrassInstance>& lastInstances() const { return scratch_; }

    /// The clump mesh's vertices and indices, without GL.
    static std::shared_ptr<Mesh> makeClumpMesh();
    /// The grass's hash and the chain's random value of a link.
    static uint32_t hash(uint32_t x);
    static float randomValue(uint32_t link) { return static_cast<float>(link >> 8) / 16777216.0f; }
    /// Candidate blades per tile side for a density: max(1, trunc(sqrt(density) x 16)), at most 128.
    static int32_t bladesPerSide(float density);
    /// The slope limit (rise over run) of a `maxSlope` in degrees.
    static float slopeLimit(float maxSlopeDegrees);

private:
    std::vector<GrassInstance> scratch_;
    std::vector<GrassTileKey> seen_; ///< keys seen by the update in progress
};

/// What the renderer keeps of grass: the tile cache and this frame's batches.
struct RendererGrassState {
    GrassRenderer grass;
    std::vector<GrassBatch> batches; ///< rebuilt by every frame's update
};

/// The renderer's side of grass: its state made and the clump built at `Renderer::init`, the frame's batches
/// gathered after the scene gather, everything released with the renderer's GL objects. GL thread.
namespace GrassInstances {
/// Makes the renderer's grass state when it has none and builds the clump mesh (also `Renderer::grassClump`).
void buildClump(Renderer& renderer);
/// The frame's grass batches for a camera position; view mode 4 (wireframe) only empties them. Sets
/// `Renderer::grassClumpCount` to the instances handed out.
void gather(Renderer& renderer, Scene& scene, const glm::vec3& camera, uint32_t viewMode);
/// Deletes the tiles and the clump; the next `buildClump` and `gather` make them again.
void release(Renderer& renderer);
} // namespace GrassInstances
