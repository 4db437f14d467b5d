// Placing prefabs.
//
// One instancing call draws one placement id, makes one actor per entry (a failing entry is logged and skipped;
// the others keep their entry indices), moves and turns each about the placement's origin, links it, and at the
// end rewrites the references between the made actors from the file's stored uids to the new ones. Re-making a
// placement keeps its first entry where the placement's anchor (its smallest uid) stands now and asks for the
// members' old uids again.

#include "tools/prefabs/Prefabs.h"

#include "core/Log.h"
#include "scene/Components.h"
#include "scene/Scene.h"
#include "tools/actors/ActorTools.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>

namespace Prefabs {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

/// The point turned by the yaw (degrees) about the vertical axis.
glm::vec3 turned(const glm::vec3& p, float yaw) {
    float c = std::cos(yaw * kDegreesToRadians);
    float s = std::sin(yaw * kDegreesToRadians);
    return {p.x * c + p.z * s, p.y, p.z * c - p.x * s};
}

entt::entity makeActor(Scene& scene, const nlohmann::json& entry, std::int32_t index,
                       const std::map<std::int32_t, std::uint64_t>* uidRequests) {
    if (uidRequests) {
        auto request = uidRequests->find(index);
        if (request != uidRequests->end() && request->second != 0 &&
            scene.findByUid(request->second) == entt::null) {
            nlohmann::json copy = entry;
            copy["uid"] = request->second;
            return scene.entityFromJson(copy, true);
        }
    }
    return scene.entityFromJson(entry, false);
}

/// The first entry's stored position; (0, 0, 0) when there is none of three numbers.
glm::vec3 firstEntryPosition(const nlohmann::json& actors) {
    if (actors.empty() || !actors[0].is_object())
        return glm::vec3(0.0f);
    const nlohmann::json& entry = actors[0];
    if (!entry.contains("transform"))
        return glm::vec3(0.0f);
    const nlohmann::json& transform = entry.at("transform");
    if (!transform.contains("position"))
        return glm::vec3(0.0f);
    const nlohmann::json& position = transform.at("position");
    if (!position.is_array() || position.size() != 3)
        return glm::vec3(0.0f);
    return {position[0].get<float>(), position[1].get<float>(), position[2].get<float>()};
}

struct Placement {
    std::vector<entt::entity> members; ///< in the order met
    float yaw = 0.0f;
};

} // namespace

std::vector<entt::entity> instantiate(Scene& scene, const nlohmann::json& document, const std::string& path,
                                      const glm::vec3& origin, float yaw,
                                      const std::map<std::int32_t, std::uint64_t>* uidRequests) {
    if (!document.is_object() || !document.contains("actors"))
        return {};
    const std::uint64_t instance = newInstanceId(scene);
    const nlohmann::json& actors = document.at("actors");
    std::vector<entt::entity> made;
    std::vector<std::uint64_t> storedUids;
    std::int32_t index = -1;
    for (const nlohmann::json& entry : actors) {
        ++index;
        entt::entity actor = entt::null;
        try {
            actor = makeActor(scene, entry, index, uidRequests);
        } catch (const std::exception& error) {
            Log::print(1, "LogGame", "Prefab %s: an actor could not be read (%s)", path.c_str(), error.what());
            continue;
        }
        auto& transform = scene.registry.get<TransformComponent>(actor);
        transform.position = turned(transform.position, yaw) + origin;
        transform.rotation.y += yaw;
        PrefabComponent link;
        link.file = path;
        link.instance = instance;
        link.origin = origin;
        link.yaw = yaw;
        link.member = index;
        scene.registry.emplace_or_replace<PrefabComponent>(actor, std::move(link));
        made.push_back(actor);
        storedUids.push_back(entry.is_object() && entry.contains("uid") ? entry.at("uid").get<std::uint64_t>() : 0);
    }
    ActorTools::relinkCopies(scene, storedUids, made);
    return made;
}

std::vector<entt::entity> spawn(Scene& scene, const std::string& path, const glm::vec3& origin, float yaw) {
    nlohmann::json document;
    if (!load(path, document))
        return {};
    return instantiate(scene, document, path, origin, yaw);
}

int refreshInstances(Scene& scene, const std::string& path) {
    nlohmann::json document;
    if (!load(path, document))
        return 0;
    std::map<std::uint64_t, Placement> placements;
    for (auto [entity, link] : scene.registry.view<PrefabComponent>().each()) {
        if (link.file != path)
            continue;
        auto [placement, first] = placements.try_emplace(link.instance);
        if (first)
            placement->second.yaw = link.yaw;
        placement->second.members.push_back(entity);
    }
    for (auto& [instance, placement] : placements) {
        entt::entity anchor = placement.members.front();
        for (entt::entity member : placement.members)
            if (uidLess(scene, member, anchor))
                anchor = member;
        glm::vec3 first = firstEntryPosition(document.at("actors"));
        glm::vec3 origin = scene.registry.get<TransformComponent>(anchor).position - turned(first, placement.yaw);

        std::vector<entt::entity> sorted = placement.members;
        sortByUid(scene, sorted);
        std::map<std::int32_t, std::uint64_t> requests;
        for (std::size_t k = 0; k < sorted.size(); ++k) {
            std::int32_t member = scene.registry.get<PrefabComponent>(sorted[k]).member;
            requests[member >= 0 ? member : std::int32_t(k)] = scene.registry.get<IdComponent>(sorted[k]).uid;
        }
        for (entt::entity member : placement.members)
            scene.destroyEntity(member);
        instantiate(scene, document, path, origin, placement.yaw, &requests);
    }
    return int(placements.size());
}

} // namespace Prefabs
