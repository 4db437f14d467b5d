// The animation components in level and prefab files, their copies, and the scene hooks that carry them.
//
// "animGraph" holds the graph component's six settings ("graph" and "enabled" always, the other paths and the
// root-motion mode only when set); "socketAttach" holds the parent's uid, the socket and the two offsets. Reading
// replaces the component with a fresh one before applying the keys, so a read always drops a running instance; a
// value that is not an object leaves the component alone. A copy of an actor gets its own instance on its first
// update.

#include "anim/runtime/AnimComponents.h"

#include "anim/AnimGraphRecords.h"
#include "anim/AnimInstance.h"
#include "anim/AnimJson.h"
#include "core/JsonNumbers.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <nlohmann/json.hpp>

namespace Anim {

using json = nlohmann::json;

namespace {

template <typename T> void readIf(const json& object, const char* key, T& field) {
    auto found = object.find(key);
    if (found != object.end())
        field = found->get<T>();
}

std::uint64_t uidOf(const json& value) {
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer())
        return 0; // a negative uid names no actor
    return Json::saturated<std::uint64_t>(value.get<double>()); // the type error for a non-number
}

} // namespace

void writeAnimationComponents(Scene& scene, entt::entity entity, json& object) {
    if (const auto* graph = scene.registry.try_get<AnimGraphComponent>(entity)) {
        json j = json::object();
        j["graph"] = graph->graph;
        j["enabled"] = graph->enabled;
        if (!graph->skeleton.empty())
            j["skeleton"] = graph->skeleton;
        if (!graph->ikRig.empty())
            j["ikRig"] = graph->ikRig;
        if (!graph->physicsAsset.empty())
            j["physicsAsset"] = graph->physicsAsset;
        if (!graph->rootMotion.empty())
            j["rootMotion"] = graph->rootMotion;
        object["animGraph"] = std::move(j);
    }
    if (const auto* link = scene.registry.try_get<SocketAttachComponent>(entity)) {
        object["socketAttach"] = {{"parent", link->parent},
                                  {"socket", link->socket},
                                  {"position", vec3ToJson(link->position)},
                                  {"rotation", vec3ToJson(link->rotation)}};
    }
}

void readAnimationComponents(Scene& scene, entt::entity entity, const json& object) {
    if (!object.is_object())
        return;
    if (auto found = object.find("animGraph"); found != object.end() && found->is_object()) {
        auto& graph = scene.registry.emplace_or_replace<AnimGraphComponent>(entity);
        readIf(*found, "graph", graph.graph);
        readIf(*found, "enabled", graph.enabled);
        readIf(*found, "skeleton", graph.skeleton);
        readIf(*found, "ikRig", graph.ikRig);
        readIf(*found, "physicsAsset", graph.physicsAsset);
        readIf(*found, "rootMotion", graph.rootMotion);
    }
    if (auto found = object.find("socketAttach"); found != object.end() && found->is_object()) {
        auto& link = scene.registry.emplace_or_replace<SocketAttachComponent>(entity);
        if (auto parent = found->find("parent"); parent != found->end())
            link.parent = uidOf(*parent);
        readIf(*found, "socket", link.socket);
        if (auto position = found->find("position"); position != found->end())
            link.position = vec3FromJson(*position, glm::vec3(0.0f));
        if (auto rotation = found->find("rotation"); rotation != found->end())
            link.rotation = vec3FromJson(*rotation, glm::vec3(0.0f));
    }
}

void copyAnimationComponents(Scene& scene, entt::entity source, entt::entity target) {
    entt::registry& registry = scene.registry;
    if (const auto* graph = registry.try_get<AnimGraphComponent>(source)) {
        AnimGraphComponent copy = *graph;
        copy.instance.reset();
        copy.instanceGraph.clear();
        copy.instanceSkeleton.clear();
        copy.hasRootMotion = false;
        registry.emplace_or_replace<AnimGraphComponent>(target, std::move(copy));
    }
    if (const auto* link = registry.try_get<SocketAttachComponent>(source)) {
        SocketAttachComponent copy = *link;
        registry.emplace_or_replace<SocketAttachComponent>(target, std::move(copy));
    }
}

bool hasActiveGraph(Scene& scene, entt::entity entity) {
    if (!scene.registry.valid(entity))
        return false;
    const auto* graph = scene.registry.try_get<AnimGraphComponent>(entity);
    if (!graph || !graph->enabled || graph->graph.empty())
        return false;
    if (!scene.registry.all_of<SkeletalMeshComponent>(entity))
        return false;
    return loadGraph(graph->graph) != nullptr;
}

bool rootMotionOf(Scene& scene, entt::entity entity, glm::vec3& translation, float& yaw, float& deltaTime) {
    if (!scene.registry.valid(entity))
        return false;
    const auto* graph = scene.registry.try_get<AnimGraphComponent>(entity);
    if (!graph || !graph->hasRootMotion)
        return false;
    translation = graph->rootMotionTranslation;
    yaw = graph->rootMotionYaw;
    deltaTime = graph->rootMotionDeltaTime;
    return true;
}

} // namespace Anim
