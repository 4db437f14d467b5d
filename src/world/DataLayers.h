#pragma once
/// Data layers: the components that tie actors to the level's data layers and to the level instances that placed
/// them; membership edits in the level; and switching a layer at play, which brings its actors in or takes them out
/// through the streamer that holds the play's layer states (from each layer's "activeAtStart"; never written back
/// to the level). An actor is kept out while one of its layers that the level defines is off. Main thread.

#include "ecs/Entity.h"

#include <cstdint>
#include <string>
#include <vector>

class Scene;

namespace World {

class Streamer;
struct DataLayer;

/// The data layers an actor belongs to ("dataLayers" of its entity object).
struct DataLayersComponent {
    std::vector<std::string> layers; ///< layer names, in file order
};

/// The mark of an actor that a level instance made.
struct LevelInstanceChildComponent {
    std::uint64_t ownerUid = 0; ///< uid of the level instance actor that made it
    std::uint64_t sourceUid = 0; ///< its "uid" in the instanced level's file; 0 when absent
};

/// Switches a layer of the play: on brings in the kept-out actors outside cells and in cells loading or loaded whose
/// layers all allow them ("Data layer %s on: %zu actors in"); off takes out every such actor in the layer ("Data
/// layer %s off: %zu actors out"). False for a layer the streamer does not know; true, and nothing else, for an
/// unchanged state. The streamer's host gets the bodies of the actors brought in and taken out.
bool setDataLayer(Streamer& streamer, Scene& scene, const std::string& name, bool on);
/// The layer's state in the play; false for a name the streamer does not know.
bool dataLayerActive(const Streamer& streamer, const std::string& name);

/// The level's first layer of that name, or null.
const DataLayer* findDataLayer(const Scene& scene, const std::string& name);
bool inDataLayer(const Scene& scene, entt::entity actor, const std::string& name);
/// Renames a layer in the level and in every actor; false for an empty or taken new name or an unknown old one.
bool setDataLayerName(Scene& scene, const std::string& oldName, const std::string& newName);
/// Puts the actor into the layer (once) or takes its first entry of it out; an emptied list loses its component.
void setActorDataLayer(Scene& scene, entt::entity actor, const std::string& name, bool on);
/// Removes the layer from the level's list and the first entry of it from every actor.
void removeDataLayer(Scene& scene, const std::string& name);

} // namespace World
