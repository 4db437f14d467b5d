#pragma once
/// The per-frame animation of actors: each skeletal mesh with an `AnimGraphComponent` gets its `Anim::Instance`
/// made or refreshed, fed the automatic parameters, its world placement, the ground probe and the motion input,
/// updated, and its pose handed to the mesh's `Animator`; root motion and footsteps stay in the component for the
/// game world. Events are delivered after every actor is updated. `instanceFor` is the one way the rest of the
/// program reaches an actor's running graph; the pointer it gives is valid until the component rebuilds its
/// instance (never keep it past the frame).
///
/// Main thread only (game world tick, editor preview, script calls).

#include "anim/AnimRecords.h"
#include "ecs/Entity.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>

class Scene;
struct SkeletalMeshComponent;
struct AnimGraphComponent;

namespace Anim {

class Instance;

/// What the game world knows of a moving character.
struct ActorMotion {
    float speed = 0.0f; ///< horizontal m/s
    bool grounded = true;
    float verticalSpeed = 0.0f; ///< m/s
    float direction = 0.0f; ///< degrees from the facing, -180 .. 180
    bool hasVelocity = false;
    glm::vec3 velocity{0.0f};
    glm::vec3 desiredVelocity{0.0f};
    bool facesMovement = true;
};

/// Makes, reuses or rebuilds the component's instance; null without an animator model.
Instance* graphInstance(SkeletalMeshComponent& mesh, AnimGraphComponent& component);
/// The actor's instance; with `create`, an actor with a skeletal mesh but no graph component gets a default one.
Instance* instanceFor(Scene& scene, entt::entity entity, bool create);
/// The actor's model-to-world matrix (its mesh's override, its character matrix when asked, or its transform).
glm::mat4 actorWorldMatrix(Scene& scene, entt::entity entity, bool useCharacterMatrix);
/// One frame of an actor's graph; true when a graph produced the pose. `motion` may be null; `fallback` (may be
/// empty) runs when no graph animates the actor.
bool tickActor(Scene& scene, entt::entity entity, float dt, const ActorMotion* motion,
               const std::function<void()>& fallback);
/// The bones of the actor's IK rig chain "LeftLeg" or "RightLeg".
bool legChainBones(Scene& scene, entt::entity entity, bool left, int32_t& first, int32_t& middle, int32_t& last);
/// Drains the events of every instance and hands them to `handler` in storage order, skipping actors that died
/// meanwhile; without a handler they are dropped.
void dispatchEvents(Scene& scene, const std::function<void(entt::entity, const Event&)>& handler);

} // namespace Anim
