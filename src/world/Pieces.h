#pragma once
/// Sorting a level's actors into cells, and partition pieces: an instanced mesh or foliage actor whose instances
/// fall into several cells is stored as one piece per cell, each holding that cell's instances and a
/// "partitionPiece" record of which instances of the whole it holds. Main thread, with the scene.

#include <nlohmann/json.hpp>

#include "scene/PartitionState.h"

#include <cstdint>
#include <map>
#include <vector>

class Scene;

namespace World {

/// The level split between its level file and its cells.
struct GatheredCells {
    nlohmann::json level; ///< the level document with only the actors that stay in the level file
    std::map<CellKey, std::vector<nlohmann::json>> cells; ///< entity objects and pieces per cell, in meeting order
    std::map<std::uint64_t, std::vector<CellKey>> split; ///< uid of a cut actor -> the cells of its pieces
};

/// Sorts the scene's actors into the level file and cells, cutting instance sets that span cells. Does not change
/// the scene. Throws the JSON library's error for an instance set whose "data" is not an array.
GatheredCells gatherCells(Scene& scene);

/// Joins the pieces of one actor back into its entity object (null for none). Instances are kept in index order;
/// indices no piece holds are left out, and negative indices or entries whose data or species run short are skipped.
nlohmann::json mergePieces(const std::vector<nlohmann::json>& pieces);

} // namespace World
