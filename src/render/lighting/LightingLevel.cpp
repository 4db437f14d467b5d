// The lighting subsystem's part of entity objects and level files.
//
// A static mesh's mobility and lightmap size, a light's lighting settings (mobility, contact shadow length, light
// function and its scale and pan; the sun's mobility and far shadow distance) are stored in the actor's "lighting"
// object rather than under the light's own key, and only where they differ from their defaults, so most actors carry no
// "lighting" at all. Reading is forgiving: a setting that cannot be read is logged and skipped, and the actor loads on.
//
// Built lighting (lightmaps, probes) is not baked or stored yet, so a level opens without any and a save has none
// to carry along.

#include "render/lighting/LightingLevel.h"

#include "core/Log.h"
#include "scene/JsonValues.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <cctype>

using nlohmann::json;

namespace Lighting {
namespace {

const char* mobilityName(std::uint8_t mobility) {
    return mobility == MobilityStatic ? "Static" : mobility == MobilityStationary ? "Stationary" : "Movable";
}

template <typename Light> void writeLocalLight(const Light& light, json& settings) {
    if (light.mobility != MobilityMovable) {
        settings["mobility"] = mobilityName(light.mobility);
    }
    if (light.contactShadowLength != 0.0f) {
        settings["contactShadowLength"] = double(light.contactShadowLength);
    }
    if (!light.lightFunction.empty()) {
        settings["lightFunction"] = light.lightFunction;
    }
    if (light.lightFunctionScale != 1.0f) {
        settings["lightFunctionScale"] = double(light.lightFunctionScale);
    }
    if (light.lightFunctionPan.x != 0.0f || light.lightFunctionPan.y != 0.0f) {
        settings["lightFunctionPan"] = SceneJson::toJson(light.lightFunctionPan);
    }
}

/// "mobility" as a word (any letter case) or the number 0, 1 or 2; any other value leaves the field.
void readMobility(const json& settings, std::uint8_t& mobility) {
    const json* value = SceneJson::member(settings, "mobility");
    if (!value) {
        return;
    }
    if (value->is_string()) {
        std::string word = value->get<std::string>();
        for (char& c : word) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        if (word == "static") {
            mobility = MobilityStatic;
        } else if (word == "stationary") {
            mobility = MobilityStationary;
        } else if (word == "movable" || word == "moveable" || word == "dynamic") {
            mobility = MobilityMovable;
        }
    } else if (value->is_number()) {
        const std::int32_t number = SceneJson::toInt32(*value);
        if (number >= 0 && number <= 2) {
            mobility = std::uint8_t(number);
        }
    }
}

template <typename Light> void readLocalLight(const json& settings, Light& light) {
    readMobility(settings, light.mobility);
    Scene::readFloat(settings, "contactShadowLength", light.contactShadowLength);
    Scene::readString(settings, "lightFunction", light.lightFunction);
    Scene::readFloat(settings, "lightFunctionScale", light.lightFunctionScale);
    if (const json* pan = SceneJson::member(settings, "lightFunctionPan"); pan && pan->is_array() && pan->size() >= 2) {
        light.lightFunctionPan = glm::vec2((*pan)[0].get<float>(), (*pan)[1].get<float>());
    }
}

} // namespace

void writeActorSettings(Scene& scene, entt::entity entity, json& object) {
    json settings(json::value_t::object);
    if (const auto* mesh = scene.registry.try_get<StaticMeshComponent>(entity)) {
        if (mesh->mobility != MobilityStatic) {
            settings["mobility"] = mesh->mobility == MobilityStationary ? "Stationary" : "Movable";
        }
        if (mesh->lightmapResolution != 0) {
            settings["lightmapResolution"] = mesh->lightmapResolution;
        }
    }
    if (const auto* light = scene.registry.try_get<PointLightComponent>(entity)) {
        writeLocalLight(*light, settings);
    }
    if (const auto* light = scene.registry.try_get<SpotLightComponent>(entity)) {
        writeLocalLight(*light, settings);
    }
    if (const auto* light = scene.registry.try_get<RectLightComponent>(entity)) {
        writeLocalLight(*light, settings);
    }
    if (const auto* sun = scene.registry.try_get<DirectionalLightComponent>(entity)) {
        if (sun->mobility != MobilityMovable) {
            settings["mobility"] = mobilityName(sun->mobility);
        }
        if (sun->farShadowDistance != 1500.0f) {
            settings["farShadowDistance"] = double(sun->farShadowDistance);
        }
    }
    if (!settings.empty()) {
        object["lighting"] = std::move(settings);
    }
}

void readActorSettings(Scene& scene, entt::entity entity, const json& object) {
    const json* settings = SceneJson::member(object, "lighting");
    if (!settings || !settings->is_object()) {
        return;
    }
    try {
        if (auto* mesh = scene.registry.try_get<StaticMeshComponent>(entity)) {
            readMobility(*settings, mesh->mobility);
            Scene::readInt(*settings, "lightmapResolution", mesh->lightmapResolution);
        }
        if (auto* light = scene.registry.try_get<PointLightComponent>(entity)) {
            readLocalLight(*settings, *light);
        }
        if (auto* light = scene.registry.try_get<SpotLightComponent>(entity)) {
            readLocalLight(*settings, *light);
        }
        if (auto* light = scene.registry.try_get<RectLightComponent>(entity)) {
            readLocalLight(*settings, *light);
        }
        if (auto* sun = scene.registry.try_get<DirectionalLightComponent>(entity)) {
            readMobility(*settings, sun->mobility);
            Scene::readFloat(*settings, "farShadowDistance", sun->farShadowDistance);
        }
    } catch (const json::exception& failure) {
        Log::print(1, "LogLevel", "An actor's lighting settings could not be read: %s", failure.what());
    }
}

void openForLevel(Scene& scene, const std::string& levelPath) {
    scene.levelPath = levelPath;
    scene.builtLighting.reset();
}

void afterLevelSaved(Scene& scene, const std::string& levelPath) {
    scene.keepSavedLevelPath(levelPath);
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.lightingSettings.write = writeActorSettings;
    hooks.lightingSettings.read = readActorSettings;
    hooks.afterLevelOpened = openForLevel;
    hooks.afterLevelSaved = afterLevelSaved;
}

} // namespace Lighting
