// The lighting subsystem's part of entity objects and level files.
//
// A static mesh's mobility and lightmap size, a light's lighting settings (mobility, contact shadow length, light
// function and its scale and pan; the sun's mobility and far shadow distance) are stored in the actor's "lighting"
// object rather than under the light's own key, and only where they differ from their defaults, so most actors carry no
// "lighting" at all. Reading is forgiving: a setting that cannot be read is logged and skipped, and the actor loads on.
//
// A level's built lighting (lightmaps, probes) is read from its folder after the level loads, and goes with the
// level when it is saved under another name; saving over itself leaves the folder alone.

#include "render/lighting/LightingLevel.h"

#include "render/lighting/BuiltLighting.h"
#include "render/lighting/LightingShared.h"

#include "core/Log.h"
#include "scene/JsonValues.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <cctype>
#include <filesystem>

using nlohmann::json;

namespace Lighting {
namespace {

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

/// "mobility": a word through `parseMobility`, any other value as an integer (null and structured values are errors);
/// only 0, 1 and 2 are stored.
void readMobility(const json& settings, std::uint8_t& mobility) {
    const json* value = SceneJson::member(settings, "mobility");
    if (!value) {
        return;
    }
    const int read =
        value->is_string() ? parseMobility(value->get_ref<const std::string&>()) : SceneJson::toInt32(*value);
    if (read >= MobilityStatic && read <= MobilityMovable) {
        mobility = std::uint8_t(read);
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

void writeGIVolume(const GIVolumeComponent& volume, json& object) {
    object["giVolume"] = {{"extent", SceneJson::toJson(volume.extent)},
                          {"spacing", double(volume.spacing)},
                          {"intensity", double(volume.intensity)},
                          {"enabled", volume.enabled}};
}

/// "giVolume" from the defaults; an error stops the reading silently and the volume is set with what was read.
void readGIVolume(Scene& scene, entt::entity entity, const json& object) {
    const json* settings = SceneJson::member(object, "giVolume");
    if (!settings || !settings->is_object()) {
        return;
    }
    GIVolumeComponent volume;
    try {
        if (const json* extent = SceneJson::member(*settings, "extent");
            extent && extent->is_array() && extent->size() >= 3) {
            volume.extent = glm::vec3((*extent)[0].get<float>(), (*extent)[1].get<float>(), (*extent)[2].get<float>());
        }
        Scene::readFloat(*settings, "spacing", volume.spacing);
        Scene::readFloat(*settings, "intensity", volume.intensity);
        Scene::readBool(*settings, "enabled", volume.enabled);
    } catch (const json::exception&) {
        // Built-lighting bounds are advisory: what was read so far stands.
    }
    scene.registry.emplace_or_replace<GIVolumeComponent>(entity, volume);
}

/// "lighting" into the light and mesh components the actor has; the first error ends it with a warning.
void readLightingSettings(Scene& scene, entt::entity entity, const json& object) {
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

} // namespace

void writeLighting(Scene& scene, entt::entity entity, json& object) {
    json settings(json::value_t::object);
    if (const auto* mesh = scene.registry.try_get<StaticMeshComponent>(entity)) {
        if (mesh->mobility != MobilityStatic) {
            settings["mobility"] = mobilityName(mesh->mobility);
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
    if (const auto* volume = scene.registry.try_get<GIVolumeComponent>(entity)) {
        writeGIVolume(*volume, object);
    }
}

void readLighting(Scene& scene, entt::entity entity, const json& object) {
    readLightingSettings(scene, entity, object);
    readGIVolume(scene, entity, object);
}

void copyGIVolume(Scene& scene, entt::entity source, entt::entity target) {
    if (const GIVolumeComponent* volume = scene.registry.try_get<GIVolumeComponent>(source)) {
        const GIVolumeComponent value = *volume; // copied out first: adding may move the source's component
        scene.registry.emplace_or_replace<GIVolumeComponent>(target, value);
    }
}

void loadBuiltLighting(Scene& scene, const std::string& levelPath) {
    scene.levelPath = levelPath;
    scene.builtLighting = loadBuiltData(levelPath);
    if (const BuiltData* data = scene.builtLighting.get())
        Log::print(0, "LogRender", "Built lighting of %s: %zu lightmaps, %lld baked probes (%s, %s)",
                   std::filesystem::path(levelPath).filename().string().c_str(), data->lightmaps.size(),
                   static_cast<long long>(data->probeCount()), data->quality.c_str(), data->builtAt.c_str());
}

void saveBuiltLightingAs(Scene& scene, const std::string& newPath) {
    namespace fs = std::filesystem;
    const bool hasPath = !scene.levelPath.empty();
    const bool isOther =
        hasPath && fs::path(newPath).lexically_normal() != fs::path(scene.levelPath).lexically_normal();
    const bool isBackup = fs::path(newPath).filename().string().find("-backup-") != std::string::npos;
    if (!hasPath || isOther) {
        const std::string folder = builtDataFolder(newPath);
        std::error_code error;
        const bool jsonThere = fs::exists(fs::path(folder) / "Lighting.json", error);
        if (!isBackup) {
            std::string failure;
            if (scene.builtLighting) {
                if (!saveBuiltData(*scene.builtLighting, newPath, &failure))
                    Log::print(1, "LogRender", "Save As: the built lighting could not go with the level: %s",
                               failure.c_str());
            } else if (jsonThere) {
                clearBuiltFiles(folder);
            }
        } else if (scene.builtLighting && !jsonThere) {
            saveBuiltData(*scene.builtLighting, newPath);
        }
    }
    scene.keepSavedLevelPath(newPath);
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.lightingSettings.write = writeLighting;
    hooks.lightingSettings.read = readLighting;
    hooks.lightingSettings.copy = copyGIVolume;
    hooks.afterLevelOpened = loadBuiltLighting;
    hooks.afterLevelSaved = saveBuiltLightingAs;
}

} // namespace Lighting
