// A network client's frame of the match. The client does not simulate: it shows the server's match about 0.1 s
// in the past by interpolating every fighter (its own too, without prediction) between the two stored snapshots
// around a playback clock that follows the newest snapshot smoothly (faster or slower by up to 20 %, a jump when
// it is more than 0.5 s off). Around that it keeps the HUD timers and the feed, moves the bus, runs the
// client-side steps of the other match parts and builds the local fighter's prompt and build preview.

#include "game/match/Match.h"

#include "game/match/online/OnlineSupport.h"

#include "physics/Physics.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

constexpr float kPlaybackDelay = 0.1f; // seconds behind the newest snapshot
constexpr float kPlaybackJump = 0.5f; // seconds off after which the clock jumps
constexpr float kFeedSeconds = 7.0f;
constexpr std::size_t kFeedLines = 6;
constexpr float kHideEliminatedSeconds = 6.0f;

float fadeTimer(float value, float dt) {
    return std::max(0.0f, value - dt);
}

/// The shorter way round from `a` to `b` at weight `w`, degrees.
float blendYaw(float a, float b, float w) {
    return a + w * (std::fmod(std::fmod(b - a + 540.0f, 360.0f) + 360.0f, 360.0f) - 180.0f);
}

/// How fast the playback clock runs to meet `target` from `clock`.
float playbackRate(float target, float clock) {
    const float e = 2.0f * (target - clock);
    if (e < -0.2f)
        return 0.8f;
    if (e > 0.2f)
        return 1.2f;
    return 1.0f + e;
}

} // namespace

void Match::clientTick(float dt, const FighterInput& localInput) {
    for (FeedEntry& entry : feed)
        entry.age += dt;
    while (!feed.empty() && feed.back().age > kFeedSeconds)
        feed.pop_back();
    while (feed.size() > kFeedLines)
        feed.pop_back();
    hitMarkerTime = fadeTimer(hitMarkerTime, dt);
    hurtFlash = fadeTimer(hurtFlash, dt);
    if (snapshots.empty())
        return;

    const float target = snapshots.back().time - kPlaybackDelay;
    if (playbackTime < 0.0f || std::fabs(target - playbackTime) > kPlaybackJump)
        playbackTime = target;
    else
        playbackTime += playbackRate(target, playbackTime) * dt;
    matchTime = playbackTime;

    const SnapshotFrame* a = nullptr;
    const SnapshotFrame* b = nullptr;
    for (std::size_t i = 0; i + 1 < snapshots.size(); ++i) {
        if (snapshots[i].time <= playbackTime && snapshots[i + 1].time >= playbackTime) {
            a = &snapshots[i];
            b = &snapshots[i + 1];
            break;
        }
    }
    if (!a) {
        a = b = playbackTime > snapshots.back().time ? &snapshots.back() : &snapshots.front();
    }
    const float w = b->time > a->time ? std::clamp((playbackTime - a->time) / (b->time - a->time), 0.0f, 1.0f) : 1.0f;

    Physics* world = physics();
    for (std::size_t i = 0; i < fighters.size(); ++i) {
        if (i >= a->fighters.size() || i >= b->fighters.size())
            continue;
        const FighterSnap& from = a->fighters[i];
        const FighterSnap& to = b->fighters[i];
        Fighter& fighter = fighters[i];
        fighter.position = from.position * (1.0f - w) + to.position * w;
        fighter.velocity = from.velocity * (1.0f - w) + to.velocity * w;
        fighter.bodyYaw = blendYaw(from.bodyYaw, to.bodyYaw, w);
        fighter.yaw = blendYaw(from.yaw, to.yaw, w);
        fighter.pitch = from.pitch * (1.0f - w) + to.pitch * w;
        if (world && fighter.character >= 0)
            world->teleportCharacter(fighter.character, fighter.position);
        fighter.muzzleFlash = fadeTimer(fighter.muzzleFlash, dt);
        fighter.landTime = fadeTimer(fighter.landTime, dt);
        fighter.swingAge += dt;
        if (fighter.state == StateEliminated) {
            fighter.eliminatedTime += dt;
            if (fighter.eliminatedTime > kHideEliminatedSeconds)
                online::showModel(scene, fighter.modelEntity, false);
            animateFighter(fighter, dt);
        } else if (fighter.state != StateBus) {
            animateFighter(fighter, dt);
            updateHeldItem(fighter);
        }
    }

    if (!busDone && busRouteLength > 0.0f && busTime * busSpeed / busRouteLength < 1.0f)
        tickBus(0.0f); // places the bus, the balloon, the engine sound and the riders at the sent bus time

    prompt.clear();
    promptHold = 0.0f;
    if (localIndex >= 0 && localIndex < static_cast<int>(fighters.size()) &&
        fighters[static_cast<std::size_t>(localIndex)].state == StateOnFoot)
        interactionPrompt(fighters[static_cast<std::size_t>(localIndex)], localInput, dt);

    updateDaylight();
    tickBuildSupport(dt);
    tickLoot(dt);
    tickChests(dt);
    tickProjectiles(dt);
    tickStormLooks(dt);
}

void Match::interactionPrompt(Fighter& fighter, const FighterInput& input, float dt) {
    if (fighter.building) {
        glm::vec3 eye = fighter.position + glm::vec3(0.0f, fighter.crouching ? 1.05f : 1.55f, 0.0f);
        const float yaw = fighter.yaw * 3.14159265f / 180.0f;
        const float pitch = fighter.pitch * 3.14159265f / 180.0f;
        glm::vec3 direction(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
        if (fighter.viewValid) {
            eye = fighter.viewPosition;
            direction = fighter.viewDirection;
        }
        std::string reason;
        fighter.buildSlot = findBuildSlot(fighter, fighter.buildKind, eye, direction, reason);
        fighter.buildReason = reason;
        const int stock = fighter.buildMaterial == 0 ? fighter.wood : fighter.buildMaterial == 1 ? fighter.brick : fighter.metal;
        if (reason.empty() && stock <= 9 && fighter.wood + fighter.brick + fighter.metal <= 9)
            fighter.buildReason = "mats";
    } else {
        fighter.buildSlot = BuildSlot{};
        fighter.buildSlot.kind = -1;
    }

    const int chest = nearestReachableChest(fighter.position + glm::vec3(0.0f, 1.0f, 0.0f), 2.6f);
    const int item = nearestFloorItem(fighter.position + glm::vec3(0.0f, 0.2f, 0.0f), 2.2f);
    if (item >= 0) {
        const FloorItem& floorItem = floorItems[static_cast<std::size_t>(item)];
        if (floorItem.kind != 0) {
            std::string label;
            const WeaponDef* weapon = catalog ? catalog->findWeapon(floorItem.itemId) : nullptr;
            const ItemDef* def = catalog ? catalog->findItem(floorItem.itemId) : nullptr;
            if (weapon) {
                label = std::string(rarityName(floorItem.rarity)) + " " + weapon->name;
            } else {
                label = def ? def->name : floorItem.itemId;
                if (def && floorItem.count > 1)
                    label += " x" + std::to_string(floorItem.count);
            }
            prompt = "[E]  " + label + "|" + std::to_string(floorItem.rarity);
        }
        if (chest < 0)
            fighter.hold = Interactables::HoldProgress{};
        return;
    }
    if (chest >= 0) {
        const bool ammoBox = chests[static_cast<std::size_t>(chest)].kind == 1;
        const float holdSeconds = ammoBox ? 0.3f : 0.45f;
        fighter.hold.update(static_cast<std::uint64_t>(chest), input.interact != 0, input.interactHeld != 0,
                            holdSeconds, dt);
        prompt = ammoBox ? "[Hold E]  Open Ammo Box|9" : "[Hold E]  Open Chest|9";
        promptHold = holdSeconds > 0.0f ? std::min(1.0f, fighter.hold.elapsed / holdSeconds) : 0.0f;
        return;
    }
    const int carIndex = nearestCar(fighter, 1.6f);
    if (carIndex >= 0) {
        const Car& car = cars[static_cast<std::size_t>(carIndex)];
        if (car.driver < 0)
            prompt = std::string("[E]  Drive the ") + (car.kind == 0 ? "Sports Car" : "Police Car") + "|9";
        else if (car.passenger < 0)
            prompt = "[E]  Ride as passenger|9";
    } else if (const int door = nearestDoor(fighter.position + glm::vec3(0.0f, 1.0f, 0.0f), 2.0f); door >= 0) {
        prompt = doors[static_cast<std::size_t>(door)].open ? "[E]  Close Door|9" : "[E]  Open Door|9";
    } else {
        float along = 0.0f;
        if (nearestZipline(fighter.position + glm::vec3(0.0f, 1.6f, 0.0f), along) >= 0)
            prompt = "[E]  Ride the Zipline  (S lets go)|9";
    }
    fighter.hold = Interactables::HoldProgress{};
}

} // namespace tavrok
