#pragma once
/// What every part of world partition shares about cells: the cell key of a position, the cell states of the
/// streamer, the cells folder beside a level file with its cell and HLOD file names, the cell file reader, which
/// actors live in cells, and small operations several writers use (the uid map, safe writes with folders, the fault
/// hooks of the partitioned save). Main thread, except `readCellFile`, which the streamer's worker also calls.

#include <nlohmann/json_fwd.hpp>

#include <glm/mat4x4.hpp>

#include "ecs/Entity.h"
#include "scene/PartitionState.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

class Scene;
struct TransformComponent;

namespace World {

/// Where a cell stands in the streamer.
enum class CellState : std::uint8_t { unloaded = 0, reading = 1, read = 2, loading = 3, loaded = 4 };

/// The cell under a point: (floor(x / s), floor(z / s)) with s the cell size, at least 1 metre. Coordinates beyond
/// the 32-bit range saturate; NaN counts as 0.
CellKey cellKeyAt(float x, float y, float z, float cellSize);
/// The cell's corner with the smallest x and z, metres.
void cellOrigin(CellKey key, float cellSize, float& x, float& z);
/// Ground-plane distance from the point to the cell's square, metres; 0 inside or on its border.
float distanceToCell(float x, float y, float z, CellKey key, float cellSize);
/// "unloaded", "reading", "read", "loading", "loaded", or "?" for any other value.
const char* cellStateName(std::uint8_t state);

/// The cells folder of a level file: its folder joined with its stem and ".cells".
std::string cellsFolder(const std::string& levelPath);
/// "<x>_<z>.json" in the cells folder.
std::string cellPath(const std::string& folder, CellKey key);
/// "hlod_<x>_<z>.bin" in the cells folder.
std::string hlodPath(const std::string& folder, CellKey key);
/// The key of a cell file name ("-3_12.json"); none for any other name.
std::optional<CellKey> parseCellName(const std::string& fileName);

/// Reads a cell file through the pak layer and appends its "entities" to `entities`. On false `reason` says why:
/// "cannot open <path>", or the path, ": " and the parser's or reader's text. Never throws. Any thread.
bool readCellFile(const std::string& path, std::vector<nlohmann::json>& entities, std::string& reason);
/// The same on bytes already read; `name` stands for the path in the reason.
bool readCellBytes(const std::string& name, const std::string& bytes, std::vector<nlohmann::json>& entities,
                   std::string& reason);

/// An actor that world partition never streams (environment, gameplay, script and world-generation actors).
bool isAlwaysLoaded(const Scene& scene, entt::entity actor);
/// An actor that lives in a cell: never an always-loaded one; else its own "spatiallyLoaded" choice; else whether
/// it is a kind that has a place (meshes, lights, decals, sounds, level instances, ...).
bool isSpatiallyLoaded(const Scene& scene, entt::entity actor);
/// The kind name an actor shows as ("LevelInstance", "PCGVolume", "WaterBodyRiver", "LandscapeSpline", ...); null
/// for an actor of no named kind.
const char* actorKindName(const Scene& scene, entt::entity actor);
/// Fills a transform from a world matrix: position, Euler angles in degrees (x pitch, y yaw, z roll) and scale. A
/// matrix that cannot be decomposed gives zeros everywhere.
void transformFromMatrix(TransformComponent& transform, const glm::mat4& matrix);
/// An entity object of a sun, sky, fog, post-process or player start: level instances never bring these in.
bool isEnvironmentJson(const nlohmann::json& object);

/// The "uid" of an entity object; 0 when it has none (or is no object).
std::uint64_t entityUid(const nlohmann::json& object);

/// Every actor with a uid, by uid.
std::map<std::uint64_t, entt::entity> actorsByUid(const Scene& scene);
/// Creates the path's parent folders (a failure there is left to the write), then writes the bytes safely.
bool writeFile(const std::string& path, const std::string& bytes);

/// Fault hook of the partitioned save: commit step n (from 0, in staging order) of the next save fails before its
/// move with "a failure the tests asked for"; reset to -1 (off) when used.
void failSaveWrite(std::int32_t step);
/// Fault hook of the partitioned save: the next save writes nothing and reports that nothing was changed.
void failNextSave();

} // namespace World
