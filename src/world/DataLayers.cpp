// Data layers.
//
// At play the streamer holds every layer's state and the actors that carry layers: those outside cells in its
// `layerActors` set, those of cells in each cell's set. Switching a layer visits those sets (the cells that are
// loading or loaded; cells made later apply the new state themselves) and makes or takes out the entries the rule
// now decides otherwise. Actors are made again from the entity object written at begin, under the same uid; a
// partition piece gets a fresh uid, so two pieces of one foliage actor never share one.

#include "world/DataLayers.h"

#include "core/Log.h"
#include "scene/Scene.h"
#include "world/StreamerState.h"

#include <algorithm>

namespace World {
namespace {

std::vector<ActorSet*> visitedSets(Streamer::Impl& s) {
    std::vector<ActorSet*> sets{&s.layerActors};
    for (auto& [key, cell] : s.cells) {
        if (cell.state == CellState::loading || cell.state == CellState::loaded) {
            sets.push_back(&cell.actorSet);
        }
    }
    return sets;
}

bool namesLayer(const nlohmann::json& object, const std::string& name) {
    if (!object.is_object()) {
        return false;
    }
    const auto found = object.find("dataLayers");
    if (found == object.end() || !found->is_array()) {
        return false;
    }
    return std::any_of(found->begin(), found->end(),
                       [&](const nlohmann::json& element) { return element.is_string() && element == name; });
}

} // namespace

bool setDataLayer(Streamer& streamer, Scene& scene, const std::string& name, bool on) {
    Streamer::Impl& s = streamer.impl();
    const auto found = s.dataLayers.find(name);
    if (found == s.dataLayers.end()) {
        return false;
    }
    if (found->second == on) {
        return true;
    }
    found->second = on;
    std::vector<entt::entity> actors;
    if (on) {
        for (ActorSet* set : visitedSets(s)) {
            for (std::size_t e = 0; e < set->nextEntry && e < set->entries.size(); ++e) {
                if (set->made[e] == entt::null && s.layersAllow(*set->entries[e])) {
                    set->made[e] = s.makeActor(scene, *set->entries[e]);
                    if (set->made[e] != entt::null) {
                        actors.push_back(set->made[e]);
                    }
                }
            }
        }
        if (!actors.empty() && s.host.addBodies) {
            s.host.addBodies(scene, actors);
        }
        Log::print(0, "LogGame", "Data layer %s on: %zu actors in", name.c_str(), actors.size());
        return true;
    }
    for (ActorSet* set : visitedSets(s)) {
        for (std::size_t e = 0; e < set->made.size(); ++e) {
            if (set->made[e] != entt::null && namesLayer(*set->entries[e], name)) {
                set->takeOut(e, actors);
            }
        }
    }
    const std::size_t out = actors.size();
    s.takeAway(scene, actors);
    Log::print(0, "LogGame", "Data layer %s off: %zu actors out", name.c_str(), out);
    return true;
}

bool dataLayerActive(const Streamer& streamer, const std::string& name) {
    const auto& layers = streamer.impl().dataLayers;
    const auto found = layers.find(name);
    return found != layers.end() && found->second;
}

const DataLayer* findDataLayer(const Scene& scene, const std::string& name) {
    for (const DataLayer& layer : scene.partition.dataLayers) {
        if (layer.name == name) {
            return &layer;
        }
    }
    return nullptr;
}

bool inDataLayer(const Scene& scene, entt::entity actor, const std::string& name) {
    const auto* member = scene.registry.valid(actor) ? scene.registry.try_get<DataLayersComponent>(actor) : nullptr;
    return member != nullptr && std::find(member->layers.begin(), member->layers.end(), name) != member->layers.end();
}

bool setDataLayerName(Scene& scene, const std::string& oldName, const std::string& newName) {
    if (newName.empty() || findDataLayer(scene, newName) != nullptr) {
        return false;
    }
    auto& layers = scene.partition.dataLayers;
    const auto found = std::find_if(layers.begin(), layers.end(), [&](const DataLayer& l) { return l.name == oldName; });
    if (found == layers.end()) {
        return false;
    }
    found->name = newName;
    for (const entt::entity actor : scene.registry.view<DataLayersComponent>()) {
        for (std::string& layer : scene.registry.get<DataLayersComponent>(actor).layers) {
            if (layer == oldName) {
                layer = newName;
            }
        }
    }
    return true;
}

void setActorDataLayer(Scene& scene, entt::entity actor, const std::string& name, bool on) {
    if (!scene.registry.valid(actor)) {
        return;
    }
    std::vector<std::string>& layers = scene.registry.get_or_emplace<DataLayersComponent>(actor).layers;
    const auto found = std::find(layers.begin(), layers.end(), name);
    if (on && found == layers.end()) {
        layers.push_back(name);
    } else if (!on && found != layers.end()) {
        layers.erase(found);
    }
    if (layers.empty()) {
        scene.registry.remove<DataLayersComponent>(actor);
    }
}

void removeDataLayer(Scene& scene, const std::string& name) {
    auto& layers = scene.partition.dataLayers;
    layers.erase(std::remove_if(layers.begin(), layers.end(), [&](const DataLayer& l) { return l.name == name; }),
                 layers.end());
    std::vector<entt::entity> members;
    for (const entt::entity actor : scene.registry.view<DataLayersComponent>()) {
        members.push_back(actor);
    }
    for (const entt::entity actor : members) {
        setActorDataLayer(scene, actor, name, false);
    }
}

} // namespace World
