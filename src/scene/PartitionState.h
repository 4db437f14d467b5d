#pragma once
/// The world-partition records a scene holds: the marker of actors that are never saved, and the partition state: the settings of the level file's "worldPartition" object, the level's data
/// layers, the cell tables the partitioned save leaves for later reads, and the editor's cell bookkeeping.
/// A value type: level loading copies and restores it as a whole. Owned by its `Scene`; used on the thread that
/// owns the scene.

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace World {

/// Marks an actor made at run time from other data; level writers never store it.
struct TransientComponent {};

/// Grid coordinates of a cell on the ground plane, ordered by x, then z.
struct CellKey {
    std::int32_t x = 0;
    std::int32_t z = 0;
    auto operator<=>(const CellKey&) const = default;
};

struct DataLayer {
    std::string name;
    bool activeAtStart = true; ///< the layer is on when play begins
    bool visibleInEditor = true;
    glm::vec3 color{0.4f, 0.7f, 1.0f}; ///< the editor's marking colour
};

struct PartitionState {
    PartitionState();
    PartitionState(const PartitionState& other);
    PartitionState& operator=(const PartitionState& other);
    ~PartitionState();

    bool enabled = false; ///< spatially loaded actors live in cell files
    float cellSize = 128.0f; ///< metres, edge of a square cell
    float loadingRange = 384.0f; ///< metres
    float unloadMargin = 64.0f; ///< metres beyond the loading range
    std::int32_t actorsPerFrame = 128;
    float msPerFrame = 4.0f; ///< milliseconds of streaming work per frame
    bool editorLoadAll = true;
    float editorRegion = 384.0f; ///< metres
    bool hlod = true;
    float hlodRange = 3000.0f; ///< metres
    float hlodKeep = 0.08f; ///< share of a cell's triangles kept in its proxy
    std::vector<DataLayer> dataLayers;
    std::map<CellKey, std::int32_t> cells; ///< cell -> actors the partitioned save wrote into it
    std::map<std::uint64_t, std::vector<CellKey>> split; ///< actor uid -> cells holding its pieces
    std::map<CellKey, std::pair<std::int32_t, std::int32_t>> hlods; ///< cell -> (proxy, cell) triangle counts
    std::uint64_t nextUid = 0; ///< the scene's next free uid when the level was last written
    std::string cellsFolder; ///< the cells folder of the level as opened or saved; empty when none
    bool allLoaded = true; ///< the editor holds every cell
    std::set<CellKey> loaded; ///< cells loaded in the editor
    std::map<CellKey, nlohmann::json> kept; ///< cell documents held back
};

} // namespace World
