// Wanderers and move orders.
//
// A wanderer (`WanderAIComponent` with a skeletal mesh) lives without a script or a physics body: it waits a few
// seconds, picks a random point in the disc around its home, walks or runs there along the navigation grid (or
// straight when the level has none), and waits again. It writes its transform itself, turning at most 220 degrees
// a second, slowing in turns and over the last 1.2 m, and keeping its feet on the ground with a ray down. Each
// wanderer draws from its own generator (x' = 1664525 x + 1013904223, u = (x >> 8) / 2^24) seeded the same in every
// new component, so two wanderers of one level pick the same offsets from their homes.
//
// Move orders take a wanderer over for the rest of play (`commanded`): it walks to the ordered point and then stays
// there, picking nothing of its own, until the next order. A physics character is ordered by giving it a path,
// which its movement step follows. On a network client the server moves wanderers; the client only measures the
// speed the snapshots give and animates by it.

#include "gameplay/GameWorld.h"

#include "anim/Animator.h"
#include "anim/runtime/ActorAnimation.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

constexpr float kWanderTurnRate = 220.0f;       ///< degrees per second
constexpr float kWanderStayPut = 1e9f;          ///< the wait of a commanded wanderer: until the next order
constexpr float kWanderRetryWait = 0.5f;        ///< after a target the grid cannot reach
constexpr float kWanderPi = 3.14159265358979f;

/// The next number in [0, 1) of a wanderer's generator.
float wanderRandom(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) * (1.0f / 16777216.0f);
}

/// value moved toward target at `rate` per second: value + (target - value)(1 - e^(-rate dt)).
float wanderSmooth(float value, float target, float rate, float dt) {
    return value + (target - value) * (1.0f - std::exp(-rate * dt));
}

float flatDistance(const glm::vec3& a, const glm::vec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

} // namespace

void GameWorld::initWander(Scene& playScene, entt::entity actor) {
    entt::registry& registry = playScene.registry;
    auto& wander = registry.get<WanderAIComponent>(actor);
    const TransformComponent& transform = registry.get<TransformComponent>(actor);
    wander.home = transform.position;
    wander.destination = transform.position;
    wander.lastPosition = transform.position;
    wander.yaw = transform.rotation.y;
    wander.pathPoints.clear();
    wander.pathIndex = 0;
    wander.moveRequested = false;
    wander.speed = 0.0f;
    wander.targetSpeed = 0.0f;
    auto* mesh = registry.try_get<SkeletalMeshComponent>(actor);
    if (mesh == nullptr) {
        return;
    }
    Scene::ensureAnimator(*mesh);
    if (!mesh->animator || !mesh->animator->model) {
        return;
    }
    Animator& animator = *mesh->animator;
    animator.idleClip = animator.model->findClip(wander.idleClip);
    animator.walkClip = animator.model->findClip(wander.walkClip);
    animator.runClip = animator.model->findClip(wander.runClip);
    animator.clip = -1;
    animator.walkSpeed = wander.animWalkSpeed;
    animator.runSpeed = wander.animRunSpeed;
    animator.startLocomotion(0.2f);
}

void GameWorld::tickWander(Scene& playScene, entt::entity actor, float dt) {
    entt::registry& registry = playScene.registry;
    auto& wander = registry.get<WanderAIComponent>(actor);
    auto& transform = registry.get<TransformComponent>(actor);
    auto& mesh = registry.get<SkeletalMeshComponent>(actor);
    glm::vec3 p = transform.position;

    auto animate = [&](bool moving) {
        if (!mesh.animator) {
            return;
        }
        const float heading = glm::radians(wander.yaw);
        Anim::ActorMotion motion;
        motion.speed = wander.speed;
        motion.grounded = true;
        motion.facesMovement = true;
        if (moving) {
            motion.hasVelocity = true;
            motion.velocity = glm::vec3(std::sin(heading), 0.0f, std::cos(heading)) * wander.speed;
            motion.desiredVelocity = motion.velocity;
        }
        const float speed = wander.speed;
        Anim::tickActor(playScene, actor, dt * mesh.playRate, &motion, [&mesh, dt, speed] {
            if (mesh.animator && mesh.animator->model) {
                mesh.animator->update(dt * mesh.playRate, speed);
            }
        });
    };

    if (GameNet::isClientSide(*this)) {
        const glm::vec3 previous = wander.destination;
        float measured = dt > 0.0f && glm::length(p - previous) < 5.0f ? flatDistance(p, previous) / dt : 0.0f;
        measured = std::min(measured, wander.runSpeed * 1.5f);
        wander.destination = p;
        wander.speed = wanderSmooth(wander.speed, measured, 8.0f, dt);
        wander.yaw = transform.rotation.y;
        animate(false);
        return;
    }

    const std::size_t count = wander.pathPoints.size();
    bool following = false;
    while (wander.pathIndex < count) {
        const glm::vec3 point = wander.pathPoints[std::size_t(wander.pathIndex)];
        const float distance = flatDistance(point, p);
        const bool last = wander.pathIndex + 1 == count;
        if (last ? distance < 0.45f : distance < 0.8f) {
            ++wander.pathIndex;
            continue;
        }
        const float wanted = glm::degrees(std::atan2(point.x - p.x, point.z - p.z));
        const float delta = wrap180(wanted - wander.yaw);
        const float limit = kWanderTurnRate * dt;
        wander.yaw = wrap180(wander.yaw + std::clamp(delta, -limit, limit));
        const float turnFactor = std::max(0.2f, 1.0f - std::fabs(delta) / 120.0f);
        const float endFactor = std::clamp(glm::length(wander.pathPoints.back() - p) / 1.2f, 0.3f, 1.0f);
        wander.speed = wanderSmooth(wander.speed, wander.targetSpeed * turnFactor * endFactor, 3.0f, dt);
        following = true;
        break;
    }
    if (!following) {
        if (wander.nextWanderTimer <= 0.0f && !wander.pathPoints.empty()) {
            wander.pathPoints.clear();
            wander.pathIndex = 0;
            wander.nextWanderTimer =
                wander.moveRequested ? kWanderStayPut : 1.5f + 4.0f * wanderRandom(wander.randomState);
        }
        if (wander.nextWanderTimer > 0.0f) {
            wander.targetSpeed = 0.0f;
            wander.nextWanderTimer -= dt;
            if (wander.nextWanderTimer <= 0.0f && !wander.moveRequested) {
                pickWanderTarget(wander, p);
            }
        }
        wander.speed = wanderSmooth(wander.speed, 0.0f, 5.0f, dt);
    }

    const float heading = glm::radians(wander.yaw);
    p.x += std::sin(heading) * wander.speed * dt;
    p.z += std::cos(heading) * wander.speed * dt;
    glm::vec3 ground, normal;
    if (probeGround(p + glm::vec3(0.0f, 1.0f, 0.0f), 3.0f, ground, normal)) {
        p.y = wanderSmooth(p.y, ground.y, 20.0f, dt);
    }
    transform.position = p;
    transform.rotation = glm::vec3(0.0f, wander.yaw, 0.0f);
    animate(true);
}

void GameWorld::pickWanderTarget(WanderAIComponent& wander, const glm::vec3& position) {
    const float u1 = wanderRandom(wander.randomState);
    const float u2 = wanderRandom(wander.randomState);
    const float angle = 2.0f * kWanderPi * u1;
    const float reach = wander.radius * std::sqrt(u2);
    const glm::vec3 target(wander.home.x + reach * std::cos(angle), wander.home.y,
                           wander.home.z + reach * std::sin(angle));
    wander.pathPoints.clear();
    wander.pathIndex = 0;
    if (navGrid.size > 0) {
        if (!navGrid.findPath(position, target, wander.pathPoints, nullptr)) {
            wander.pathPoints.clear();
        }
    } else {
        wander.pathPoints.push_back(target);
    }
    if (wander.pathPoints.empty()) {
        wander.nextWanderTimer = kWanderRetryWait;
        return;
    }
    wander.targetSpeed = wanderRandom(wander.randomState) < 0.3f ? wander.runSpeed : wander.walkSpeed;
    wander.destination = wander.pathPoints.back();
}

bool GameWorld::moveTo(Scene& playScene, entt::entity actor, const glm::vec3& target, bool run) {
    entt::registry& registry = playScene.registry;
    auto* wander = registry.valid(actor) ? registry.try_get<WanderAIComponent>(actor) : nullptr;
    const auto* transform = wander != nullptr ? registry.try_get<TransformComponent>(actor) : nullptr;
    if (wander == nullptr || transform == nullptr) {
        return false;
    }
    wander->moveRequested = true;
    wander->pathPoints.clear();
    wander->pathIndex = 0;
    const float speed = run ? wander->runSpeed : wander->walkSpeed;
    if (navGrid.size > 0 && navGrid.findPath(transform->position, target, wander->pathPoints, nullptr) &&
        !wander->pathPoints.empty()) {
        wander->targetSpeed = speed;
        wander->nextWanderTimer = 0.0f;
        wander->destination = wander->pathPoints.back();
        return true;
    }
    wander->pathPoints.clear();
    if (navGrid.size > 0) {
        wander->targetSpeed = 0.0f;
        wander->nextWanderTimer = kWanderStayPut;
        wander->destination = transform->position;
        return false;
    }
    wander->pathPoints.push_back(target);
    wander->targetSpeed = speed;
    wander->nextWanderTimer = 0.0f;
    wander->destination = target;
    return false;
}

bool GameWorld::moveCharacterTo(Scene& playScene, entt::entity actor, const glm::vec3& target, bool run) {
    entt::registry& registry = playScene.registry;
    auto* character = registry.valid(actor) ? registry.try_get<CharacterComponent>(actor) : nullptr;
    const auto* transform = character != nullptr ? registry.try_get<TransformComponent>(actor) : nullptr;
    if (character == nullptr || transform == nullptr) {
        return false;
    }
    character->pathIndex = 0;
    if (navGrid.size > 0) {
        std::vector<glm::vec3> points;
        if (!navGrid.findPath(transform->position, target, points, nullptr) || points.empty()) {
            character->pathPoints.clear();
            return false;
        }
        character->pathPoints = std::move(points);
    } else {
        character->pathPoints.assign(1, target);
    }
    character->pathRun = run;
    return true;
}

void GameWorld::stopMoving(Scene& playScene, entt::entity actor) {
    entt::registry& registry = playScene.registry;
    if (!registry.valid(actor)) {
        return;
    }
    if (auto* character = registry.try_get<CharacterComponent>(actor); character != nullptr && actor != player) {
        character->pathPoints.clear();
        character->pathIndex = 0;
    }
    if (auto* wander = registry.try_get<WanderAIComponent>(actor)) {
        wander->pathPoints.clear();
        wander->pathIndex = 0;
        wander->moveRequested = true;
        wander->nextWanderTimer = kWanderStayPut;
    }
}
