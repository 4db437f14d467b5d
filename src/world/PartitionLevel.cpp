// World partition in the level file.
//
// The partition settings travel in the level document's "worldPartition" object and the data layers in its
// "dataLayers" array; both are written only when they carry something (world partition on or cells recorded; at
// least one data layer), so a level that never used them has neither key. Reading starts from the defaults and
// bounds the settings, so a hand-edited file cannot ask for zero-size cells or a zero streaming budget.
//
// Opening a level with cells brings them into the scene (the game loads every cell; an editor may load none);
// saving goes through the partitioned save whenever the level has world partition on, cells or a cells folder.

#include "world/PartitionLevel.h"

#include "core/Log.h"
#include "scene/JsonValues.h"
#include "scene/Scene.h"
#include "world/ActorKeys.h"
#include "world/Cells.h"
#include "world/EditorCells.h"
#include "world/WaterBodies.h"
#include "world/landscape/Landscape.h"

#include <algorithm>

using nlohmann::json;

namespace World {
namespace {

constexpr std::uint64_t kHighestNextUid = std::uint64_t(1) << 63;

CellKey cellOf(const json& entry) {
    return CellKey{SceneJson::toInt32(entry[0]), SceneJson::toInt32(entry[1])};
}

} // namespace

void readPartitionSettings(Scene& scene, const json& document) {
    PartitionState& state = scene.partition;
    const PartitionState defaults;
    state.enabled = defaults.enabled;
    state.cellSize = defaults.cellSize;
    state.loadingRange = defaults.loadingRange;
    state.unloadMargin = defaults.unloadMargin;
    state.actorsPerFrame = defaults.actorsPerFrame;
    state.msPerFrame = defaults.msPerFrame;
    state.editorLoadAll = defaults.editorLoadAll;
    state.editorRegion = defaults.editorRegion;
    state.hlod = defaults.hlod;
    state.hlodRange = defaults.hlodRange;
    state.hlodKeep = defaults.hlodKeep;
    state.dataLayers.clear();
    state.cells.clear();
    state.split.clear();
    state.hlods.clear();
    state.nextUid = 0;

    if (const json* settings = SceneJson::member(document, "worldPartition"); settings && settings->is_object()) {
        const json& s = *settings;
        state.enabled = SceneJson::valueBool(s, "enabled", state.enabled);
        state.cellSize = std::clamp(SceneJson::valueFloat(s, "cellSize", state.cellSize), 8.0f, 4096.0f);
        state.loadingRange = std::max(SceneJson::valueFloat(s, "loadingRange", state.loadingRange), 1.0f);
        state.unloadMargin = std::max(SceneJson::valueFloat(s, "unloadMargin", state.unloadMargin), 0.0f);
        state.actorsPerFrame = std::max(SceneJson::valueInt(s, "actorsPerFrame", state.actorsPerFrame), 1);
        state.msPerFrame = std::max(SceneJson::valueFloat(s, "msPerFrame", state.msPerFrame), 0.1f);
        state.editorLoadAll = SceneJson::valueBool(s, "editorLoadAll", state.editorLoadAll);
        state.editorRegion = SceneJson::valueFloat(s, "editorRegion", state.editorRegion);
        state.hlod = SceneJson::valueBool(s, "hlod", state.hlod);
        state.hlodRange = SceneJson::valueFloat(s, "hlodRange", state.hlodRange);
        state.hlodKeep = std::clamp(SceneJson::valueFloat(s, "hlodKeep", state.hlodKeep), 0.005f, 1.0f);
        if (const json* cells = SceneJson::member(s, "cells")) {
            for (const json& entry : *cells) {
                if (entry.is_array() && entry.size() >= 3) {
                    state.cells[cellOf(entry)] = SceneJson::toInt32(entry[2]);
                }
            }
        }
        if (const json* split = SceneJson::member(s, "split")) {
            for (const json& entry : *split) {
                if (!entry.is_array() || entry.size() < 2) {
                    continue;
                }
                std::vector<CellKey>& pieces = state.split[SceneJson::toUint64(entry[0])];
                for (const json& pair : entry[1]) {
                    // A pair that is not a list throws the library's error; a short one is skipped.
                    if (pair.is_array() && pair.size() < 2) {
                        continue;
                    }
                    pieces.push_back(cellOf(pair));
                }
            }
        }
        if (const json* hlods = SceneJson::member(s, "hlods")) {
            for (const json& entry : *hlods) {
                if (entry.is_array() && entry.size() >= 4) {
                    state.hlods[cellOf(entry)] = {SceneJson::toInt32(entry[2]), SceneJson::toInt32(entry[3])};
                }
            }
        }
        if (const json* next = SceneJson::member(s, "nextUid")) {
            // A counter near the top would wrap the next uids to 0, which names no actor: such values are not taken.
            const std::uint64_t value = SceneJson::toUint64(*next);
            state.nextUid = value <= kHighestNextUid ? value : 0;
        }
        scene.nextUid = std::max(scene.nextUid, state.nextUid);
    }

    if (const json* layers = SceneJson::member(document, "dataLayers"); layers && layers->is_array()) {
        for (const json& element : *layers) {
            if (!element.is_object()) {
                SceneJson::throwNotObject(element);
            }
            DataLayer layer;
            if (auto found = element.find("name"); found != element.end()) {
                layer.name = found->get<std::string>();
            }
            if (layer.name.empty()) {
                continue;
            }
            layer.activeAtStart = SceneJson::valueBool(element, "activeAtStart", true);
            layer.visibleInEditor = SceneJson::valueBool(element, "visibleInEditor", true);
            if (const json* color = SceneJson::member(element, "color");
                color && color->is_array() && color->size() == 3) {
                layer.color = glm::vec3((*color)[0].get<float>(), (*color)[1].get<float>(), (*color)[2].get<float>());
            }
            state.dataLayers.push_back(std::move(layer));
        }
    }
}

void writePartitionSettings(Scene& scene, json& document) {
    const PartitionState& state = scene.partition;
    if (state.enabled || !state.cells.empty()) {
        json s(json::value_t::object);
        s["enabled"] = state.enabled;
        s["cellSize"] = double(state.cellSize);
        s["loadingRange"] = double(state.loadingRange);
        s["unloadMargin"] = double(state.unloadMargin);
        s["actorsPerFrame"] = state.actorsPerFrame;
        s["msPerFrame"] = double(state.msPerFrame);
        s["editorLoadAll"] = state.editorLoadAll;
        s["editorRegion"] = double(state.editorRegion);
        s["hlod"] = state.hlod;
        s["hlodRange"] = double(state.hlodRange);
        s["hlodKeep"] = double(state.hlodKeep);
        json& cells = s["cells"] = json::array();
        for (const auto& [key, count] : state.cells) {
            cells.push_back(json::array({key.x, key.z, count}));
        }
        json& split = s["split"] = json::array();
        for (const auto& [uid, pieces] : state.split) {
            json pairs = json::array();
            for (const CellKey& key : pieces) {
                pairs.push_back(json::array({key.x, key.z}));
            }
            split.push_back(json::array({uid, std::move(pairs)}));
        }
        json& hlods = s["hlods"] = json::array();
        for (const auto& [key, counts] : state.hlods) {
            hlods.push_back(json::array({key.x, key.z, counts.first, counts.second}));
        }
        s["nextUid"] = std::max(state.nextUid, scene.nextUid);
        document["worldPartition"] = std::move(s);
    }
    if (!state.dataLayers.empty()) {
        json layers = json::array();
        for (const DataLayer& layer : state.dataLayers) {
            json entry(json::value_t::object);
            entry["name"] = layer.name;
            entry["activeAtStart"] = layer.activeAtStart;
            entry["visibleInEditor"] = layer.visibleInEditor;
            entry["color"] = SceneJson::toJson(layer.color);
            layers.push_back(std::move(entry));
        }
        document["dataLayers"] = std::move(layers);
    }
}

void refreshLevelInstances(Scene& scene) {
    WorldGen::buildAllWaterParts(scene);
}

bool openPartitionedLevel(Scene& scene, const std::string& levelPath, int cellMode) {
    PartitionState& state = scene.partition;
    state.cellsFolder.clear();
    state.allLoaded = true;
    state.loaded.clear();
    state.kept.clear();
    if (!state.enabled && state.cells.empty()) {
        return true;
    }
    state.cellsFolder = cellsFolder(levelPath);
    if (cellMode == 0 || (cellMode == 1 && !state.editorLoadAll)) {
        state.allLoaded = state.cells.empty();
        return true;
    }
    if (!state.cells.empty()) {
        state.allLoaded = false;
        std::set<CellKey> keys;
        for (const auto& [key, count] : state.cells) {
            keys.insert(key);
        }
        loadEditorCells(scene, keys);
    }
    return true;
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.readLevelSettings = [](Scene& scene, const json& document) {
        Landscape::checkLevelGridBudget(document);
        readPartitionSettings(scene, document);
    };
    hooks.writeLevelSettings = writePartitionSettings;
    hooks.openLevelFiles = openPartitionedLevel;
    hooks.saveSpreadLevel = savePartitionedLevel;
    hooks.worldKeys = {writeActorKeys, readActorKeys, copyActorKeys};
    hooks.refreshLevelInstances = refreshLevelInstances;
    Landscape::registerSceneHooks(hooks);
}

} // namespace World
