// Data layers at play.
//
// An actor taken out by a layer is written as its entity object (its uid kept, its layer names added under
// "dataLayers") and destroyed; bringing it in reads the object back under the same uid. The rule for keeping an actor
// out looks only at the layers the level defines: a name the level does not know never keeps an actor out.

#include "world/DataLayers.h"

#include "core/Log.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace World {

DataLayerStates::DataLayerStates() = default;
DataLayerStates::~DataLayerStates() = default;

namespace {

bool keptOutBy(const DataLayerStates& states, const std::vector<std::string>& layers) {
    return std::any_of(layers.begin(), layers.end(), [&](const std::string& name) {
        const auto found = states.on.find(name);
        return found != states.on.end() && !found->second;
    });
}

std::vector<std::string> layerNamesOf(const nlohmann::json& object) {
    std::vector<std::string> names;
    const auto found = object.find("dataLayers");
    if (found != object.end() && found->is_array()) {
        for (const nlohmann::json& element : *found) {
            if (element.is_string()) {
                names.push_back(element.get<std::string>());
            }
        }
    }
    return names;
}

/// Takes out every actor whose layers `refuses` refuses; the count taken.
template <typename Refuses> std::size_t takeOut(DataLayerStates& states, Scene& scene, Refuses refuses) {
    std::vector<entt::entity> leaving;
    auto members = scene.registry.view<DataLayersComponent>();
    for (const entt::entity entity : members) {
        if (refuses(members.get<DataLayersComponent>(entity).layers)) {
            leaving.push_back(entity);
        }
    }
    for (const entt::entity entity : leaving) {
        nlohmann::json object = scene.writeEntity(entity);
        object["dataLayers"] = scene.registry.get<DataLayersComponent>(entity).layers;
        states.takenOut.push_back(std::move(object));
        scene.destroyEntity(entity);
    }
    return leaving.size();
}

} // namespace

void beginDataLayers(DataLayerStates& states, Scene& scene) {
    states.on.clear();
    states.takenOut.clear();
    for (const DataLayer& layer : scene.partition.dataLayers) {
        states.on.emplace(layer.name, layer.activeAtStart);
    }
    takeOut(states, scene, [&](const std::vector<std::string>& layers) { return keptOutBy(states, layers); });
}

bool hasDataLayer(const DataLayerStates& states, const std::string& name) {
    const auto found = states.on.find(name);
    return found != states.on.end() && found->second;
}

bool setDataLayer(DataLayerStates& states, Scene& scene, const std::string& name, bool on) {
    const auto found = states.on.find(name);
    if (found == states.on.end()) {
        return false;
    }
    if (found->second == on) {
        return true;
    }
    found->second = on;
    if (!on) {
        const std::size_t out = takeOut(states, scene, [&](const std::vector<std::string>& layers) {
            return std::find(layers.begin(), layers.end(), name) != layers.end();
        });
        Log::print(0, "LogGame", "Data layer %s off: %zu actors out", name.c_str(), out);
        return true;
    }
    // Each actor leaves the list only once it is back, so a reader error leaves the list true to the scene.
    std::size_t in = 0;
    for (std::size_t i = 0; i < states.takenOut.size();) {
        const std::vector<std::string> layers = layerNamesOf(states.takenOut[i]);
        if (keptOutBy(states, layers)) {
            ++i;
            continue;
        }
        const entt::entity entity = scene.entityFromJson(states.takenOut[i], true);
        scene.registry.emplace_or_replace<DataLayersComponent>(entity).layers = layers;
        states.takenOut.erase(states.takenOut.begin() + static_cast<std::ptrdiff_t>(i));
        ++in;
    }
    Log::print(0, "LogGame", "Data layer %s on: %zu actors in", name.c_str(), in);
    return true;
}

} // namespace World
