// Owners, parts and construction runs of Schematic actors.

#include "tools/schematic/SchematicActors.h"

#include "gameplay/GameWorld.h"
#include "scene/Components.h"
#include "scene/PartitionState.h"
#include "scene/Scene.h"
#include "scene/SchematicComponents.h"
#include "script/ScriptSystem.h"
#include "tools/actors/ActorComponents.h"
#include "tools/actors/ActorTools.h"

#include <algorithm>

namespace Schematic {

namespace {

constexpr int kMostExamined = 64;

std::uint64_t uidOf(const Scene& scene, entt::entity entity) {
    const IdComponent* id = scene.registry.try_get<IdComponent>(entity);
    return id ? id->uid : 0;
}

/// Whether the world is in play on this scene as the script system's current one.
bool playsScene(GameWorld* world, Scene& scene) {
    return world != nullptr && world->scene == &scene && ScriptSystem::currentScene() == &scene;
}

} // namespace

entt::entity ownerOf(Scene& scene, entt::entity entity) {
    auto& registry = scene.registry;
    if (entity == entt::null || !registry.valid(entity)) return entt::null;
    for (int examined = 1;; ++examined) {
        if (!registry.valid(entity)) return entt::null;
        if (registry.all_of<SchematicComponent>(entity)) return entity;
        const auto* part = registry.try_get<SchematicPartComponent>(entity);
        if (part == nullptr) return entt::null;
        if (part->owner != 0) {
            const entt::entity owner = scene.findByUid(part->owner);
            if (owner != entt::null && registry.all_of<SchematicComponent>(owner)) return owner;
        }
        const auto* attach = registry.try_get<AttachComponent>(entity);
        if (attach == nullptr || attach->parent == 0) return entt::null;
        const entt::entity parent = scene.findByUid(attach->parent);
        if (parent == entt::null || examined >= kMostExamined) return entt::null;
        entity = parent;
    }
}

std::string classOf(Scene& scene, entt::entity entity) {
    const entt::entity owner = ownerOf(scene, entity);
    return owner == entt::null ? std::string() : scene.registry.get<SchematicComponent>(owner).file;
}

std::vector<entt::entity> partsOf(Scene& scene, entt::entity actor, bool includeConstructed) {
    std::vector<entt::entity> parts;
    if (!scene.registry.valid(actor)) return parts;
    // A one-component view walks the storage from its last packed entry to its first.
    for (auto [entity, part] : scene.registry.view<SchematicPartComponent>().each()) {
        if ((includeConstructed || !part.constructed) && ownerOf(scene, entity) == actor) parts.push_back(entity);
    }
    return parts;
}

std::vector<entt::entity> actorsOfClass(Scene& scene, const std::string& path) {
    std::vector<entt::entity> actors;
    for (auto [entity, made] : scene.registry.view<SchematicComponent>().each()) {
        if (path.empty() || made.file == path) actors.push_back(entity);
    }
    std::sort(actors.begin(), actors.end(),
              [&scene](entt::entity a, entt::entity b) { return uidOf(scene, a) < uidOf(scene, b); });
    return actors;
}

CaptureStack& captureStack() {
    static CaptureStack stack;
    return stack;
}

void captureCreated(entt::registry&, entt::entity entity) {
    CaptureStack& stack = captureStack();
    if (!stack.lists.empty()) stack.lists.back().push_back(entity);
}

void beginConstruction(Scene& scene, entt::entity actor) {
    GameWorld* world = ScriptSystem::currentWorld();
    for (entt::entity part : partsOf(scene, actor, true)) {
        if (!scene.registry.valid(part) || !scene.registry.get<SchematicPartComponent>(part).constructed) continue;
        if (playsScene(world, scene)) {
            world->destroyActor(scene, part); // its physics bodies go too
        } else {
            scene.destroyEntity(part);
        }
    }
    CaptureStack& stack = captureStack();
    if (stack.lists.empty()) {
        scene.registry.on_construct<IdComponent>().connect<&captureCreated>();
        stack.registry = &scene.registry;
    }
    stack.lists.emplace_back();
}

void endConstruction(Scene& scene, entt::entity actor, GameWorld* world) {
    CaptureStack& stack = captureStack();
    if (stack.lists.empty()) return;
    const std::vector<entt::entity> captured = std::move(stack.lists.back());
    stack.lists.pop_back();
    if (stack.lists.empty() && stack.registry != nullptr) {
        stack.registry->on_construct<IdComponent>().disconnect<&captureCreated>();
        stack.registry = nullptr;
    }
    auto& registry = scene.registry;
    if (!registry.valid(actor)) return;
    const std::uint64_t owner = uidOf(scene, actor);
    std::vector<entt::entity> made;
    for (entt::entity entity : captured) {
        if (entity == actor || !registry.valid(entity) || registry.all_of<SchematicPartComponent>(entity)) continue;
        made.push_back(entity);
        const NameComponent* name = registry.try_get<NameComponent>(entity);
        registry.emplace<SchematicPartComponent>(entity, SchematicPartComponent{owner, name ? name->name : "", true});
        registry.emplace_or_replace<World::TransientComponent>(entity);
        if (!registry.all_of<AttachComponent>(entity)) ActorTools::attach(scene, entity, actor);
    }
    if (world != nullptr && world->scene != nullptr && !made.empty()) world->beginActors(scene, made);
}

} // namespace Schematic
