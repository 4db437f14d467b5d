#pragma once
/// The actor tools: editor operations on the actors of a `Scene` and the per-frame placement of attached actors.
/// Actors refer to each other by uid (the `IdComponent` value), never by entity handle; uid 0 means no actor. The
/// tools keep no state of their own: attachments, groups, layers and movement locks live in the components of
/// ActorComponents.h.
///
/// Every function runs on the thread that owns the scene and takes no lock. Entities that are not alive in the
/// scene's registry are skipped (or give the empty, null, false or 0 result). Lists of entities returned stay valid
/// until actors are destroyed. Rotations are Euler angles in degrees (x pitch, y yaw, z roll), turned into a
/// quaternion by GLM's rule; a model matrix is translation x rotation x scale.

#include <nlohmann/json_fwd.hpp>

#include "ecs/Entity.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class Scene;
struct SceneHooks;

namespace ActorTools {

// ---- Hierarchy (ActorHierarchy.cpp) ---------------------------------------------------------------------------

/// The actor's uid; 0 when it is not alive or has no `IdComponent`.
std::uint64_t uidOf(const Scene& scene, entt::entity actor);
/// The actor the attachment names, or null.
entt::entity parentOf(const Scene& scene, entt::entity actor);
/// Removes the actor's `AttachComponent`; true when it had one. The transform stays.
bool detach(Scene& scene, entt::entity actor);
/// The actors attached to this one, in uid order.
std::vector<entt::entity> childrenOf(const Scene& scene, entt::entity actor);
std::vector<entt::entity> childrenOfAll(const Scene& scene, const std::vector<entt::entity>& actors);
/// Every actor below this one, each once, in the order a depth-first walk finds them.
std::vector<entt::entity> descendantsOf(const Scene& scene, entt::entity actor);
std::vector<entt::entity> descendantsOfAll(const Scene& scene, const std::vector<entt::entity>& actors);
/// The actors ordered so that every parent in the set comes before its children, each with its depth (roots 0;
/// cycles and actors deeper than 64 at the end with depth 0). Every given actor occurs once.
std::vector<std::pair<entt::entity, int>> hierarchyOrder(const Scene& scene, const std::vector<entt::entity>& actors);
/// Sorts actors by uid (not stable).
void sortByUid(const Scene& scene, std::vector<entt::entity>& actors);

// ---- Transform edits (TransformEdits.cpp) ---------------------------------------------------------------------

/// Position, Euler angles in degrees and scale of a matrix (a mirroring shows as a negative X scale).
void decomposeMatrix(const glm::mat4& matrix, glm::vec3& position, glm::vec3& rotation, glm::vec3& scale);
/// The model matrix of a position, Euler angles in degrees and scale (as `TransformComponent::matrix`).
glm::mat4 composeMatrix(const glm::vec3& position, const glm::vec3& rotation, const glm::vec3& scale);
glm::vec3 selectionCentre(const Scene& scene, const std::vector<entt::entity>& actors);
/// Rounds each position to the grid; the number of actors that moved. A step that is not above 0 does nothing.
unsigned snapToGrid(Scene& scene, const std::vector<entt::entity>& actors, float step);
/// Moves, turns (degrees, wrapped into -180..180) and scales by factors.
void applyDelta(Scene& scene, const std::vector<entt::entity>& actors, const glm::vec3& move, const glm::vec3& turn,
                const glm::vec3& factor);
/// Mirrors about the selection's centre across axis 0 (X), 1 (Y) or 2 (Z); other axes do nothing.
void mirror(Scene& scene, const std::vector<entt::entity>& actors, unsigned axis);
/// Transforms the actor by a world-space matrix applied after its own.
void applyMatrix(Scene& scene, entt::entity actor, const glm::mat4& matrix);

// ---- Groups, layers and locks (ActorGroups.cpp) ---------------------------------------------------------------

/// The actor first, then the other members of its group in uid order.
std::vector<entt::entity> groupMembers(const Scene& scene, entt::entity actor);
std::vector<entt::entity> expandToLockedGroups(const Scene& scene, const std::vector<entt::entity>& actors);
void setGroupsLocked(Scene& scene, const std::vector<entt::entity>& actors, bool locked);
unsigned ungroup(Scene& scene, const std::vector<entt::entity>& actors);
std::vector<entt::entity> actorsInLayer(const Scene& scene, const std::string& layer);
unsigned removeFromLayer(Scene& scene, const std::vector<entt::entity>& actors, const std::string& layer);
unsigned deleteLayer(Scene& scene, const std::string& layer);
bool isMovementLocked(const Scene& scene, entt::entity actor);
/// Puts the actors (two or more distinct living ones) into one new locked group; its id, or 0.
std::uint64_t groupActors(Scene& scene, const std::vector<entt::entity>& actors);
void setMovementLock(Scene& scene, const std::vector<entt::entity>& actors, bool locked);
/// Appends the layer to each actor that lacks it; the number of actors that gained it.
int addToLayer(Scene& scene, const std::vector<entt::entity>& actors, const std::string& layer);
int renameLayer(Scene& scene, const std::string& oldName, const std::string& newName);
/// Every layer name in use with the number of times it is listed, sorted by name.
std::vector<std::pair<std::string, int>> listLayers(const Scene& scene);
/// A group id for a new group: the largest id of the scene plus one (at least 1); when that would pass the highest
/// 64-bit value, the smallest id above 0 that no `GroupComponent` holds and `taken` does not list.
std::uint64_t newGroupId(const Scene& scene, const std::vector<std::uint64_t>& taken = {});

// ---- Relinking copies (ActorRelink.cpp) -------------------------------------------------------------------------

/// Makes references between copied actors name the copies and gives copied groups ids of their own.
void relinkCopies(Scene& scene, const std::vector<std::uint64_t>& sourceUids, const std::vector<entt::entity>& copies);

// ---- Attachments (Attachments.cpp) --------------------------------------------------------------------------------

/// Attaches the child to the parent keeping its world placement; false (nothing changed) when refused.
bool attach(Scene& scene, entt::entity child, entt::entity parent);
/// Places every attached actor for this frame, parents first; the actors whose transform was written, in order.
std::vector<entt::entity> updateAttachments(Scene& scene);
/// The same for the listed actors only (those without an attachment are passed over): actors just made and hung
/// under placed parents, without a pass over every attached actor of the scene.
std::vector<entt::entity> updateAttachmentsOf(Scene& scene, const std::vector<entt::entity>& actors);

// ---- Editor fields (EditorFields.cpp) -----------------------------------------------------------------------------

void writeEditorFields(Scene& scene, entt::entity actor, nlohmann::json& object);
/// Throws the JSON library's type errors for values of the wrong type.
void readEditorFields(Scene& scene, entt::entity actor, const nlohmann::json& object);
void copyEditorFields(Scene& scene, entt::entity source, entt::entity copy);
/// Fills the scene's actor-tools entity hook and the editor step's attachment placement.
void registerSceneHooks(SceneHooks& hooks);

// ---- Merging, statistics, materials and lights (ActorReports.cpp) ---------------------------------------------

struct MergeResult {
    std::vector<entt::entity> receivers; ///< one per merged group, in merge order
    int actorsMerged = 0; ///< actors of the merged groups, receivers included
    int instanceCount = 0; ///< instances of the receivers after the merge
    int skipped = 0; ///< listed actors that took part in no merge
};
/// Folds identical plain instanced-mesh actors into the first of each kind; the others are destroyed.
MergeResult mergeInstancedMeshes(Scene& scene, const std::vector<entt::entity>& actors);

struct MeshStatsRow {
    std::string name;
    std::string kind; ///< "Static Mesh", "Instanced Static Mesh" or "Skeletal Mesh"
    std::int32_t actors = 0;
    std::int32_t instances = 0;
    std::uint64_t triangles = 0; ///< of one copy at the finest level of detail
    std::uint64_t totalTriangles = 0;
    std::uint64_t bytes = 0; ///< vertex and index data of one copy
};
/// One row per mesh in use, heaviest total first, ties by name.
std::vector<MeshStatsRow> meshStatistics(Scene& scene);

/// What a mesh actor looks like, as a key ("graph:...", "surface:...", "color:...", "model:..."); empty for others.
std::string materialKey(const Scene& scene, entt::entity actor);
/// Every actor with a uid that looks like one of the given actors, in uid order.
std::vector<entt::entity> selectSameMaterial(const Scene& scene, const std::vector<entt::entity>& actors);

enum class LightKind : int { Point = 0, Spot = 1, Rect = 2 };
/// Turns a light actor into another kind, carrying the shared values; false when nothing changed.
bool setLightKind(Scene& scene, entt::entity actor, LightKind kind);

// ---- Moving actors to another level (MoveToLevel.cpp) -----------------------------------------------------------

/// Moves the actors into the level file at `levelPath` (new uids where theirs clash) and destroys them in the
/// scene; on false nothing changed and `error` says why.
bool moveToLevel(Scene& scene, const std::vector<entt::entity>& actors, const std::string& levelPath,
                 std::string* error = nullptr);

} // namespace ActorTools
