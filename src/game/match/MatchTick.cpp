// One tick of an authoritative match (offline play and the dedicated server).
//
// The order is fixed and every random draw falls in it: clocks and feed, the bus, the storm, every fighter's
// input and update in index order (cars' drivers hand their input to the car step), the world systems (cars, day
// and night, grenades, build support, floor loot, chests, projectiles), the arena and practice rules, the end test,
// and last the storm's looks and the sound loops, which draw only for the lightning interval.

#include "game/match/Match.h"

#include "audio/engine/AudioVoices.h"
#include "game/data/GameRandom.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <glm/geometric.hpp>

#include <cmath>
#include <cstdio>

namespace tavrok {

namespace {

/// Clears the one-shot presses and puts the numbers back to their no-change values.
void clearPresses(FighterInput& input)
{
    for (std::uint8_t* press :
         {&input.jump, &input.crouchPressed, &input.sprintPressed, &input.firePressed, &input.reload,
          &input.interact, &input.pressFlag12, &input.deployGlider, &input.horn, &input.siren, &input.keyF5,
          &input.buildRightClick, &input.buildKeyR, &input.keyG, &input.editRightClick, &input.keyH})
        *press = 0;
    input.selectSlot = -2;
    input.slotScroll = 0;
    input.emoteChoice = -1;
    input.buildPiece = -1;
}

float planeDistance(const glm::vec3& position, const glm::vec2& centre)
{
    return glm::length(glm::vec2(position.x, position.z) - centre);
}

void showMesh(Scene* scene, entt::entity entity, bool visible)
{
    if (scene == nullptr || !scene->registry.valid(entity))
        return;
    if (auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(entity))
        mesh->visible = visible;
}

} // namespace

void Match::tick(const FighterInput& localInput, float dt)
{
    matchTime += dt;
    hitMarkerTime = std::max(0.0f, hitMarkerTime - dt);
    hurtFlash = std::max(0.0f, hurtFlash - dt);
    tickFeed(dt);
    if (busDone == 0)
        tickBus(dt);
    tickStorm(dt);
    prompt.clear();
    promptHold = 0.0f;

    for (std::size_t i = 0; i < fighters.size(); ++i) {
        Fighter& fighter = fighters[i];
        bool demoDrive = false;
        const FighterInput input = inputFor(fighter, localInput, dt, demoDrive);
        if (!demoDrive)
            fighter.carTimer = std::max(0.0f, fighter.carTimer - dt);
        if (fighter.car < 0) {
            updateFighter(fighter, input, dt);
            continue;
        }
        fighter.yaw = input.yaw;
        fighter.pitch = std::clamp(input.pitch, -88.0f, 80.0f);
        if (input.interact != 0 && fighter.carTimer <= 0.0f) {
            exitCar(fighter);
            continue;
        }
        if (fighter.seat == 1)
            continue;
        lastInputs[fighter.id] = input;
    }

    tickCars(dt);
    updateDaylight();
    tickGrenades(dt);
    tickBuildSupport(dt);
    tickLoot(dt);
    tickChests(dt);
    tickProjectiles(dt);

    if (setup.mode == "builder") {
        for (Fighter& fighter : fighters) {
            fighter.wood = std::max(fighter.wood, 999);
            fighter.brick = std::max(fighter.brick, 999);
            fighter.metal = std::max(fighter.metal, 999);
        }
    }
    keepArenaAndPractice(dt);
    checkMatchOver();
    tickStormLooks(dt);
    tickSoundLoops();

    if (localIndex >= 0 && localIndex < static_cast<int>(fighters.size()) &&
        fighters[static_cast<std::size_t>(localIndex)].state == StateEliminated) {
        spectateTime += dt;
        const bool lost = spectateIndex < 0 || spectateIndex >= static_cast<int>(fighters.size()) ||
                          fighters[static_cast<std::size_t>(spectateIndex)].state == StateEliminated;
        if (lost) {
            const int killer = fighters[static_cast<std::size_t>(localIndex)].killer;
            if (killer >= 0 && killer < static_cast<int>(fighters.size()) &&
                fighters[static_cast<std::size_t>(killer)].state != StateEliminated) {
                spectateIndex = killer;
            } else {
                spectateIndex = -1;
                for (const Fighter& other : fighters) {
                    if (other.state != StateEliminated) {
                        spectateIndex = other.id;
                        break;
                    }
                }
            }
        }
    }
}

void Match::tickFeed(float dt)
{
    for (FeedEntry& entry : feed)
        entry.age += dt;
    while (!feed.empty() && feed.back().age > 7.0f)
        feed.pop_back();
    while (feed.size() > 6)
        feed.pop_back();
}

FighterInput Match::inputFor(Fighter& fighter, const FighterInput& localInput, float dt, bool& demoDrive)
{
    FighterInput input;
    demoDrive = false;
    if (fighter.local != 0) {
        if (carDemoMode != 0 && fighter.car >= 0 && fighter.car < static_cast<int>(cars.size())) {
            input.moveForward = 1.0f;
            input.moveX = carDemoMode == 2 ? 0.35f : 0.0f;
            input.sprint = carDemoMode == 2 ? 1 : 0;
            input.yaw = cars[static_cast<std::size_t>(fighter.car)].yaw * 57.29578f;
            input.pitch = -12.0f;
            fighter.carTimer = std::max(0.0f, fighter.carTimer - dt);
            demoDrive = true;
        } else if (autoInputActive != 0) {
            input = autoInput;
        } else if (inputFrozen != 0) {
            input.yaw = fighter.yaw;
            input.pitch = fighter.pitch;
        } else if (setup.fixedSeed != 0) {
            input = botInput(fighter, dt);
        } else {
            input = localInput;
        }
        return input;
    }
    if (fighter.human != 0 && isServer()) {
        auto found = remoteInputs.find(fighter.id);
        if (found != remoteInputs.end()) {
            input = found->second;
            clearPresses(found->second);
        } else {
            input.yaw = fighter.yaw;
            input.pitch = fighter.pitch;
        }
        return input;
    }
    if (fighter.state != StateEliminated)
        input = botInput(fighter, dt);
    return input;
}

void Match::tickBus(float dt)
{
    busTime += dt;
    const float p = std::clamp(busTime * busSpeed / busRouteLength, 0.0f, 1.0f);
    const glm::vec3 route = busEnd - busStart;
    const glm::vec3 at = busStart + p * route;
    if (scene != nullptr) {
        const float yawDegrees = std::atan2(route.x, route.z) * 57.29578f + 180.0f;
        if (scene->registry.valid(busEntity)) {
            if (auto* t = scene->registry.try_get<TransformComponent>(busEntity)) {
                t->position = at;
                t->rotation = {0.0f, yawDegrees, 0.0f};
            }
            showMesh(scene, busEntity, true);
        }
        if (scene->registry.valid(balloonEntity)) {
            if (auto* t = scene->registry.try_get<TransformComponent>(balloonEntity)) {
                const float yaw = yawDegrees / 57.29578f;
                const glm::vec3 offset{0.0f, 5.6f, 2.0f};
                t->position = at + glm::vec3(offset.x * std::cos(yaw) + offset.z * std::sin(yaw), offset.y,
                                             -offset.x * std::sin(yaw) + offset.z * std::cos(yaw));
                t->rotation = {0.0f, yawDegrees + 0.35f * matchTime * 57.29578f, 0.0f};
            }
            showMesh(scene, balloonEntity, true);
        }
    }
    const float position[3] = {at.x, at.y, at.z};
    Audio::setVoiceParams(busEngineSound, 0.9f, 1.0f, position);
    for (Fighter& fighter : fighters)
        if (fighter.state == StateBus)
            fighter.position = at;
    if (p < 1.0f)
        return;
    const float length = glm::length(route);
    const glm::vec3 direction = length > 0.0f ? route / length : glm::vec3(0.0f);
    for (Fighter& fighter : fighters) {
        if (fighter.state != StateBus)
            continue;
        fighter.state = StateSkydive;
        fighter.velocity = direction * 10.0f;
        fighter.position.y -= 3.0f;
        if (Physics* ph = physics(); ph != nullptr && fighter.character >= 0)
            ph->teleportCharacter(fighter.character, fighter.position);
        showMesh(scene, fighter.modelEntity, true);
    }
    busDone = 1;
    showMesh(scene, busEntity, false);
    showMesh(scene, balloonEntity, false);
    if (busEngineSound != 0)
        Audio::stop(busEngineSound);
    busEngineSound = 0;
}

void Match::keepArenaAndPractice(float dt)
{
    if (isClient())
        return;
    if (isArenaOrBuilder()) {
        for (Fighter& fighter : fighters) {
            if (fighter.state == StateEliminated || fighter.position.y >= platformSpot.y - 4.0f)
                continue;
            const float dz = randomRange(rng, -20.0f, 20.0f);
            const float dx = randomRange(rng, -20.0f, 20.0f);
            placeOnFoot(fighter, platformSpot + glm::vec3(dx, 1.0f, dz));
        }
    }
    if (setup.respawn == 0)
        return;
    for (Fighter& fighter : fighters) {
        if (fighter.state != StateEliminated)
            continue;
        if (fighter.respawnTimer < 0.0f)
            fighter.respawnTimer = 3.0f;
        fighter.respawnTimer -= dt;
        if (fighter.respawnTimer > 0.0f)
            continue;
        fighter.respawnTimer = -1.0f;
        placeOnFoot(fighter, randomLandPoint(islandCentre, islandRadius * 0.7f));
        giveStartingKit(fighter);
    }
}

void Match::checkMatchOver()
{
    if (matchOver != 0 || setup.respawn != 0 || setup.mode == "builder")
        return;
    const int alive = aliveCount();
    if (fighters.empty()) {
        if (busDone == 0)
            return;
    } else if (alive > 1 || busDone == 0) {
        return;
    }
    matchOver = 1;
    winnerName = "nobody";
    for (Fighter& fighter : fighters) {
        if (fighter.state == StateEliminated)
            continue;
        fighter.placement = 1;
        if (winnerName == "nobody")
            winnerName = fighter.name;
    }
    if (localIndex >= 0 && localIndex < static_cast<int>(fighters.size()) &&
        fighters[static_cast<std::size_t>(localIndex)].state != StateEliminated)
        Audio::playSound("victory_sting", 0.9f, 1.0f);
    char line[256];
    std::snprintf(line, sizeof(line), "Match over after %.0f s: winner %s", static_cast<double>(matchTime),
                  winnerName.c_str());
    logGame(line);
}

void Match::tickStormLooks(float dt)
{
    if (scene == nullptr)
        return;
    if (scene->registry.valid(stormRainEntity) && !fighters.empty()) {
        const int viewed = spectateIndex >= 0 && spectateIndex < static_cast<int>(fighters.size())
                               ? spectateIndex
                               : std::clamp(localIndex, 0, static_cast<int>(fighters.size()) - 1);
        const Fighter& fighter = fighters[static_cast<std::size_t>(viewed)];
        if (auto* t = scene->registry.try_get<TransformComponent>(stormRainEntity))
            t->position = fighter.position + glm::vec3(0.0f, 1.6f, 0.0f);
        if (auto* rain = scene->registry.try_get<ParticleSystemComponent>(stormRainEntity))
            rain->playing = stormPhase >= 0 && planeDistance(fighter.position, stormCentre) > stormRadius &&
                            fighter.state != StateBus;
    }
    if (scene->registry.valid(stormWallEntity)) {
        if (auto* wall = scene->registry.try_get<MistWallComponent>(stormWallEntity)) {
            wall->radius = stormRadius;
            wall->visible = stormPhase >= 0;
            flashTimer -= dt;
            if (flashTimer < -flashInterval) {
                flashTimer = 0.15f;
                flashInterval = randomRange(rng, 2.0f, 6.0f);
            }
            wall->flash = flashTimer > 0.0f ? 1.0f : 0.0f;
        }
        if (auto* t = scene->registry.try_get<TransformComponent>(stormWallEntity))
            t->position = {stormCentre.x, 0.0f, stormCentre.y};
    }
}

void Match::tickSoundLoops()
{
    if (localIndex < 0 || localIndex >= static_cast<int>(fighters.size()))
        return;
    const Fighter& fighter = fighters[static_cast<std::size_t>(localIndex)];
    Audio::setVoiceParams(stormInsideSound, stormLoopVolume(fighter), 1.0f, nullptr);
    const float skydive = fighter.state == StateSkydive ? 0.55f : fighter.state == StateGlide ? 0.3f : 0.0f;
    Audio::setVoiceParams(skydiveSound, skydive, 1.0f, nullptr);
}

float Match::stormLoopVolume(const Fighter& fighter) const
{
    if (stormPhase < 0)
        return 0.0f;
    const float u = planeDistance(fighter.position, stormCentre) - stormRadius;
    const float v = 1.0f - std::fabs(u) / 60.0f;
    return (u > 0.0f ? 0.35f : 0.0f) + 0.55f * std::max(v, 0.0f);
}

} // namespace tavrok
