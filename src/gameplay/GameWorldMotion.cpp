// Actor motion commands. The physics world does not watch transforms: scripts, tweens, attachments and gameplay
// code that change an actor's transform hand the change to its character controller or body here. A moving
// kinematic or static body carries the characters that stand on it; a character turns by its own yaw (and the
// player's camera turns with it); a launch gives a character or a simulated body a velocity.

#include "gameplay/GameWorld.h"

#include "physics/Physics.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/MovementComponents.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

float GameWorld::wrap180(float angle) {
    float wrapped = std::fmod(angle + 180.0f, 360.0f);
    if (wrapped < 0.0f) {
        wrapped += 360.0f; // fmod keeps the dividend's sign
    }
    return wrapped - 180.0f;
}

glm::quat GameWorld::eulerRotation(const glm::vec3& degrees) {
    return glm::quat_cast(glm::mat3(TransformComponent{glm::vec3(0.0f), degrees, glm::vec3(1.0f)}.matrix()));
}

glm::mat4 GameWorld::characterModelMatrix(const TransformComponent& transform, const CharacterComponent& character) {
    return ::characterModelMatrix(transform, character);
}

void GameWorld::teleport(Scene& playScene, entt::entity actor) {
    entt::registry& registry = playScene.registry;
    if (!registry.valid(actor) || !registry.all_of<TransformComponent>(actor)) {
        return;
    }
    const TransformComponent& transform = registry.get<TransformComponent>(actor);
    if (auto* character = registry.try_get<CharacterComponent>(actor);
        character != nullptr && character->controllerId >= 0 && physics) {
        if (character->ragdollId >= 0) {
            return; // a ragdoll is left to its bodies
        }
        physics->setCharacterState(character->controllerId, transform.position, glm::vec3(0.0f));
        character->velocity = glm::vec3(0.0f);
        character->airTime = 0.0f;
        if (auto* movement = registry.try_get<CharacterMovementComponent>(actor)) {
            movement->state.position = transform.position;
        }
        return;
    }
    const auto found = actorBodies.find(actor);
    if (found == actorBodies.end() || !physics) {
        return;
    }
    if (const auto* rigid = registry.try_get<RigidBodyComponent>(actor); rigid != nullptr && rigid->simulatePhysics) {
        return; // the simulation moves it
    }
    const auto body = static_cast<std::uint32_t>(found->second);
    const glm::quat rotation = eulerRotation(transform.rotation);
    glm::vec3 oldPosition;
    glm::quat oldRotation;
    if (physics->bodyTransform(body, oldPosition, oldRotation)) {
        const glm::quat turn = rotation * glm::inverse(oldRotation);
        const bool moved = glm::length(transform.position - oldPosition) > 1e-6f || std::fabs(turn.w) < 0.999999f;
        if (moved) {
            // Characters standing on the body ride along.
            for (auto [entity, character] : registry.view<CharacterComponent>().each()) {
                if (character.controllerId < 0 || character.ragdollId >= 0 ||
                    physics->characterGroundBody(character.controllerId) != found->second) {
                    continue;
                }
                const glm::vec3 standing = physics->characterPosition(character.controllerId);
                const glm::vec3 carried = transform.position + turn * (standing - oldPosition);
                physics->setCharacterState(character.controllerId, carried,
                                           physics->characterVelocity(character.controllerId));
                if (auto* movement = registry.try_get<CharacterMovementComponent>(entity)) {
                    movement->state.position = carried;
                }
            }
        }
    }
    physics->setBodyTransform(body, transform.position, rotation);
}

void GameWorld::setCharacterYaw(Scene& playScene, entt::entity actor, float yaw) {
    entt::registry& registry = playScene.registry;
    auto* character = registry.valid(actor) ? registry.try_get<CharacterComponent>(actor) : nullptr;
    if (character == nullptr) {
        return;
    }
    const float wrapped = wrap180(yaw);
    const float turn = wrap180(wrapped - character->yaw);
    character->yawRate = 0.0f;
    character->yaw = wrapped;
    if (auto* transform = registry.try_get<TransformComponent>(actor)) {
        transform->rotation = glm::vec3(0.0f, wrapped, 0.0f);
    }
    if (actor == player) {
        viewYaw = wrap180(viewYaw + turn); // the camera keeps its angle to the player
    }
}

void GameWorld::launch(Scene& playScene, entt::entity actor, const glm::vec3& velocity) {
    entt::registry& registry = playScene.registry;
    if (!registry.valid(actor)) {
        return;
    }
    if (auto* character = registry.try_get<CharacterComponent>(actor)) {
        if (physics) {
            physics->setCharacterVelocity(character->controllerId, velocity);
        }
        character->onGround = false;
        character->velocity = glm::vec3(velocity.x, 0.0f, velocity.z); // the vertical part lives in the controller
        if (auto* movement = registry.try_get<CharacterMovementComponent>(actor)) {
            movement->state.launchTime = 0.4f;
            if (movement->state.mode == static_cast<std::uint8_t>(CharacterMovement::Mode::Swimming)) {
                movement->state.mode = static_cast<std::uint8_t>(CharacterMovement::Mode::Falling);
            }
        }
        return;
    }
    addImpulse(playScene, actor, velocity);
}

void GameWorld::addImpulse(Scene& playScene, entt::entity actor, const glm::vec3& impulse) {
    entt::registry& registry = playScene.registry;
    const auto* rigid = registry.valid(actor) ? registry.try_get<RigidBodyComponent>(actor) : nullptr;
    if (rigid != nullptr && rigid->simulatePhysics && rigid->bodyId != -1 && physics) {
        physics->addImpulse(static_cast<std::uint32_t>(rigid->bodyId), impulse);
    }
}
