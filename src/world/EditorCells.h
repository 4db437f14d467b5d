#pragma once
/// The cells of a partitioned level that are in the scene: the scene's `PartitionState` keeps the cells folder,
/// whether every cell is loaded, which cells are, and the kept copies of cells unloaded since the last save. These
/// operations read cells into the scene (whole actors, and actors cut into pieces joined again once every piece
/// could be read). Main thread, with the scene.

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include "ecs/Entity.h"
#include "scene/PartitionState.h"

#include <set>
#include <vector>

class Scene;

namespace World {

/// The cell of an actor's reference point: its first instance, its first foliage instance, else its transform.
CellKey actorCell(const Scene& scene, entt::entity actor);
/// True when the level has no cells folder, every cell is loaded, or the cell is.
bool isCellLoadedInEditor(const Scene& scene, CellKey key);
/// Every cell the level knows: listed, kept, loaded, and under a spatially loaded actor.
std::set<CellKey> knownCells(const Scene& scene);
/// The entity objects of one cell: its kept copy, else its file (a cell without either holds none). A file that
/// cannot be read is logged, and `ok` cleared.
std::vector<nlohmann::json> editorCellEntities(const Scene& scene, CellKey key, bool& ok);
/// Brings the wanted cells into the scene; cells that cannot be read, and cells holding pieces of an actor with an
/// unreadable piece, stay out. The number of cells loaded.
int loadEditorCells(Scene& scene, const std::set<CellKey>& wanted);
/// Loads every known cell; 0 when all are loaded.
int loadAllEditorCells(Scene& scene);
/// Takes the given loaded cells out of the scene: their actors are kept as JSON until the next save. An actor cut
/// into pieces goes only with the last of its loaded cells. The number of cells unloaded.
int unloadEditorCells(Scene& scene, const std::set<CellKey>& cells);
/// Keeps the cells within `radius` metres of the point loaded and the others unloaded; the cells unloaded plus the
/// cells loaded.
int updateEditorRegion(Scene& scene, const glm::vec3& point, float radius);

} // namespace World
