// Attributes, damage, death and revival.
//
// An attribute's `base` is what damage, healing, regeneration, costs and instant effects change; `current` and
// `effectiveMax` are derived from it by the continuous modifiers of the active effects and are recomputed by every
// operation that changes a base, the effects or their stacks before it returns. Amounts and values that are not
// finite numbers (a script's 0/0, a broken modifier) count 0, so health never becomes NaN: a NaN would pass every
// comparison the other way and the actor could never die.
//
// A hit runs: redirection to a building's owner, build pieces, knockback, the immunity tests (no ability system,
// dead, no health, friendly fire, invulnerability), resistances, the shield, health, the hit reaction, perception,
// the events, and only then the death test, read again because a handler may have healed the actor.

#include "gameplay/GameFramework.h"

#include "anim/AnimAssets.h"
#include "anim/AnimInstance.h"
#include "anim/runtime/ActorAnimation.h"
#include "core/AsciiText.h"
#include "core/Log.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "scene/gameplay/data/Definitions.h"
#include "scene/gameplay/data/Tags.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <set>

namespace GameFramework {

namespace {

/// The sums of the modifiers on one attribute (or its ".max").
struct ModifierGroup {
    float add = 0.0f;
    float product = 1.0f;
    bool overridden = false;
    float override = 0.0f;

    float apply(float value) const { return overridden ? override : (value + add) * product; }
};

void addModifier(ModifierGroup& group, const EffectModifier& modifier, const ActiveEffect& effect) {
    const float a = finiteOrZero(modifier.value * effect.level);
    const auto stacks = static_cast<float>(effect.stacks);
    switch (modifier.op) {
    case ModifierOp::Add:
        group.add += a * stacks;
        break;
    case ModifierOp::Multiply:
        group.product *= (a - 1.0f) * stacks + 1.0f;
        break;
    case ModifierOp::Override:
        group.overridden = true;
        group.override = a;
        break;
    }
}

/// The multiplier of a damage type: the type, then its parents, then "All", all ignoring case; at least 0.
float resistanceFor(const std::map<std::string, float>& resistances, const std::string& type) {
    if (resistances.empty()) {
        return 1.0f;
    }
    const auto lookup = [&resistances](const std::string& key, float& out) {
        for (const auto& [name, multiplier] : resistances) {
            if (equalsIgnoreCase(name, key)) {
                out = multiplier;
                return true;
            }
        }
        return false;
    };
    float m = 1.0f;
    bool found = false;
    for (std::string name = type; !name.empty() && !found; name = parentName(name)) {
        found = lookup(name, m);
    }
    if (!found && !lookup("All", m)) {
        m = 1.0f;
    }
    return std::max(finiteOrZero(m), 0.0f);
}

const char* nameOf(const entt::registry& registry, entt::entity actor) {
    const auto* name = registry.try_get<NameComponent>(actor);
    return name != nullptr ? name->name.c_str() : "";
}

} // namespace

void recomputeAttributes(AbilitySystemComponent& system) {
    // The definitions that modify attributes, looked up once for all attributes.
    std::vector<std::pair<const ActiveEffect*, const EffectDef*>> lasting;
    lasting.reserve(system.activeEffects.size());
    for (const ActiveEffect& effect : system.activeEffects) {
        const EffectDef* definition = findEffect(effect.name);
        if (definition != nullptr && definition->duration != EffectDuration::Instant && !(definition->period > 0.0f))
            lasting.emplace_back(&effect, definition);
    }
    for (Attribute& attribute : system.attributes) {
        ModifierGroup value;
        ModifierGroup maximum;
        const std::string maxName = attribute.name + ".max";
        for (const auto& [active, definition] : lasting) {
            const ActiveEffect& effect = *active;
            for (const EffectModifier& modifier : definition->modifiers) {
                if (equalsIgnoreCase(modifier.attribute, attribute.name)) {
                    addModifier(value, modifier, effect);
                } else if (equalsIgnoreCase(modifier.attribute, maxName)) {
                    addModifier(maximum, modifier, effect);
                }
            }
        }
        const float top = finiteOrZero(maximum.apply(attribute.max));
        if (top < attribute.min) {
            attribute.effectiveMax = attribute.min;
            attribute.base = attribute.min;
        } else {
            attribute.effectiveMax = top;
            attribute.base = std::clamp(finiteOrZero(attribute.base), attribute.min, top);
        }
        attribute.current = std::clamp(finiteOrZero(value.apply(attribute.base)), attribute.min, attribute.effectiveMax);
    }
}

bool areHostile(const Scene& scene, entt::entity a, entt::entity b) {
    if (a == b) {
        return false;
    }
    const auto* target = scene.registry.try_get<AbilitySystemComponent>(b);
    if (target == nullptr) {
        return true;
    }
    const auto* attacker = scene.registry.try_get<AbilitySystemComponent>(a);
    const std::uint8_t team = attacker != nullptr ? attacker->team : 0;
    return !(team != 0 && team == target->team);
}

AbilitySystemComponent* Runtime::systemOf(entt::entity actor) const {
    if (scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor)) {
        return nullptr;
    }
    return scene_->registry.try_get<AbilitySystemComponent>(actor);
}

AbilitySystemComponent& Runtime::ensureSystem(entt::entity actor) {
    if (auto* system = scene_->registry.try_get<AbilitySystemComponent>(actor)) {
        return *system;
    }
    // Made during play: every list empty, never removed after death.
    AbilitySystemComponent made;
    made.ragdollOnDeath = true;
    made.destroyAfterDeath = -1.0f;
    made.nextEffectId = 1;
    return scene_->registry.emplace<AbilitySystemComponent>(actor, std::move(made));
}

float Runtime::attribute(entt::entity actor, const std::string& name, bool* exists) const {
    AbilitySystemComponent* system = systemOf(actor);
    const Attribute* found = system != nullptr ? findAttribute(*system, name) : nullptr;
    if (exists != nullptr) {
        *exists = found != nullptr;
    }
    return found != nullptr ? found->current : 0.0f;
}

float Runtime::maxAttribute(entt::entity actor, const std::string& name) const {
    AbilitySystemComponent* system = systemOf(actor);
    const Attribute* found = system != nullptr ? findAttribute(*system, name) : nullptr;
    return found != nullptr ? found->effectiveMax : 0.0f;
}

bool Runtime::isDead(entt::entity actor) const {
    if (scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor)) {
        return true;
    }
    const auto* system = scene_->registry.try_get<AbilitySystemComponent>(actor);
    return system != nullptr && system->dead;
}

bool Runtime::setAttribute(entt::entity actor, const std::string& name, float value) {
    if (name.empty() || scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor) || !hasAuthority()) {
        return false;
    }
    value = finiteOrZero(value);
    AbilitySystemComponent& system = ensureSystem(actor);
    Attribute* attribute = findAttribute(system, name);
    if (attribute == nullptr) {
        Attribute made;
        made.name = name;
        made.base = value;
        made.min = 0.0f;
        made.max = std::max(100.0f, value);
        made.regen = 0.0f;
        made.regenDelay = 0.0f;
        made.current = 100.0f;
        made.effectiveMax = 100.0f;
        made.sinceInterrupt = 1e9f;
        system.attributes.push_back(made);
        attribute = &system.attributes.back();
    }
    if (value < attribute->base) {
        attribute->sinceInterrupt = 0.0f;
    }
    attribute->base = value;
    recomputeAttributes(system);
    attribute = findAttribute(system, name);
    if (equalsIgnoreCase(name, "health") && attribute->current <= attribute->min && !system.dead) {
        die(actor, entt::null, glm::vec3(0.0f));
    }
    return true;
}

void Runtime::defineAttribute(entt::entity actor, const Attribute& attribute) {
    if (scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor) || !hasAuthority()) {
        return;
    }
    Attribute record = attribute;
    for (float* field : {&record.base, &record.min, &record.max, &record.regen, &record.regenDelay, &record.current,
                         &record.effectiveMax, &record.sinceInterrupt}) {
        *field = finiteOrZero(*field);
    }
    AbilitySystemComponent& system = ensureSystem(actor);
    if (Attribute* found = findAttribute(system, record.name)) {
        *found = record;
    } else {
        system.attributes.push_back(record);
    }
    recomputeAttributes(system);
}

bool Runtime::heal(entt::entity actor, float amount) {
    if (!hasAuthority()) {
        return false;
    }
    AbilitySystemComponent* system = systemOf(actor);
    Attribute* health = system != nullptr ? findAttribute(*system, "health") : nullptr;
    if (health == nullptr || system->dead) {
        return false;
    }
    health->base += finiteOrZero(amount);
    recomputeAttributes(*system);
    return true;
}

DamageResult Runtime::applyDamage(entt::entity actor, const DamageInfo& info) {
    DamageResult result;
    if (scene_ == nullptr || !hasAuthority()) {
        return result;
    }
    entt::registry& registry = scene_->registry;
    std::set<entt::entity> passed;
    while (actor != entt::null && registry.valid(actor) && passed.insert(actor).second) {
        const auto owner = cellOwner.find(actor);
        if (owner == cellOwner.end() || passed.count(owner->second) != 0) {
            break;
        }
        actor = owner->second;
    }
    if (actor == entt::null || !registry.valid(actor)) {
        return result;
    }
    const float amount = finiteOrZero(info.amount);

    if (auto* piece = registry.try_get<BuildPieceComponent>(actor)) {
        if (!(piece->health > 0.0f)) {
            return result;
        }
        const float dealt = std::clamp(amount, 0.0f, piece->health);
        piece->health -= dealt;
        const float after = piece->health;
        emit(actor, "on_damaged", "damaged",
             {numberValue(dealt), textValue(info.type), actorValue(info.instigator), numberValue(after)});
        const bool destroyed = after <= 0.0f;
        if (world_ != nullptr) {
            GameNet::sendDamage(*world_, actor, info.instigator, dealt, info.type, after, info.hitPoint, false,
                                destroyed);
        }
        if (destroyed && registry.valid(actor)) {
            destroyPiece(actor);
        }
        return {true, dealt, 0.0f, after, destroyed};
    }

    if (info.knockback > 0.0f && glm::length(info.direction) > 0.0f && world_ != nullptr) {
        const auto* body = registry.try_get<RigidBodyComponent>(actor);
        if (body != nullptr && body->simulatePhysics) {
            world_->addImpulse(*scene_, actor, glm::normalize(info.direction) * info.knockback);
        }
    }
    AbilitySystemComponent* system = registry.try_get<AbilitySystemComponent>(actor);
    if (system == nullptr || system->dead || findAttribute(*system, "health") == nullptr) {
        return result;
    }
    const entt::entity instigator = info.instigator;
    if (instigator != entt::null && instigator != actor && registry.valid(instigator) &&
        !areHostile(*scene_, instigator, actor)) {
        return result;
    }
    for (const std::string& tag : actorTags(registry, actor)) {
        if (tagMatches(tag, "State.Invulnerable")) {
            return result;
        }
    }
    float d = amount > 0.0f ? amount * resistanceFor(system->resistances, info.type) : 0.0f;
    if (!(d > 0.0f)) {
        return {true, 0.0f, 0.0f, findAttribute(*system, "health")->current, false};
    }
    float absorbed = 0.0f;
    if (!info.ignoreShield) {
        Attribute* shield = findAttribute(*system, "shield");
        if (shield != nullptr && shield->current > shield->min) {
            absorbed = std::min(shield->current - shield->min, d);
            shield->sinceInterrupt = 0.0f;
            shield->base -= absorbed;
            d -= absorbed;
        }
    }
    Attribute* health = findAttribute(*system, "health");
    const float before = health->current;
    health->sinceInterrupt = 0.0f;
    health->base -= d;
    recomputeAttributes(*system);
    system->lastInstigator = instigator;
    const float after = health->current;
    const bool atMinimum = after <= health->min;
    if (!atMinimum && !system->hitReaction.empty()) {
        playHitReaction(actor, system->hitReaction);
    }
    perceiveDamage(actor, instigator);
    const float dealt = before - after + absorbed;
    emit(actor, "on_damaged", "damaged",
         {numberValue(dealt), textValue(info.type), actorValue(instigator), numberValue(after)});
    emit(actor, "on_any_damage", "", {numberValue(dealt), actorValue(instigator)});

    result = {true, dealt, absorbed, 0.0f, false};
    if (!registry.valid(actor)) {
        result.health = after;
        return result;
    }
    system = registry.try_get<AbilitySystemComponent>(actor);
    health = system != nullptr ? findAttribute(*system, "health") : nullptr;
    result.health = health != nullptr ? health->current : after;
    result.killed = atMinimum && system != nullptr && !system->dead && health != nullptr && health->current <= health->min;
    if (world_ != nullptr) {
        GameNet::sendDamage(*world_, actor, instigator, dealt, info.type, result.health, info.hitPoint, info.headshot,
                            result.killed);
    }
    if (result.killed) {
        die(actor, instigator, info.direction);
    }
    return result;
}

void Runtime::playHitReaction(entt::entity actor, const std::string& reaction) {
    Anim::Instance* instance = Anim::instanceFor(*scene_, actor, true);
    if (instance == nullptr) {
        return;
    }
    if (AsciiText::lowerExtension(reaction) == ".kmontage") {
        if (auto montage = Anim::loadMontage(reaction)) {
            instance->playMontage(std::move(montage), 1.0f, "");
        }
    } else if (instance->model && instance->model->findClip(reaction) >= 0) {
        instance->playAnimation(reaction, 0.08f, 0.2f, 1.0f, false, "DefaultSlot");
    }
}

void Runtime::die(entt::entity actor, entt::entity killer, const glm::vec3& direction) {
    AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr || system->dead) {
        return;
    }
    entt::registry& registry = scene_->registry;
    system->dead = true;
    system->sinceDeath = 0.0f;
    if (killer == entt::null) {
        killer = system->lastInstigator;
    }
    system->grantedTags.push_back("State.Dead");
    for (std::size_t i = system->runningAbilities.size(); i-- > 0;) {
        endAbility(actor, i, true);
        system = systemOf(actor);
        if (system == nullptr) {
            return;
        }
        i = std::min(i, system->runningAbilities.size());
    }
    if (auto* tree = registry.try_get<BehaviorTreeComponent>(actor)) {
        tree->enabled = false;
    }
    if (registry.all_of<WanderAIComponent>(actor) && world_ != nullptr) {
        world_->stopMoving(*scene_, actor);
    }
    if (!isClientSide()) {
        const entt::entity vehicle = vehicleOf(actor);
        if (vehicle != entt::null) {
            if (auto* drive = registry.try_get<VehicleComponent>(vehicle);
                drive != nullptr && !drive->occupants.empty() && drive->occupants.front() == actor) {
                drive->throttle = drive->steering = drive->brake = drive->handBrake = 0.0f;
            }
            exitVehicle(actor);
            if (systemOf(actor) == nullptr) {
                return;
            }
        }
    }
    if (auto* inventory = registry.try_get<InventoryComponent>(actor)) {
        inventory->useLeft = -1.0f;
        inventory->reloadLeft = -1.0f;
        inventory->usingItem.clear();
        inventory->fireCooldown = 0.0f;
        inventory->spread = 0.0f;
        inventory->shotsInBurst = 0;
        if (inventory->dropOnDeath && !isClientSide()) {
            for (std::size_t slot = 0; slot < inventory->items.size(); ++slot) {
                if (!inventory->items[slot].item.empty()) {
                    dropItem(actor, static_cast<std::int32_t>(slot), -1);
                    inventory = registry.try_get<InventoryComponent>(actor);
                    if (inventory == nullptr) {
                        break;
                    }
                }
            }
            if (inventory != nullptr) {
                const glm::vec3 position = registry.get<TransformComponent>(actor).position;
                const std::map<std::string, std::int32_t> pool = std::move(inventory->pool);
                inventory->pool.clear();
                for (const auto& [item, count] : pool) {
                    if (count <= 0) {
                        continue;
                    }
                    const float rz = 2.0f * random01(randomState) - 1.0f;
                    const float rx = 2.0f * random01(randomState) - 1.0f;
                    const glm::vec3 from = position + glm::vec3(0.0f, 0.8f, 0.0f);
                    glm::vec3 spot = position + glm::vec3(rx, 0.0f, rz);
                    if (world_ != nullptr && world_->physics) {
                        spot = world_->physics->findDropSpot(from, spot, 0.35f, 200.0f);
                    }
                    spawnPickup(item, count, spot, -1);
                }
            }
        }
    }
    system = systemOf(actor);
    if (system == nullptr) {
        return;
    }
    bool animated = false;
    if (!system->deathAnimation.empty()) {
        Anim::Instance* instance = Anim::instanceFor(*scene_, actor, true);
        if (instance != nullptr && instance->model && instance->model->findClip(system->deathAnimation) >= 0) {
            instance->playAnimation(system->deathAnimation, 0.1f, 0.0f, 1.0f, true, "DefaultSlot");
            animated = true;
        }
    }
    if (!animated && system->ragdollOnDeath && registry.all_of<CharacterComponent>(actor) && world_ != nullptr) {
        const float length = glm::length(direction);
        const glm::vec3 push = length > 0.0f ? direction / length * 3.0f : glm::vec3(0.0f);
        world_->ragdoll(*scene_, actor, push);
    }
    if (world_ != nullptr) {
        GameNet::sendDeath(*world_, actor, killer, direction);
    }
    // The line names the actors as they were at death: a handler may destroy either.
    const bool named = killer != entt::null && registry.valid(killer);
    const std::string victim = nameOf(registry, actor);
    const std::string by = named ? std::string(" (by ") + nameOf(registry, killer) : std::string();
    if (named && killer != actor) {
        emit(killer, "on_kill", "killed", {actorValue(actor)});
    }
    if (registry.valid(actor)) {
        emit(actor, "on_death", "died", {actorValue(killer)}, true);
    }
    Log::print(0, "LogGame", "%s died%s%s", victim.c_str(), by.c_str(), named ? ")" : "");
}

bool Runtime::revive(entt::entity actor, float health) {
    if (!hasAuthority()) {
        return false;
    }
    AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr || !system->dead) {
        return false;
    }
    entt::registry& registry = scene_->registry;
    system->dead = false;
    system->lastInstigator = entt::null;
    removeGrantedTags(system->grantedTags, {"State.Dead"});
    if (Attribute* attribute = findAttribute(*system, "health")) {
        attribute->base = finiteOrZero(health) > 0.0f ? health : attribute->effectiveMax;
        attribute->sinceInterrupt = 1e9f;
    }
    recomputeAttributes(*system);
    if (auto* tree = registry.try_get<BehaviorTreeComponent>(actor)) {
        tree->enabled = true;
    }
    if (const auto* character = registry.try_get<CharacterComponent>(actor);
        character != nullptr && character->ragdollId >= 0 && world_ != nullptr) {
        world_->getUp(*scene_, actor);
    }
    if (world_ != nullptr) {
        GameNet::sendRevive(*world_, actor);
    }
    emit(actor, "on_revived", "revived", {});
    return true;
}

} // namespace GameFramework
