#pragma once
/// The animation components of a scene's actors and their level-file form: `AnimGraphComponent` runs an animation
/// graph on the actor's skeletal mesh, `SocketAttachComponent` keeps an actor fastened to a bone or socket of
/// another actor (named by uid, so the link survives saving and loading). Fields up to `enabled` and all of a
/// socket link are settings and are stored; the rest is runtime state written by the per-frame update.
///
/// Also the small queries the game world asks of them, and the filling of the scene's animation hooks. Main
/// thread only.

#include "ecs/Entity.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <string>

class Scene;
struct SceneHooks;

namespace Anim {
class Instance;
}

struct AnimGraphComponent {
    std::string graph; ///< content path of the ".kanim" graph
    std::string skeleton; ///< content path of the skeleton asset
    std::string ikRig; ///< empty: the automatic humanoid rig
    std::string physicsAsset; ///< empty: the automatic ragdoll
    std::string rootMotion; ///< a root-motion mode name replacing the graph's; empty: the graph's
    bool enabled = true;
    std::shared_ptr<Anim::Instance> instance; ///< the running graph; never stored
    std::string instanceGraph; ///< the `graph` the instance was made for
    std::string instanceSkeleton;
    int32_t footstepFoot = -1; ///< last footstep of the last update: -1 none, 0 left, 1 right
    float footstepVolume = 0.0f; ///< 0 .. 1.2
    glm::vec3 rootMotionTranslation{0.0f}; ///< world metres of the last update
    float rootMotionYaw = 0.0f; ///< degrees
    float rootMotionDeltaTime = 0.0f; ///< seconds
    bool hasRootMotion = false;
    glm::vec3 desiredVelocity{0.0f}; ///< m/s, for motion matching
    bool hasDesiredVelocity = false; ///< written by the character movement
    bool scriptMotionInput = false; ///< written by set_motion_input
};

struct SocketAttachComponent {
    std::uint64_t parent = 0; ///< uid of the parent actor; 0 = none
    std::string socket; ///< socket of the parent's skeleton asset, or a node of its model
    glm::vec3 position{0.0f}; ///< metres, in the socket's space
    glm::vec3 rotation{0.0f}; ///< Euler degrees
};

namespace Anim {

/// Adds "animGraph" and "socketAttach" to the entity's object for the components the actor has.
void writeAnimationComponents(Scene& scene, entt::entity entity, nlohmann::json& object);
/// Applies "animGraph" and "socketAttach" when present as objects (replacing the components). Raises the JSON
/// library's type error for a key of the wrong type.
void readAnimationComponents(Scene& scene, entt::entity entity, const nlohmann::json& object);
/// Gives `target` copies of the source's components; a copied graph component makes its own instance.
void copyAnimationComponents(Scene& scene, entt::entity source, entt::entity target);
/// An enabled graph component naming a graph that loads, on an actor with a skeletal mesh.
bool hasActiveGraph(Scene& scene, entt::entity entity);
/// The root motion of the actor's last update (world metres, degrees, seconds); false (nothing written) without.
bool rootMotionOf(Scene& scene, entt::entity entity, glm::vec3& translation, float& yaw, float& deltaTime);

/// Fills the scene's animation hooks: the entity object's keys and the editor step's graph update, event drain
/// and socket placement.
void registerSceneHooks(SceneHooks& hooks);

} // namespace Anim
