// Actor hierarchy queries. The tools keep no tree: an actor is attached when it carries an `AttachComponent`
// whose `parent` is another actor's uid, and every question (parent, children, descendants, parents-first order)
// walks that relation through the scene's uid index. Cycles and over-deep chains can come from files, so every
// walk keeps a visited set and the ordering stops descending at depth 64.

#include "tools/actors/ActorTools.h"

#include "scene/Scene.h"
#include "tools/actors/ActorComponents.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace ActorTools {

namespace {

/// The uid index is built on first use and kept by the scene's signals: finding is logically const.
entt::entity findByUid(const Scene& scene, std::uint64_t uid) {
    return const_cast<Scene&>(scene).findByUid(uid);
}

} // namespace

std::uint64_t uidOf(const Scene& scene, entt::entity actor) {
    if (!scene.registry.valid(actor)) {
        return 0;
    }
    const IdComponent* id = scene.registry.try_get<IdComponent>(actor);
    return id != nullptr ? id->uid : 0;
}

void sortByUid(const Scene& scene, std::vector<entt::entity>& actors) {
    std::sort(actors.begin(), actors.end(),
              [&scene](entt::entity a, entt::entity b) { return uidOf(scene, a) < uidOf(scene, b); });
}

entt::entity parentOf(const Scene& scene, entt::entity actor) {
    if (!scene.registry.valid(actor)) {
        return entt::null;
    }
    const AttachComponent* attach = scene.registry.try_get<AttachComponent>(actor);
    if (attach == nullptr || attach->parent == 0) {
        return entt::null;
    }
    return findByUid(scene, attach->parent);
}

bool detach(Scene& scene, entt::entity actor) {
    if (!scene.registry.valid(actor)) {
        return false;
    }
    return scene.registry.remove<AttachComponent>(actor) > 0;
}

std::vector<entt::entity> childrenOf(const Scene& scene, entt::entity actor) {
    std::vector<entt::entity> children;
    const std::uint64_t uid = uidOf(scene, actor);
    if (uid == 0) {
        return children;
    }
    for (const auto [entity, attach] : scene.registry.view<AttachComponent>().each()) {
        if (attach.parent == uid && entity != actor) {
            children.push_back(entity);
        }
    }
    sortByUid(scene, children);
    return children;
}

namespace {

void appendNew(std::vector<entt::entity>& result, const std::vector<entt::entity>& more) {
    for (const entt::entity entity : more) {
        if (std::find(result.begin(), result.end(), entity) == result.end()) {
            result.push_back(entity);
        }
    }
}

} // namespace

std::vector<entt::entity> childrenOfAll(const Scene& scene, const std::vector<entt::entity>& actors) {
    std::vector<entt::entity> result;
    for (const entt::entity actor : actors) {
        appendNew(result, childrenOf(scene, actor));
    }
    return result;
}

std::vector<entt::entity> descendantsOf(const Scene& scene, entt::entity actor) {
    std::vector<entt::entity> result;
    std::set<entt::entity> visited{actor};
    std::vector<entt::entity> stack{actor};
    while (!stack.empty()) {
        const entt::entity current = stack.back();
        stack.pop_back();
        for (const entt::entity child : childrenOf(scene, current)) {
            if (visited.insert(child).second) {
                result.push_back(child);
                stack.push_back(child);
            }
        }
    }
    return result;
}

std::vector<entt::entity> descendantsOfAll(const Scene& scene, const std::vector<entt::entity>& actors) {
    std::vector<entt::entity> result;
    for (const entt::entity actor : actors) {
        appendNew(result, descendantsOf(scene, actor));
    }
    return result;
}

std::vector<std::pair<entt::entity, int>> hierarchyOrder(const Scene& scene, const std::vector<entt::entity>& actors) {
    constexpr int kDeepest = 64;
    const std::set<entt::entity> given(actors.begin(), actors.end());
    std::map<entt::entity, std::vector<entt::entity>> children;
    std::vector<entt::entity> roots;
    for (const entt::entity actor : actors) {
        const entt::entity parent = parentOf(scene, actor);
        if (parent != entt::null && parent != actor && given.count(parent) != 0) {
            children[parent].push_back(actor);
        } else {
            roots.push_back(actor);
        }
    }
    std::vector<std::pair<entt::entity, int>> result;
    std::set<entt::entity> visited;
    std::function<void(entt::entity, int)> visit = [&](entt::entity actor, int depth) {
        if (depth > kDeepest || !visited.insert(actor).second) {
            return;
        }
        result.emplace_back(actor, depth);
        const auto found = children.find(actor);
        if (found != children.end()) {
            for (const entt::entity child : found->second) {
                visit(child, depth + 1);
            }
        }
    };
    for (const entt::entity root : roots) {
        visit(root, 0);
    }
    for (const entt::entity actor : actors) {
        if (visited.insert(actor).second) {
            result.emplace_back(actor, 0);
        }
    }
    return result;
}

} // namespace ActorTools
