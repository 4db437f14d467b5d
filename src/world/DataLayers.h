#pragma once
/// Data layers at play: the components that tie actors to the level's data layers and to the level instances that
/// placed them, and the layers' on-states while a level is played, with the switch that brings a layer's actors in
/// or takes them out.
///
/// The on-states start from each layer's "activeAtStart" when play begins and are never written back to the
/// level. An actor is kept out while one of its layers that the level defines is off. Main thread, with the scene.

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Scene;

namespace World {

/// The data layers an actor belongs to ("dataLayers" of its entity object).
struct DataLayersComponent {
    std::vector<std::string> layers; ///< layer names, in file order
};

/// The mark of an actor that a level instance made.
struct LevelInstanceChildComponent {
    std::uint64_t ownerUid = 0; ///< uid of the level instance actor that made it
    std::uint64_t sourceUid = 0; ///< its "uid" in the instanced level's file; 0 when absent
};

/// The level's data layers during one play.
struct DataLayerStates {
    DataLayerStates();
    ~DataLayerStates();

    std::map<std::string, bool> on; ///< layer name -> on, for every layer the level defines
    std::vector<nlohmann::json> takenOut; ///< entity objects of the actors kept out, "dataLayers" included
};

/// Starts the layers of the scene's level from their "activeAtStart" and takes out the actors kept out by them.
void beginDataLayers(DataLayerStates& states, Scene& scene);
/// The layer's on-state; false for a layer the level does not define.
bool hasDataLayer(const DataLayerStates& states, const std::string& name);
/// Switches a layer the level defines: turning on brings in the kept-out actors none of whose layers is still
/// off ("Data layer %s on: %zu actors in"), turning off takes out every actor in the layer ("Data layer %s off: %zu
/// actors out"). False for a layer the level does not define; true, and nothing else, for an unchanged state.
bool setDataLayer(DataLayerStates& states, Scene& scene, const std::string& name, bool on);

} // namespace World
