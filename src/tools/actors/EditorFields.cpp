// The actor tools' keys of an actor's entity object ("attach", "group", "lockMovement", "editorLayers"), their
// copy when an actor is duplicated, and the scene hooks through which the scene's entity code and its editor step
// reach them. Reading raises the JSON library's own type errors for wrongly typed values; every other mismatch (a
// key of another shape, a parent or group id of 0, a vector that is not three long) is passed over.

#include "tools/actors/ActorTools.h"

#include "scene/Scene.h"
#include "tools/actors/ActorComponents.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace ActorTools {

namespace {

using json = nlohmann::json;

json tripleJson(const glm::vec3& value) {
    return json::array({double(value.x), double(value.y), double(value.z)});
}

/// The three-number rule: only an array of exactly three elements is read, its numbers taken in order up to the
/// first element that is not one.
void readTriple(const json& object, const char* key, glm::vec3& field) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array() || found->size() != 3) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        const json& element = (*found)[std::size_t(i)];
        if (!element.is_number()) {
            return;
        }
        field[i] = element.get<float>();
    }
}

void readAttach(Scene& scene, entt::entity actor, const json& object) {
    const auto found = object.find("attach");
    if (found == object.end() || !found->is_object()) {
        return;
    }
    const std::uint64_t parent = found->value("parent", std::uint64_t(0));
    if (parent == 0) {
        return;
    }
    AttachComponent& attach = scene.registry.emplace_or_replace<AttachComponent>(actor);
    attach.parent = parent;
    readTriple(*found, "position", attach.position);
    readTriple(*found, "rotation", attach.rotation);
    readTriple(*found, "scale", attach.scale);
}

void readGroup(Scene& scene, entt::entity actor, const json& object) {
    const auto found = object.find("group");
    if (found == object.end() || !found->is_object()) {
        return;
    }
    const std::uint64_t id = found->value("id", std::uint64_t(0));
    if (id == 0) {
        return;
    }
    const bool locked = found->value("locked", true);
    scene.registry.emplace_or_replace<GroupComponent>(actor, GroupComponent{id, locked});
}

void readLock(Scene& scene, entt::entity actor, const json& object) {
    const auto found = object.find("lockMovement");
    if (found != object.end() && found->get<bool>()) {
        scene.registry.emplace_or_replace<MovementLockComponent>(actor, MovementLockComponent{true});
    }
}

void readLayers(Scene& scene, entt::entity actor, const json& object) {
    const auto found = object.find("editorLayers");
    if (found == object.end() || !found->is_array()) {
        return;
    }
    // Every element is checked before the component changes, so a wrong one leaves the actor as it was.
    std::vector<std::string> names;
    for (const json& element : *found) {
        names.push_back(element.get<std::string>());
    }
    scene.registry.get_or_emplace<LayersComponent>(actor).names = std::move(names);
}

} // namespace

void writeEditorFields(Scene& scene, entt::entity actor, nlohmann::json& object) {
    const entt::registry& registry = scene.registry;
    if (const AttachComponent* attach = registry.try_get<AttachComponent>(actor); attach && attach->parent != 0) {
        object["attach"] = json{{"parent", attach->parent},
                                {"position", tripleJson(attach->position)},
                                {"rotation", tripleJson(attach->rotation)},
                                {"scale", tripleJson(attach->scale)}};
    }
    if (const GroupComponent* group = registry.try_get<GroupComponent>(actor); group && group->id != 0) {
        object["group"] = json{{"id", group->id}, {"locked", group->locked}};
    }
    if (const MovementLockComponent* lock = registry.try_get<MovementLockComponent>(actor); lock && lock->locked) {
        object["lockMovement"] = true;
    }
    if (const LayersComponent* layers = registry.try_get<LayersComponent>(actor); layers && !layers->names.empty()) {
        object["editorLayers"] = layers->names;
    }
}

void readEditorFields(Scene& scene, entt::entity actor, const nlohmann::json& object) {
    if (!object.is_object()) {
        // The JSON library's own refusal (type error 306, "cannot use value() with ...").
        (void)object.value("attach", json());
    }
    readAttach(scene, actor, object);
    readGroup(scene, actor, object);
    readLock(scene, actor, object);
    readLayers(scene, actor, object);
}

void copyEditorFields(Scene& scene, entt::entity source, entt::entity copy) {
    entt::registry& registry = scene.registry;
    if (const AttachComponent* attach = registry.try_get<AttachComponent>(source)) {
        AttachComponent made = *attach;
        made.hasLast = true;
        made.lastPosition = glm::vec3(std::numeric_limits<float>::quiet_NaN());
        registry.emplace_or_replace<AttachComponent>(copy, made);
    }
    if (const GroupComponent* group = registry.try_get<GroupComponent>(source)) {
        const GroupComponent made = *group;
        registry.emplace_or_replace<GroupComponent>(copy, made);
    }
    if (const MovementLockComponent* lock = registry.try_get<MovementLockComponent>(source)) {
        const MovementLockComponent made = *lock;
        registry.emplace_or_replace<MovementLockComponent>(copy, made);
    }
    if (const LayersComponent* layers = registry.try_get<LayersComponent>(source)) {
        LayersComponent made = *layers;
        registry.emplace_or_replace<LayersComponent>(copy, std::move(made));
    }
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.actorTools.write = writeEditorFields;
    hooks.actorTools.read = readEditorFields;
    hooks.actorTools.copy = copyEditorFields;
    hooks.editorAnimation.placeAttachments = [](Scene& scene) { (void)updateAttachments(scene); };
}

} // namespace ActorTools
