// Writing an actor back into its class.

#include "tools/schematic/SchematicWriteBack.h"

#include "scene/Components.h"
#include "scene/Scene.h"
#include "scene/SchematicComponents.h"
#include "scene/ScriptComponent.h"
#include "script/graph/GraphClasses.h"
#include "script/graph/GraphModel.h"
#include "tools/actors/ActorComponents.h"
#include "tools/schematic/Schematic.h"
#include "tools/schematic/SchematicActors.h"
#include "tools/schematic/SchematicSpawn.h"

#include <nlohmann/json.hpp>

#include <map>
#include <set>

namespace Schematic {

namespace {

std::uint64_t uidOf(const Scene& scene, entt::entity entity) {
    const IdComponent* id = scene.registry.try_get<IdComponent>(entity);
    return id ? id->uid : 0;
}

bool readsAncestor(const std::string& path, KGraph::Asset& out) {
    return KGraph::loadGraphFile(path, out);
}

} // namespace

nlohmann::json partRecord(Scene& scene, entt::entity actor, entt::entity entity, const nlohmann::json& defaultTransform) {
    nlohmann::json record = stripActorKeys(scene.writeEntity(entity));
    record.erase("script");
    if (entity != actor) {
        if (const ScriptComponent* script = scene.registry.try_get<ScriptComponent>(entity))
            record["script"] = {{"file", script->file}, {"properties", script->properties}};
    }
    const AttachComponent* attach = entity != actor ? scene.registry.try_get<AttachComponent>(entity) : nullptr;
    if (attach != nullptr) {
        record["transform"] = transformJson(attach->position, attach->rotation, attach->scale);
    } else if (defaultTransform.is_object() && !defaultTransform.empty()) {
        record["transform"] = defaultTransform;
    }
    return record;
}

nlohmann::json mergePatchDiff(const nlohmann::json& from, const nlohmann::json& to) {
    if (!from.is_object() || !to.is_object()) return to;
    nlohmann::json patch = nlohmann::json::object();
    for (const auto& item : to.items()) {
        const auto old = from.find(item.key());
        if (old == from.end()) {
            patch[item.key()] = item.value();
        } else if (*old != item.value()) {
            patch[item.key()] = old->is_object() && item.value().is_object() ? mergePatchDiff(*old, item.value())
                                                                              : item.value();
        }
    }
    for (const auto& item : from.items()) {
        if (!to.contains(item.key())) patch[item.key()] = nullptr;
    }
    return patch;
}

void storeComponentRecord(KGraph::Asset& asset, const std::string& name, const nlohmann::json& record) {
    for (KGraph::Component& own : asset.components) {
        if (own.name == name) {
            own.actor = record;
            return;
        }
    }
    for (const KGraph::Component& inherited : asset.inherited.components) {
        if (inherited.name != name) continue;
        const nlohmann::json patch = mergePatchDiff(inherited.actor, record);
        const bool empty = patch.is_null() || ((patch.is_object() || patch.is_array()) && patch.empty());
        if (!asset.component_overrides.is_object()) asset.component_overrides = nlohmann::json::object();
        if (empty) {
            asset.component_overrides.erase(name);
        } else {
            asset.component_overrides[name] = patch;
        }
        return;
    }
}

bool applyActorToClass(Scene& scene, entt::entity actor, KGraph::Asset& asset, std::string* error) {
    if (!scene.registry.valid(actor) || !scene.registry.all_of<SchematicComponent>(actor)) {
        if (error) *error = "not a copy of a Schematic class";
        return false;
    }
    if (!asset.resolved) KGraph::resolveInheritance(asset, readsAncestor);
    const std::vector<KGraph::Component> list = asset.allComponents();
    const KGraph::Component* root = rootEntry(list);
    const std::string rootName = root ? root->name : std::string();
    if (root) {
        const auto transform = root->actor.is_object() ? root->actor.find("transform") : root->actor.end();
        const nlohmann::json defaultTransform =
            root->actor.is_object() && transform != root->actor.end() ? *transform : nlohmann::json::object();
        storeComponentRecord(asset, rootName, partRecord(scene, actor, actor, defaultTransform));
    }
    std::set<std::string> names;
    for (const KGraph::Component& c : list) names.insert(c.name);
    std::map<std::uint64_t, std::string> componentOfUid{{uidOf(scene, actor), rootName}};
    for (entt::entity part : partsOf(scene, actor, false)) {
        const std::string& component = scene.registry.get<SchematicPartComponent>(part).component;
        componentOfUid[uidOf(scene, part)] = component;
        if (names.count(component))
            storeComponentRecord(asset, component, partRecord(scene, actor, part, nlohmann::json::object()));
    }
    std::vector<KGraph::Component> attached;
    for (auto [entity, attach] : scene.registry.view<AttachComponent>().each()) {
        if (scene.registry.any_of<SchematicPartComponent, SchematicComponent>(entity)) continue;
        const auto parent = componentOfUid.find(attach.parent);
        if (parent == componentOfUid.end()) continue;
        const NameComponent* name = scene.registry.try_get<NameComponent>(entity);
        std::string unique = asset.uniqueName(name ? name->name : std::string());
        while (names.count(unique)) unique += "_";
        names.insert(unique);
        attached.push_back({unique, parent->second, partRecord(scene, actor, entity, nlohmann::json::object())});
    }
    asset.components.insert(asset.components.end(), attached.begin(), attached.end());
    return true;
}

} // namespace Schematic
