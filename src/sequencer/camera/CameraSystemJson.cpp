// The camera system's part of the entity object: gameplay cameras with every mode written out in full, and camera
// shake sources. Play state (a requested mode, a playing shake's id) is never written and never copied.

#include "sequencer/camera/CameraSystemJson.h"

#include "scene/Scene.h"
#include "scene/SceneHooks.h"
#include "sequencer/camera/CameraModes.h"
#include "sequencer/camera/CameraShake.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace CameraSystem {
namespace {

/// The float members of a shake source's object.
struct SourceFloat {
    const char* key;
    float CameraShakeSourceComponent::*member;
};
constexpr SourceFloat kSourceFloats[] = {{"innerRadius", &CameraShakeSourceComponent::innerRadius},
                                         {"outerRadius", &CameraShakeSourceComponent::outerRadius},
                                         {"falloff", &CameraShakeSourceComponent::falloff},
                                         {"scale", &CameraShakeSourceComponent::scale}};

void readGameplayCamera(const json& value, GameplayCameraComponent& component) {
    component = GameplayCameraComponent();
    if (auto found = value.find("enabled"); found != value.end()) {
        component.enabled = found->get<bool>();
    }
    if (auto found = value.find("modes"); found != value.end() && found->is_array()) {
        for (const json& element : *found) {
            component.modes.push_back(CameraMode::fromJson(element));
        }
    }
}

void readShakeSource(const json& value, CameraShakeSourceComponent& source) {
    source = CameraShakeSourceComponent();
    if (auto found = value.find("shake"); found != value.end()) {
        source.shake = found->get<std::string>();
    }
    for (const SourceFloat& entry : kSourceFloats) {
        if (auto found = value.find(entry.key); found != value.end()) {
            source.*entry.member = found->get<float>();
        }
    }
    if (auto found = value.find("autoPlay"); found != value.end()) {
        source.autoPlay = found->get<bool>();
    }
}

} // namespace

void writeCameraComponents(Scene& scene, entt::entity actor, json& object) {
    if (const auto* camera = scene.registry.try_get<GameplayCameraComponent>(actor)) {
        json modes(json::value_t::array);
        for (const CameraMode& mode : camera->modes) {
            modes.push_back(mode.toJson());
        }
        object["gameplayCamera"] = json{{"enabled", camera->enabled}, {"modes", std::move(modes)}};
    }
    if (const auto* source = scene.registry.try_get<CameraShakeSourceComponent>(actor)) {
        json o(json::value_t::object);
        o["shake"] = source->shake;
        for (const SourceFloat& entry : kSourceFloats) {
            o[entry.key] = double(source->*entry.member);
        }
        o["autoPlay"] = source->autoPlay;
        object["cameraShakeSource"] = std::move(o);
    }
}

void readCameraComponents(Scene& scene, entt::entity actor, const json& object) {
    if (!object.is_object()) {
        return;
    }
    if (auto found = object.find("gameplayCamera"); found != object.end() && found->is_object()) {
        GameplayCameraComponent component;
        readGameplayCamera(*found, component);
        scene.registry.emplace_or_replace<GameplayCameraComponent>(actor, std::move(component));
    }
    if (auto found = object.find("cameraShakeSource"); found != object.end() && found->is_object()) {
        CameraShakeSourceComponent source;
        readShakeSource(*found, source);
        scene.registry.emplace_or_replace<CameraShakeSourceComponent>(actor, std::move(source));
    }
}

void copyCameraComponents(Scene& scene, entt::entity source, entt::entity target) {
    auto& registry = scene.registry;
    if (const auto* camera = registry.try_get<GameplayCameraComponent>(source)) {
        GameplayCameraComponent copy = *camera;
        copy.requestedMode.clear();
        registry.emplace_or_replace<GameplayCameraComponent>(target, std::move(copy));
    }
    if (const auto* shake = registry.try_get<CameraShakeSourceComponent>(source)) {
        CameraShakeSourceComponent copy = *shake;
        copy.shakeId = 0;
        registry.emplace_or_replace<CameraShakeSourceComponent>(target, std::move(copy));
    }
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.cameraSystem.write = writeCameraComponents;
    hooks.cameraSystem.read = readCameraComponents;
    hooks.cameraSystem.copy = copyCameraComponents;
}

} // namespace CameraSystem
