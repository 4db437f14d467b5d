#pragma once
/// The per-frame upkeep of landscapes (`applyEditLayers`): marked auto materials are computed again; a streamed
/// landscape's loaded pieces follow their owner's look and edit-layer headers (a change made on one piece is taken
/// over by the owner first), changed pieces are copied into the owner's distant grid, the distant mesh follows the
/// loaded set, and on the GL thread changed chunk meshes are rebuilt and the normals along seams between loaded
/// pieces evened. The game world runs it once when play starts and every frame after the streamer. Main thread
/// (the GL thread when GL is in use).

#include "ecs/Entity.h"

#include <cstdint>
#include <string>
#include <vector>

class Scene;

namespace Landscape {

/// What one pass did.
struct UpkeepCounts {
    std::int32_t piecesInStep = 0; ///< pieces brought in step with their owner
    std::int32_t seamChunks = 0; ///< chunk meshes whose seam normals were redone
    std::int32_t distantBuilds = 0; ///< distant meshes rebuilt
    std::int32_t piecesSampled = 0; ///< pieces copied into a distant grid

    bool operator==(const UpkeepCounts&) const = default;
};

UpkeepCounts applyEditLayers(Scene& scene);

/// Merges edit layer `index` into the one below it on the actor's landscape, or on every piece and the owner of its
/// streamed landscape. False with a reason ("no such layer", "no edit layers", or the load-all request) otherwise.
bool mergeEditLayer(Scene& scene, entt::entity entity, int index, std::string* reason = nullptr);

/// The height at sample (x, z) of a piece of resolution L, where x or z may lie one step into a neighbour (left,
/// right, lower, upper; null when absent).
float seamHeight(const std::vector<float>& heights, int resolution, const std::vector<float>* left,
                 const std::vector<float>* right, const std::vector<float>* lower, const std::vector<float>* upper,
                 int x, int z);

} // namespace Landscape
