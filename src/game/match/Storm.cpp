// The storm: the shrinking safe circle.
//
// Nothing happens before the bus has flown 30 % of its route (or in warm-up, arena and builder matches). Then the
// eye forms around a random land point near the island's middle, and phase by phase the circle waits, shrinks
// toward a new random centre inside the old circle, and takes health (never shield) from every fighter outside it
// once a second. Phase radii above 60 m are scaled by `stormScale`, smaller ones by 0.5 * stormScale + 0.5.

#include "game/match/Match.h"

#include "audio/engine/AudioVoices.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdio>

namespace tavrok {

namespace {

float scaledRadius(float radius, float scale)
{
    return radius > 60.0f ? radius * scale : radius * (0.5f * scale + 0.5f);
}

} // namespace

float Match::stormDamagePerTick() const
{
    if (stormPhase < 0 || stormPhases.empty())
        return 1.0f;
    return stormPhases[static_cast<std::size_t>(std::min(stormPhase, static_cast<int>(stormPhases.size()) - 1))]
        .damage;
}

float Match::stormTimeLeft() const
{
    if (stormPhase < 0 || stormPhase >= static_cast<int>(stormPhases.size()))
        return 0.0f;
    const StormPhase& phase = stormPhases[static_cast<std::size_t>(stormPhase)];
    return (stormShrinking != 0 ? phase.shrink : phase.wait) - stormPhaseTime;
}

void Match::tickStorm(float dt)
{
    if (setup.respawn != 0 || isArenaOrBuilder() || stormPhases.empty())
        return;
    if (busDone == 0) {
        const float progress = busTime * busSpeed / busRouteLength;
        if (!(progress >= 0.3f))
            return;
    }
    constexpr float kTwoPi = 6.2831853f;
    if (stormPhase == -1) {
        stormFromRadius = stormRadius;
        stormPhase = 0;
        stormPhaseTime = 0.0f;
        stormShrinking = 0;
        stormFromCentre = stormCentre;
        stormTargetRadius = scaledRadius(stormPhases[0].radius, stormScale);
        for (int attempt = 0; attempt < 40; ++attempt) {
            const float angle = randomRange(rng, 0.0f, kTwoPi);
            const float u = random01(rng);
            const glm::vec2 point =
                islandCentre + std::sqrt(u) * islandRadius * 0.45f * glm::vec2(std::cos(angle), std::sin(angle));
            if (groundHeight(point.x, point.y) > 2.0f) {
                stormTargetCentre = point;
                break;
            }
        }
        Audio::playSound("storm_warning", 0.7f, 1.0f);
        addFeed("The storm eye is forming", false);
    }
    stormPhaseTime += dt;
    const StormPhase& phase = stormPhases[static_cast<std::size_t>(stormPhase)];
    if (stormShrinking != 0) {
        const float t = std::clamp(stormPhaseTime / std::max(0.1f, phase.shrink), 0.0f, 1.0f);
        stormRadius = stormFromRadius * (1.0f - t) + stormTargetRadius * t;
        stormCentre = stormFromCentre * (1.0f - t) + stormTargetCentre * t;
        if (t >= 1.0f && stormPhase + 1 < static_cast<int>(stormPhases.size())) {
            ++stormPhase;
            stormShrinking = 0;
            stormPhaseTime = 0.0f;
            stormTargetRadius = scaledRadius(stormPhases[static_cast<std::size_t>(stormPhase)].radius, stormScale);
            const float room = std::max(0.0f, stormRadius - stormTargetRadius);
            for (int attempt = 0; attempt < 40; ++attempt) {
                const float angle = randomRange(rng, 0.0f, kTwoPi);
                const float u = random01(rng);
                stormTargetCentre =
                    stormCentre + std::sqrt(u) * room * 0.9f * glm::vec2(std::cos(angle), std::sin(angle));
                if (groundHeight(stormTargetCentre.x, stormTargetCentre.y) > 1.0f)
                    break;
            }
        }
    } else if (stormPhaseTime >= phase.wait) {
        stormShrinking = 1;
        stormPhaseTime = 0.0f;
        stormFromCentre = stormCentre;
        stormFromRadius = stormRadius;
        Audio::playSound("storm_warning", 0.7f, 1.0f);
        addFeed("The storm is shrinking!", false);
    }

    for (Fighter& fighter : fighters) {
        if (fighter.state == StateBus || fighter.state == StateEliminated)
            continue;
        const float d = glm::length(glm::vec2(fighter.position.x, fighter.position.z) - stormCentre);
        if (stormRadius >= d) {
            fighter.stormTickTimer = 0.0f;
            continue;
        }
        fighter.stormTickTimer += dt;
        if (fighter.stormTickTimer < 1.0f)
            continue;
        fighter.stormTickTimer -= 1.0f;
        fighter.health -= stormDamagePerTick();
        if (fighter.local != 0) {
            hurtFlash = 0.6f;
            Audio::playSound("storm_tick", 0.6f, 1.0f);
        }
        if (fighter.health <= 0.0f) {
            fighter.health = 0.0f;
            eliminate(fighter.id, -1, "the storm");
        }
    }
}

std::string Match::stormTestSetup(int step)
{
    stormShrinking = 0;
    stormPhaseTime = 0.0f;
    stormPhase = std::max(stormPhase, 0);
    stormFromRadius = stormRadius = stormTargetRadius = 300.0f;
    if (localIndex < 0 || localIndex >= static_cast<int>(fighters.size()))
        return "storm: no player";
    const Fighter& fighter = fighters[static_cast<std::size_t>(localIndex)];
    const float a = fighter.yaw / 57.29578f;
    const glm::vec2 forward{std::sin(a), std::cos(a)};
    const glm::vec2 at{fighter.position.x, fighter.position.z};
    const glm::vec2 centre = step == 0 ? at - 230.0f * forward : step == 1 ? at + 315.0f * forward : at - 50.0f * forward;
    stormCentre = stormTargetCentre = stormFromCentre = centre;
    const char* player = 300.0f >= glm::length(at - centre) ? "inside the eye" : "out in the storm";
    const char* wall = step == 0 ? "70 m ahead" : step == 1 ? "15 m ahead" : "250 m ahead";
    char text[200];
    std::snprintf(text, sizeof(text), "storm: radius 300, the wall %s, the player %s", wall, player);
    return text;
}

} // namespace tavrok
