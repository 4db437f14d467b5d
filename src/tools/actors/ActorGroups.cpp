// Editor groups, editor layers and movement locks. A group is nothing but the actors whose `GroupComponent`
// holds the same id; a layer is a name in actors' `LayersComponent` lists. Group ids come from files, so a new id
// never wraps to 0: past the highest 64-bit value the smallest free id is taken instead.

#include "tools/actors/ActorTools.h"

#include "scene/Scene.h"
#include "tools/actors/ActorComponents.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace ActorTools {

namespace {

std::set<std::uint64_t> groupIdsOf(const Scene& scene, const std::vector<entt::entity>& actors) {
    std::set<std::uint64_t> ids;
    for (const entt::entity actor : actors) {
        if (!scene.registry.valid(actor)) {
            continue;
        }
        if (const GroupComponent* group = scene.registry.try_get<GroupComponent>(actor)) {
            ids.insert(group->id);
        }
    }
    return ids;
}

bool hasLayer(const LayersComponent& layers, const std::string& name) {
    return std::find(layers.names.begin(), layers.names.end(), name) != layers.names.end();
}

/// The living actors of a list, each once, in list order.
std::vector<entt::entity> livingOnce(const Scene& scene, const std::vector<entt::entity>& actors) {
    std::vector<entt::entity> kept;
    for (const entt::entity actor : actors) {
        if (scene.registry.valid(actor) && std::find(kept.begin(), kept.end(), actor) == kept.end()) {
            kept.push_back(actor);
        }
    }
    return kept;
}

} // namespace

std::vector<entt::entity> groupMembers(const Scene& scene, entt::entity actor) {
    if (!scene.registry.valid(actor)) {
        return {};
    }
    const GroupComponent* own = scene.registry.try_get<GroupComponent>(actor);
    if (own == nullptr) {
        return {actor};
    }
    std::vector<entt::entity> members;
    for (const auto [entity, group] : scene.registry.view<GroupComponent>().each()) {
        if (group.id == own->id) {
            members.push_back(entity);
        }
    }
    sortByUid(scene, members);
    std::stable_partition(members.begin(), members.end(), [actor](entt::entity e) { return e == actor; });
    return members;
}

std::vector<entt::entity> expandToLockedGroups(const Scene& scene, const std::vector<entt::entity>& actors) {
    std::vector<entt::entity> result = actors;
    for (const entt::entity actor : actors) {
        if (!scene.registry.valid(actor)) {
            continue;
        }
        const GroupComponent* group = scene.registry.try_get<GroupComponent>(actor);
        if (group == nullptr || !group->locked) {
            continue;
        }
        for (const entt::entity member : groupMembers(scene, actor)) {
            if (std::find(result.begin(), result.end(), member) == result.end()) {
                result.push_back(member);
            }
        }
    }
    return result;
}

void setGroupsLocked(Scene& scene, const std::vector<entt::entity>& actors, bool locked) {
    const std::set<std::uint64_t> ids = groupIdsOf(scene, actors);
    for (auto [entity, group] : scene.registry.view<GroupComponent>().each()) {
        if (ids.count(group.id) != 0) {
            group.locked = locked;
        }
    }
}

unsigned ungroup(Scene& scene, const std::vector<entt::entity>& actors) {
    const std::set<std::uint64_t> ids = groupIdsOf(scene, actors);
    if (ids.empty()) {
        return 0;
    }
    std::vector<entt::entity> members;
    for (const auto [entity, group] : scene.registry.view<GroupComponent>().each()) {
        if (ids.count(group.id) != 0) {
            members.push_back(entity);
        }
    }
    for (const entt::entity member : members) {
        scene.registry.remove<GroupComponent>(member);
    }
    return unsigned(members.size());
}

std::vector<entt::entity> actorsInLayer(const Scene& scene, const std::string& layer) {
    std::vector<entt::entity> members;
    for (const auto [entity, layers] : scene.registry.view<LayersComponent>().each()) {
        if (hasLayer(layers, layer)) {
            members.push_back(entity);
        }
    }
    sortByUid(scene, members);
    return members;
}

unsigned removeFromLayer(Scene& scene, const std::vector<entt::entity>& actors, const std::string& layer) {
    unsigned count = 0;
    for (const entt::entity actor : actors) {
        if (!scene.registry.valid(actor)) {
            continue;
        }
        LayersComponent* layers = scene.registry.try_get<LayersComponent>(actor);
        if (layers == nullptr) {
            continue;
        }
        const auto found = std::find(layers->names.begin(), layers->names.end(), layer);
        if (found == layers->names.end()) {
            continue;
        }
        layers->names.erase(found);
        ++count;
        if (layers->names.empty()) {
            scene.registry.remove<LayersComponent>(actor);
        }
    }
    return count;
}

unsigned deleteLayer(Scene& scene, const std::string& layer) {
    return removeFromLayer(scene, actorsInLayer(scene, layer), layer);
}

bool isMovementLocked(const Scene& scene, entt::entity actor) {
    if (!scene.registry.valid(actor)) {
        return false;
    }
    const MovementLockComponent* lock = scene.registry.try_get<MovementLockComponent>(actor);
    return lock != nullptr && lock->locked;
}

std::uint64_t newGroupId(const Scene& scene, const std::vector<std::uint64_t>& taken) {
    std::set<std::uint64_t> used(taken.begin(), taken.end());
    std::uint64_t largest = 0;
    for (const auto [entity, group] : scene.registry.view<GroupComponent>().each()) {
        used.insert(group.id);
        largest = std::max(largest, group.id);
    }
    for (const std::uint64_t id : taken) {
        largest = std::max(largest, id);
    }
    if (largest < std::numeric_limits<std::uint64_t>::max()) {
        return largest + 1;
    }
    std::uint64_t id = 1;
    for (const std::uint64_t value : used) {
        if (value == id) {
            ++id;
        } else if (value > id) {
            break;
        }
    }
    return id;
}

std::uint64_t groupActors(Scene& scene, const std::vector<entt::entity>& actors) {
    const std::vector<entt::entity> kept = livingOnce(scene, actors);
    if (kept.size() < 2) {
        return 0;
    }
    const std::uint64_t id = newGroupId(scene);
    for (const entt::entity actor : kept) {
        scene.registry.emplace_or_replace<GroupComponent>(actor, GroupComponent{id, true});
    }
    return id;
}

void setMovementLock(Scene& scene, const std::vector<entt::entity>& actors, bool locked) {
    for (const entt::entity actor : actors) {
        if (!scene.registry.valid(actor)) {
            continue;
        }
        if (locked) {
            scene.registry.emplace_or_replace<MovementLockComponent>(actor, MovementLockComponent{true});
        } else {
            scene.registry.remove<MovementLockComponent>(actor);
        }
    }
}

int addToLayer(Scene& scene, const std::vector<entt::entity>& actors, const std::string& layer) {
    if (layer.empty()) {
        return 0;
    }
    int count = 0;
    for (const entt::entity actor : actors) {
        if (!scene.registry.valid(actor)) {
            continue;
        }
        LayersComponent& layers = scene.registry.get_or_emplace<LayersComponent>(actor);
        if (!hasLayer(layers, layer)) {
            layers.names.push_back(layer);
            ++count;
        }
    }
    return count;
}

int renameLayer(Scene& scene, const std::string& oldName, const std::string& newName) {
    if (newName.empty() || newName == oldName) {
        return 0;
    }
    const std::vector<entt::entity> members = actorsInLayer(scene, oldName);
    removeFromLayer(scene, members, oldName);
    addToLayer(scene, members, newName);
    return int(members.size());
}

std::vector<std::pair<std::string, int>> listLayers(const Scene& scene) {
    std::map<std::string, int> counts;
    for (const auto [entity, layers] : scene.registry.view<LayersComponent>().each()) {
        for (const std::string& name : layers.names) {
            ++counts[name];
        }
    }
    return {counts.begin(), counts.end()};
}

} // namespace ActorTools
