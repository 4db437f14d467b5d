// Attachments: an actor follows its parent at an offset held in its `AttachComponent`.
//
// The update runs once per frame over every attached actor, parents first (sorted by their depth below a root, so
// a whole chain follows its root within one pass). Each attachment remembers the child's placement it last stored
// (`hasLast`, `lastPosition`, ...): when the child's transform still equals it, the child is moved to parent x
// offset; when someone else moved the child since (an editor tool, a script, a copy), the offset is taken anew from
// where the child stands and the child stays. A placement that changes by less than the thresholds is not written,
// so a resting hierarchy writes nothing and hands no actor to the physics. Broken links (parent gone, the child
// itself, a parent without transform) are removed after the pass. Files may hold cycles and deep chains: depths
// stop at cycles and at 64.
//
// The temporary lists are kept per thread and reused, so a frame allocates only when the number of attachments
// grows.

#include "tools/actors/ActorTools.h"

#include "anim/runtime/AnimComponents.h"
#include "scene/Scene.h"
#include "tools/actors/ActorComponents.h"

#include <algorithm>
#include <set>

namespace ActorTools {

namespace {

constexpr int kDeepestChain = 64;
constexpr std::size_t kMostAncestors = 60;

/// Changes smaller than these are not written: metres, degrees (as a distance of the angle triples), factors.
constexpr float kPositionEpsilon = 1e-5f;
constexpr float kRotationEpsilon = 0.001f;
constexpr float kScaleEpsilon = 1e-5f;

bool samePlacement(const AttachComponent& attach, const TransformComponent& transform) {
    // Exact comparisons: a NaN (a copy's mark) always counts as different.
    return attach.lastPosition == transform.position && attach.lastRotation == transform.rotation &&
           attach.lastScale == transform.scale;
}

void storePlacement(AttachComponent& attach, const TransformComponent& transform) {
    attach.lastPosition = transform.position;
    attach.lastRotation = transform.rotation;
    attach.lastScale = transform.scale;
    attach.hasLast = true;
}

void takeOffset(AttachComponent& attach, const glm::mat4& parent, const glm::mat4& child) {
    decomposeMatrix(glm::inverse(parent) * child, attach.position, attach.rotation, attach.scale);
}

/// The number of attach-ancestors above an actor, stopping at cycles and at 64.
int depthOf(Scene& scene, entt::entity actor, std::vector<entt::entity>& visited) {
    visited.clear();
    visited.push_back(actor);
    int depth = 0;
    entt::entity current = actor;
    while (true) {
        const AttachComponent* attach = scene.registry.try_get<AttachComponent>(current);
        if (attach == nullptr || attach->parent == 0) {
            break;
        }
        const entt::entity parent = scene.findByUid(attach->parent);
        if (parent == entt::null || std::find(visited.begin(), visited.end(), parent) != visited.end()) {
            break;
        }
        visited.push_back(parent);
        if (++depth >= kDeepestChain) {
            break;
        }
        current = parent;
    }
    return depth;
}

struct UpdateLists {
    std::vector<std::pair<int, entt::entity>> order;
    std::vector<entt::entity> visited;
    std::vector<entt::entity> broken;
};

UpdateLists& updateLists() {
    thread_local UpdateLists lists;
    return lists;
}

/// Places one attached child; false when its link is broken.
bool placeChild(Scene& scene, entt::entity child, std::vector<entt::entity>& moved) {
    entt::registry& registry = scene.registry;
    const std::uint64_t parentUid = registry.get<AttachComponent>(child).parent;
    const entt::entity parent = parentUid != 0 ? scene.findByUid(parentUid) : entt::entity(entt::null);
    if (parent == entt::null || parent == child || !registry.all_of<TransformComponent>(parent)) {
        return false;
    }
    const glm::mat4 parentMatrix = registry.get<TransformComponent>(parent).matrix();
    AttachComponent& attach = registry.get<AttachComponent>(child);
    TransformComponent& transform = registry.get<TransformComponent>(child);
    if (attach.hasLast && !samePlacement(attach, transform)) {
        takeOffset(attach, parentMatrix, transform.matrix());
        storePlacement(attach, transform);
        return true;
    }
    glm::vec3 position, rotation, scale;
    decomposeMatrix(parentMatrix * composeMatrix(attach.position, attach.rotation, attach.scale), position, rotation,
                    scale);
    const bool changed = glm::distance(position, transform.position) > kPositionEpsilon ||
                         glm::distance(rotation, transform.rotation) > kRotationEpsilon ||
                         glm::distance(scale, transform.scale) > kScaleEpsilon;
    if (changed) {
        transform.position = position;
        transform.rotation = rotation;
        transform.scale = scale;
        moved.push_back(child);
    }
    storePlacement(attach, transform);
    return true;
}

} // namespace

bool attach(Scene& scene, entt::entity child, entt::entity parent) {
    entt::registry& registry = scene.registry;
    if (!registry.valid(child) || !registry.valid(parent) || child == parent ||
        !registry.all_of<TransformComponent, IdComponent>(child) ||
        !registry.all_of<TransformComponent, IdComponent>(parent)) {
        return false;
    }
    std::set<entt::entity> visited;
    entt::entity current = parent;
    while (true) {
        if (visited.size() > kMostAncestors) {
            return false;
        }
        if (!visited.insert(current).second || !registry.valid(current)) {
            break;
        }
        const AttachComponent* link = registry.try_get<AttachComponent>(current);
        if (link == nullptr || link->parent == 0) {
            break;
        }
        const entt::entity above = scene.findByUid(link->parent);
        if (above == entt::null) {
            break;
        }
        if (above == child) {
            return false;
        }
        current = above;
    }
    const glm::mat4 childMatrix = registry.get<TransformComponent>(child).matrix();
    const glm::mat4 parentMatrix = registry.get<TransformComponent>(parent).matrix();
    AttachComponent& made = registry.emplace_or_replace<AttachComponent>(child);
    made.parent = registry.get<IdComponent>(parent).uid;
    takeOffset(made, parentMatrix, childMatrix);
    storePlacement(made, registry.get<TransformComponent>(child));
    // A child follows either a bone socket or a plain attachment, never both.
    registry.remove<SocketAttachComponent>(child);
    return true;
}

namespace {

/// Places the listed actors parents first and drops the attachments that cannot be placed.
std::vector<entt::entity> placeListed(Scene& scene, UpdateLists& lists) {
    std::vector<entt::entity> moved;
    if (lists.order.empty()) {
        return moved;
    }
    for (auto& [depth, entity] : lists.order) {
        depth = depthOf(scene, entity, lists.visited);
    }
    std::sort(lists.order.begin(), lists.order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, entity] : lists.order) {
        if (!placeChild(scene, entity, moved)) {
            lists.broken.push_back(entity);
        }
    }
    for (const entt::entity entity : lists.broken) {
        scene.registry.remove<AttachComponent>(entity);
    }
    return moved;
}

} // namespace

std::vector<entt::entity> updateAttachments(Scene& scene) {
    UpdateLists& lists = updateLists();
    lists.order.clear();
    lists.broken.clear();
    for (const entt::entity entity : scene.registry.view<AttachComponent, TransformComponent>()) {
        lists.order.emplace_back(0, entity);
    }
    return placeListed(scene, lists);
}

std::vector<entt::entity> updateAttachmentsOf(Scene& scene, const std::vector<entt::entity>& actors) {
    UpdateLists& lists = updateLists();
    lists.order.clear();
    lists.broken.clear();
    for (const entt::entity entity : actors) {
        if (scene.registry.valid(entity) && scene.registry.all_of<AttachComponent, TransformComponent>(entity)) {
            lists.order.emplace_back(0, entity);
        }
    }
    return placeListed(scene, lists);
}

} // namespace ActorTools
