#pragma once
/// What the OpenGL renderer keeps of instanced meshes and painted foliage: one `InstancedMeshCache` per entity with
/// an `InstancedMeshComponent` (its model, one instance buffer per distinct node matrix, one part per primitive and
/// the instances grouped into clusters of 48 m ground cells), the frame's visible cluster list, and the tree
/// instance buffer with the frame's visible and shadow tree lists.
///
/// The renderer holds it by `Renderer::instancing` (made on first use by `Renderer::instancingState`, released by
/// `Renderer::releaseInstancing`). Main thread only, with the renderer's GL context current. Pointers into the caches
/// (the batch lists) stay valid until the next gather, which may rebuild or remove a cache.

#include "assets/material/Material.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class Mesh;
class ModelAsset;
struct FoliageInstance;

/// A group of instances in one 48 m ground cell: culled and given a LOD as one.
struct InstanceCluster {
    glm::vec3 centre{0.0f}; ///< world metres: middle of the box of its instances' points
    float radius = 0.0f; ///< world metres: encloses every instance's model sphere
    int32_t first = 0; ///< its first record in the instance buffers
    int32_t count = 0;
    int8_t lod = -1; ///< last choice of `Renderer::meshLod`; -1 before the first
};

/// One primitive of one mesh node of the cache's model, with its material after the component's overrides.
struct InstancedPart {
    std::shared_ptr<Mesh> mesh;
    Material material;
    uint32_t buffer = 0; ///< the node's instance buffer (96-byte records); owned by the cache's `buffers`
    glm::mat4 nodeMatrix{1.0f}; ///< the node's model-space matrix
    bool excluded = false; ///< not drawn by the depth, lit and shadow programs (pick and captures only)
};

/// The renderer's record of one instanced-mesh entity.
struct InstancedMeshCache {
    int32_t revision = -1; ///< component revision it was built from
    glm::mat4 world{1.0f}; ///< entity matrix it was built with
    std::shared_ptr<ModelAsset> model;
    std::vector<InstancedPart> parts;
    std::vector<InstanceCluster> clusters; ///< in cell order
    std::vector<uint32_t> buffers; ///< every GL buffer made for this cache
    float cullDistance = 0.0f; ///< metres; 0 or less: no distance culling
    float modelRadius = 0.05f; ///< metres, half the model box diagonal, at least 0.05
    float modelHeight = 0.1f; ///< metres, top of the model box, at least 0.1
    float wind = 0.0f;
    size_t instanceCount = 0;
    bool castShadows = true;
    bool logged = false; ///< the "Instanced mesh" line was written
    bool hasEntity = false; ///< false in a new cache
    uint32_t entity = 0;
    bool seen = false; ///< met by this frame's gather
    glm::mat4 prevInstanceDelta{1.0f}; ///< old world x inverse(new world) of the last move
    int64_t deltaFrame = -1; ///< renderer frame number of that move
};

/// One entry of an instanced draw list; a cache's entries stand together.
struct InstanceBatch {
    InstancedMeshCache* cache = nullptr;
    int32_t cluster = 0;
    int32_t lod = 0;
};

/// One instanced draw of a tree species from the tree instance buffer (64-byte matrices).
struct TreeDraw {
    int32_t species = 0;
    bool leaves = false; ///< false: bark
    int32_t lod = 0;
    uint64_t first = 0;
    int32_t count = 0;
};

/// One record of a cache's instance buffers, as `kMeshVS` reads it with a stride of 96.
struct InstanceRecord {
    float model[16]; ///< instance world matrix x node matrix, column-major
    float tint[4]; ///< rgb and strength
    float extra[4]; ///< damage, 0, 0, 0
};
static_assert(sizeof(InstanceRecord) == 96, "InstanceRecord is a GPU buffer format");

struct RendererInstanceState {
    std::map<uint32_t, InstancedMeshCache> instancedCaches; ///< by entity; nodes stay put while others come and go
    std::vector<InstanceBatch> instancedDraws; ///< the frame's visible clusters
    std::vector<InstanceBatch> shadowBatches; ///< refilled by each shadow view from the caches
    glm::vec3 eye{0.0f}; ///< the frame's camera position
    float lodBias = 1.0f; ///< the frame's LOD scale, at least 0.1
    float tanHalfFov = 1.0f; ///< of the frame's camera
    float orthoSize = 0.0f; ///< 0 for a perspective camera
    bool gameView = false; ///< the frame's view hides what is hidden in game
    int frustumCulledClusters = 0; ///< this frame
    int movedMeshes = 0; ///< this frame

    std::vector<TreeDraw> visibleTrees;
    std::vector<TreeDraw> shadowTrees;
    std::vector<glm::mat4> treeMatrices; ///< visible buckets first, then shadow buckets
    uint32_t treeBuffer = 0;
    int64_t treeBufferCapacity = 0; ///< bytes
    float foliageWind = 1.0f;
    std::vector<glm::vec4> foliageShadowSpheres; ///< centre and radius, only with virtual shadow maps
};

namespace InstanceClusters {

/// Ground cell side, metres.
constexpr double kCellSize = 48.0;

/// The (x, z) cell of a world point: floor(coordinate / 48), computed in double and clamped into int32, so huge
/// or non-finite points land in an edge cell instead of overflowing (NaN goes to cell 0).
std::array<int32_t, 2> cellOf(const glm::vec3& point);

/// What the clustering needs of a model: its box over every mesh node in the rest pose.
struct ModelBounds {
    glm::vec3 min{0.0f};
    glm::vec3 max{0.0f};
    bool empty = true;
};

/// The instances' world matrices grouped into clusters, in cell order (x, then z), each cluster's instances in
/// their given order. `order` receives the instance indices in cluster order.
std::vector<InstanceCluster> buildClusters(const std::vector<glm::mat4>& worlds, const glm::vec3& modelCentre,
                                           float modelRadius, std::vector<uint32_t>& order);

} // namespace InstanceClusters

namespace Foliage {

/// A tree species as the foliage gather sees it.
struct SpeciesSize {
    float height = 0.0f; ///< metres at scale 1
};

/// Inputs of one foliage gather besides the instances.
struct CullView {
    std::array<glm::vec4, 6> planes{}; ///< normalised, facing inwards
    glm::vec3 camera{0.0f};
    int shadowQuality = 3;
    float sunShadowDistance = 0.0f; ///< metres
    float lodScale = 1.0f;
    bool virtualShadows = false;
};

/// The buckets of one gather: per species and LOD, the instance matrices of visible trees and shadow casters.
struct Buckets {
    std::vector<std::vector<glm::mat4>> visible; ///< species x 3 + LOD
    std::vector<std::vector<glm::mat4>> shadow;
    std::vector<glm::vec4> shadowSpheres;
};

/// The instance matrix: uniform scale, yaw about +Y (degrees), then the position.
glm::mat4 treeMatrix(const FoliageInstance& tree);
/// Sorts instances into the buckets. `occluded` answers for boxes inside the frustum; null: nothing is occluded.
void bucketTrees(const std::vector<FoliageInstance>& trees, const std::vector<SpeciesSize>& species,
                 const CullView& view, const std::function<bool(const glm::vec3&, const glm::vec3&)>* occluded,
                 Buckets& buckets);
/// Appends the non-empty buckets (bark then leaves for each) to a draw list and their matrices to `matrices`.
void appendDraws(const std::vector<std::vector<glm::mat4>>& buckets, std::vector<glm::mat4>& matrices,
                 std::vector<TreeDraw>& draws);

} // namespace Foliage

class Renderer;
class Scene;
struct Camera;
struct ViewOptions;

namespace Instancing {

/// The frame's instanced meshes and foliage: records the view's game flag, camera term and orthographic size,
/// then runs `Renderer::gatherInstancedMeshes` and `Renderer::gatherFoliage` with the unjittered view.
void gatherFrame(Renderer& renderer, Scene& scene, const Camera& camera, const ViewOptions& options);

/// Refills `shadowBatches` for one shadow view: the clusters of every shadow-casting cache of this frame's gather
/// that `inReach` accepts (centre, radius) and, when `withinCullDistance`, that lie within the cache's cull distance
/// of the camera, at `Renderer::meshLod` raised to at least `minLod`. Returns the list, valid until the next call.
const std::vector<InstanceBatch>& collectShadowBatches(Renderer& renderer,
                                                       const std::function<bool(const glm::vec3&, float)>& inReach,
                                                       int minLod, bool withinCullDistance);

} // namespace Instancing
