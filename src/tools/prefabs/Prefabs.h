#pragma once
/// Prefabs: groups of actors kept in ".kprefab" files and placed into a scene any number of times.
///
/// A prefab file holds the actors' entity objects with positions relative to the first actor. Placing it makes
/// fresh actors (new uids, references between them rewritten), turns and moves them to the placement, and links
/// each one to its placement with a `PrefabComponent` (file text, placement id, origin, yaw, entry index). The
/// links let a placement be found again and re-made from a changed file.
///
/// Process-wide state: the base folder (".") under which relative prefab paths are looked up first, and the
/// placement counter (starts at 1, never saved). No lock: call from the thread that owns the scene.

#include "ecs/Entity.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Scene;

namespace Prefabs {

// ---- Placement ids and links (PrefabLinks.cpp) --------------------------------------------------------------

/// A placement id above every id in the scene's links and every id given out before; advances the counter.
std::uint64_t newInstanceId(Scene& scene);
/// Every actor of the placement `entity` belongs to (the link stored last first); the actor alone without a link;
/// empty for a dead entity.
std::vector<entt::entity> instanceMembers(Scene& scene, entt::entity entity);
/// Unsigned uid order.
bool uidLess(Scene& scene, entt::entity a, entt::entity b);
void sortByUid(Scene& scene, std::vector<entt::entity>& entities);

// ---- Prefab files (PrefabFiles.cpp) -------------------------------------------------------------------------

void setBaseFolder(const std::string& folder);
/// The path that will be opened for a prefab path text.
std::string resolvePath(const std::string& path);
/// Reads a prefab file (JSON or cooked JSON) into `document`. False with "Prefab %s: file not found" when the
/// resolved path lies outside the project, its plugins, the engine folder and the base folder, is no regular file
/// or cannot be read, and with "Prefab %s is not a prefab file" when it holds no "actors" list.
bool load(const std::string& path, nlohmann::json& document);
/// The prefab document of the live actors among `entities` that have a transform and a name.
nlohmann::json toJson(Scene& scene, const std::vector<entt::entity>& entities);
/// Writes the document safely (keys sorted, one-space indent); false when it could not be written.
bool save(const std::string& path, const nlohmann::json& document);
/// The project's prefab files (sorted by bytes), then the enabled plugins' ones.
std::vector<std::string> list();

// ---- Placing (PrefabPlacement.cpp) --------------------------------------------------------------------------

/// Makes the document's actors at `origin` turned by `yaw` degrees about y; with `uidRequests` (entry index to
/// uid) an entry keeps the requested uid when no actor carries it. The made actors, in entry order.
std::vector<entt::entity> instantiate(Scene& scene, const nlohmann::json& document, const std::string& path,
                                      const glm::vec3& origin, float yaw,
                                      const std::map<std::int32_t, std::uint64_t>* uidRequests = nullptr);
/// `load` then `instantiate`; empty when the file could not be read.
std::vector<entt::entity> spawn(Scene& scene, const std::string& path, const glm::vec3& origin, float yaw);
/// Re-makes every placement of the file named by exactly this text; the number of placements found.
int refreshInstances(Scene& scene, const std::string& path);

} // namespace Prefabs
