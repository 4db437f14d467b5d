// Actors entering and leaving play.
//
// Scripts, prefabs, bots and the network spawn actors during play; streaming, data layers and building load and
// unload them; scripts and the gameplay runtime destroy them. `beginActors` brings spawned actors into play (a
// static-mesh body, 2D bodies, the character's controller and locomotion, the wanderer's first wait, the script
// instance); `addBodies` and `removeBodies` give and take the bodies of loaded and unloaded actors; `destroyActor`
// removes one actor at once, bodies, ragdoll and controllers first, then the entity with its destruction signals.

#include "gameplay/GameWorld.h"

#include "anim/Animator.h"
#include "anim/RigAssets.h"
#include "core/Log.h"
#include "physics/Physics.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "scene/gameplay/MovementComponents.h"

namespace {

/// The three bones of a leg (upper, lower, foot) by name; false when one is missing.
bool legByName(const ModelAsset& model, const std::array<std::string, 3>& names, LegChain& out) {
    out.upper = model.findNode(names[0]);
    out.middle = model.findNode(names[1]);
    out.end = model.findNode(names[2]);
    return out.upper >= 0 && out.middle >= 0 && out.end >= 0;
}

/// A leg chain of the model's IK rig ("LeftLeg" or "RightLeg"): its first bone, the foot's parent and the foot.
bool legFromRig(const std::shared_ptr<ModelAsset>& model, bool left, LegChain& out) {
    const std::shared_ptr<const Anim::IKRig> rig = Anim::ikRigFor(model, "");
    const Anim::IKRig::Chain* chain = rig ? rig->findChain(left ? "LeftLeg" : "RightLeg") : nullptr;
    if (chain == nullptr) {
        return false;
    }
    out.upper = model->findNode(chain->start);
    out.end = model->findNode(chain->end);
    out.middle = out.end >= 0 ? model->nodes[static_cast<std::size_t>(out.end)].parent : -1;
    return out.upper >= 0 && out.middle >= 0 && out.end >= 0 && out.middle != out.upper;
}

/// The reference speed of a locomotion clip: its stored speed when there is one, else the character's.
float referenceSpeed(const ModelAsset& model, std::int32_t clip, float missing, float characterSpeed) {
    if (clip < 0) {
        return missing;
    }
    const float stored = model.clips[static_cast<std::size_t>(clip)].speed;
    return stored > 0.0f ? stored : characterSpeed;
}

} // namespace

void GameWorld::setupCharacter(Scene& playScene, entt::entity entity) {
    entt::registry& registry = playScene.registry;
    auto& character = registry.get<CharacterComponent>(entity);
    const TransformComponent& transform = registry.get<TransformComponent>(entity);
    if (character.collisionLayer == 0) {
        character.collisionLayer = 1; // characters never sit on layer 0
    }
    character.controllerId = physics ? physics->addCharacter(transform.position, character.capsuleHeight,
                                                             character.capsuleRadius, character.collisionLayer,
                                                             character.collisionMask)
                                     : -1;
    if (!registry.all_of<CharacterMovementComponent>(entity)) {
        registry.emplace<CharacterMovementComponent>(entity);
    }
    auto& movement = registry.get<CharacterMovementComponent>(entity);
    movement.state = CharacterMovement::Snapshot{};
    movement.state.position = transform.position;
    movement.state.grounded = 1;
    movement.standIndex = character.controllerId;
    movement.crouchIndex = -1;
    movement.proneIndex = -1;

    // The character's play state, from the start.
    character.networkDriven = false;
    character.velocity = glm::vec3(0.0f);
    character.yaw = transform.rotation.y;
    character.onGround = true;
    character.wasGrounded = true;
    character.emoteIndex = -1;
    character.ragdollId = -1;
    character.ragdollParts.clear();
    character.yawRate = 0.0f;
    character.turnLean = 0.0f;
    character.accelPitch = 0.0f;
    character.sideLean = 0.0f;
    character.proneBlend = 0.0f;
    character.lastSpeed = 0.0f;
    character.airTime = 0.0f;
    character.getUpTime = 0.0f;
    character.fallStartHeight = 0.0f;

    auto& mesh = registry.get<SkeletalMeshComponent>(entity);
    Scene::ensureAnimator(mesh);
    if (!mesh.animator || !mesh.animator->model) {
        return;
    }
    Animator& animator = *mesh.animator;
    const ModelAsset& model = *animator.model;
    animator.idleClip = model.findClip(character.idleClip);
    animator.idleAltClip = model.findClip(character.idleAltClip);
    animator.walkClip = model.findClip(character.walkClip);
    animator.runClip = model.findClip(character.runClip);
    animator.walkSpeed = referenceSpeed(model, animator.walkClip, 1.3f, character.walkSpeed);
    animator.runSpeed = referenceSpeed(model, animator.runClip, 3.1f, character.runSpeed);
    animator.startLocomotion(0.2f);

    LegChain left;
    LegChain right;
    const bool leftFound = legByName(model, character.leftLeg, left) || legFromRig(animator.model, true, left);
    const bool rightFound = legByName(model, character.rightLeg, right) || legFromRig(animator.model, false, right);
    if (leftFound && rightFound) {
        animator.leftLeg = left;
        animator.rightLeg = right;
    }
    const bool legsSet = animator.leftLeg.upper >= 0 && animator.rightLeg.upper >= 0;
    const NameComponent* name = registry.try_get<NameComponent>(entity);
    Log::print(0, "LogGame", "%s: locomotion walk %.2f m/s, run %.2f m/s, foot IK %s",
               name != nullptr ? name->name.c_str() : "", static_cast<double>(animator.walkSpeed),
               static_cast<double>(animator.runSpeed), legsSet && character.footIK ? "on" : "off");
}

void GameWorld::beginActors(Scene& playScene, const std::vector<entt::entity>& actors) {
    if (!physics) {
        return;
    }
    entt::registry& registry = playScene.registry;
    for (const entt::entity entity : actors) {
        if (!registry.valid(entity)) {
            continue;
        }
        addStaticMeshBody(playScene, entity);
        if (playHooks().beginActors2D) {
            playHooks().beginActors2D(playScene, *physics, entity);
        }
        if (registry.all_of<TransformComponent, CharacterComponent, SkeletalMeshComponent>(entity)) {
            setupCharacter(playScene, entity);
        }
        if (registry.all_of<TransformComponent, WanderAIComponent, SkeletalMeshComponent>(entity)) {
            initWander(playScene, entity);
            drawFirstWait(registry.get<WanderAIComponent>(entity));
        }
        if (registry.all_of<ScriptComponent>(entity)) {
            scripts.createInstance(entity);
        }
    }
}

void GameWorld::addBodies(Scene& playScene, const std::vector<entt::entity>& actors) {
    if (!physics) {
        return;
    }
    entt::registry& registry = playScene.registry;
    for (const entt::entity entity : actors) {
        if (!registry.valid(entity)) {
            continue;
        }
        if (const auto* landscape = registry.try_get<LandscapeComponent>(entity);
            landscape != nullptr && registry.all_of<TransformComponent>(entity) && !actorBodies.contains(entity) &&
            landscape->resolution > 0 &&
            landscape->heights.size() ==
                static_cast<std::size_t>(landscape->resolution) * static_cast<std::size_t>(landscape->resolution)) {
            addLandscapeBody(playScene, entity, true);
        }
        addStaticMeshBody(playScene, entity);
        addModelBody(playScene, entity);
        addInstanceBodies(playScene, entity);
        addFoliageBodies(playScene, entity);
    }
}

void GameWorld::removeBodies(Scene& playScene, const std::vector<entt::entity>& actors) {
    (void)playScene;
    if (!physics) {
        return;
    }
    for (const entt::entity entity : actors) {
        if (const auto found = actorBodies.find(entity); found != actorBodies.end()) {
            physics->removeBody(static_cast<std::uint32_t>(found->second));
            actorBodies.erase(found);
        }
        if (const auto found = instanceBodies.find(entity); found != instanceBodies.end()) {
            for (const std::int32_t body : found->second.trunkBodies) {
                if (body != -1) {
                    physics->removeBody(static_cast<std::uint32_t>(body));
                }
            }
            for (const auto& [cell, body] : found->second.cellBodies) {
                if (body != -1) {
                    physics->removeBody(static_cast<std::uint32_t>(body));
                }
            }
            instanceBodies.erase(found);
        }
        if (const auto found = foliageBodies.find(entity); found != foliageBodies.end()) {
            for (const std::int32_t body : found->second) {
                if (body != -1) {
                    physics->removeBody(static_cast<std::uint32_t>(body));
                }
            }
            foliageBodies.erase(found);
        }
    }
}

void GameWorld::destroyActor(Scene& playScene, entt::entity entity) {
    entt::registry& registry = playScene.registry;
    if (!registry.valid(entity)) {
        return;
    }
    removeBodies(playScene, {entity});
    if (auto* character = registry.try_get<CharacterComponent>(entity); character != nullptr && physics) {
        if (character->ragdollId >= 0) {
            physics->removeRagdoll(character->ragdollId);
            character->ragdollId = -1;
        }
        if (auto* movement = registry.try_get<CharacterMovementComponent>(entity)) {
            for (std::int32_t* slot : {&movement->standIndex, &movement->crouchIndex, &movement->proneIndex}) {
                if (*slot >= 0 && *slot != character->controllerId) {
                    physics->removeCharacter(*slot);
                }
                *slot = -1;
            }
        }
        if (character->controllerId >= 0) {
            physics->removeCharacter(character->controllerId);
            character->controllerId = -1;
        }
    }
    if (entity == sequenceActor) {
        stopSequence(playScene, entity);
    }
    if (entity == player) {
        player = entt::null;
    }
    registry.destroy(entity);
}
