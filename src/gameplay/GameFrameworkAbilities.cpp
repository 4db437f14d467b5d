// Abilities at run time, and the ability systems' frame update and reset.
//
// An activation checks, in a fixed order, the actor, the network role, the definition and the grant, death, a run
// already under way, the cooldown, the tags and the costs, and answers the first failing check by its word. It
// then pays, cancels the abilities it cancels, starts the cooldown, appends a `RunningAbility` record and runs its
// first steps at once. Each frame the record's current step advances; steps that finish at once (effects, events,
// launches) run in the same frame, and the next waiting step is entered in that frame too.
//
// Event handlers run inside activation, advancing and ending, and may end or start abilities of the same actor:
// the advancing loop checks after every step that the record at its index still bears its name.
//
// The frame update lists the ability-system actors at its start (storage order, last packed first); actors that
// gain a component meanwhile wait a frame, and one destroyed by an earlier actor's handler is skipped.

#include "gameplay/GameFramework.h"

#include "anim/AnimAssets.h"
#include "anim/AnimInstance.h"
#include "anim/runtime/ActorAnimation.h"
#include "core/AsciiText.h"
#include "core/Log.h"
#include "core/input/InputMap.h"
#include "gameplay/GameInput.h"
#include "gameplay/GameWorld.h"
#include "gameplay/Inventory.h"
#include "scene/Components.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/data/Definitions.h"
#include "scene/gameplay/data/Tags.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>

namespace GameFramework {

namespace {

/// The missing-attribute warnings already written ("<ability>/<attribute>"), once per process.
bool firstWarning(const std::string& key) {
    static std::mutex guard;
    static std::set<std::string> written;
    const std::lock_guard<std::mutex> lock(guard);
    return written.insert(key).second;
}

Attribute standardStamina() {
    Attribute stamina;
    stamina.name = "stamina";
    stamina.base = 100.0f;
    stamina.min = 0.0f;
    stamina.max = 100.0f;
    stamina.regen = 20.0f;
    stamina.regenDelay = 1.0f;
    stamina.current = 100.0f;
    stamina.effectiveMax = 100.0f;
    stamina.sinceInterrupt = 1e9f;
    return stamina;
}

const char* actorName(const entt::registry& registry, entt::entity actor) {
    const auto* name = registry.try_get<NameComponent>(actor);
    return name != nullptr ? name->name.c_str() : "An actor";
}

/// Puts the prediction key in force back when the activation ends, on every road out.
class KeyScope {
public:
    KeyScope(GameWorld* world, std::uint16_t key) : world_(world) {
        if (world_ != nullptr && key != 0) {
            previous_ = GameNet::predictionKey(*world_);
            GameNet::setPredictionKey(*world_, key);
            active_ = true;
        }
    }
    ~KeyScope() {
        if (active_) {
            GameNet::setPredictionKey(*world_, previous_);
        }
    }
    KeyScope(const KeyScope&) = delete;
    KeyScope& operator=(const KeyScope&) = delete;

private:
    GameWorld* world_;
    std::uint16_t previous_ = 0;
    bool active_ = false;
};

} // namespace

bool Runtime::grantAbility(entt::entity actor, const std::string& name) {
    if (scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor) || findAbility(name) == nullptr ||
        !hasAuthority()) {
        return false;
    }
    AbilitySystemComponent& system = ensureSystem(actor);
    if (std::find(system.abilities.begin(), system.abilities.end(), name) == system.abilities.end()) {
        system.abilities.push_back(name);
    }
    return true;
}

bool Runtime::payCosts(entt::entity actor, const AbilityDef& definition) {
    AbilitySystemComponent& system = *systemOf(actor);
    entt::registry& registry = scene_->registry;
    for (const auto& [name, cost] : definition.costs) {
        Attribute* attribute = findAttribute(system, name);
        if (attribute == nullptr && name != "stamina") {
            if (firstWarning(definition.id + "/" + name)) {
                Log::print(1, "LogGame",
                           "%s cannot pay for %s: it has no attribute \"%s\" (Details > Ability System > Attributes)",
                           actorName(registry, actor), definition.id.c_str(), name.c_str());
            }
            return false;
        }
        if (attribute == nullptr) {
            system.attributes.push_back(standardStamina());
            Log::print(0, "LogGame", "%s had no stamina for %s: it has the standard one now (100, +20/s)",
                       actorName(registry, actor), definition.id.c_str());
            attribute = &system.attributes.back();
        }
        if (finiteOrZero(cost) > attribute->current) {
            return false;
        }
    }
    return true;
}

std::string Runtime::activateAbility(entt::entity actor, const std::string& name, entt::entity target) {
    if (scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor)) {
        return "invalid";
    }
    const bool predicting = !hasAuthority();
    if (predicting && !isPlayer(actor)) {
        return "remote";
    }
    const AbilityDef* found = findAbility(name);
    if (found == nullptr) {
        return "unknown";
    }
    const AbilityDef definition = *found; // handlers may redefine it
    AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr ||
        std::find(system->abilities.begin(), system->abilities.end(), name) == system->abilities.end()) {
        return "not_granted";
    }
    if (system->dead) {
        return "dead";
    }
    for (const RunningAbility& running : system->runningAbilities) {
        if (running.name == name) {
            return "running";
        }
    }
    if (const auto cooldown = system->cooldowns.find(name);
        cooldown != system->cooldowns.end() && cooldown->second > 0.0f) {
        return "cooldown";
    }
    const TagList tags = actorTags(scene_->registry, actor);
    bool blocked = !hasAllTags(tags, definition.requiredTags) || hasAnyTag(tags, definition.blockedTags);
    for (const RunningAbility& running : system->runningAbilities) {
        const AbilityDef* other = findAbility(running.name);
        blocked = blocked || (other != nullptr && hasAnyTag(definition.tags, other->blockWithTags));
    }
    if (blocked) {
        return "blocked";
    }
    if (!payCosts(actor, definition)) {
        return "cost";
    }

    const std::uint16_t key = predicting && world_ != nullptr ? GameNet::recordPrediction(*world_, actor, name) : 0;
    {
        const KeyScope scope(world_, key);
        for (const auto& [attributeName, cost] : definition.costs) {
            Attribute* attribute = findAttribute(*system, attributeName);
            const float amount = finiteOrZero(cost);
            attribute->base -= amount;
            if (amount > 0.0f) {
                attribute->sinceInterrupt = 0.0f;
            }
        }
        recomputeAttributes(*system);
        for (std::size_t i = system->runningAbilities.size(); i-- > 0;) {
            const AbilityDef* other = findAbility(system->runningAbilities[i].name);
            if (other != nullptr && hasAnyTag(other->tags, definition.cancelWithTags)) {
                endAbility(actor, i, true);
            }
            system = systemOf(actor);
            if (system == nullptr) {
                return "invalid";
            }
            i = std::min(i, system->runningAbilities.size());
        }
        if (definition.cooldown > 0.0f) {
            system->cooldowns[name] = definition.cooldown;
        }
        RunningAbility record;
        record.name = name;
        record.target = target;
        record.predictionKey = key;
        system->runningAbilities.push_back(record);
        if (key != 0) {
            GameNet::sendActivateAbility(*world_, actor, name, target, key);
        }
        system->grantedTags.insert(system->grantedTags.end(), definition.activeTags.begin(),
                                   definition.activeTags.end());
        emit(actor, "on_ability_activated", "ability_activated", {textValue(name)});
        system = systemOf(actor);
        if (system != nullptr) {
            for (std::size_t i = 0; i < system->runningAbilities.size(); ++i) {
                if (system->runningAbilities[i].name == name) {
                    runAbilityLoop(actor, i, 0.0f);
                    break;
                }
            }
        }
    }
    return "";
}

void Runtime::runAbilityLoop(entt::entity actor, std::size_t index, float dt) {
    for (;;) {
        AbilitySystemComponent* system = systemOf(actor);
        if (system == nullptr || index >= system->runningAbilities.size()) {
            return;
        }
        const std::string name = system->runningAbilities[index].name;
        const AbilityDef* found = findAbility(name);
        bool advanced = false;
        bool ended = true;
        if (found != nullptr) {
            const AbilityDef definition = *found;
            RunningAbility record = system->runningAbilities[index];
            advanceAbility(actor, record, definition, dt, advanced, ended);
            system = systemOf(actor);
            if (system == nullptr || index >= system->runningAbilities.size() ||
                system->runningAbilities[index].name != name) {
                return;
            }
            RunningAbility& stored = system->runningAbilities[index];
            // The step's own changes land on the stored record; a handler's `heldRemotely` release is kept.
            const bool heldRemotely = stored.heldRemotely && record.heldRemotely;
            stored = record;
            stored.heldRemotely = heldRemotely;
        }
        if (ended) {
            endAbility(actor, index, false);
            return;
        }
        if (!advanced) {
            return;
        }
        dt = 0.0f;
    }
}

void Runtime::advanceAbility(entt::entity actor, RunningAbility& record, const AbilityDef& definition, float dt,
                             bool& advanced, bool& ended) {
    advanced = false;
    ended = false;
    const auto count = static_cast<std::int32_t>(definition.steps.size());
    if (record.step >= count || record.step < 0) {
        ended = true;
        return;
    }
    const bool entered = record.stepEntered;
    record.stepEntered = true;
    const auto advance = [&] {
        record.elapsed = 0.0f;
        ++record.step;
        record.stepEntered = false;
        advanced = true;
        ended = record.step >= count;
    };
    const AbilityStep step = definition.steps[static_cast<std::size_t>(record.step)];
    entt::registry& registry = scene_->registry;
    switch (step.type) {
    case AbilityStepType::Wait:
        record.elapsed += dt;
        if (record.elapsed >= step.seconds) {
            advance();
        }
        return;
    case AbilityStepType::WaitRelease: {
        const std::string action = step.name.empty() ? "fire" : step.name;
        const bool held = (isPlayer(actor) && InputMap::isDown(action)) || record.heldRemotely;
        if (entered) {
            record.elapsed += dt;
        }
        if (held) {
            record.heldTime = record.elapsed;
            if (!(step.seconds > 0.0f && record.elapsed >= step.seconds)) {
                return;
            }
        }
        if (record.predictionKey != 0 && !hasAuthority() && world_ != nullptr) {
            GameNet::sendReleaseAbility(*world_, actor, record.name, record.heldTime);
        }
        emit(actor, "on_ability_event", "ability_event",
             {textValue(record.name), textValue("released"), numberValue(record.heldTime)});
        advance();
        return;
    }
    case AbilityStepType::Montage: {
        Anim::Instance* instance = registry.valid(actor) ? Anim::instanceFor(*scene_, actor, true) : nullptr;
        if (!entered) {
            if (instance == nullptr) {
                advance();
                return;
            }
            const bool montageFile =
                step.name.size() > 9 && AsciiText::lowerCase(step.name.substr(step.name.size() - 9)) == ".kmontage";
            if (montageFile) {
                auto montage = Anim::loadMontage(step.name);
                if (!montage) {
                    advance();
                    return;
                }
                instance->playMontage(std::move(montage), 1.0f, "");
                return;
            }
            if (instance->model && instance->model->findClip(step.name) >= 0) {
                instance->playAnimation(step.name, 0.15f, 0.2f, 1.0f, false, "DefaultSlot");
                return;
            }
            advance();
            return;
        }
        record.elapsed += dt;
        if (instance == nullptr || !instance->isMontagePlaying("") ||
            (step.seconds > 0.0f && record.elapsed >= step.seconds)) {
            advance();
        }
        return;
    }
    case AbilityStepType::Effect: {
        const entt::entity to = step.onTarget && record.target != entt::null ? record.target : actor;
        applyEffect(to, step.name, step.value, actor);
        advance();
        return;
    }
    case AbilityStepType::Event:
        emit(actor, "on_ability_event", "ability_event", {textValue(record.name), textValue(step.name)});
        advance();
        return;
    case AbilityStepType::Launch: {
        if (!registry.valid(actor)) {
            advance();
            return;
        }
        const glm::vec3 velocity = forwardOf(*scene_, actor) * step.value + glm::vec3(0.0f, step.up, 0.0f);
        if (registry.all_of<CharacterComponent>(actor)) {
            if (world_ != nullptr) {
                world_->launch(*scene_, actor, velocity);
            }
        } else if (const auto* body = registry.try_get<RigidBodyComponent>(actor); body && body->simulatePhysics) {
            if (world_ != nullptr) {
                world_->addImpulse(*scene_, actor, body->mass >= 1.0f ? velocity * body->mass : velocity);
            }
        } else if (auto* transform = registry.try_get<TransformComponent>(actor)) {
            transform->position += velocity * 0.15f;
        }
        advance();
        return;
    }
    }
    advance();
}

void Runtime::endAbility(entt::entity actor, std::size_t index, bool cancelled) {
    AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr || index >= system->runningAbilities.size()) {
        return;
    }
    const std::string name = system->runningAbilities[index].name;
    if (const AbilityDef* definition = findAbility(name)) {
        removeGrantedTags(system->grantedTags, definition->activeTags);
    }
    system->runningAbilities.erase(system->runningAbilities.begin() + static_cast<std::ptrdiff_t>(index));
    emit(actor, "on_ability_ended", "ability_ended", {textValue(name), boolValue(cancelled)});
}

bool Runtime::cancelAbility(entt::entity actor, const std::string& name) {
    if (scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor)) {
        return false;
    }
    if (!hasAuthority()) {
        if (!isPlayer(actor)) {
            return false;
        }
        GameNet::sendCancelAbility(*world_, actor, name);
    }
    return stopRunningAbilities(actor, name);
}

bool Runtime::stopRunningAbilities(entt::entity actor, const std::string& name) {
    AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr || system->runningAbilities.empty()) {
        return false;
    }
    bool any = false;
    for (std::size_t i = system->runningAbilities.size(); i-- > 0;) {
        if (name.empty() || system->runningAbilities[i].name == name) {
            endAbility(actor, i, true);
            any = true;
            system = systemOf(actor);
            if (system == nullptr) {
                return true;
            }
            i = std::min(i, system->runningAbilities.size());
        }
    }
    return any;
}

bool Runtime::isAbilityActive(entt::entity actor, const std::string& name) const {
    const AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr) {
        return false;
    }
    return std::any_of(system->runningAbilities.begin(), system->runningAbilities.end(),
                       [&name](const RunningAbility& record) { return name.empty() || record.name == name; });
}

float Runtime::cooldownRemaining(entt::entity actor, const std::string& name) const {
    const AbilitySystemComponent* system = systemOf(actor);
    if (system == nullptr) {
        return 0.0f;
    }
    const auto found = system->cooldowns.find(name);
    return found != system->cooldowns.end() && found->second > 0.0f ? found->second : 0.0f;
}

// --- the frame update ---------------------------------------------------------------------------------------------------

void Runtime::tickAbilitySystems(const GameInput& input, float dt) {
    (void)input;
    if (scene_ == nullptr) {
        return;
    }
    entt::registry& registry = scene_->registry;
    std::vector<entt::entity> actors;
    for (const entt::entity actor : registry.view<AbilitySystemComponent>()) {
        actors.push_back(actor);
    }
    const bool client = isClientSide();
    for (const entt::entity actor : actors) {
        AbilitySystemComponent* system = systemOf(actor);
        if (system == nullptr) {
            continue;
        }
        for (auto& entry : system->cooldowns) {
            entry.second = std::max(0.0f, entry.second - dt);
        }
        if (client) {
            for (ActiveEffect& effect : system->activeEffects) {
                if (effect.remaining > 0.0f) {
                    effect.remaining = std::max(0.0f, effect.remaining - dt);
                }
            }
            if (!isPlayer(actor) || system->dead) {
                continue;
            }
            for (std::size_t i = 0; (system = systemOf(actor)) != nullptr && i < system->runningAbilities.size();) {
                const std::string name = system->runningAbilities[i].name;
                GameNet::setPredictionKey(*world_, system->runningAbilities[i].predictionKey);
                runAbilityLoop(actor, i, dt);
                GameNet::setPredictionKey(*world_, 0);
                system = systemOf(actor);
                if (system != nullptr && i < system->runningAbilities.size() &&
                    system->runningAbilities[i].name == name) {
                    ++i;
                }
            }
            continue;
        }
        tickEffectTimers(actor, dt);
        system = systemOf(actor);
        if (system == nullptr) {
            continue;
        }
        if (system->dead) {
            system->sinceDeath += dt;
        } else {
            bool changed = false;
            for (Attribute& attribute : system->attributes) {
                attribute.sinceInterrupt += dt;
                if (attribute.regen != 0.0f && attribute.sinceInterrupt >= attribute.regenDelay) {
                    const float next =
                        std::min(attribute.effectiveMax, std::max(attribute.min, attribute.base + attribute.regen * dt));
                    changed = changed || next != attribute.base;
                    attribute.base = next;
                }
            }
            if (changed) {
                recomputeAttributes(*system);
            }
        }
        for (std::size_t i = 0; (system = systemOf(actor)) != nullptr && i < system->runningAbilities.size();) {
            const std::string name = system->runningAbilities[i].name;
            runAbilityLoop(actor, i, dt);
            system = systemOf(actor);
            if (system != nullptr && i < system->runningAbilities.size() && system->runningAbilities[i].name == name) {
                ++i;
            }
        }
        system = systemOf(actor);
        if (system != nullptr && system->dead && system->sinceDeath >= 0.0f && system->destroyAfterDeath >= 0.0f &&
            system->sinceDeath >= system->destroyAfterDeath) {
            system->sinceDeath = -1e9f;
            destroyLater(actor);
        }
    }
}

void Runtime::resetActor(entt::entity actor) {
    if (scene_ == nullptr || actor == entt::null || !scene_->registry.valid(actor)) {
        return;
    }
    entt::registry& registry = scene_->registry;
    if (auto* system = registry.try_get<AbilitySystemComponent>(actor)) {
        resetSystem(*system);
        if (hasAuthority()) {
            const std::vector<std::string> starts = system->startEffects;
            for (const std::string& name : starts) {
                applyEffect(actor, name, 1.0f, actor);
            }
        }
    }
    if (!registry.valid(actor)) {
        return;
    }
    if (auto* inventory = registry.try_get<InventoryComponent>(actor)) {
        resetItemUse(*inventory);
        fitSlots(*inventory);
        updateHeldItem(actor); // keeps, replaces or removes the held model
    }
}

} // namespace GameFramework
