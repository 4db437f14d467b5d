// Cells in the scene.
//
// A level opened for play has every cell in the scene; an editor may hold only some. The cells not in the scene
// live in their files, or, when the editor unloaded them since the last save, as kept JSON in the scene's partition
// state. Loading reads each wanted cell once per call. An actor cut into pieces is made only from all of its pieces:
// when one of its cells cannot be read, every wanted cell that holds one of its pieces is held back with the
// unreadable one, so no actor is ever made from part of itself.

#include "world/EditorCells.h"

#include "core/Log.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/Cells.h"
#include "world/PartitionLevel.h"
#include "world/Pieces.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

namespace World {
namespace {

bool isPiece(const nlohmann::json& object) {
    return object.is_object() && object.contains("partitionPiece");
}

} // namespace

CellKey actorCell(const Scene& scene, entt::entity actor) {
    const auto* transform = scene.registry.try_get<TransformComponent>(actor);
    const float size = scene.partition.cellSize;
    if (const auto* mesh = scene.registry.try_get<InstancedMeshComponent>(actor); mesh && !mesh->instances.empty()) {
        const glm::mat4 matrix = transform != nullptr ? transform->matrix() : glm::mat4(1.0f);
        const glm::vec4 at = matrix * glm::vec4(mesh->instances.front().position, 1.0f);
        return cellKeyAt(at.x, at.y, at.z, size);
    }
    if (const auto* foliage = scene.registry.try_get<FoliageComponent>(actor); foliage && !foliage->instances.empty()) {
        const glm::vec3& at = foliage->instances.front().position;
        return cellKeyAt(at.x, at.y, at.z, size);
    }
    const glm::vec3 at = transform != nullptr ? transform->position : glm::vec3(0.0f);
    return cellKeyAt(at.x, at.y, at.z, size);
}

bool isCellLoadedInEditor(const Scene& scene, CellKey key) {
    const PartitionState& state = scene.partition;
    return state.cellsFolder.empty() || state.allLoaded || state.loaded.count(key) != 0;
}

std::set<CellKey> knownCells(const Scene& scene) {
    const PartitionState& state = scene.partition;
    std::set<CellKey> cells = state.loaded;
    for (const auto& [key, count] : state.cells) {
        cells.insert(key);
    }
    for (const auto& [key, document] : state.kept) {
        cells.insert(key);
    }
    for (const entt::entity actor : scene.registry.view<IdComponent>()) {
        if (!scene.registry.all_of<TransientComponent>(actor) && isSpatiallyLoaded(scene, actor)) {
            cells.insert(actorCell(scene, actor));
        }
    }
    return cells;
}

std::vector<nlohmann::json> editorCellEntities(const Scene& scene, CellKey key, bool& ok) {
    const PartitionState& state = scene.partition;
    std::vector<nlohmann::json> entities;
    ok = true;
    if (const auto kept = state.kept.find(key); kept != state.kept.end()) {
        if (kept->second.is_array()) {
            entities.assign(kept->second.begin(), kept->second.end());
        }
        return entities;
    }
    if (state.cells.count(key) != 0 && !state.cellsFolder.empty()) {
        std::string reason;
        if (!readCellFile(cellPath(state.cellsFolder, key), entities, reason)) {
            Log::print(2, "LogLevel", "World Partition: %s - the cell is left as it is on disk", reason.c_str());
            entities.clear();
            ok = false;
        }
    }
    return entities;
}

int loadEditorCells(Scene& scene, const std::set<CellKey>& wanted) {
    PartitionState& state = scene.partition;
    if (state.cellsFolder.empty() || state.allLoaded) {
        return 0;
    }
    std::map<std::uint64_t, entt::entity> lookup = actorsByUid(scene);
    std::map<CellKey, std::vector<nlohmann::json>> read; // node-based: references stay valid as cells are added
    std::set<CellKey> failed;
    const auto readCell = [&](CellKey key) -> const std::vector<nlohmann::json>& {
        auto found = read.find(key);
        if (found == read.end()) {
            bool ok = true;
            found = read.emplace(key, editorCellEntities(scene, key, ok)).first;
            if (!ok) {
                failed.insert(key);
            }
        }
        return found->second;
    };

    std::vector<CellKey> pending;
    for (const CellKey key : wanted) {
        if (!isCellLoadedInEditor(scene, key)) {
            pending.push_back(key);
            readCell(key);
        }
    }
    for (const CellKey key : pending) {
        for (const nlohmann::json& object : readCell(key)) {
            if (const auto split = state.split.find(entityUid(object)); isPiece(object) && split != state.split.end()) {
                for (const CellKey other : split->second) {
                    readCell(other);
                }
            }
        }
    }
    std::set<std::uint64_t> blocked;
    for (const auto& [uid, cells] : state.split) {
        for (const CellKey key : cells) {
            if (failed.count(key) != 0) {
                blocked.insert(uid);
            }
        }
    }
    std::set<CellKey> heldBack = failed;
    if (!blocked.empty()) {
        for (const CellKey key : pending) {
            for (const nlohmann::json& object : readCell(key)) {
                if (isPiece(object) && blocked.count(entityUid(object)) != 0) {
                    heldBack.insert(key);
                }
            }
        }
    }
    if (!failed.empty()) {
        Log::print(1, "LogLevel",
                   "World Partition: %zu cell(s) cannot be read: not loaded, and left on disk as they are (%zu more "
                   "held back with them)",
                   failed.size(), heldBack.size() - failed.size());
    }

    int cellsLoaded = 0;
    int actorsMade = 0;
    std::set<std::uint64_t> toAssemble;
    std::vector<CellKey> loadedNow;
    for (const CellKey key : pending) {
        if (heldBack.count(key) != 0) {
            continue;
        }
        for (const nlohmann::json& object : readCell(key)) {
            const std::uint64_t uid = entityUid(object);
            if (isPiece(object)) {
                toAssemble.insert(uid);
            } else if (lookup.count(uid) == 0) {
                lookup[uid] = scene.entityFromJson(object, true);
                ++actorsMade;
            }
        }
        state.loaded.insert(key);
        loadedNow.push_back(key);
        ++cellsLoaded;
    }
    for (const std::uint64_t uid : toAssemble) {
        if (lookup.count(uid) != 0 || blocked.count(uid) != 0) {
            continue;
        }
        std::vector<CellKey> search;
        if (const auto split = state.split.find(uid); split != state.split.end()) {
            search = split->second;
        }
        for (const CellKey key : wanted) {
            if (std::find(search.begin(), search.end(), key) == search.end()) {
                search.push_back(key);
            }
        }
        std::vector<nlohmann::json> pieces;
        for (const CellKey key : search) {
            for (const nlohmann::json& object : readCell(key)) {
                if (isPiece(object) && entityUid(object) == uid) {
                    pieces.push_back(object);
                }
            }
        }
        if (!pieces.empty()) {
            lookup[uid] = scene.entityFromJson(mergePieces(pieces), true);
            ++actorsMade;
        }
    }
    for (const CellKey key : loadedNow) {
        state.kept.erase(key);
    }
    bool everyCell = true;
    for (const auto& [key, count] : state.cells) {
        everyCell = everyCell && state.loaded.count(key) != 0;
    }
    for (const auto& [key, document] : state.kept) {
        everyCell = everyCell && state.loaded.count(key) != 0;
    }
    if (everyCell) {
        state.allLoaded = true;
        state.loaded.clear();
    }
    refreshLevelInstances(scene);
    if (cellsLoaded > 0) {
        Log::print(0, "LogLevel", "World Partition: %d cells loaded in the editor (%d actors)", cellsLoaded,
                   actorsMade);
    }
    return cellsLoaded;
}

int loadAllEditorCells(Scene& scene) {
    return scene.partition.allLoaded ? 0 : loadEditorCells(scene, knownCells(scene));
}

int unloadEditorCells(Scene& scene, const std::set<CellKey>& cells) {
    PartitionState& state = scene.partition;
    if (state.cellsFolder.empty()) {
        return 0;
    }
    if (state.allLoaded) {
        state.loaded = knownCells(scene);
        state.allLoaded = false;
    }
    GatheredCells gathered = gatherCells(scene);
    std::set<CellKey> leaving;
    for (const CellKey key : cells) {
        if (state.loaded.count(key) != 0) {
            leaving.insert(key);
        }
    }
    if (leaving.empty()) {
        return 0;
    }
    for (const CellKey key : leaving) {
        nlohmann::json kept = nlohmann::json::array();
        if (const auto found = gathered.cells.find(key); found != gathered.cells.end()) {
            for (const nlohmann::json& object : found->second) {
                kept.push_back(object);
            }
        }
        state.kept[key] = std::move(kept);
        state.loaded.erase(key);
    }
    std::vector<entt::entity> going;
    for (const entt::entity actor : scene.registry.view<IdComponent>()) {
        if (scene.registry.all_of<TransientComponent>(actor) || !isSpatiallyLoaded(scene, actor)) {
            continue;
        }
        const std::uint64_t uid = scene.registry.get<IdComponent>(actor).uid;
        const auto split = gathered.split.find(uid);
        if (split == gathered.split.end()) {
            if (leaving.count(actorCell(scene, actor)) != 0) {
                going.push_back(actor);
            }
            continue;
        }
        const std::vector<CellKey>& pieces = split->second;
        const bool touched = std::any_of(pieces.begin(), pieces.end(), [&](CellKey k) { return leaving.count(k) != 0; });
        const bool held = std::any_of(pieces.begin(), pieces.end(), [&](CellKey k) { return state.loaded.count(k) != 0; });
        if (!touched || held) {
            continue;
        }
        going.push_back(actor);
        // Its other cells went earlier: their copies get the actor's pieces as they are now.
        for (const CellKey key : pieces) {
            if (leaving.count(key) != 0) {
                continue;
            }
            bool ok = true;
            std::vector<nlohmann::json> entities = editorCellEntities(scene, key, ok);
            if (!ok) {
                continue;
            }
            nlohmann::json kept = nlohmann::json::array();
            for (nlohmann::json& object : entities) {
                if (entityUid(object) != uid) {
                    kept.push_back(std::move(object));
                }
            }
            for (const nlohmann::json& object : gathered.cells[key]) {
                if (entityUid(object) == uid) {
                    kept.push_back(object);
                }
            }
            state.kept[key] = std::move(kept);
        }
    }
    for (const entt::entity actor : going) {
        if (scene.registry.valid(actor)) {
            scene.destroyEntity(actor);
        }
    }
    Log::print(0, "LogLevel", "World Partition: %zu cells unloaded in the editor (%zu actors out)", leaving.size(),
               going.size());
    return int(leaving.size());
}

int updateEditorRegion(Scene& scene, const glm::vec3& point, float radius) {
    if (scene.partition.cellsFolder.empty()) {
        return 0;
    }
    std::set<CellKey> near;
    std::set<CellKey> far;
    for (const CellKey key : knownCells(scene)) {
        const bool isNear = distanceToCell(point.x, point.y, point.z, key, scene.partition.cellSize) <= radius;
        const bool loaded = scene.partition.allLoaded || scene.partition.loaded.count(key) != 0;
        if (isNear && !loaded) {
            near.insert(key);
        } else if (!isNear && loaded) {
            far.insert(key);
        }
    }
    const int unloaded = unloadEditorCells(scene, far);
    return unloaded + loadEditorCells(scene, near);
}

} // namespace World
