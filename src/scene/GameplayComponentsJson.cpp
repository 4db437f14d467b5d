// The entity-object form of the gameplay components: tags, replication, behaviour trees, triggers,
// interactables, openables, wandering AI and scripts.
//
// Settings are written whole, every key every time, except the tag list, which an actor without tags leaves out.
// Readers are lenient about shapes they do not know: "tags" that is not a list, a trigger size or hinge that is
// not a list of exactly three, and script properties that are not an object are passed over; values of the wrong
// type inside what is read fail with the JSON library's errors. Play state (who is inside a trigger, the
// wandering path and timers, the network layer's members) never reaches the file.

#include "scene/ComponentFields.h"
#include "scene/GameComponentsJson.h"
#include "scene/GameplayComponents.h"
#include "scene/JsonValues.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"

using ComponentFields::Field;
using ComponentFields::readFields;
using ComponentFields::writeFields;
using nlohmann::json;
using SceneJson::member;

namespace SceneComponentsJson {
namespace {

using Replicated = ReplicatedComponent;

void readDormancy(const json& object, const char* key, Replicated& replicated) {
    replicated.dormancy = valueByte(object, key, 0, 0, 2);
}

constexpr Field<Replicated> kReplicated[] = {{"replicates", &Replicated::replicates},
                                             {"replicateMovement", &Replicated::replicateMovement},
                                             {"netUpdateFrequency", &Replicated::netUpdateFrequency},
                                             {"netCullDistance", &Replicated::netCullDistance},
                                             {"alwaysRelevant", &Replicated::alwaysRelevant},
                                             {"onlyRelevantToOwner", &Replicated::onlyRelevantToOwner},
                                             {"netPriority", &Replicated::netPriority},
                                             {"dormancy", &Replicated::dormancy, readDormancy}};

using Tree = BehaviorTreeComponent;
constexpr Field<Tree> kBehaviorTree[] = {
    {"tree", &Tree::tree}, {"enabled", &Tree::enabled}, {"interval", &Tree::interval}};

/// A list of exactly three numbers replaces the vector; anything else under the key leaves it.
template <typename C, glm::vec3 C::*M> void readTriple(const json& object, const char* key, C& component) {
    Scene::readTriple(object, key, component.*M);
}

using Trigger = TriggerComponent;
constexpr Field<Trigger> kTrigger[] = {
    {"shape", &Trigger::shape},     {"tag", &Trigger::tag},
    {"enabled", &Trigger::enabled}, {"once", &Trigger::once},
    {"measure", &Trigger::measure}, {"size", &Trigger::size, readTriple<Trigger, &Trigger::size>}};

using Interactable = InteractableComponent;
constexpr Field<Interactable> kInteractable[] = {{"prompt", &Interactable::prompt},
                                                 {"holdSeconds", &Interactable::holdSeconds},
                                                 {"reach", &Interactable::reach},
                                                 {"enabled", &Interactable::enabled},
                                                 {"once", &Interactable::once}};

using Openable = OpenableComponent;
constexpr Field<Openable> kOpenable[] = {
    {"axis", &Openable::axis},
    {"rim", &Openable::rim},
    {"angle", &Openable::angle},
    {"seconds", &Openable::seconds},
    {"hinge", &Openable::hinge, readTriple<Openable, &Openable::hinge>},
    {"hingeAxis", &Openable::hingeAxis, readTriple<Openable, &Openable::hingeAxis>}};

using Wander = WanderAIComponent;
constexpr Field<Wander> kWanderAI[] = {{"radius", &Wander::radius},
                                       {"walkSpeed", &Wander::walkSpeed},
                                       {"runSpeed", &Wander::runSpeed},
                                       {"idleClip", &Wander::idleClip},
                                       {"walkClip", &Wander::walkClip},
                                       {"runClip", &Wander::runClip},
                                       {"animWalkSpeed", &Wander::animWalkSpeed},
                                       {"animRunSpeed", &Wander::animRunSpeed}};

/// Writes the component of type C under `key` when the actor carries one.
template <typename C>
void writeTable(Scene& scene, entt::entity entity, const char* key, ComponentFields::FieldTable<C> fields,
                json& object) {
    if (const C* component = scene.registry.try_get<C>(entity)) {
        writeFields(*component, fields, object[key]);
    }
}

/// Adds a component of type C with its defaults and reads `key` into it when the object holds that key.
template <typename C>
void readTable(Scene& scene, entt::entity entity, const char* key, ComponentFields::FieldTable<C> fields,
               const json& object) {
    if (const json* value = member(object, key)) {
        readFields(*value, scene.registry.emplace<C>(entity), fields);
    }
}

} // namespace

void writeReplicated(Scene& scene, entt::entity entity, json& object) {
    writeTable<Replicated>(scene, entity, "replicated", kReplicated, object);
}

void writeTags(Scene& scene, entt::entity entity, json& object) {
    const TagsComponent* tags = scene.registry.try_get<TagsComponent>(entity);
    if (tags && !tags->tags.empty()) {
        object["tags"] = tags->tags;
    }
}

void writeBehaviorTree(Scene& scene, entt::entity entity, json& object) {
    writeTable<Tree>(scene, entity, "behaviorTree", kBehaviorTree, object);
}

void writeTriggerInteractableOpenable(Scene& scene, entt::entity entity, json& object) {
    writeTable<Trigger>(scene, entity, "trigger", kTrigger, object);
    writeTable<Interactable>(scene, entity, "interactable", kInteractable, object);
    writeTable<Openable>(scene, entity, "openable", kOpenable, object);
}

void writeScript(Scene& scene, entt::entity entity, json& object) {
    if (const ScriptComponent* script = scene.registry.try_get<ScriptComponent>(entity)) {
        json& o = object["script"];
        o["file"] = script->file;
        o["properties"] = script->properties;
    }
}

void writeWanderAI(Scene& scene, entt::entity entity, json& object) {
    writeTable<Wander>(scene, entity, "wanderAI", kWanderAI, object);
}

void readBehaviorTree(Scene& scene, entt::entity entity, const json& object) {
    readTable<Tree>(scene, entity, "behaviorTree", kBehaviorTree, object);
}

void readTags(Scene& scene, entt::entity entity, const json& object) {
    const json* value = member(object, "tags");
    if (!value || !value->is_array()) {
        return;
    }
    TagsComponent tags;
    tags.tags.reserve(value->size());
    for (const json& tag : *value) {
        tags.tags.push_back(tag.get<std::string>());
    }
    scene.registry.emplace<TagsComponent>(entity, std::move(tags));
}

void readTriggerInteractableOpenable(Scene& scene, entt::entity entity, const json& object) {
    readTable<Trigger>(scene, entity, "trigger", kTrigger, object);
    readTable<Interactable>(scene, entity, "interactable", kInteractable, object);
    readTable<Openable>(scene, entity, "openable", kOpenable, object);
}

void readReplicated(Scene& scene, entt::entity entity, const json& object) {
    readTable<Replicated>(scene, entity, "replicated", kReplicated, object);
}

void readScript(Scene& scene, entt::entity entity, const json& object) {
    const json* value = member(object, "script");
    if (!value) {
        return;
    }
    ScriptComponent& script = scene.registry.emplace<ScriptComponent>(entity);
    Scene::readString(*value, "file", script.file);
    const json* properties = member(*value, "properties");
    if (properties && properties->is_object()) {
        script.properties = *properties;
    }
}

void readWanderAI(Scene& scene, entt::entity entity, const json& object) {
    readTable<Wander>(scene, entity, "wanderAI", kWanderAI, object);
}

} // namespace SceneComponentsJson
