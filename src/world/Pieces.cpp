// Gathering actors into cells and partition pieces.
//
// The level writer produces the whole level once; each entity object is then sent to the level file (no actor of
// that uid, or not spatially loaded), whole to one cell (its instances all in one cell, or no instances: the cell of
// its transform), or cut into one piece per cell. A piece is a full copy of the object with the instance set's
// "data" (and foliage's "species") cut down to its instances and "partitionPiece" {"indices", "count"}.
//
// Merging reads pieces that came from files: the instances are held in a map by index, so a huge "count" or index
// costs nothing until instances really exist, and a short or negative entry is skipped.

#include "world/Pieces.h"

#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "world/Cells.h"

#include <glm/mat4x4.hpp>

namespace World {
namespace {

struct InstanceSet {
    const char* key = nullptr;
    std::size_t stride = 0;
    std::size_t count = 0;
};

/// The cell of each instance of the actor's instance set, grouped; empty when the actor has no usable set.
std::map<CellKey, std::vector<std::size_t>> groupInstances(const Scene& scene, entt::entity actor,
                                                           const nlohmann::json& object, float cellSize,
                                                           InstanceSet& set) {
    std::map<CellKey, std::vector<std::size_t>> groups;
    const auto* mesh = scene.registry.try_get<InstancedMeshComponent>(actor);
    const auto* foliage = scene.registry.try_get<FoliageComponent>(actor);
    if (mesh != nullptr && !mesh->instances.empty() && object.contains("instancedMesh")) {
        set = {"instancedMesh", 14, mesh->instances.size()};
        const glm::mat4 matrix = scene.registry.all_of<TransformComponent>(actor)
                                     ? scene.registry.get<TransformComponent>(actor).matrix()
                                     : glm::mat4(1.0f);
        for (std::size_t i = 0; i < mesh->instances.size(); ++i) {
            const glm::vec4 at = matrix * glm::vec4(mesh->instances[i].position, 1.0f);
            groups[cellKeyAt(at.x, at.y, at.z, cellSize)].push_back(i);
        }
    } else if (foliage != nullptr && !foliage->instances.empty() && object.contains("foliage")) {
        set = {"foliage", 5, foliage->instances.size()};
        for (std::size_t i = 0; i < foliage->instances.size(); ++i) {
            const glm::vec3& at = foliage->instances[i].position;
            groups[cellKeyAt(at.x, at.y, at.z, cellSize)].push_back(i);
        }
    }
    return groups;
}

nlohmann::json cutPiece(const nlohmann::json& whole, const InstanceSet& set, const std::vector<std::size_t>& indices) {
    nlohmann::json piece = whole;
    const nlohmann::json& data = whole.at(set.key).at("data");
    nlohmann::json cut = nlohmann::json::array();
    for (const std::size_t i : indices) {
        for (std::size_t j = 0; j < set.stride; ++j) {
            cut.push_back(data.at(i * set.stride + j));
        }
    }
    piece[set.key]["data"] = std::move(cut);
    if (set.stride == 5) {
        const nlohmann::json& species = whole.at(set.key).at("species");
        nlohmann::json kept = nlohmann::json::array();
        for (const std::size_t i : indices) {
            kept.push_back(species.at(i));
        }
        piece[set.key]["species"] = std::move(kept);
    }
    piece["partitionPiece"] = {{"indices", indices}, {"count", set.count}};
    return piece;
}

} // namespace

GatheredCells gatherCells(Scene& scene) {
    GatheredCells result;
    result.level = scene.toJson();
    const std::map<std::uint64_t, entt::entity> actors = actorsByUid(scene);
    const float cellSize = scene.partition.cellSize;
    nlohmann::json staying = nlohmann::json::array();
    nlohmann::json& entities = result.level["entities"];
    for (nlohmann::json& object : entities) {
        const std::uint64_t uid = object.is_object() ? object.value("uid", std::uint64_t(0)) : 0;
        const auto found = actors.find(uid);
        if (found == actors.end() || !isSpatiallyLoaded(scene, found->second)) {
            staying.push_back(std::move(object));
            continue;
        }
        const entt::entity actor = found->second;
        InstanceSet set;
        const auto groups = groupInstances(scene, actor, object, cellSize, set);
        if (groups.size() > 1) {
            for (const auto& [key, indices] : groups) {
                result.cells[key].push_back(cutPiece(object, set, indices));
                result.split[uid].push_back(key);
            }
            continue;
        }
        CellKey key;
        if (groups.size() == 1) {
            key = groups.begin()->first;
        } else if (const auto* transform = scene.registry.try_get<TransformComponent>(actor)) {
            key = cellKeyAt(transform->position.x, transform->position.y, transform->position.z, cellSize);
        }
        result.cells[key].push_back(std::move(object));
    }
    entities = std::move(staying);
    return result;
}

nlohmann::json mergePieces(const std::vector<nlohmann::json>& pieces) {
    if (pieces.empty()) {
        return nullptr;
    }
    nlohmann::json result = pieces.front();
    if (result.is_object()) {
        result.erase("partitionPiece");
    }
    if (!result.is_object() || (!result.contains("instancedMesh") && !result.contains("foliage"))) {
        return result;
    }
    const bool mesh = result.contains("instancedMesh");
    const char* key = mesh ? "instancedMesh" : "foliage";
    const std::size_t stride = mesh ? 14 : 5;

    struct Instance {
        nlohmann::json data;
        nlohmann::json species = 0;
    };
    std::map<std::int64_t, Instance> present;
    for (const nlohmann::json& piece : pieces) {
        const nlohmann::json* record = piece.is_object() && piece.contains("partitionPiece")
                                           ? &piece["partitionPiece"] : nullptr;
        if (record == nullptr || !record->is_object() || !record->contains("indices") ||
            !(*record)["indices"].is_array() || !piece.contains(key) || !piece[key].is_object()) {
            continue;
        }
        const nlohmann::json& set = piece[key];
        const nlohmann::json* data = set.contains("data") && set["data"].is_array() ? &set["data"] : nullptr;
        const nlohmann::json* species =
            !mesh && set.contains("species") && set["species"].is_array() ? &set["species"] : nullptr;
        const nlohmann::json& indices = (*record)["indices"];
        for (std::size_t j = 0; j < indices.size(); ++j) {
            if (!indices[j].is_number_integer() || indices[j].get<std::int64_t>() < 0 || data == nullptr ||
                data->size() / stride <= j || (species != nullptr && species->size() <= j)) {
                continue;
            }
            Instance& instance = present[indices[j].get<std::int64_t>()];
            instance.data = nlohmann::json::array();
            for (std::size_t v = 0; v < stride; ++v) {
                instance.data.push_back((*data)[j * stride + v]);
            }
            if (species != nullptr) {
                instance.species = (*species)[j];
            }
        }
    }
    nlohmann::json data = nlohmann::json::array();
    nlohmann::json species = nlohmann::json::array();
    for (auto& [index, instance] : present) {
        for (nlohmann::json& value : instance.data) {
            data.push_back(std::move(value));
        }
        species.push_back(std::move(instance.species));
    }
    result[key]["data"] = std::move(data);
    if (!mesh) {
        result[key]["species"] = std::move(species);
    }
    return result;
}

} // namespace World
