// Saving a partitioned level.
//
// With world partition on, the always-loaded actors go to the level file and every other actor to the file of its
// cell. Cells that are not in the scene are read (their kept copy, else their file) only when they must be
// rewritten: they gain actors of the scene, hold pieces of actors of the scene, or the save goes to another folder;
// the others stay untouched with their old counts. Every file is first staged beside its target ("pending"), the
// level file last; the commit then moves each target aside ("previous") and the staged file into place, and on any
// failure puts every moved file back, so a failed save leaves every file as it was. A kill during the commit leaves
// the backups beside their files; nothing recovers them automatically.
//
// With world partition off on a level that still has cells, every cell is loaded, the whole level goes to one file
// and the cell files and HLOD proxies are removed.

#include "world/PartitionLevel.h"

#include "core/Files.h"
#include "core/Log.h"
#include "files/pak/Pak.h"
#include "scene/Scene.h"
#include "world/Cells.h"
#include "world/EditorCells.h"
#include "world/Pieces.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

namespace fs = std::filesystem;

namespace World {
namespace {

std::int32_t saveWriteFault = -1;
bool nextSaveFault = false;

/// The staged files of one save, in staging order.
struct SaveTransaction {
    std::vector<std::pair<std::string, std::string>> files; ///< (staged path, final path)

    bool stage(const std::string& finalPath, const std::string& bytes) {
        const std::string staged = Files::tempPathFor(finalPath, "pending");
        bool ok = false;
        {
            std::ofstream out(fs::path(staged), std::ios::binary | std::ios::trunc);
            ok = out.is_open() && out.write(bytes.data(), std::streamsize(bytes.size())).flush().good();
        }
        if (!ok) {
            std::error_code ignored;
            fs::remove(staged, ignored);
            return false;
        }
        files.emplace_back(staged, finalPath);
        return true;
    }

    void discard(std::size_t from = 0) {
        for (std::size_t i = from; i < files.size(); ++i) {
            std::error_code ignored;
            fs::remove(files[i].first, ignored);
        }
    }
};

bool sameFolder(const std::string& oldFolder, const std::string& newFolder) {
    if (oldFolder.empty()) {
        return true;
    }
    std::error_code error;
    if (fs::exists(oldFolder, error) && fs::exists(newFolder, error) && fs::equivalent(oldFolder, newFolder, error) &&
        !error) {
        return true;
    }
    const auto normal = [](const std::string& path) {
        std::error_code ignored;
        return fs::weakly_canonical(fs::absolute(path, ignored), ignored).lexically_normal();
    };
    return normal(oldFolder) == normal(newFolder);
}

bool fileExists(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::symlink_status(path, error);
    return !error && status.type() != fs::file_type::not_found;
}

/// Moves every staged file into place; on a failure puts back what moved. False with `reason` on failure.
bool commit(SaveTransaction& transaction, std::string& reason) {
    struct Done {
        std::string finalPath;
        std::optional<std::string> backup;
    };
    std::vector<Done> done;
    for (std::size_t i = 0; i < transaction.files.size(); ++i) {
        const auto& [staged, finalPath] = transaction.files[i];
        const std::string backup = Files::tempPathFor(finalPath, "previous");
        bool backedUp = false;
        bool failed = false;
        if (fileExists(finalPath)) {
            failed = !Files::moveIntoPlace(finalPath, backup, &reason);
            backedUp = !failed;
        }
        if (!failed && saveWriteFault == std::int32_t(i)) {
            saveWriteFault = -1;
            reason = "a failure the tests asked for";
            failed = true;
        }
        if (!failed && !Files::moveIntoPlace(staged, finalPath, &reason)) {
            failed = true;
        }
        if (!failed) {
            done.push_back({finalPath, backedUp ? std::optional<std::string>(backup) : std::nullopt});
            continue;
        }
        std::string ignored;
        if (backedUp && !fileExists(finalPath)) {
            Files::moveIntoPlace(backup, finalPath, &ignored);
        }
        for (auto step = done.rbegin(); step != done.rend(); ++step) {
            std::error_code ignoredError;
            fs::remove(step->finalPath, ignoredError);
            if (step->backup) {
                Files::moveIntoPlace(*step->backup, step->finalPath, &ignored);
            }
        }
        transaction.discard(i);
        return false;
    }
    for (const Done& step : done) {
        if (step.backup) {
            std::error_code ignored;
            fs::remove(*step.backup, ignored);
        }
    }
    return true;
}

bool saveWithPartitionOff(Scene& scene, const std::string& levelPath) {
    PartitionState& state = scene.partition;
    if (!state.allLoaded) {
        loadAllEditorCells(scene);
        if (!state.allLoaded && !state.cells.empty()) {
            Log::print(2, "LogLevel",
                       "Could not save %s with World Partition off: a cell cannot be read and its actors would be "
                       "lost (nothing was written)",
                       levelPath.c_str());
            return false;
        }
    }
    state.cells.clear();
    state.split.clear();
    state.hlods.clear();
    if (!writeFile(levelPath, Scene::levelJsonText(scene.toJson()))) {
        Log::print(2, "LogLevel", "Could not save %s", levelPath.c_str());
        return false;
    }
    const std::string folder = cellsFolder(levelPath);
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            const bool proxy = name.size() > 4 && name.rfind("hlod_", 0) == 0 && entry.path().extension() == ".bin";
            if (parseCellName(name) || proxy) {
                std::error_code ignored;
                fs::remove(entry.path(), ignored);
            }
        }
        fs::remove(folder, error);
    }
    state.cellsFolder.clear();
    state.allLoaded = true;
    state.loaded.clear();
    state.kept.clear();
    Log::print(0, "LogLevel", "Saved level %s (World Partition off: one file)", levelPath.c_str());
    return true;
}

} // namespace

void failSaveWrite(std::int32_t step) {
    saveWriteFault = step;
}

void failNextSave() {
    nextSaveFault = true;
}

bool savePartitionedLevel(Scene& scene, const std::string& levelPath) {
    PartitionState& state = scene.partition;
    if (!state.enabled) {
        return saveWithPartitionOff(scene, levelPath);
    }
    const std::string newFolder = cellsFolder(levelPath);
    GatheredCells gathered = gatherCells(scene);
    const std::string oldFolder = state.cellsFolder;
    const bool same = sameFolder(oldFolder, newFolder);

    std::set<std::uint64_t> present;
    for (const entt::entity actor : scene.registry.view<IdComponent>()) {
        if (!scene.registry.all_of<TransientComponent>(actor)) {
            present.insert(scene.registry.get<IdComponent>(actor).uid);
        }
    }
    std::set<CellKey> allCells;
    for (const auto& [key, list] : gathered.cells) {
        allCells.insert(key);
    }
    for (const auto& [key, count] : state.cells) {
        allCells.insert(key);
    }
    for (const auto& [key, document] : state.kept) {
        allCells.insert(key);
    }
    std::set<CellKey> pieceCells;
    for (const auto& [uid, cells] : state.split) {
        if (present.count(uid) != 0) {
            pieceCells.insert(cells.begin(), cells.end());
        }
    }

    std::map<CellKey, std::int32_t> untouched;
    std::map<CellKey, std::vector<nlohmann::json>> output;
    std::map<std::uint64_t, std::vector<CellKey>> newSplit = gathered.split;
    for (const CellKey key : allCells) {
        const auto gatheredCell = gathered.cells.find(key);
        const bool hasGathered = gatheredCell != gathered.cells.end() && !gatheredCell->second.empty();
        const auto listed = state.cells.find(key);
        if (!oldFolder.empty() && !state.allLoaded && state.loaded.count(key) == 0) {
            if (state.kept.count(key) == 0 && !hasGathered && pieceCells.count(key) == 0 && same &&
                listed != state.cells.end()) {
                untouched[key] = listed->second;
                continue;
            }
            bool ok = true;
            std::vector<nlohmann::json> entities = editorCellEntities(scene, key, ok);
            if (!ok) {
                if (!hasGathered && same) {
                    untouched[key] = listed != state.cells.end() ? listed->second : 0;
                    continue;
                }
                Log::print(2, "LogLevel",
                           "Could not save %s: the cell %d_%d cannot be read, and the level would lose its actors "
                           "(nothing was written)",
                           levelPath.c_str(), key.x, key.z);
                return false;
            }
            for (nlohmann::json& object : entities) {
                const std::uint64_t uid = entityUid(object);
                if (present.count(uid) != 0) {
                    continue;
                }
                if (object.is_object() && object.contains("partitionPiece")) {
                    newSplit[uid].push_back(key);
                }
                output[key].push_back(std::move(object));
            }
        }
        if (hasGathered) {
            std::vector<nlohmann::json>& list = output[key];
            for (nlohmann::json& object : gatheredCell->second) {
                list.push_back(std::move(object));
            }
        }
    }
    for (const auto& [uid, cells] : state.split) {
        if (present.count(uid) == 0) {
            for (const CellKey key : cells) {
                if (untouched.count(key) != 0) {
                    newSplit[uid].push_back(key);
                }
            }
        }
    }
    for (auto& [uid, cells] : newSplit) {
        std::sort(cells.begin(), cells.end());
        cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    }

    std::error_code ignored;
    fs::create_directories(newFolder, ignored);
    SaveTransaction transaction;
    std::map<CellKey, std::int32_t> newCells = untouched;
    int written = 0;
    for (auto& [key, list] : output) {
        if (list.empty()) {
            continue;
        }
        nlohmann::json document = {{"cell", {key.x, key.z}}, {"level", scene.name}, {"entities", std::move(list)}};
        const std::string path = cellPath(newFolder, key);
        if (!transaction.stage(path, Scene::levelJsonText(document))) {
            transaction.discard();
            Log::print(2, "LogLevel", "Could not write the cell %s (nothing was changed)", path.c_str());
            return false;
        }
        newCells[key] = std::int32_t(document["entities"].size());
        ++written;
    }
    if (!same) {
        for (const auto& [key, counts] : state.hlods) {
            std::string bytes;
            const std::string source = hlodPath(oldFolder, key);
            if (!Pak::readFile(source, bytes) || !transaction.stage(hlodPath(newFolder, key), bytes)) {
                transaction.discard();
                Log::print(2, "LogLevel", "Could not copy the HLOD proxy %s to %s (nothing was changed)",
                           source.c_str(), newFolder.c_str());
                return false;
            }
        }
    }

    nlohmann::json level = std::move(gathered.level);
    level.erase("worldPartition");
    std::swap(state.cells, newCells);
    std::swap(state.split, newSplit);
    writePartitionSettings(scene, level);
    std::swap(state.cells, newCells);
    std::swap(state.split, newSplit);

    if (nextSaveFault) {
        nextSaveFault = false;
        transaction.discard();
        Log::print(2, "LogLevel", "Could not save %s (nothing was changed)", levelPath.c_str());
        return false;
    }
    if (!transaction.stage(levelPath, Scene::levelJsonText(level))) {
        transaction.discard();
        Log::print(2, "LogLevel", "Could not save %s (nothing was changed)", levelPath.c_str());
        return false;
    }
    std::string reason;
    if (!commit(transaction, reason)) {
        Log::print(2, "LogLevel", "Could not save %s: %s (nothing was changed)", levelPath.c_str(), reason.c_str());
        return false;
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(newFolder, ignored)) {
        const auto key = parseCellName(entry.path().filename().string());
        if (key && newCells.count(*key) == 0) {
            std::error_code stale;
            fs::remove(entry.path(), stale);
        }
    }
    state.cells = std::move(newCells);
    state.split = std::move(newSplit);
    state.nextUid = std::max(state.nextUid, scene.nextUid);
    state.cellsFolder = newFolder;
    state.kept.clear();
    Log::print(0, "LogLevel", "Saved level %s: %zu always-loaded actors, %d cells written, %zu cells in all",
               levelPath.c_str(), level["entities"].size(), written, state.cells.size());
    return true;
}

} // namespace World
