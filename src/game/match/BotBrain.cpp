// The bot brain: one fighter's input for one tick, made from what the bot sees.
//
// A bot jumps from the bus toward a chest, steers its fall, then on foot decides a few times a second (loot,
// roam, fight, flee the storm, heal) and acts every tick toward its goal or its target. Every random number comes
// from the match's generator in the order written here, so a seeded match plays the same way each time. Angles
// are degrees; yaw 0 faces +z and forward is (sin yaw, cos yaw) on the (x, z) plane.

#include "game/match/Match.h"

#include "physics/Physics.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace tavrok {

namespace {

constexpr float kDegrees = 57.29578f;
constexpr float kLonelySeconds = 15.0f; // without a target, in a match without a storm, before seeking the nearest

float wrapAngle(float d)
{
    return std::fmod(std::fmod(d + 540.0f, 360.0f) + 360.0f, 360.0f) - 180.0f;
}

float bearing(const glm::vec3& from, const glm::vec3& to)
{
    return std::atan2(to.x - from.x, to.z - from.z) * kDegrees;
}

float planeDistance(const glm::vec3& a, const glm::vec3& b)
{
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

float turnToward(float from, float to, float maxStep)
{
    const float d = wrapAngle(to - from);
    return from + std::clamp(d, -maxStep, maxStep);
}

float eyeHeight(const Fighter& f)
{
    return f.crouching != 0 ? 1.05f : 1.55f;
}

void resetProgress(BotBrain& b)
{
    b.botProgressTime = 0.0f;
    b.botBestDistance = 1e9f;
}

} // namespace

bool Match::itemHelps(const Fighter& fighter, const ItemSlot& slot) const
{
    if (slot.kind != 2 || catalog == nullptr)
        return false;
    const ItemDef* item = catalog->findItem(slot.id);
    if (item == nullptr)
        return false;
    return (item->kind == "health" && item->amount > fighter.health) ||
           (item->kind == "shield" && item->amount > fighter.shield);
}

void Match::botGiveUp(Fighter& fighter, float minimum, float maximum)
{
    BotBrain& b = fighter.botBrain;
    if (b.botMode == 1) {
        b.botLootPause = 7.0f;
        b.botMode = 2;
        b.botSkipChest = b.botChest;
    }
    const float distance = randomRange(rng, minimum, maximum);
    const float angle = randomRange(rng, 0.0f, 6.28f);
    b.botGoal = fighter.position + glm::vec3(std::cos(angle) * distance, 0.0f, std::sin(angle) * distance);
    b.botJumpTimer = 0.3f;
    resetProgress(b);
}

void Match::botDecide(Fighter& fighter)
{
    BotBrain& b = fighter.botBrain;
    const float interval = randomRange(rng, 0.25f, 0.45f);
    b.botThinkTimer = interval;
    b.botLootPause = std::max(0.0f, b.botLootPause - interval);

    // Target.
    const float range = fighter.health < 30.0f ? 45.0f : 95.0f;
    const glm::vec3 eye = fighter.position + glm::vec3(0.0f, eyeHeight(fighter), 0.0f);
    int target = -1;
    float best = range;
    for (const Fighter& other : fighters) {
        if (other.id == fighter.id || other.state != StateOnFoot)
            continue;
        const float d = glm::length(other.position - fighter.position);
        if (d >= best)
            continue;
        if (d > 18.0f && other.id != fighter.killer &&
            std::fabs(wrapAngle(bearing(fighter.position, other.position) - b.botYaw)) > 100.0f)
            continue;
        if (!lineOfSight(eye, other.position + glm::vec3(0.0f, eyeHeight(other), 0.0f)))
            continue;
        best = d;
        target = other.id;
    }
    // Where no storm ever comes (the arena platform) nothing else brings the last fighters together: a bot boxed in
    // by its own cover sees nobody and nobody sees it, so the match would never end. After a long time without a
    // target the bot takes the nearest fighter on foot whatever the distance, facing or cover; fighting it walks
    // straight at it and shoots through the pieces in the way.
    b.botAloneTime = target >= 0 ? 0.0f : b.botAloneTime + interval;
    if (target < 0 && isArenaOrBuilder() && b.botAloneTime > kLonelySeconds) {
        float nearest = 1e30f;
        for (const Fighter& other : fighters) {
            const float d = glm::length(other.position - fighter.position);
            if (other.id != fighter.id && other.state == StateOnFoot && d < nearest) {
                nearest = d;
                target = other.id;
            }
        }
    }
    if (target >= 0 && target != b.botTargetFighter) {
        b.botReaction = (1.4f - b.botSkill) * randomRange(rng, 0.35f, 0.9f);
        b.botAimErrorYaw = randomRange(rng, -9.0f, 9.0f);
        b.botAimErrorPitch = randomRange(rng, -5.0f, 5.0f);
    }
    b.botTargetFighter = target;

    bool armed = false;
    int ammo = 0;
    bool emptySlot = false;
    for (const ItemSlot& slot : fighter.slots) {
        emptySlot = emptySlot || slot.kind == 0;
        if (slot.kind != 1)
            continue;
        armed = true;
        if (const WeaponDef* weapon = catalog != nullptr ? catalog->findWeapon(slot.id) : nullptr) {
            const auto held = fighter.ammo.find(weapon->ammo);
            ammo += (held != fighter.ammo.end() ? held->second : 0) + slot.magazine;
        }
    }

    glm::vec2 roamCentre = stormCentre;
    float roamLimit = 1e9f;
    bool ready = armed && target >= 0;
    bool goalSet = true;
    bool fleeing = false;
    if (stormPhase >= 0) {
        const float r = std::max(4.0f, stormTargetRadius);
        const glm::vec2 at{fighter.position.x, fighter.position.z};
        if (glm::length(at - stormCentre) > stormRadius - 8.0f ||
            (stormShrinking != 0 && glm::length(at - stormTargetCentre) > 0.9f * r)) {
            b.botMode = 4;
            const float a = randomRange(rng, 0.0f, 6.28f);
            const glm::vec2 goal = stormTargetCentre + 0.4f * r * glm::vec2(std::cos(a), std::sin(a));
            b.botGoal = {goal.x, fighter.position.y, goal.y};
            fleeing = true;
        } else {
            roamCentre = stormTargetCentre;
            roamLimit = r;
            ready = armed;
        }
    }

    bool toStuck = false;
    if (!fleeing) {
        float lootRadius = -1.0f;
        bool decided = false;
        if (target >= 0 && armed) {
            if (ammo > 0) {
                b.botMode = 3;
                resetProgress(b);
                toStuck = true;
                goalSet = false;
                decided = true;
            } else if (fighter.health < 60.0f) {
                if (b.botLootPause > 0.0f) {
                    b.botMode = 2;
                    decided = true;
                } else {
                    lootRadius = 45.0f;
                }
            }
        }
        if (!decided && lootRadius < 0.0f) {
            const bool healCheck = ((target < 0 || !armed) && fighter.health < 60.0f) || fighter.shield < 40.0f;
            if (healCheck && target < 0) {
                for (const ItemSlot& slot : fighter.slots) {
                    if (itemHelps(fighter, slot)) {
                        b.botMode = 5;
                        resetProgress(b);
                        toStuck = true;
                        goalSet = false;
                        decided = true;
                        break;
                    }
                }
            }
            if (!decided && b.botLootPause > 0.0f) {
                b.botMode = 2;
                decided = true;
            }
            if (!decided)
                lootRadius = ammo > 40 && ready ? 18.0f : 45.0f;
        }
        if (!decided) {
            int wanted = -1;
            float nearest = lootRadius;
            for (std::size_t i = 0; i < floorItems.size(); ++i) {
                const FloorItem& item = floorItems[i];
                const float d = glm::length(item.position - fighter.position);
                if (d >= nearest)
                    continue;
                bool want = !item.ammoClass.empty() || !item.material.empty();
                if (!want && item.kind == 1)
                    want = emptySlot;
                if (!want && item.kind == 2) {
                    want = emptySlot;
                    for (const ItemSlot& slot : fighter.slots)
                        want = want || (slot.kind == 2 && slot.id == item.itemId);
                }
                if (want) {
                    nearest = d;
                    wanted = static_cast<int>(i);
                }
            }
            if (wanted >= 0) {
                b.botMode = 1;
                b.botGoal = floorItems[static_cast<std::size_t>(wanted)].position;
                b.botChest = -1;
            } else {
                const int chest = nearestChest(fighter.position, ready ? 60.0f : 140.0f, true);
                if (chest >= 0 && chest != b.botSkipChest) {
                    b.botMode = 1;
                    b.botGoal = chests[static_cast<std::size_t>(chest)].position;
                    b.botChest = chest;
                } else if (b.botMode != 2 || planeDistance(b.botGoal, fighter.position) < 6.0f) {
                    b.botMode = 2;
                    const float a = randomRange(rng, 0.0f, 6.28f);
                    const float u = random01(rng);
                    const glm::vec2 goal = roamCentre + std::min(islandRadius, roamLimit) * std::sqrt(u) * 0.7f *
                                                            glm::vec2(std::cos(a), std::sin(a));
                    b.botGoal = {goal.x, fighter.position.y, goal.y};
                }
            }
        }
    }

    if (goalSet) {
        if (glm::length(b.botGoal - b.botLastGoal) > 3.0f) {
            b.botLastGoal = b.botGoal;
            resetProgress(b);
        }
        b.botProgressTime += interval;
        const float d = planeDistance(b.botGoal, fighter.position);
        if (d < b.botBestDistance - 1.0f) {
            b.botBestDistance = d;
            b.botProgressTime = 0.0f;
        } else if (b.botProgressTime > 2.5f && (d > 2.0f || b.botMode == 1)) {
            botGiveUp(fighter, 14.0f, 30.0f);
        }
        toStuck = !fleeing;
    }
    if (toStuck && b.botMode != 3 && b.botMode != 5) {
        if (glm::length(fighter.position - b.botLastPosition) < 0.25f) {
            b.botStuckTime += 0.35f;
            if (b.botStuckTime > 1.2f) {
                botGiveUp(fighter, 14.0f, 30.0f);
                b.botStuckTime = 0.0f;
            }
        } else {
            b.botStuckTime = 0.0f;
        }
    }
    b.botLastPosition = fighter.position;
}

FighterInput Match::botInput(Fighter& fighter, float dt)
{
    BotBrain& b = fighter.botBrain;
    FighterInput input;
    input.yaw = b.botYaw;
    input.pitch = b.botPitch;
    b.botThinkTimer -= dt;

    if (fighter.state == StateBus) {
        const float p = std::clamp(busTime * busSpeed / busRouteLength, 0.0f, 1.0f);
        if (p < b.botJumpPoint || busTime <= busJumpDelay)
            return input;
        const glm::vec3 busPoint = busStart + (busEnd - busStart) * p;
        int chosen = -1;
        float nearest = 1e30f;
        if (!chests.empty()) {
            for (int n = 0; n < 24; ++n) {
                const int i = static_cast<int>(drawIndex(rng, static_cast<std::uint32_t>(chests.size())));
                const Chest& chest = chests[static_cast<std::size_t>(i)];
                const float d = planeDistance(chest.position, busPoint);
                if (chest.kind == 0 && !chest.opened && d > 40.0f && d < nearest) {
                    nearest = d;
                    chosen = i;
                }
            }
        }
        if (chosen >= 0 && nearest < 650.0f) {
            b.botGoal = chests[static_cast<std::size_t>(chosen)].position;
            b.botChest = chosen;
        } else {
            const float dx = randomRange(rng, -200.0f, 200.0f);
            const float dz = randomRange(rng, -200.0f, 200.0f);
            b.botGoal = {busPoint.x + dx, 0.0f, busPoint.z + dz};
        }
        input.jump = 1;
        return input;
    }

    glm::vec2 move{0.0f};
    if (fighter.state == StateSkydive || fighter.state == StateGlide) {
        b.botYaw = bearing(fighter.position, b.botGoal);
        const float d = planeDistance(b.botGoal, fighter.position);
        if (fighter.state == StateSkydive) {
            const float h = fighter.position.y - b.botGoal.y;
            b.botPitch = d < 0.9f * h ? -60.0f : -10.0f;
            if (d > 1.6f * h && (d <= 6.0f || h < 260.0f))
                input.deployGlider = 1;
        } else {
            b.botPitch = -10.0f;
        }
        if (d > 6.0f)
            input.moveForward = 1.0f;
        input.yaw = b.botYaw;
        input.pitch = b.botPitch;
        return input;
    }

    b.botMaterialTimer += dt;
    if (b.botMaterialTimer > 1.0f) {
        b.botMaterialTimer = 0.0f;
        if (b.botMode != 3) {
            const int pick = drawTopTwo(rng);
            int& material = pick < 2 ? fighter.wood : pick == 2 ? fighter.brick : fighter.metal;
            if (material <= 149)
                material += 2;
        }
    }
    b.botBuildCooldown -= dt;
    if (b.botThinkTimer <= 0.0f)
        botDecide(fighter);

    bool fighting = false;
    bool stopMoving = false;
    const ItemSlot* held = fighter.selectedSlot >= 0 && fighter.selectedSlot < 5 ? &fighter.slots[fighter.selectedSlot]
                                                                                  : nullptr;
    const WeaponDef* heldWeapon =
        held != nullptr && held->kind == 1 && catalog != nullptr ? catalog->findWeapon(held->id) : nullptr;
    if (b.botMode == 5) {
        int helping = -1;
        for (int s = 0; s < 5 && helping < 0; ++s)
            helping = itemHelps(fighter, fighter.slots[s]) ? s : -1;
        if (helping < 0) {
            b.botMode = 2;
            b.botThinkTimer = 0.0f;
        } else if (fighter.selectedSlot == helping) {
            input.fire = 1;
            input.firePressed = fighter.useTime <= 0.0f ? 1 : 0;
        } else {
            input.selectSlot = helping;
        }
    } else if (b.botMode == 3) {
        fighting = true;
        botFight(fighter, input, move, stopMoving, dt);
    } else {
        const float d = planeDistance(b.botGoal, fighter.position);
        const float wanted = d > 0.3f ? bearing(fighter.position, b.botGoal) : b.botYaw;
        if (d > 1.2f) {
            const glm::vec2 towards{b.botGoal.x - fighter.position.x, b.botGoal.z - fighter.position.z};
            move = towards / glm::length(towards);
        }
        if (b.botMode == 4 || (b.botMode == 2 && fighter.stamina > 50.0f))
            input.sprint = 1;
        b.botYaw = turnToward(b.botYaw, wanted, 300.0f * dt);
        b.botPitch += (4.0f * dt >= 1.0f ? 1.0f : 4.0f * dt) * (-4.0f - b.botPitch);
        if (b.botMode == 1 && d < 2.0f) {
            input.interact = 1;
            input.interactHeld = 1;
            b.botThinkTimer = std::min(b.botThinkTimer, 0.15f);
        }
        if (fighter.selectedSlot < 0) {
            for (int s = 0; s < 5; ++s) {
                if (fighter.slots[s].kind == 1) {
                    input.selectSlot = s;
                    break;
                }
            }
        }
    }

    if (!stopMoving)
        botAvoidObstacles(fighter, input, move, fighting);
    if (b.botJumpTimer > 0.0f) {
        input.jump = 1;
        b.botJumpTimer -= dt;
    }
    input.yaw = b.botYaw;
    input.pitch = b.botPitch;
    const float yaw = b.botYaw / kDegrees;
    input.moveForward = move.x * std::sin(yaw) + move.y * std::cos(yaw);
    input.moveX = -move.x * std::cos(yaw) + move.y * std::sin(yaw);
    if (!fighting && heldWeapon != nullptr &&
        static_cast<float>(held->magazine) <
            0.5f * static_cast<float>(heldWeapon->magazine[static_cast<std::size_t>(std::clamp(held->rarity, 0, 5))]))
        input.reload = 1;
    return input;
}

void Match::botFight(Fighter& fighter, FighterInput& input, glm::vec2& move, bool& stopMoving, float dt)
{
    BotBrain& b = fighter.botBrain;
    const float s = b.botSkill;
    if (b.botTargetFighter < 0 || b.botTargetFighter >= static_cast<int>(fighters.size()) ||
        fighters[static_cast<std::size_t>(b.botTargetFighter)].state == StateEliminated) {
        b.botTargetFighter = -1;
        b.botThinkTimer = 0.0f;
        stopMoving = true;
        return;
    }
    const Fighter& target = fighters[static_cast<std::size_t>(b.botTargetFighter)];
    const float distance = glm::length(target.position - fighter.position);

    if (fighter.hurtTimer > 0.0f && b.botBuildCooldown <= 0.0f && fighter.onGround != 0) {
        b.botBuildCooldown = (1.0f - s) * 2.2f + s * 0.7f;
        if (random01(rng) < (1.0f - s) * 0.15f + s * 0.9f) {
            const int threat = fighter.killer >= 0 && fighter.killer < static_cast<int>(fighters.size())
                                   ? fighter.killer
                                   : target.id;
            const glm::vec3 toward = fighters[static_cast<std::size_t>(threat)].position - fighter.position;
            botBuildCover(fighter, toward);
        }
    }

    int bestSlot = -1;
    float bestScore = 0.0f;
    for (int slotIndex = 0; slotIndex < 5; ++slotIndex) {
        const ItemSlot& slot = fighter.slots[slotIndex];
        const WeaponDef* weapon = slot.kind == 1 && catalog != nullptr ? catalog->findWeapon(slot.id) : nullptr;
        if (weapon == nullptr)
            continue;
        const auto reserve = fighter.ammo.find(weapon->ammo);
        if (slot.magazine <= 0 && (reserve == fighter.ammo.end() || reserve->second <= 0))
            continue;
        float factor = 1.0f;
        const int c = weapon->kind;
        if (distance > 50.0f) {
            factor = c == 0 ? (distance < 80.0f ? 2.0f : 1.2f) : c == 1 ? 0.8f : c == 2 ? 0.2f : c == 3 ? 3.0f : c == 5 ? 1.5f : 1.0f;
        } else {
            factor = c == 0   ? 2.0f
                     : c == 1 ? (distance < 25.0f ? 2.2f : 0.8f)
                     : c == 2 ? (distance < 12.0f ? 3.0f : distance < 25.0f ? 1.0f : 0.2f)
                     : c == 3 ? 0.5f
                     : c == 5 ? (distance > 12.0f ? 1.5f : 0.1f)
                              : 1.0f;
        }
        const float score = (1.0f + 0.2f * static_cast<float>(slot.rarity)) * factor;
        if (bestSlot < 0 || score > bestScore) {
            bestSlot = slotIndex;
            bestScore = score;
        }
    }
    if (bestSlot >= 0 && bestSlot != fighter.selectedSlot)
        input.selectSlot = bestSlot;

    b.botReaction -= dt;
    float weight = 1.0f;
    if (b.botReaction <= 0.0f) {
        const float settled = std::min(1.0f, -b.botReaction * (1.2f * s + 0.8f));
        weight = (2.4f - 1.8f * s) / 9.0f * settled + (1.0f - settled);
    }
    b.botStrafeTimer -= dt;
    if (b.botStrafeTimer <= 0.0f) {
        b.botStrafe = -b.botStrafe;
        b.botStrafeTimer = randomRange(rng, 0.6f, 1.6f);
        b.botAimErrorYaw = randomRange(rng, -9.0f, 9.0f);
        b.botAimErrorPitch = randomRange(rng, -4.0f, 4.0f);
    }
    const glm::vec3 aim = target.position + target.velocity * (distance / 400.0f) +
                          glm::vec3(0.0f, target.crouching != 0 ? 0.9f : 1.25f, 0.0f);
    const glm::vec3 eye = fighter.position + glm::vec3(0.0f, eyeHeight(fighter), 0.0f);
    const float aimBearing = bearing(eye, aim);
    const float horizontal = std::max(0.01f, planeDistance(aim, eye));
    const float elevation = std::atan2(aim.y - eye.y, horizontal) * kDegrees;
    b.botYaw = turnToward(b.botYaw, weight * b.botAimErrorYaw + aimBearing, 360.0f * dt);
    const float pitchGoal = weight * b.botAimErrorPitch + elevation;
    b.botPitch += std::clamp(pitchGoal - b.botPitch, -240.0f * dt, 240.0f * dt);

    const glm::vec2 towards{target.position.x - fighter.position.x, target.position.z - fighter.position.z};
    const float towardsLength = glm::length(towards);
    const glm::vec2 u = towardsLength > 0.0f ? towards / towardsLength : glm::vec2(0.0f);
    const bool holding = fighter.selectedSlot >= 0 && fighter.selectedSlot < 5 &&
                         fighter.slots[fighter.selectedSlot].kind == 1;
    const WeaponDef* heldWeapon =
        holding && catalog != nullptr ? catalog->findWeapon(fighter.slots[fighter.selectedSlot].id) : nullptr;
    if (heldWeapon != nullptr && heldWeapon->kind == 2) {
        if (distance > 6.0f)
            move = u;
    } else if (holding) {
        if (distance > 60.0f)
            move = 0.8f * u;
        else if (distance < 6.0f)
            move = -0.6f * u;
    } else if (distance > 60.0f) {
        move = 0.8f * u;
    }
    if (random01(rng) < 0.35f * dt * s)
        input.jump = 1;
    if (distance > 40.0f && s > 0.6f && std::fmod(static_cast<float>(fighter.id) + matchTime, 6.0f) < 2.0f)
        input.crouch = 1;
    if (distance > 15.0f)
        input.aim = 1;
    const float tolerance = distance < 1.0f ? 66.0f : 60.0f / distance + 6.0f;
    if (b.botReaction <= 0.0f && holding && std::fabs(wrapAngle(aimBearing - b.botYaw)) < tolerance) {
        input.fire = 1;
        input.firePressed = static_cast<std::uint8_t>(~static_cast<long>(std::floor(7.0f * matchTime + fighter.id)) & 1);
    }
    if (lineOfSight(eye, target.position + glm::vec3(0.0f, eyeHeight(target), 0.0f))) {
        move += b.botStrafe * glm::vec2(-u.y, u.x);
    } else {
        b.botThinkTimer = std::min(b.botThinkTimer, 0.1f);
        move = u;
    }
}

void Match::botAvoidObstacles(Fighter& fighter, FighterInput& input, glm::vec2& move, bool fighting)
{
    BotBrain& b = fighter.botBrain;
    const Physics* p = physics();
    const float length = glm::length(move);
    if (p == nullptr || length <= 0.1f)
        return;
    const glm::vec3 direction{move.x / length, 0.0f, move.y / length};
    if (fighter.onGround != 0) {
        RayHit hit;
        if (p->rayCast(fighter.position + glm::vec3(0.0f, 0.5f, 0.0f), direction, 1.2f, hit) &&
            !p->rayCast(fighter.position + glm::vec3(0.0f, 1.7f, 0.0f), direction, 1.6f, hit))
            input.jump = 1;
    }
    if (fighter.state != StateOnFoot)
        return;
    // Ground ahead: a ray 11 m down from 1 m above the bot's height; water always passes.
    const auto groundOk = [&](float ahead, float allowedDrop) {
        const glm::vec3 point = fighter.position + direction * ahead;
        if (groundHeight(point.x, point.z) < waterLevelAt(point.x, point.z) - 0.5f)
            return 2; // water
        RayHit hit;
        if (!p->rayCast({point.x, fighter.position.y + 1.0f, point.z}, {0.0f, -1.0f, 0.0f}, 11.0f, hit))
            return 0;
        return fighter.position.y - hit.point.y <= allowedDrop ? 1 : 0;
    };
    if (input.jump != 0 || b.botJumpTimer > 0.0f) {
        for (float ahead : {4.8f, 6.4f, 8.0f, 9.6f, 11.2f, 12.8f}) {
            const int ground = groundOk(ahead, std::max(ahead > 3.5f ? 9.0f : 0.0f, 1.45f * ahead));
            if (ground == 2)
                break;
            if (ground == 0) {
                input.jump = 0;
                b.botJumpTimer = 0.0f;
                break;
            }
        }
    }
    for (float ahead : {1.6f, 3.2f}) {
        if (groundOk(ahead, std::max(ahead > 3.5f ? 9.0f : 0.0f, 1.45f * ahead)) != 0)
            continue;
        input.jump = 0;
        b.botJumpTimer = 0.0f;
        if (b.botMode == 1) {
            b.botLootPause = 7.0f;
            b.botSkipChest = b.botChest;
        }
        if (!fighting) {
            b.botMode = 2;
            const float distance = randomRange(rng, 10.0f, 25.0f);
            const float turn = randomRange(rng, -1.2f, 1.2f);
            const float away = std::atan2(-direction.x, -direction.z) + turn;
            b.botGoal = fighter.position + glm::vec3(std::sin(away) * distance, 0.0f, std::cos(away) * distance);
        }
        b.botThinkTimer = std::min(b.botThinkTimer, 0.1f);
        move = glm::vec2(0.0f);
        return;
    }
}

} // namespace tavrok
