// Characters in play: the movement step and the character's look.
//
// The movement step runs at the fixed 60 Hz for every character outside vehicles and carriers. The player moves by
// its input turned by the camera's yaw (input cancels a click-to-move walk), every other character along its path
// points, slowing over the last 1.2 m and creeping the last 0.35 m at 35 %, and turning along a ledge deeper than
// its `ledgeDrop` instead of walking off it. Root motion of the animation graph takes over the step when it has
// any; a character getting up from a ragdoll is held still. The fall is measured from the highest point of a flight
// and a landing past `fallDamageHeight` (or the fatal height) is damage of type "Fall".
//
// Top-down play walks by pointer: a click shorter than 0.25 s walks the navigation grid's path to the point under
// the cursor, a longer hold walks straight at the cursor until the button is let go.
//
// The character's look runs once per frame after movement: the ragdoll key and the ragdoll step, facing (limited
// by `turnRate`, slower below 1.5 m/s), leaning into turns and with acceleration, the landing sound, the clips of the
// movement modes and the jump, emotes (cancelled by moving), the animation graph or the clip player, the rise out of
// a crouch after getting up, foot IK and footsteps whose pitch depends only on the foot and where it stepped.

#include "gameplay/GameWorld.h"

#include "anim/AnimInstance.h"
#include "anim/Animator.h"
#include "anim/runtime/ActorAnimation.h"
#include "anim/runtime/AnimComponents.h"
#include "audio/engine/AudioVoices.h"
#include "core/input/InputMap.h"
#include "gameplay/GameFramework.h"
#include "gameplay/Surfaces.h"
#include "physics/CharacterMovement.h"
#include "physics/Physics.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/MovementComponents.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include <cmath>
#include <cstring>

namespace {

/// frac(sin(x) x 43758.547): the fixed landingNoise of landings and footsteps, in [0, 1).
float landingNoise(float x) {
    const float value = std::sin(x) * 43758.547f;
    return value - std::floor(value);
}

/// 1 - e^(-rate dt): the share of the gap a value smoothed at `rate` closes in dt.
float smoothShare(float rate, float dt) {
    return 1.0f - std::exp(-rate * dt);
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
    const bool isPlayer = actor == player;
    if (!physics || character.controllerId < 0 || character.ragdollId >= 0 || GameNet::mode(*this) == 3 ||
        (character.networkDriven && !isPlayer && actor != localPawn) || !registry.all_of<TransformComponent>(actor)) {
        return;
    }
    auto& transform = registry.get<TransformComponent>(actor);
    auto* movement = registry.try_get<CharacterMovementComponent>(actor);
    auto* graph = registry.try_get<AnimGraphComponent>(actor);

    const bool locked = character.getUpTime < 0.0f;
    if (locked) {
        character.getUpTime = std::min(character.getUpTime + dt, 0.0f);
    }
    glm::vec3 move(0.0f);
    std::uint8_t flags = 0;
    bool followPath = !isPlayer;
    if (isPlayer) {
        const float yaw = glm::radians(viewYaw);
        move = input.moveX * glm::vec3(std::cos(yaw), 0.0f, -std::sin(yaw)) +
               input.moveY * glm::vec3(-std::sin(yaw), 0.0f, -std::cos(yaw));
        const float length = glm::length(move);
        if (length > 1.0f) {
            move /= length;
        }
        if (length <= 0.01f) {
            move = glm::vec3(0.0f);
            followPath = true;
        } else {
            character.pathPoints.clear(); // manual control ends a click-to-move walk
            character.pathIndex = 0;
        }
    }
    if (followPath) {
        const bool walking = followCharacterPath(character, transform.position, move);
        if (!isPlayer && walking && !character.pathRun) {
            flags |= CharacterMovement::Walk;
        }
    }
    if (!isPlayer && character.ledgeDrop > 0.0f && character.onGround && glm::length(move) > 0.001f) {
        move = avoidLedge(character, transform.position, move);
    }
    if (locked) {
        move = glm::vec3(0.0f);
    }
    if (isPlayer) {
        if (input.jump && !locked) {
            flags |= CharacterMovement::JumpPressed;
        }
        if (input.sprint) {
            flags |= CharacterMovement::Sprint;
        } else if (input.walk) {
            flags |= CharacterMovement::Walk;
        }
        if (InputMap::isDown("crouch")) {
            flags |= CharacterMovement::CrouchHeld;
        }
        if (InputMap::isDown("prone")) {
            flags |= CharacterMovement::ProneHeld;
        }
        if (InputMap::isDown("jump")) {
            flags |= CharacterMovement::JumpHeld;
        }
    }
    if (movement != nullptr) {
        flags |= movement->wantsCrouch ? CharacterMovement::CrouchHeld : 0;
        flags |= movement->wantsProne ? CharacterMovement::ProneHeld : 0;
    }
    physics->setCharacterGravityScale(character.controllerId, character.gravityScale);
    if (graph != nullptr) {
        float speed = character.runSpeed;
        if ((flags & CharacterMovement::Sprint) != 0) {
            speed = character.sprintSpeed;
        } else if ((flags & CharacterMovement::Walk) != 0) {
            speed = character.walkSpeed;
        }
        if (movement != nullptr && (movement->state.crouched != 0 || (flags & CharacterMovement::CrouchHeld) != 0)) {
            speed = movement->crouchSpeed;
        }
        graph->desiredVelocity = glm::vec3(move.x * speed, 0.0f, move.z * speed);
        graph->hasDesiredVelocity = true;
    }

    character.wasGrounded = character.onGround;
    if (graph != nullptr && graph->hasRootMotion && graph->rootMotionDeltaTime > 0.0f && !locked) {
        CharacterMovement::moveWithVelocity(*physics, character, transform.position,
                                            graph->rootMotionTranslation / graph->rootMotionDeltaTime, dt);
        return;
    }
    CharacterMovement::MoveInput step;
    step.moveX = move.x;
    step.moveZ = move.z;
    step.flags = flags;
    step.yaw = character.yaw;
    if (CharacterMovement::simulate(*physics, character, transform.position, movement, step, dt)) {
        const float at[3] = {transform.position.x, transform.position.y + 1.0f, transform.position.z};
        Audio::playSoundAt("Jump", at, 0.45f, 1.0f);
    }
    trackFall(playScene, actor, character, movement);
}

bool GameWorld::followCharacterPath(CharacterComponent& character, const glm::vec3& position, glm::vec3& move) {
    const auto count = static_cast<std::int32_t>(character.pathPoints.size());
    while (character.pathIndex >= 0 && character.pathIndex < count) {
        const glm::vec3 point = character.pathPoints[std::size_t(character.pathIndex)];
        const glm::vec2 toward(point.x - position.x, point.z - position.z);
        const float distance = glm::length(toward);
        const bool last = character.pathIndex + 1 == count;
        float factor = 1.0f;
        if (distance < 0.35f) {
            if (!last) {
                ++character.pathIndex;
                continue;
            }
            if (distance < 0.25f) {
                character.pathPoints.clear();
                character.pathIndex = 0;
                move = glm::vec3(0.0f);
                return false;
            }
            factor = 0.35f;
        } else if (last) {
            factor = std::clamp(distance / 1.2f, 0.35f, 1.0f);
        }
        move = glm::vec3(toward.x, 0.0f, toward.y) / distance * factor;
        return true;
    }
    return false;
}

glm::vec3 GameWorld::avoidLedge(const CharacterComponent& character, const glm::vec3& position,
                                const glm::vec3& move) const {
    const CharacterMovement::Environment* environment = CharacterMovement::environmentFor(*physics);
    const float horizontalSpeed = glm::length(glm::vec2(character.velocity.x, character.velocity.z));
    const float reach = 0.45f + character.capsuleRadius + 0.15f * horizontalSpeed;
    auto dropsAhead = [&](const glm::vec3& direction) {
        const glm::vec3 probe = position + direction * reach;
        if (environment != nullptr && CharacterMovement::waterHeightAt(*environment, probe.x, probe.z) > -5e8f) {
            return false; // water is walked into
        }
        RayHit hit;
        return !physics->rayCast(probe + glm::vec3(0.0f, 0.6f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f),
                                 0.6f + character.ledgeDrop, hit);
    };
    const float length = glm::length(move);
    const glm::vec3 u = move / length;
    if (!dropsAhead(u)) {
        return move;
    }
    // The side the character already leans to along its velocity; left when it does not lean.
    const float lean = u.x * character.velocity.z - u.z * character.velocity.x;
    const float magnitude = std::min(1.0f, std::fabs(lean) / std::max(horizontalSpeed, 0.001f));
    const glm::vec3 side = lean >= 0.0f ? glm::vec3(-u.z, 0.0f, u.x) : glm::vec3(u.z, 0.0f, -u.x);
    if (dropsAhead(side)) {
        return glm::vec3(0.0f);
    }
    return side * length * std::max(0.35f, magnitude);
}

float GameWorld::fallDamage(const CharacterComponent& character, float height) {
    if (character.fatalFallHeight > 0.0f && height >= character.fatalFallHeight) {
        return 1000000.0f;
    }
    if (character.fallDamageHeight > 0.0f && height > character.fallDamageHeight) {
        return std::max(0.0f, (height - character.fallDamageHeight) * character.fallDamagePerMetre);
    }
    return 0.0f;
}

void GameWorld::trackFall(Scene& playScene, entt::entity actor, CharacterComponent& character,
                          const CharacterMovementComponent* movement) {
    const glm::vec3 position = playScene.registry.get<TransformComponent>(actor).position;
    const float y = position.y;
    using Mode = CharacterMovement::Mode;
    const auto mode = static_cast<Mode>(movement != nullptr ? movement->state.mode : 0);
    if (mode == Mode::Swimming || mode == Mode::Ladder || mode == Mode::Gliding) {
        character.fallStartHeight = y;
        return;
    }
    if (!character.onGround) {
        character.fallStartHeight = character.wasGrounded ? y : std::max(character.fallStartHeight, y);
        return;
    }
    if (!character.wasGrounded) {
        const float damage = fallDamage(character, character.fallStartHeight - y);
        if (damage > 0.0f && runtime && runtime->scene() != nullptr) {
            GameFramework::DamageInfo hit;
            hit.amount = damage;
            hit.type = "Fall";
            hit.hitPoint = position;
            hit.direction = glm::vec3(0.0f, -1.0f, 0.0f);
            runtime->applyDamage(actor, hit);
        }
    }
    character.fallStartHeight = y;
}

void GameWorld::animateCharacter(Scene& playScene, entt::entity actor, const GameInput& input, float dt) {
    entt::registry& registry = playScene.registry;
    auto& character = registry.get<CharacterComponent>(actor);
    auto& mesh = registry.get<SkeletalMeshComponent>(actor);
    auto& transform = registry.get<TransformComponent>(actor);
    const bool isPlayer = actor == player;
    if (isPlayer && input.ragdoll) {
        if (character.ragdollId < 0) {
            const float yaw = glm::radians(character.yaw);
            ragdoll(playScene, actor, glm::vec3(3.0f * std::sin(yaw), 0.75f, 3.0f * std::cos(yaw)));
        } else {
            getUp(playScene, actor);
        }
    }
    if (character.ragdollId >= 0) {
        tickRagdoll(playScene, actor, dt);
        return;
    }
    auto* graph = registry.try_get<AnimGraphComponent>(actor);
    const glm::vec3 v = character.velocity;
    const float speed = glm::length(glm::vec2(v.x, v.z));
    const float oldYaw = character.yaw;
    faceCharacter(character, graph != nullptr && graph->hasRootMotion, isPlayer, speed, dt);
    transform.rotation = glm::vec3(0.0f, character.yaw, 0.0f);
    const float turned = dt > 0.0f ? wrap180(character.yaw - oldYaw) / dt : 0.0f;
    character.yawRate += (turned - character.yawRate) * smoothShare(10.0f, dt);
    if (character.leanIntoTurns) {
        const float lean = character.onGround ? std::clamp(-speed * character.yawRate * 0.0042f, -13.0f, 13.0f) : 0.0f;
        character.turnLean += (lean - character.turnLean) * smoothShare(7.0f, dt);
        const float pitch = dt > 0.0f ? std::clamp((speed - character.lastSpeed) / dt * 0.55f, -5.0f, 6.0f) : 0.0f;
        character.accelPitch += (pitch - character.accelPitch) * smoothShare(5.0f, dt);
    } else {
        character.turnLean = 0.0f;
        character.accelPitch = 0.0f;
    }
    character.lastSpeed = speed;
    Scene::ensureAnimator(mesh);
    if (!mesh.animator || !mesh.animator->model) {
        return;
    }
    Animator& animator = *mesh.animator;
    if (character.onGround) {
        if (character.airTime > 0.3f) {
            const float r = landingNoise(character.airTime * 12.9898f + 78.233f);
            const float at[3] = {transform.position.x, transform.position.y, transform.position.z};
            Audio::playSoundAt("Land", at, std::min(1.0f, 0.35f + 0.5f * character.airTime), 0.95f + 0.1f * r);
        }
        character.airTime = 0.0f;
    } else {
        character.airTime += dt;
    }
    Anim::Instance* instance = Anim::instanceFor(playScene, actor, false);
    if (instance == nullptr) {
        chooseCharacterClip(playScene, actor, character, animator);
    }
    animateEmote(character, animator, instance, isPlayer ? input.emote : -1, speed);

    Anim::ActorMotion motion;
    motion.speed = speed;
    motion.grounded = character.onGround;
    motion.verticalSpeed = v.y;
    motion.direction = speed > 0.15f ? wrap180(glm::degrees(std::atan2(v.x, v.z)) - character.yaw) : 0.0f;
    motion.hasVelocity = true;
    motion.velocity = v;
    motion.desiredVelocity = v;
    motion.facesMovement = character.view != CharacterComponent::ViewFirstPerson;
    Anim::tickActor(playScene, actor, dt * mesh.playRate, &motion, [&mesh, dt, speed] {
        if (mesh.animator && mesh.animator->model) {
            mesh.animator->update(dt * mesh.playRate, speed);
        }
    });
    if (graph != nullptr && graph->hasRootMotion) {
        graph->rootMotionDeltaTime = dt;
        if (graph->rootMotionYaw != 0.0f) {
            character.yaw = wrap180(character.yaw + graph->rootMotionYaw);
            transform.rotation = glm::vec3(0.0f, character.yaw, 0.0f);
        }
    }
    const glm::mat4 world = characterModelMatrix(transform, character) * animator.model->rootTransform;
    const float yaw = glm::radians(character.yaw);
    const glm::vec3 facing(std::sin(yaw), 0.0f, std::cos(yaw));
    if (character.getUpTime < 0.0f) {
        const float t = character.getUpTime + 1.35f;
        const float u = std::clamp((t - 0.55f) / 0.8f, 0.0f, 1.0f);
        animator.applyCrouch(world, facing, t < 0.55f ? 1.0f : 1.0f - u * u * (3.0f - 2.0f * u));
    }
    if (character.footIK && animator.leftLeg.upper >= 0 && animator.rightLeg.upper >= 0) {
        animator.applyFootIK(world, transform.position,
                             [this](const glm::vec3& origin, float distance, glm::vec3& point, glm::vec3& normal) {
                                 return probeGround(origin, distance, point, normal);
                             },
                             character.onGround, dt);
    }
    playFootstep(playScene, actor, character, animator, world, speed);
}

void GameWorld::faceCharacter(CharacterComponent& character, bool rootMotion, bool isPlayer, float speed, float dt) {
    if (rootMotion) {
        return; // root motion turns the character after the graph's update
    }
    if (isPlayer && character.view == CharacterComponent::ViewFirstPerson && sequenceActor == entt::null) {
        character.yaw = wrap180(viewYaw + 180.0f);
        return;
    }
    if (speed <= 0.15f) {
        return;
    }
    const float target = glm::degrees(std::atan2(character.velocity.x, character.velocity.z));
    const float limit = character.turnRate * dt * std::clamp(speed / 1.5f, 0.35f, 1.0f);
    character.yaw = wrap180(character.yaw + std::clamp(wrap180(target - character.yaw), -limit, limit));
}

void GameWorld::chooseCharacterClip(Scene& playScene, entt::entity actor, CharacterComponent& character,
                                    Animator& animator) {
    entt::registry& registry = playScene.registry;
    const ModelAsset& model = *animator.model;
    const std::int32_t jumpClip = model.findClip(character.jumpClip);
    std::int32_t modeClip = -1;
    std::int32_t modeClips[4] = {-1, -1, -1, -1};
    if (const auto* movement = registry.try_get<CharacterMovementComponent>(actor)) {
        modeClips[0] = model.findClip(movement->slideClip);
        modeClips[1] = model.findClip(movement->swimClip);
        modeClips[2] = model.findClip(movement->climbClip);
        modeClips[3] = model.findClip(movement->glideClip);
        using Mode = CharacterMovement::Mode;
        switch (static_cast<Mode>(movement->state.mode)) {
        case Mode::Sliding: modeClip = modeClips[0]; break;
        case Mode::Swimming: modeClip = modeClips[1]; break;
        case Mode::Ladder: modeClip = modeClips[2]; break;
        case Mode::Gliding: modeClip = modeClips[3]; break;
        default: break;
        }
    }
    const bool inClip = animator.mode != Animator::Mode::Locomotion;
    if (modeClip >= 0) {
        if (!inClip || animator.clip != modeClip) {
            animator.play(modeClip, 0.2f, true, 1.0f);
            character.emoteIndex = -1;
        }
        return;
    }
    if (inClip && animator.clip >= 0 &&
        std::find(std::begin(modeClips), std::end(modeClips), animator.clip) != std::end(modeClips)) {
        animator.startLocomotion(0.2f);
    }
    if (!character.onGround) {
        if ((character.wasGrounded || character.airTime > 0.25f) && jumpClip >= 0 &&
            !(animator.mode == Animator::Mode::Clip && animator.clip == jumpClip)) {
            animator.play(jumpClip, 0.15f, true, 1.0f);
            character.emoteIndex = -1;
        }
    } else if (animator.mode == Animator::Mode::Clip && jumpClip >= 0 && animator.clip == jumpClip) {
        animator.startLocomotion(0.18f);
    }
}

void GameWorld::animateEmote(CharacterComponent& character, Animator& animator, Anim::Instance* instance, int pressed,
                             float speed) {
    if (pressed >= 0 && std::size_t(pressed) < character.emotes.size() && character.onGround &&
        animator.model->findClip(character.emotes[std::size_t(pressed)]) >= 0) {
        const std::string& clip = character.emotes[std::size_t(pressed)];
        if (instance != nullptr) {
            instance->playAnimation(clip, 0.25f, 0.3f, 1.0f, false, "DefaultSlot");
        } else {
            animator.play(animator.model->findClip(clip), 0.25f, false, 1.0f);
        }
        character.emoteIndex = pressed;
        return;
    }
    if (character.emoteIndex < 0) {
        return;
    }
    if (instance != nullptr) {
        if (speed > 0.3f) {
            instance->stopMontages("", 0.3f);
        }
        if (!instance->isMontagePlaying("")) {
            character.emoteIndex = -1;
        }
    } else if (animator.isFinished() || speed > 0.3f) {
        animator.startLocomotion(0.3f);
        character.emoteIndex = -1;
    }
}

void GameWorld::playFootstep(Scene& playScene, entt::entity actor, const CharacterComponent& character,
                             Animator& animator, const glm::mat4& world, float speed) {
    entt::registry& registry = playScene.registry;
    int foot = -1;
    float volume = 0.0f;
    if (const auto* graph = registry.try_get<AnimGraphComponent>(actor);
        graph != nullptr && Anim::instanceFor(playScene, actor, false) != nullptr) {
        foot = graph->footstepFoot;
        volume = graph->footstepVolume;
    } else {
        foot = animator.footstep;
        volume = animator.footstepStrength;
        animator.footstep = -1;
    }
    if (foot < 0 || !character.onGround || speed <= 0.25f || character.emoteIndex >= 0) {
        return;
    }
    glm::vec3 at = registry.get<TransformComponent>(actor).position;
    const std::int32_t bone = foot == 0 ? animator.leftLeg.end : animator.rightLeg.end;
    if (animator.leftLeg.upper >= 0 && animator.rightLeg.upper >= 0 && bone >= 0 &&
        std::size_t(bone) < animator.boneMatrices.size()) {
        at = glm::vec3(world * animator.boneMatrices[std::size_t(bone)][3]);
    }
    const auto* movement = registry.try_get<CharacterMovementComponent>(actor);
    const bool swimming =
        movement != nullptr && movement->state.mode == static_cast<std::uint8_t>(CharacterMovement::Mode::Swimming);
    std::string sound = "Footstep_Concrete";
    RayHit hit;
    if (swimming) {
        sound = Surfaces::footstepSound("Water");
    } else if (physics && physics->rayCast(at + glm::vec3(0.0f, 0.4f, 0.0f), glm::vec3(0.0f, -1.0f, 0.0f), 1.2f, hit)) {
        const auto ground = static_cast<entt::entity>(static_cast<std::uint32_t>(hit.userData & 0xffffffffu));
        if (registry.valid(ground)) {
            sound = Surfaces::footstepSound(Surfaces::surfaceAt(registry, ground, hit.point));
        }
    }
    const float r = footstepNoise(at, foot);
    const float position[3] = {at.x, at.y, at.z};
    Audio::playSoundAt(sound, position,
                       volume * (actor == player ? 0.6f : 0.45f) * (0.85f + 0.15f * r), 0.93f + 0.14f * r);
}

float GameWorld::footstepNoise(const glm::vec3& at, int foot) {
    return landingNoise((at.x * 13.1f + at.z * 7.7f + float(foot)) * 12.9898f + 78.233f);
}

void GameWorld::clickToMove(Scene& playScene, const GameInput& input, float dt) {
    entt::registry& registry = playScene.registry;
    auto* character = player != entt::null && registry.valid(player) ? registry.try_get<CharacterComponent>(player)
                                                                      : nullptr;
    if (character == nullptr || !character->clickToMove) {
        return;
    }
    if (input.pointerHeld) {
        const float heldBefore = clickHoldTime;
        clickHoldTime += dt;
        glm::vec3 point;
        if (cursorHit(input, point)) {
            clickTarget = point;
        } else if (heldBefore == 0.0f) {
            clickHoldTime = 0.0f; // a press that points at nothing starts nothing
            return;
        }
        if (clickHoldTime > 0.25f) {
            followCursor = true;
            character->pathPoints.assign(1, clickTarget);
            character->pathIndex = 0;
        }
        return;
    }
    if (followCursor) {
        character->pathPoints.clear();
        character->pathIndex = 0;
    } else if (clickHoldTime > 0.0f) {
        pathTo(playScene, clickTarget);
    }
    clickHoldTime = 0.0f;
    followCursor = false;
}

bool GameWorld::pathTo(Scene& playScene, const glm::vec3& target) {
    entt::registry& registry = playScene.registry;
    auto* character = player != entt::null && registry.valid(player) ? registry.try_get<CharacterComponent>(player)
                                                                      : nullptr;
    if (character == nullptr) {
        return false;
    }
    character->pathIndex = 0;
    std::vector<glm::vec3> points;
    if (navGrid.size > 0 && navGrid.findPath(registry.get<TransformComponent>(player).position, target, points,
                                             nullptr) &&
        !points.empty()) {
        character->pathPoints = std::move(points);
        return true;
    }
    character->pathPoints.assign(1, target);
    return false;
}

bool GameWorld::cursorHit(const GameInput& input, glm::vec3& point) const {
    if (!physics || !(input.cursorX >= 0.0f && input.cursorX <= 1.0f && input.cursorY >= 0.0f &&
                      input.cursorY <= 1.0f)) {
        return false;
    }
    const glm::mat4 unproject =
        glm::inverse(camera.projection(std::max(input.aspect, 0.01f)) * camera.view());
    const glm::vec2 clip(2.0f * input.cursorX - 1.0f, 1.0f - 2.0f * input.cursorY);
    glm::vec4 nearPoint = unproject * glm::vec4(clip, -1.0f, 1.0f);
    glm::vec4 farPoint = unproject * glm::vec4(clip, 1.0f, 1.0f);
    if (nearPoint.w == 0.0f || farPoint.w == 0.0f) {
        return false;
    }
    const glm::vec3 direction = glm::vec3(farPoint) / farPoint.w - glm::vec3(nearPoint) / nearPoint.w;
    const float length = glm::length(direction);
    if (!(length > 0.0f)) {
        return false;
    }
    RayHit hit;
    if (!physics->rayCast(camera.position, direction / length, 500.0f, hit)) {
        return false;
    }
    point = hit.point;
    return true;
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
