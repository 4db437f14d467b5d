// Damage to fighters and eliminations.
//
// Damage takes the shield first and then health (a fall only health). An elimination is final for the match: the
// fighter's place is one more than the fighters still standing, its belongings go to the ground as floor items,
// and the feed, the HUD's figures and the sounds tell what happened. On a server both steps append their match
// events for the clients.

#include "game/match/Match.h"

#include "audio/engine/AudioVoices.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <cmath>
#include <cstdio>

namespace tavrok {

void Match::damageFighter(int victim, float amount, int attacker, bool head, const glm::vec3& hitPoint,
                          const std::string& weapon)
{
    if (victim < 0 || victim >= static_cast<int>(fighters.size()))
        return;
    Fighter& target = fighters[static_cast<std::size_t>(victim)];
    if (setup.fixedSeed != 0 && target.local != 0)
        amount *= 0.25f;
    if (target.state == StateBus || target.state == StateEliminated || !(amount > 0.0f))
        return;

    bool shieldHit = false;
    if (weapon == "fall") {
        target.health -= amount;
    } else if (target.shield > amount) {
        target.shield -= amount;
        shieldHit = true;
    } else {
        shieldHit = target.shield > 0.0f;
        target.health -= amount - target.shield;
        target.shield = 0.0f;
    }
    target.killer = attacker;
    target.hurtTimer = 0.25f;
    if (isServer())
        encodeFighterDamaged(victim, attacker, amount, head, shieldHit, hitPoint);

    const bool validAttacker = attacker >= 0 && attacker < static_cast<int>(fighters.size());
    if (validAttacker)
        fighters[static_cast<std::size_t>(attacker)].damageDealt += amount;
    const bool localAttacker = validAttacker && fighters[static_cast<std::size_t>(attacker)].local != 0;
    if (localAttacker) {
        DamageText text;
        text.position = hitPoint + glm::vec3(randomRange(rng, -0.3f, 0.3f), 0.3f, 0.0f);
        text.text = std::to_string(static_cast<long>(std::lround(amount)));
        if (head) {
            text.colour = {1.0f, 0.85f, 0.2f, 1.0f};
            text.scale = 1.3f;
        } else if (shieldHit) {
            text.colour = {0.45f, 0.75f, 1.0f, 1.0f};
        }
        damageTexts.push_back(text);
        hitMarkerKind = head ? 2 : 1;
        hitMarkerTime = 0.25f;
        Audio::playSound(head ? "hitmarker_head" : shieldHit ? "hitmarker_shield" : "hitmarker", 0.7f, 1.0f);
    }
    if (target.local == 0) {
        if (target.health > 0.0f)
            return;
        target.health = 0.0f;
        if (localAttacker)
            hitMarkerKind = 3;
        eliminate(victim, attacker, weapon);
        return;
    }
    hurtFlash = 0.5f;
    Audio::playSound("hurt_self", 0.6f, 1.0f);
    if (shieldHit && target.shield <= 0.0f)
        Audio::playSound("shield_break", 0.7f, 1.0f);
    if (target.health <= 0.0f) {
        if (localAttacker)
            hitMarkerKind = 3;
        target.health = 0.0f;
        eliminate(victim, attacker, weapon);
    }
}

void Match::eliminate(int victim, int attacker, const std::string& weapon)
{
    if (victim < 0 || victim >= static_cast<int>(fighters.size()))
        return;
    if (fighters[static_cast<std::size_t>(victim)].state == StateEliminated)
        return;
    if (fighters[static_cast<std::size_t>(victim)].car >= 0)
        exitCar(fighters[static_cast<std::size_t>(victim)]);
    Fighter& target = fighters[static_cast<std::size_t>(victim)];
    target.state = StateEliminated;
    target.placement = 1 + aliveCount();
    target.killer = attacker;
    target.health = 0.0f;
    target.shield = 0.0f;
    target.eliminatedTime = 0.0f;
    target.airTime = 0.0f;
    dropLoot(target);

    if (scene != nullptr) {
        for (entt::entity e : {target.heldEntity, target.gliderEntity})
            if (scene->registry.valid(e))
                if (auto* mesh = scene->registry.try_get<SkeletalMeshComponent>(e))
                    mesh->visible = false;
    }

    const bool hasKiller = attacker >= 0 && attacker != victim && attacker < static_cast<int>(fighters.size());
    std::string line;
    if (!hasKiller) {
        line = weapon == "fall" ? target.name + " fell to their death"
                                : target.name + " was eliminated by " + weapon;
    } else {
        Fighter& killer = fighters[static_cast<std::size_t>(attacker)];
        ++killer.eliminations;
        line = killer.name + " eliminated " + target.name + " with " + weapon;
    }
    if (isServer())
        encodeElimination(victim, attacker, line);
    const bool localKiller = hasKiller && fighters[static_cast<std::size_t>(attacker)].local != 0;
    if (localKiller) {
        DamageText text;
        text.position = target.position + glm::vec3(0.0f, 2.2f, 0.0f);
        text.text = "ELIMINATED " + target.name;
        text.colour = {1.0f, 0.85f, 0.3f, 1.0f};
        text.scale = 1.4f;
        damageTexts.push_back(text);
        Audio::playSound("hitmarker_kill", 0.9f, 1.0f);
        Audio::playSound("elim", 0.7f, 1.0f);
    }
    addFeed(line, target.local != 0 || localKiller);
    foldLogHash(line);
    playSound("knocked", target.position, 0.8f, 40.0f);
    if (target.local != 0)
        Audio::playSound("defeat_sting", 0.8f, 1.0f);
}

void Match::dropLoot(Fighter& fighter)
{
    const glm::vec3 at = fighter.position;
    int k = 0;
    for (ItemSlot& slot : fighter.slots) {
        if (slot.kind == 0)
            continue;
        const float a = 1.1f * static_cast<float>(k);
        spawnItem(slot, at + glm::vec3(0.0f, 0.5f, 0.0f), {2.0f * std::cos(a), 4.0f, 2.0f * std::sin(a)});
        slot = ItemSlot{};
        ++k;
    }
    for (auto& [ammoClass, count] : fighter.ammo) {
        if (count <= 0)
            continue;
        const float a = 1.1f * static_cast<float>(k);
        spawnAmmo(ammoClass, count, {at.x + 0.8f * std::cos(a), at.y, at.z + 0.8f * std::sin(a)});
        count = 0;
        ++k;
    }
    if (fighter.wood > 0)
        spawnMaterials("wood", fighter.wood, at);
    if (fighter.brick > 0)
        spawnMaterials("stone", fighter.brick, at + glm::vec3(0.4f, 0.0f, 0.0f));
    if (fighter.metal > 0)
        spawnMaterials("metal", fighter.metal, at - glm::vec3(0.4f, 0.0f, 0.0f));
    fighter.wood = fighter.brick = fighter.metal = 0;
}

} // namespace tavrok
