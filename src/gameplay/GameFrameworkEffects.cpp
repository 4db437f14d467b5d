// Gameplay effects at run time.
//
// An instant effect changes base values once. A duration or infinite effect becomes an `ActiveEffect` record of
// the actor: its modifiers act continuously through the recomputation of the attributes, or, when it has a period,
// through executions on base values (the first at once, then one per period). Applying an effect the actor already
// has adds a stack instead (up to the limit) and may refresh its time. A client predicting its own player's ability
// applies effects under the prediction key and skips their instant parts; the server's outcome settles them.
//
// Period executions are capped at 100 per record and frame: a period below the timer's float step would otherwise
// never bring the timer above 0 and the frame would not end. After the cap the timer restarts at the period.

#include "gameplay/GameFramework.h"

#include "core/Log.h"
#include "gameplay/GameWorld.h"
#include "scene/Components.h"
#include "scene/Scene.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/data/Definitions.h"
#include "scene/gameplay/data/Tags.h"

#include <algorithm>
#include <cmath>

namespace GameFramework {

namespace {

/// Most period executions of one record in one frame.
constexpr int kMostPeriodRuns = 100;

} // namespace

bool Runtime::mayApplyLocally(entt::entity actor) const {
    if (hasAuthority()) {
        return true;
    }
    return world_ != nullptr && GameNet::predictionKey(*world_) != 0 && isPlayer(actor);
}

std::uint32_t Runtime::applyEffect(entt::entity actor, const std::string& name, float level, entt::entity source) {
    if (scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor) || !mayApplyLocally(actor)) {
        return 0;
    }
    level = finiteOrZero(level);
    const std::uint16_t key = hasAuthority() || world_ == nullptr ? 0 : GameNet::predictionKey(*world_);
    const EffectDef* definition = findEffect(name);
    if (definition == nullptr) {
        Log::print(1, "LogGame", "No gameplay effect '%s'", name.c_str());
        return 0;
    }
    entt::registry& registry = scene_->registry;
    const TagList tags = actorTags(registry, actor);
    if (!hasAllTags(tags, definition->requiredTags) || hasAnyTag(tags, definition->blockedTags)) {
        return 0;
    }
    ensureSystem(actor);
    const EffectDef effect = *definition; // handlers below may redefine it
    for (const std::string& tag : effect.removeEffectsWithTags) {
        removeEffectsWithTag(actor, tag);
    }
    if (!registry.valid(actor)) {
        return 0;
    }
    if (!effect.cue.empty()) {
        spawnEffect(effect.cue, chestPoint(*scene_, actor), 1.0f, 0.35f);
    }
    if (!effect.cueSound.empty()) {
        playSound(effect.cueSound, registry.get<TransformComponent>(actor).position, 1.0f);
    }
    if (effect.duration == EffectDuration::Instant) {
        if (key == 0) {
            executeEffect(actor, effect, level, 1, source);
        }
        return 1;
    }
    AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr) {
        return 0;
    }
    for (ActiveEffect& record : system->activeEffects) {
        if (record.name != effect.id && record.name != name) {
            continue;
        }
        if (record.stacks < effect.stackLimit) {
            ++record.stacks;
        }
        if (effect.refreshOnStack) {
            record.remaining = effect.duration == EffectDuration::Infinite ? -1.0f : effect.seconds;
        }
        record.level = std::max(record.level, level);
        const std::uint32_t id = record.id;
        recomputeAttributes(*system);
        return id;
    }
    ActiveEffect record;
    record.name = name;
    record.id = system->nextEffectId;
    record.predictionKey = key;
    record.remaining = effect.duration == EffectDuration::Infinite ? -1.0f : effect.seconds;
    record.periodTimer = effect.period;
    record.stacks = 1;
    record.level = level;
    record.source = source;
    system->nextEffectId = record.id + 1 < 2 ? 2 : record.id + 1;
    system->activeEffects.push_back(record);
    system->grantedTags.insert(system->grantedTags.end(), effect.grantedTags.begin(), effect.grantedTags.end());
    recomputeAttributes(*system);
    if (effect.period > 0.0f && key == 0) {
        executeEffect(actor, effect, level, 1, source);
    }
    emit(actor, "on_effect_applied", "effect_applied", {textValue(name)});
    return record.id;
}

void Runtime::executeEffect(entt::entity actor, const EffectDef& effect, float level, std::int32_t stacks,
                            entt::entity source) {
    entt::registry& registry = scene_->registry;
    const auto scale = static_cast<float>(stacks);
    for (const EffectModifier& modifier : effect.modifiers) {
        if (!registry.valid(actor)) {
            return;
        }
        if (equalsIgnoreCase(modifier.attribute, "damage")) {
            DamageInfo hit;
            hit.amount = finiteOrZero(modifier.value * level * scale);
            hit.type = effect.damageType;
            hit.instigator = source;
            hit.hitPoint = registry.get<TransformComponent>(actor).position;
            applyDamage(actor, hit);
            continue;
        }
        AbilitySystemComponent* system = registry.try_get<AbilitySystemComponent>(actor);
        if (system == nullptr) {
            continue;
        }
        const auto found = std::find_if(system->attributes.begin(), system->attributes.end(),
                                        [&](const Attribute& a) { return a.name == modifier.attribute; });
        const bool health = equalsIgnoreCase(modifier.attribute, "health");
        if (found == system->attributes.end() || (health && system->dead)) {
            continue;
        }
        const std::size_t index = static_cast<std::size_t>(found - system->attributes.begin());
        const float old = found->base;
        float next = old;
        switch (modifier.op) {
        case ModifierOp::Add:
            next = old + modifier.value * level * scale;
            break;
        case ModifierOp::Multiply:
            next = old * modifier.value * level;
            break;
        case ModifierOp::Override:
            next = modifier.value * level;
            break;
        }
        found->base = std::isfinite(next) ? next : old;
        recomputeAttributes(*system);
        Attribute& attribute = system->attributes[index];
        if (attribute.base < old) {
            attribute.sinceInterrupt = 0.0f;
        }
        if (health && attribute.current <= attribute.min && !system->dead) {
            die(actor, source, glm::vec3(0.0f));
        }
    }
}

bool Runtime::removeEffect(entt::entity actor, std::uint32_t id) {
    if (!mayApplyLocally(actor)) {
        return false;
    }
    AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr) {
        return false;
    }
    const auto found = std::find_if(system->activeEffects.begin(), system->activeEffects.end(),
                                    [id](const ActiveEffect& record) { return record.id == id; });
    if (found == system->activeEffects.end()) {
        return false;
    }
    const std::string name = found->name;
    if (const EffectDef* definition = findEffect(name)) {
        removeGrantedTags(system->grantedTags, definition->grantedTags);
    }
    system->activeEffects.erase(found);
    recomputeAttributes(*system);
    emit(actor, "on_effect_removed", "effect_removed", {textValue(name)});
    return true;
}

std::int32_t Runtime::removeEffectsWithTag(entt::entity actor, const std::string& tag) {
    AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr) {
        return 0;
    }
    std::vector<std::uint32_t> ids;
    for (const ActiveEffect& record : system->activeEffects) {
        const EffectDef* definition = findEffect(record.name);
        if (definition != nullptr && containsTag(definition->grantedTags, tag) &&
            std::find(ids.begin(), ids.end(), record.id) == ids.end()) {
            ids.push_back(record.id);
        }
    }
    for (const std::uint32_t id : ids) {
        removeEffect(actor, id);
    }
    return static_cast<std::int32_t>(ids.size());
}

std::int32_t Runtime::effectStacks(entt::entity actor, const std::string& name) const {
    const AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr) {
        return 0;
    }
    for (const ActiveEffect& record : system->activeEffects) {
        if (record.name == name) {
            return record.stacks;
        }
    }
    return 0;
}

void Runtime::tickEffectTimers(entt::entity actor, float dt) {
    AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr) {
        return;
    }
    struct Execution {
        std::string name;
        float level;
        std::int32_t stacks;
        entt::entity source;
    };
    std::vector<Execution> executions;
    std::vector<std::uint32_t> expired;
    for (ActiveEffect& record : system->activeEffects) {
        const EffectDef* definition = findEffect(record.name);
        if (definition == nullptr) {
            expired.push_back(record.id);
            continue;
        }
        if (definition->period > 0.0f) {
            record.periodTimer -= dt;
            int runs = 0;
            while (record.periodTimer <= 0.0f && runs < kMostPeriodRuns) {
                record.periodTimer += definition->period;
                executions.push_back({record.name, record.level, record.stacks, record.source});
                ++runs;
            }
            if (record.periodTimer <= 0.0f || !std::isfinite(record.periodTimer)) {
                record.periodTimer = definition->period;
            }
        }
        if (record.remaining >= 0.0f) {
            record.remaining -= dt;
            if (record.remaining <= 0.0f) {
                expired.push_back(record.id);
            }
        }
    }
    for (const Execution& run : executions) {
        const EffectDef* definition = findEffect(run.name);
        if (definition == nullptr || !scene_->registry.valid(actor)) {
            continue;
        }
        const EffectDef effect = *definition;
        executeEffect(actor, effect, run.level, run.stacks, run.source);
    }
    for (const std::uint32_t id : expired) {
        if (!scene_->registry.valid(actor)) {
            return;
        }
        removeEffect(actor, id);
    }
}

} // namespace GameFramework
