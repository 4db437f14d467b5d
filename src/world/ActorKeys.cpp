// The world's keys of an actor's entity object.
//
// The three partition keys come first and are read only when present with their own type ("spatiallyLoaded" a
// boolean, "dataLayers" a list whose non-text elements are skipped, "levelInstance" an object whose "level" must be
// a text); a value of another type leaves the actor as it was. A level instance read or copied starts with no
// placed actors. The chain that follows is the one way the world's other components reach the entity file.

#include "world/ActorKeys.h"

#include "scene/JsonValues.h"
#include "scene/Scene.h"
#include "world/DataLayers.h"
#include "world/WorldGen.h"
#include "world/landscape/LandscapeLayers.h"
#include "world/landscape/LandscapeStream.h"

#include <nlohmann/json.hpp>

namespace World {

using nlohmann::json;

void writeActorKeys(Scene& scene, entt::entity entity, json& object) {
    const entt::registry& registry = scene.registry;
    if (const auto* partition = registry.try_get<PartitionActorComponent>(entity);
        partition && partition->spatiallyLoaded >= 0) {
        object["spatiallyLoaded"] = partition->spatiallyLoaded > 0;
    }
    if (const auto* layers = registry.try_get<DataLayersComponent>(entity); layers && !layers->layers.empty()) {
        object["dataLayers"] = layers->layers;
    }
    if (const auto* instance = registry.try_get<LevelInstanceComponent>(entity)) {
        object["levelInstance"] = json{{"level", instance->level}};
    }
    WorldGen::writeComponents(scene, entity, object);
    Landscape::writeLayersKey(scene, entity, object);
    Landscape::writeStreamKeys(scene, entity, object);
}

void readActorKeys(Scene& scene, entt::entity entity, const json& object) {
    entt::registry& registry = scene.registry;
    if (const json* value = SceneJson::member(object, "spatiallyLoaded"); value && value->is_boolean()) {
        registry.emplace_or_replace<PartitionActorComponent>(entity).spatiallyLoaded = value->get<bool>() ? 1 : 0;
    }
    if (const json* value = SceneJson::member(object, "dataLayers"); value && value->is_array()) {
        DataLayersComponent layers;
        for (const json& name : *value) {
            if (name.is_string()) {
                layers.layers.push_back(name.get<std::string>());
            }
        }
        registry.emplace_or_replace<DataLayersComponent>(entity, std::move(layers));
    }
    if (const json* value = SceneJson::member(object, "levelInstance"); value && value->is_object()) {
        LevelInstanceComponent instance;
        if (const auto level = value->find("level"); level != value->end()) {
            instance.level = level->get<std::string>();
        }
        registry.emplace_or_replace<LevelInstanceComponent>(entity, std::move(instance));
    }
    WorldGen::readComponents(scene, entity, object);
    Landscape::readLayersKey(scene, entity, object);
    Landscape::readStreamKeys(scene, entity, object);
}

void copyActorKeys(Scene& scene, entt::entity source, entt::entity copy) {
    entt::registry& registry = scene.registry;
    if (const auto* partition = registry.try_get<PartitionActorComponent>(source)) {
        registry.emplace_or_replace<PartitionActorComponent>(copy, *partition);
    }
    if (const auto* layers = registry.try_get<DataLayersComponent>(source)) {
        registry.emplace_or_replace<DataLayersComponent>(copy, DataLayersComponent(*layers));
    }
    if (const auto* instance = registry.try_get<LevelInstanceComponent>(source)) {
        registry.emplace_or_replace<LevelInstanceComponent>(copy, LevelInstanceComponent{instance->level});
    }
    WorldGen::copyComponents(scene, source, copy);
    Landscape::copyLayersKey(scene, source, copy);
}

} // namespace World
