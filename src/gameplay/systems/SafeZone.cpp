// Safe zones: a circle on the ground that closes in phases. Each phase waits, then shrinks the circle to a smaller
// one whose centre may move inside the old circle; actors outside take damage at a fixed interval.
//
// The zone is an actor with a `SafeZoneComponent`; its transform's x and z follow the centre, and a mist wall on
// the same actor follows the radius. States: 0 not started, 1 waiting, 2 shrinking, 3 done. Time is never lost
// across a state change: the part of a frame left after a wait ends is spent shrinking, and a shrink that overruns
// takes its overrun out of the next wait. Damage ticks gather in `damageTime` and at most 100 are dealt in a frame,
// so a stall never releases an unbounded burst.
//
// Only the authority decides: it draws the centres (from the zone's own random word), emits the events and deals
// the damage. A network client only runs the timer of the state the server last sent, so its circle moves
// smoothly between the server's updates. Event handlers may change or destroy the zone: after every event the
// zone is read again.

#include "gameplay/GameFramework.h"

#include "scene/Components.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "scene/gameplay/data/Loot.h"

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <glm/vec2.hpp>

#include <algorithm>
#include <cmath>

namespace GameFramework {
namespace {

constexpr std::uint8_t kZoneIdle = 0;
constexpr std::uint8_t kZoneWaiting = 1;
constexpr std::uint8_t kZoneShrinking = 2;
constexpr std::uint8_t kZoneDone = 3;
constexpr float kZoneMinInterval = 0.05f; ///< seconds; shorter damage intervals count this
constexpr std::int32_t kZoneMaxTicks = 100; ///< damage ticks dealt in one frame at most

float zoneHorizontalDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

const SafeZonePhase& zonePhase(const SafeZoneComponent& zone) {
    const std::int32_t last = static_cast<std::int32_t>(zone.phases.size()) - 1;
    return zone.phases[static_cast<std::size_t>(std::clamp(zone.phase, 0, last))];
}

/// Moves radius and centre along the running shrink by the seconds left.
void followZoneShrink(SafeZoneComponent& zone) {
    const SafeZonePhase& phase = zonePhase(zone);
    const float f = phase.shrink <= 0.0f ? 1.0f : std::clamp(1.0f - zone.phaseTimer / phase.shrink, 0.0f, 1.0f);
    zone.radius = zone.shrinkStartRadius + (zone.targetRadius - zone.shrinkStartRadius) * f;
    zone.centre.x = zone.shrinkFrom.x + (zone.shrinkTo.x - zone.shrinkFrom.x) * f;
    zone.centre.z = zone.shrinkFrom.z + (zone.shrinkTo.z - zone.shrinkFrom.z) * f;
}

/// The zone's transform and mist wall follow its circle.
void showZone(Scene& scene, entt::entity actor, const SafeZoneComponent& zone) {
    if (auto* transform = scene.registry.try_get<TransformComponent>(actor)) {
        transform->position.x = zone.centre.x;
        transform->position.z = zone.centre.z;
    }
    if (auto* wall = scene.registry.try_get<MistWallComponent>(actor)) {
        wall->radius = std::max(0.1f, zone.radius);
    }
}

} // namespace

void Runtime::beginPiecesAndZones() {
    if (scene_ == nullptr) {
        return;
    }
    std::vector<entt::entity> zones;
    for (const entt::entity actor : scene_->registry.view<SafeZoneComponent, TransformComponent>()) {
        zones.push_back(actor);
    }
    for (const entt::entity actor : zones) {
        auto& zone = scene_->registry.get<SafeZoneComponent>(actor);
        zone.phaseState = kZoneIdle;
        zone.phase = -1;
        zone.radius = zone.startRadius;
        const glm::vec3 position = scene_->registry.get<TransformComponent>(actor).position;
        zone.centre = glm::vec3(position.x, 0.0f, position.z);
        if (auto* wall = scene_->registry.try_get<MistWallComponent>(actor)) {
            wall->radius = zone.startRadius;
        }
    }
    for (const entt::entity actor : zones) {
        const auto* zone = scene_->registry.valid(actor) ? scene_->registry.try_get<SafeZoneComponent>(actor) : nullptr;
        if (zone != nullptr && zone->autoStart) {
            startZone(actor);
        }
    }
}

bool Runtime::startZone(entt::entity actor) {
    if (scene_ == nullptr || !scene_->registry.valid(actor) || !hasAuthority()) {
        return false;
    }
    auto* zone = scene_->registry.try_get<SafeZoneComponent>(actor);
    if (zone == nullptr || zone->phases.empty()) {
        return false;
    }
    const auto* transform = scene_->registry.try_get<TransformComponent>(actor);
    const glm::vec3 position = transform != nullptr ? transform->position : glm::vec3(0.0f);
    zone->phaseState = kZoneWaiting;
    zone->phase = 0;
    zone->phaseTimer = zone->phases[0].wait;
    zone->centre = glm::vec3(position.x, 0.0f, position.z);
    zone->shrinkFrom = zone->centre;
    zone->shrinkTo = zone->centre;
    zone->radius = zone->startRadius;
    zone->shrinkStartRadius = zone->startRadius;
    zone->targetRadius = zone->startRadius;
    zone->damageTime = 0.0f;
    zone->randomState = zone->seed != 0 ? zone->seed : (nextRandom() | 1u);
    const float radius = zone->radius;
    const float wait = zone->phases[0].wait;
    emit(actor, "on_zone_phase", "zone_phase", {numberValue(1), numberValue(radius), numberValue(wait)}, true);
    return true;
}

void Runtime::tickZones(float dt) {
    if (scene_ == nullptr) {
        return;
    }
    std::vector<entt::entity> zones;
    for (const entt::entity actor : scene_->registry.view<SafeZoneComponent>()) {
        zones.push_back(actor);
    }
    const bool client = isClientSide();
    for (const entt::entity actor : zones) {
        auto* zone = scene_->registry.valid(actor) ? scene_->registry.try_get<SafeZoneComponent>(actor) : nullptr;
        if (zone == nullptr || zone->phaseState == kZoneIdle || zone->phases.empty()) {
            continue;
        }
        if (client) {
            zone->phaseTimer = std::max(0.0f, zone->phaseTimer - dt);
            if (zone->phaseState == kZoneShrinking) {
                followZoneShrink(*zone);
            }
            showZone(*scene_, actor, *zone);
            continue;
        }
        float elapsed = dt;
        bool shrinkNow = zone->phaseState == kZoneShrinking;
        if (zone->phaseState == kZoneWaiting) {
            zone->phaseTimer -= dt;
            if (zone->phaseTimer <= 0.0f) {
                elapsed = -zone->phaseTimer;
                const SafeZonePhase phase = zonePhase(*zone);
                const float start = zone->radius;
                const float target = std::max(0.0f, phase.radius);
                zone->phaseState = kZoneShrinking;
                zone->shrinkStartRadius = start;
                zone->phaseTimer = std::max(0.0f, phase.shrink);
                zone->shrinkFrom = zone->centre;
                zone->shrinkTo = zone->centre;
                zone->targetRadius = start < target ? start : target;
                if (zone->randomCentre && start > target) {
                    const float a = random01(zone->randomState);
                    const float b = random01(zone->randomState);
                    const float distance = (start - target) * std::sqrt(b);
                    const float angle = 2.0f * 3.14159265358979f * a;
                    zone->shrinkTo.x += std::cos(angle) * distance;
                    zone->shrinkTo.z += std::sin(angle) * distance;
                }
                const std::int32_t number = zone->phase + 1;
                const float targetRadius = zone->targetRadius;
                const float seconds = zone->phaseTimer;
                emit(actor, "on_zone_shrinking", "zone_shrinking",
                     {numberValue(number), numberValue(targetRadius), numberValue(seconds)}, true);
                zone = scene_->registry.valid(actor) ? scene_->registry.try_get<SafeZoneComponent>(actor) : nullptr;
                if (zone == nullptr || zone->phases.empty()) {
                    continue;
                }
                shrinkNow = zone->phaseState == kZoneShrinking;
            }
        }
        if (shrinkNow) {
            zone->phaseTimer -= elapsed;
            followZoneShrink(*zone);
            if (zone->phaseTimer <= 0.0f) {
                zone->radius = zone->targetRadius;
                zone->centre.x = zone->shrinkTo.x;
                zone->centre.z = zone->shrinkTo.z;
                const std::int32_t next = std::max(zone->phase, 0) + 1;
                if (next < static_cast<std::int32_t>(zone->phases.size())) {
                    zone->phase = next;
                    zone->phaseState = kZoneWaiting;
                    zone->phaseTimer += zone->phases[static_cast<std::size_t>(next)].wait;
                    const float radius = zone->radius;
                    const float wait = zone->phaseTimer;
                    emit(actor, "on_zone_phase", "zone_phase",
                         {numberValue(next + 1), numberValue(radius), numberValue(wait)}, true);
                } else {
                    zone->phaseState = kZoneDone;
                    const float radius = zone->radius;
                    emit(actor, "on_zone_done", "zone_done", {numberValue(radius)}, true);
                }
                zone = scene_->registry.valid(actor) ? scene_->registry.try_get<SafeZoneComponent>(actor) : nullptr;
                if (zone == nullptr || zone->phases.empty()) {
                    continue;
                }
            }
        }
        showZone(*scene_, actor, *zone);
        damageOutsideZone(actor, dt);
    }
}

void Runtime::damageOutsideZone(entt::entity actor, float dt) {
    auto& zone = scene_->registry.get<SafeZoneComponent>(actor);
    zone.damageTime += dt;
    const float interval = std::max(kZoneMinInterval, zone.damageInterval);
    if (!(zone.damageTime >= interval)) {
        return;
    }
    const std::int32_t ticks =
        static_cast<std::int32_t>(std::min<double>(kZoneMaxTicks, std::floor(zone.damageTime / interval)));
    zone.damageTime -= static_cast<float>(ticks) * interval;
    const float perSecond = zonePhase(zone).damage;
    if (!(perSecond > 0.0f)) {
        return;
    }
    const glm::vec3 centre = zone.centre;
    const float radius = zone.radius;
    DamageInfo info;
    info.amount = interval * perSecond * static_cast<float>(ticks);
    info.type = zone.damageType;
    info.causer = actor;
    info.ignoreShield = true;
    std::vector<entt::entity> outside;
    for (const entt::entity victim : scene_->registry.view<AbilitySystemComponent, TransformComponent>()) {
        if (scene_->registry.get<AbilitySystemComponent>(victim).dead ||
            scene_->registry.all_of<BuildPieceComponent>(victim)) {
            continue;
        }
        if (zoneHorizontalDistance(scene_->registry.get<TransformComponent>(victim).position, centre) > radius) {
            outside.push_back(victim);
        }
    }
    for (const entt::entity victim : outside) {
        if (!scene_->registry.valid(victim) || !scene_->registry.all_of<TransformComponent>(victim)) {
            continue;
        }
        info.hitPoint = scene_->registry.get<TransformComponent>(victim).position;
        applyDamage(victim, info);
    }
}

bool Runtime::isInsideZone(const glm::vec3& position, entt::entity actor) const {
    if (scene_ == nullptr) {
        return true;
    }
    if (actor == entt::null) {
        actor = currentZone();
        if (actor == entt::null) {
            return true;
        }
    }
    const auto* zone = scene_->registry.valid(actor) ? scene_->registry.try_get<SafeZoneComponent>(actor) : nullptr;
    if (zone == nullptr || zone->phaseState == kZoneIdle) {
        return true;
    }
    return zoneHorizontalDistance(position, zone->centre) <= zone->radius;
}

entt::entity Runtime::currentZone() const {
    if (scene_ == nullptr) {
        return entt::null;
    }
    for (const entt::entity actor : scene_->registry.view<SafeZoneComponent>()) {
        return actor;
    }
    return entt::null;
}

} // namespace GameFramework
