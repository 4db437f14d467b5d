// Placement ids, placement members and uid order.
//
// A placement id is drawn above every id the scene's links hold and above every id this process gave out, so a
// level saved by another run can never make two placements share an id.

#include "tools/prefabs/Prefabs.h"

#include "scene/Components.h"
#include "scene/Scene.h"

#include <algorithm>

namespace Prefabs {

namespace {

std::uint64_t& placementCounter() {
    static std::uint64_t counter = 1;
    return counter;
}

std::uint64_t uidOf(Scene& scene, entt::entity entity) {
    const auto* id = scene.registry.try_get<IdComponent>(entity);
    return id ? id->uid : 0;
}

} // namespace

std::uint64_t newInstanceId(Scene& scene) {
    std::uint64_t id = placementCounter();
    for (auto [entity, link] : scene.registry.view<PrefabComponent>().each())
        id = std::max(id, link.instance + 1);
    placementCounter() = id + 1;
    return id;
}

std::vector<entt::entity> instanceMembers(Scene& scene, entt::entity entity) {
    if (!scene.registry.valid(entity))
        return {};
    const auto* own = scene.registry.try_get<PrefabComponent>(entity);
    if (!own)
        return {entity};
    const PrefabComponent mine = *own;
    std::vector<entt::entity> members;
    for (auto [other, link] : scene.registry.view<PrefabComponent>().each())
        if (link.instance == mine.instance && link.file == mine.file)
            members.push_back(other);
    return members;
}

bool uidLess(Scene& scene, entt::entity a, entt::entity b) {
    return uidOf(scene, a) < uidOf(scene, b);
}

void sortByUid(Scene& scene, std::vector<entt::entity>& entities) {
    std::stable_sort(entities.begin(), entities.end(),
                     [&scene](entt::entity a, entt::entity b) { return uidLess(scene, a, b); });
}

} // namespace Prefabs
