#pragma once
/// What world partition does for the scene's level files: the "worldPartition" and "dataLayers" keys of the level
/// document, the marker of actors that are never saved, and opening and saving a partitioned level. Called by the
/// scene on the thread that owns it.

#include <nlohmann/json_fwd.hpp>

#include <string>

class Scene;
struct SceneHooks;

namespace World {

/// Resets the scene's partition settings, data layers and cell tables, then reads "worldPartition" and
/// "dataLayers" from the document (settings bounded to their ranges). Raises the scene's uid counter to the stored
/// "nextUid". A value of the wrong JSON type throws the library's error.
void readPartitionSettings(Scene& scene, const nlohmann::json& document);

/// Adds "worldPartition" when world partition is on or the level has cells, and "dataLayers" when the level defines
/// data layers.
void writePartitionSettings(Scene& scene, nlohmann::json& document);

/// The last step of reading a level: level instances place their actors (once they exist) and every water body
/// makes its surfaces (`WorldGen::buildAllWaterParts`).
void refreshLevelInstances(Scene& scene);

/// Resets the editor's cell state and, for a level with world partition, opens its cells (`cellMode` 0: none,
/// 1: when editorLoadAll is on, 2: all). Cells that cannot be read are logged and stay out; always true.
bool openPartitionedLevel(Scene& scene, const std::string& levelPath, int cellMode);

/// Saves a level with world partition into its level file and cell files as one transaction (a failure leaves every
/// file as it was), or, with world partition off on a level that has cells, into one file, removing the cells.
/// Logs its own lines.
bool savePartitionedLevel(Scene& scene, const std::string& levelPath);

/// Puts the functions above into the scene's level hooks, the world's actor keys into its entity pass and the
/// landscape's codecs into its landscape hooks.
void registerSceneHooks(SceneHooks& hooks);

} // namespace World
