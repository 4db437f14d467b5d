// Fuzzes writing components by name: the input is a JSON text whose members are written, as values of the
// component of their name, onto an actor that already has a few components; every known component name also gets
// the whole document. A write never throws, answers a message or nothing, and a failed write leaves the actor's
// entity object as it was.

#include "scene/gameplay/data/Components.h"
#include "scene/gameplay/data/ComponentJson.h"

#include "core/JsonParse.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/SceneHooks.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

const bool hooksRegistered = [] {
    GameFramework::registerSceneHooks(Scene::hooks());
    return true;
}();

constexpr const char* kNames[] = {"staticMesh", "camera", "tags", "trigger", "interactable", "pointLight",
                                  "script", "transform", "rigidBody", "inventory", "pickup", "nothing"};

void writeChecked(Scene& scene, entt::entity actor, const std::string& name, const nlohmann::json& value) {
    const nlohmann::json before = scene.writeEntity(actor);
    const std::string message = Components::write(scene, actor, name, value);
    if (!message.empty() && scene.writeEntity(actor) != before) {
        std::abort();
    }
    (void)Components::read(scene, actor, name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    (void)hooksRegistered;
    nlohmann::json document;
    std::string error;
    if (!Json::parse(std::string_view(reinterpret_cast<const char*>(bytes), size), document, error)) {
        return 0;
    }
    Scene scene;
    const entt::entity actor = scene.createEntity("Fuzzed");
    scene.registry.emplace<StaticMeshComponent>(actor);
    scene.registry.emplace<CameraComponent>(actor);
    scene.registry.emplace<TagsComponent>(actor).tags = {"A"};
    if (document.is_object()) {
        for (const auto& [name, value] : document.items()) {
            writeChecked(scene, actor, name, value);
        }
    }
    for (const char* name : kNames) {
        writeChecked(scene, actor, name, document);
        (void)Components::remove(scene, actor, name);
    }
    return 0;
}
