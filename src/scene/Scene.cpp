// The scene: actors in a registry, found by uid.
//
// An actor is an entity with an IdComponent, a NameComponent and a TransformComponent, all three added by
// createEntity before it returns. Other components come and go freely through the public registry. The uid is the
// actor's persistent identity; handles (index and version) are only meaningful inside this registry and this run.
//
// Uid lookups are on the hot path of replication and sequence playback, so they go through a hash index held as a
// context variable of the registry (UidIndex). It is built lazily on the first findByUid by one pass over the
// IdComponent storage and then kept current by three listeners on that storage: construction and update map the
// uid to the entity (newest wins), destruction erases the entry only when it still names the dying entity. The
// index can go stale when a uid is written in place without a patch; a lookup checks the entry against the
// component and drops it when it no longer matches, and does not search further. Clearing the scene drops the
// index and its listeners with it: a level load then makes its actors without touching the index once each, and
// the next lookup builds it again in one pass.
//
// The uid counter (nextUid) stays above every uid createEntity handed out or was given since construction or the
// last clear, so loading a level (which makes every actor with its stored uid) leaves it above the level's uids.
// Entities are released, never deleted: destroyEntity and clear leave the storages and the index in place.

#include "scene/Scene.h"

#include "scene/LandscapeComponents.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <unordered_map>

namespace {

/// uid -> actor; a context variable of the scene's registry, read only by Scene::findByUid.
struct UidIndex {
    std::unordered_map<std::uint64_t, entt::entity> entries;
};

void mapUid(entt::registry& registry, entt::entity entity) {
    if (UidIndex* index = registry.ctx().find<UidIndex>()) {
        index->entries[registry.get<IdComponent>(entity).uid] = entity;
    }
}

void unmapUid(entt::registry& registry, entt::entity entity) {
    UidIndex* index = registry.ctx().find<UidIndex>();
    if (!index) {
        return;
    }
    auto found = index->entries.find(registry.get<IdComponent>(entity).uid);
    if (found != index->entries.end() && found->second == entity) {
        index->entries.erase(found);
    }
}

/// Removes the uid index and its three listeners; the next findByUid builds it again.
void dropUidIndex(entt::registry& registry) {
    if (registry.ctx().erase<UidIndex>()) {
        registry.on_construct<IdComponent>().disconnect<&mapUid>();
        registry.on_update<IdComponent>().disconnect<&mapUid>();
        registry.on_destroy<IdComponent>().disconnect<&unmapUid>();
    }
}

/// Frees a landscape's GPU data through the landscape code, when it is there.
void releaseLandscape(LandscapeComponent& land) {
    if (const auto& release = Scene::hooks().landscape.releaseChunks) {
        release(land);
    }
}

} // namespace

glm::mat4 TransformComponent::matrix() const {
    constexpr float kDegreesToRadians = 0.017453292f;
    const glm::vec3 half = rotation * (kDegreesToRadians * 0.5f);
    const float cx = std::cos(half.x), sx = std::sin(half.x);
    const float cy = std::cos(half.y), sy = std::sin(half.y);
    const float cz = std::cos(half.z), sz = std::sin(half.z);
    const glm::quat turn(cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
                         cx * cy * sz - sx * sy * cz);
    glm::mat4 result = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(turn);
    return glm::scale(result, scale);
}

Scene::Scene() = default;
Scene::~Scene() = default;

entt::entity Scene::createEntity(const std::string& actorName, std::uint64_t uid) {
    const entt::entity entity = registry.create();
    if (uid != 0) {
        if (uid + 1 > nextUid) {
            nextUid = uid + 1;
        }
    } else {
        uid = nextUid++;
    }
    registry.emplace<IdComponent>(entity, uid);
    registry.emplace<NameComponent>(entity, actorName);
    registry.emplace<TransformComponent>(entity);
    return entity;
}

void Scene::destroyEntity(entt::entity entity) {
    if (LandscapeComponent* land = registry.valid(entity) ? registry.try_get<LandscapeComponent>(entity) : nullptr) {
        releaseLandscape(*land);
    }
    // registry.destroy ignores handles that are not alive and walks the storages from the last made to the first.
    registry.destroy(entity);
}

void Scene::clear() {
    for (auto [entity, land] : registry.view<LandscapeComponent>().each()) {
        (void)entity;
        releaseLandscape(land);
    }
    dropUidIndex(registry);
    registry.clear();
    nightOverride = -1.0f;
    timeOfDayActive = false;
    sunAngles = glm::vec2(0.0f);
    sunStrength = 0.0f;
    sunColor = glm::vec3(1.0f);
    moonAngles = glm::vec2(0.0f);
    moonStrength = 0.0f;
    moonColor = glm::vec3(1.0f);
    nightLevel = 0.0f;
    moonWeight = 0.0f;
    partition = World::PartitionState();
    nextUid = 1;
    demoVersion = 0;
    environmentRemembered = false;
    builtLighting.reset();
}

entt::entity Scene::findByUid(std::uint64_t uid) {
    UidIndex* index = registry.ctx().find<UidIndex>();
    if (!index) {
        index = &registry.ctx().emplace<UidIndex>();
        const auto& ids = registry.storage<IdComponent>();
        index->entries.reserve(ids.size());
        // The walk runs from the last element to the first, so of two actors with one uid the earlier one stays.
        for (auto [entity, id] : ids.each()) {
            index->entries[id.uid] = entity;
        }
        registry.on_construct<IdComponent>().connect<&mapUid>();
        registry.on_update<IdComponent>().connect<&mapUid>();
        registry.on_destroy<IdComponent>().connect<&unmapUid>();
    }
    auto found = index->entries.find(uid);
    if (found == index->entries.end()) {
        return entt::null;
    }
    const entt::entity entity = found->second;
    if (registry.valid(entity)) {
        if (const IdComponent* id = registry.try_get<IdComponent>(entity); id && id->uid == uid) {
            return entity;
        }
    }
    index->entries.erase(found);
    return entt::null;
}

entt::entity Scene::findByName(const std::string& wanted) const {
    const auto* names = registry.storage<NameComponent>();
    if (!names || names->empty()) {
        return entt::null;
    }
    for (auto [entity, component] : names->each()) {
        if (component.name == wanted) {
            return entity;
        }
    }
    return entt::null;
}
