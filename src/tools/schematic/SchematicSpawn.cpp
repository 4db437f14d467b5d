// Construction of actors from Schematic classes.

#include "tools/schematic/SchematicSpawn.h"

#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "scene/Components.h"
#include "scene/Scene.h"
#include "scene/SchematicComponents.h"
#include "tools/actors/ActorComponents.h"
#include "tools/actors/ActorTools.h"
#include "tools/schematic/SchematicClass.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_set>

namespace Schematic {

namespace {

constexpr int kMostPasses = 16;

/// The class's name, or its file's stem; with 2, 3, ... appended while an actor bears it.
std::string uniqueActorName(Scene& scene, const Class& cls) {
    std::string base = cls.asset.name;
    if (base.empty()) base = std::filesystem::path(cls.path).stem().string();
    // The names that could clash (the base, or the base and digits), gathered in one walk over the actors: a
    // look-up per tried number would walk them all each time.
    std::unordered_set<std::string> taken;
    for (auto [entity, name] : scene.registry.view<NameComponent>().each()) {
        const std::string& text = name.name;
        if (text.size() >= base.size() && text.compare(0, base.size(), base) == 0 &&
            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(base.size()), text.end(),
                        [](char c) { return c >= '0' && c <= '9'; }))
            taken.insert(text);
    }
    if (!taken.count(base)) return base;
    for (unsigned long long n = 2;; ++n) {
        std::string candidate = base + std::to_string(n);
        if (!taken.count(candidate)) return candidate;
    }
}

/// An array of at least three values as a vector; values that are no number read `missing`. Else `fallback`.
glm::vec3 readTriple(const nlohmann::json& value, float missing, const glm::vec3& fallback) {
    if (!value.is_array() || value.size() < 3) return fallback;
    glm::vec3 out;
    for (int i = 0; i < 3; ++i) out[i] = value[i].is_number() ? Json::floatOf(value[i]) : missing;
    return out;
}

nlohmann::json memberOr(const nlohmann::json& object, const char* key) {
    if (!object.is_object()) return nlohmann::json::object();
    const auto found = object.find(key);
    return found == object.end() ? nlohmann::json::object() : *found;
}

/// The parent entity of an entry in this pass, or the null entity when the entry waits for a later pass.
entt::entity chooseParent(const KGraph::Component& entry, const std::map<std::string, entt::entity>& made,
                          const std::vector<const KGraph::Component*>& pending, bool lastPass, entt::entity actor) {
    if (const auto found = made.find(entry.parent); found != made.end()) return found->second;
    if (lastPass || entry.parent.empty()) return actor;
    for (const KGraph::Component* other : pending) {
        if (other->name == entry.parent) return entt::null;
    }
    return actor;
}

/// Makes one part; the null entity when the scene refuses its record (logged).
entt::entity makePart(Scene& scene, const Class& cls, const KGraph::Component& entry, const std::string& prefix,
                      std::uint64_t owner, entt::entity parent) {
    nlohmann::json record = stripActorKeys(entry.actor.is_object() ? entry.actor : nlohmann::json::object());
    record["name"] = prefix + "." + entry.name;
    const nlohmann::json offset = memberOr(entry.actor, "transform");
    entt::entity part = entt::null;
    try {
        part = scene.entityFromJson(record, false);
    } catch (const std::exception& error) {
        Log::print(1, "LogScript", "Schematic %s: the component %s cannot be made (%s)", cls.path.c_str(),
                   entry.name.c_str(), error.what());
        return entt::null;
    }
    AttachComponent attach;
    const IdComponent* parentId = scene.registry.try_get<IdComponent>(parent);
    attach.parent = parentId ? parentId->uid : 0;
    attach.position = readTriple(memberOr(offset, "position"), 0.0f, glm::vec3(0.0f));
    attach.rotation = readTriple(memberOr(offset, "rotation"), 0.0f, glm::vec3(0.0f));
    attach.scale = readScale(offset, glm::vec3(1.0f));
    scene.registry.emplace_or_replace<AttachComponent>(part, attach);
    scene.registry.emplace_or_replace<SchematicPartComponent>(part, SchematicPartComponent{owner, entry.name, false});
    return part;
}

} // namespace

const KGraph::Component* rootEntry(const std::vector<KGraph::Component>& components) {
    for (const KGraph::Component& c : components) {
        if (c.parent.empty()) return &c;
    }
    return components.empty() ? nullptr : &components.front();
}

glm::vec3 readScale(const nlohmann::json& transform, const glm::vec3& fallback) {
    if (!transform.is_object()) return fallback;
    const auto scale = transform.find("scale");
    return scale == transform.end() ? fallback : readTriple(*scale, 1.0f, fallback);
}

nlohmann::json rootRecord(const Class& cls, const nlohmann::json& actorRecord) {
    const KGraph::Component* root = rootEntry(cls.components);
    nlohmann::json record =
        root && root->actor.is_object() ? stripActorKeys(root->actor) : nlohmann::json::object();
    record.erase("script");
    if (actorRecord.is_object()) {
        for (const std::string& key : actorKeys()) {
            if (const auto found = actorRecord.find(key); found != actorRecord.end()) record[key] = *found;
        }
    }
    nlohmann::json properties = nlohmann::json::object();
    if (const auto script = actorRecord.is_object() ? actorRecord.find("script") : actorRecord.end();
        actorRecord.is_object() && script != actorRecord.end() && script->is_object()) {
        if (const auto found = script->find("properties"); found != script->end() && found->is_object())
            properties = *found;
    }
    record["script"] = {{"file", cls.path}, {"properties", std::move(properties)}};
    record.erase("schematic");
    return record;
}

void markActor(Scene& scene, entt::entity actor, const SchematicComponent& marker) {
    scene.registry.emplace_or_replace<SchematicComponent>(actor, marker);
}

void makeComponents(Scene& scene, entt::entity actor, const Class& cls) {
    const IdComponent* id = scene.registry.try_get<IdComponent>(actor);
    const std::uint64_t owner = id ? id->uid : 0;
    const NameComponent* name = scene.registry.try_get<NameComponent>(actor);
    const std::string prefix = name ? name->name : std::string();
    const KGraph::Component* root = rootEntry(cls.components);
    std::map<std::string, entt::entity> made;
    std::vector<entt::entity> parts;
    if (root) made[root->name] = actor;
    std::vector<const KGraph::Component*> pending;
    for (const KGraph::Component& c : cls.components) {
        if (&c != root) pending.push_back(&c);
    }
    for (int passesLeft = kMostPasses; !pending.empty() && passesLeft > 0; --passesLeft) {
        std::vector<const KGraph::Component*> deferred;
        for (const KGraph::Component* entry : pending) {
            const entt::entity parent = chooseParent(*entry, made, pending, passesLeft == 1, actor);
            if (parent == entt::null) {
                deferred.push_back(entry);
                continue;
            }
            const entt::entity part = makePart(scene, cls, *entry, prefix, owner, parent);
            if (part == entt::null) continue;
            made[entry->name] = part;
            parts.push_back(part);
        }
        pending = std::move(deferred);
    }
    // The new parts are placed on their parents; the rest of the scene's attachments are the frame's own pass.
    (void)ActorTools::updateAttachmentsOf(scene, parts);
}

entt::entity spawnFromClass(Scene& scene, const Class& cls, const glm::vec3& position, float yaw,
                            const nlohmann::json& properties) {
    const KGraph::Component* root = rootEntry(cls.components);
    const glm::vec3 scale = root ? readScale(memberOr(root->actor, "transform"), glm::vec3(1.0f)) : glm::vec3(1.0f);
    const nlohmann::json actorRecord = {
        {"name", uniqueActorName(scene, cls)},
        {"transform", transformJson(position, glm::vec3(0.0f, yaw, 0.0f), scale)},
        {"script", {{"properties", properties.is_object() ? properties : nlohmann::json::object()}}}};
    entt::entity actor = entt::null;
    try {
        actor = scene.entityFromJson(rootRecord(cls, actorRecord), false);
    } catch (const std::exception& error) {
        Log::print(1, "LogScript", "Schematic %s: the root component cannot be made (%s)", cls.path.c_str(),
                   error.what());
        return entt::null;
    }
    markActor(scene, actor, SchematicComponent{cls.path, cls.revision});
    makeComponents(scene, actor, cls);
    return actor;
}

} // namespace Schematic
