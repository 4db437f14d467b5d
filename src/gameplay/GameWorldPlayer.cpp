// The player's systems in play, in the plain form the frame needs: the movement step of characters (walking,
// falling and jumping through the physics controller, the player's input turned by the camera yaw), locomotion of
// characters by their speed, the player's view (free camera, first person, third person behind the pivot, top-down),
// sequences that drive the view, and the world's state hash. Wanderers, behaviour trees, view models and
// click-to-move keep their places in the frame and do nothing until their systems arrive.

#include "gameplay/GameWorld.h"

#include "anim/Animator.h"
#include "anim/runtime/ActorAnimation.h"
#include "physics/CharacterMovement.h"
#include "physics/Physics.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/MovementComponents.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstring>

namespace {

/// The unit view direction of a yaw and pitch in degrees (yaw 0 looks toward -z).
glm::vec3 viewDirection(float yaw, float pitch) {
    const float y = glm::radians(yaw);
    const float p = glm::radians(pitch);
    return {-std::sin(y) * std::cos(p), std::sin(p), -std::cos(y) * std::cos(p)};
}

void hashBytes(std::uint64_t& hash, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
}

} // namespace

void GameWorld::tickMovement(Scene& playScene, entt::entity actor, const GameInput& input, float dt) {
    entt::registry& registry = playScene.registry;
    auto& character = registry.get<CharacterComponent>(actor);
    if (!physics || character.controllerId < 0 || character.ragdollId >= 0 ||
        (character.networkDriven && actor != localPawn) || !registry.all_of<TransformComponent>(actor)) {
        return;
    }
    CharacterMovement::MoveInput move;
    move.yaw = character.yaw;
    if (actor == player) {
        const float yaw = glm::radians(viewYaw);
        const glm::vec3 forward(-std::sin(yaw), 0.0f, -std::cos(yaw));
        const glm::vec3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
        const glm::vec3 wanted = right * input.moveX + forward * input.moveY;
        move.moveX = wanted.x;
        move.moveZ = wanted.z;
        move.flags = static_cast<std::uint8_t>((input.jump ? CharacterMovement::JumpPressed : 0) |
                                               (input.sprint ? CharacterMovement::Sprint : 0) |
                                               (input.walk ? CharacterMovement::Walk : 0));
    }
    character.wasGrounded = character.onGround;
    CharacterMovement::simulate(*physics, character, registry.get<TransformComponent>(actor).position,
                                registry.try_get<CharacterMovementComponent>(actor), move, dt);
    character.airTime = character.onGround ? 0.0f : character.airTime + dt;
}

void GameWorld::animateCharacter(Scene& playScene, entt::entity actor, const GameInput& input, float dt) {
    (void)input;
    entt::registry& registry = playScene.registry;
    auto& character = registry.get<CharacterComponent>(actor);
    auto& mesh = registry.get<SkeletalMeshComponent>(actor);
    const float speed = glm::length(glm::vec2(character.velocity.x, character.velocity.z));
    character.lastSpeed = speed;
    Anim::ActorMotion motion;
    motion.speed = speed;
    motion.grounded = character.onGround;
    motion.verticalSpeed = character.velocity.y;
    motion.direction =
        speed > 0.15f ? wrap180(glm::degrees(std::atan2(character.velocity.x, character.velocity.z)) - character.yaw)
                      : 0.0f;
    motion.hasVelocity = true;
    motion.velocity = character.velocity;
    motion.desiredVelocity = character.velocity;
    // The graph animates the character when it has one; its own clip player otherwise.
    Anim::tickActor(playScene, actor, dt, &motion, [&mesh, dt, speed] {
        Scene::ensureAnimator(mesh);
        if (mesh.animator && mesh.animator->model) {
            mesh.animator->update(dt, speed);
        }
    });
}

void GameWorld::initWander(Scene& playScene, entt::entity actor) {
    auto& wander = playScene.registry.get<WanderAIComponent>(actor);
    const glm::vec3 position = playScene.registry.get<TransformComponent>(actor).position;
    wander.home = position;
    wander.lastPosition = position;
    wander.pathPoints.clear();
    wander.pathIndex = 0;
    wander.speed = 0.0f;
    wander.moveRequested = false;
}

void GameWorld::tickWander(Scene& playScene, entt::entity actor, float dt) {
    (void)playScene;
    (void)actor;
    (void)dt;
}

void GameWorld::tickViewModels(Scene& playScene, float dt) {
    (void)playScene;
    (void)dt;
}

void GameWorld::clickToMove(Scene& playScene, const GameInput& input, float dt) {
    (void)playScene;
    (void)input;
    (void)dt;
}

void GameWorld::tickCamera(Scene& playScene, const GameInput& input, float dt) {
    (void)dt;
    entt::registry& registry = playScene.registry;
    cameraCut = false;
    viewPitch = std::clamp(viewPitch - input.lookY * 0.12f, -89.0f, 89.0f);
    viewYaw = wrap180(viewYaw - input.lookX * 0.15f);
    if (freeCamera || player == entt::null || !registry.valid(player)) {
        camera.position = viewPivot;
        camera.yaw = viewYaw;
        camera.pitch = viewPitch;
    } else {
        const auto& character = registry.get<CharacterComponent>(player);
        const glm::vec3 position = registry.get<TransformComponent>(player).position;
        const glm::vec3 forward = viewDirection(viewYaw, viewPitch);
        switch (character.view) {
        case CharacterComponent::ViewFirstPerson:
            viewPivot = position + glm::vec3(0.0f, character.eyeHeight, 0.0f);
            camera.position = viewPivot;
            break;
        case CharacterComponent::ViewTopDown:
            viewPivot = position + glm::vec3(0.0f, 1.0f, 0.0f);
            camera.position = viewPivot - forward * character.topDownDistance;
            break;
        default:
            viewPivot = position + glm::vec3(0.0f, 1.55f, 0.0f);
            viewArmLength = character.armLength;
            camera.position = viewPivot - forward * viewArmLength;
            break;
        }
        camera.yaw = viewYaw;
        camera.pitch = viewPitch;
        if (character.fov > 0.0f) {
            camera.fov = character.fov;
        }
    }
    const glm::vec3 forward = viewDirection(camera.yaw, camera.pitch);
    cameraCut = hasLastView && (glm::length(camera.position - lastEye) > 5.0f || glm::dot(forward, lastForward) < 0.5f);
    lastEye = camera.position;
    lastForward = forward;
    hasLastView = true;
}

void GameWorld::tickSequences(Scene& playScene, const GameInput& input, float dt) {
    (void)input;
    if (sequenceActor == entt::null) {
        return;
    }
    auto* sequence = playScene.registry.try_get<SequenceComponent>(sequenceActor);
    if (sequence == nullptr) {
        restoreGameplayCamera(playScene);
        return;
    }
    sequence->time += dt;
    if (sequence->time >= sequence->length && !sequence->loop) {
        stopSequence(playScene, sequenceActor);
    }
}

void GameWorld::playSequence(Scene& playScene, entt::entity actor) {
    auto* sequence = playScene.registry.try_get<SequenceComponent>(actor);
    if (sequence == nullptr) {
        return;
    }
    sequence->time = 0.0f;
    sequence->playing = true;
    sequence->stopped = false;
    sequenceActor = actor;
}

void GameWorld::stopSequence(Scene& playScene, entt::entity actor) {
    if (auto* sequence = playScene.registry.try_get<SequenceComponent>(actor)) {
        sequence->playing = false;
        sequence->stopped = true;
    }
    if (actor == sequenceActor) {
        restoreGameplayCamera(playScene);
    }
}

void GameWorld::restoreGameplayCamera(Scene& playScene) {
    (void)playScene;
    sequenceActor = entt::null;
}

int GameWorld::viewMode() const {
    if (freeCamera) {
        return 3;
    }
    if (scene == nullptr || player == entt::null || !scene->registry.valid(player)) {
        return 0;
    }
    const auto* character = scene->registry.try_get<CharacterComponent>(player);
    if (character == nullptr) {
        return 0;
    }
    return character->view == CharacterComponent::ViewFirstPerson ? 1
           : character->view == CharacterComponent::ViewTopDown   ? 2
                                                                   : 0;
}

glm::vec3 GameWorld::focusPoint() const {
    if (scene != nullptr && player != entt::null && scene->registry.valid(player)) {
        return scene->registry.get<TransformComponent>(player).position;
    }
    return camera.position;
}

std::uint64_t GameWorld::stateHash() const {
    std::uint64_t hash = 1469598103934665603ull;
    if (physics) {
        const std::uint64_t bodies = physics->stateHash();
        hashBytes(hash, &bodies, sizeof(bodies));
    }
    if (scene != nullptr) {
        for (auto [entity, transform] : scene->registry.view<TransformComponent>().each()) {
            const auto id = entt::to_integral(entity);
            hashBytes(hash, &id, sizeof(id));
            hashBytes(hash, &transform.position, sizeof(transform.position));
            hashBytes(hash, &transform.rotation, sizeof(transform.rotation));
        }
        for (auto [entity, character] : scene->registry.view<CharacterComponent>().each()) {
            hashBytes(hash, &character.velocity, sizeof(character.velocity));
            hashBytes(hash, &character.yaw, sizeof(character.yaw));
        }
    }
    hashBytes(hash, &scripts.time, sizeof(scripts.time));
    return hash;
}
