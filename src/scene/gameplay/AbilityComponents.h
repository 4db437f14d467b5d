#pragma once
/// The ability system of an actor (entity key "abilitySystem"): its attributes with regeneration, the abilities it
/// may activate, the effects it starts with, its damage resistances and team, and how it dies; then the run-time
/// state of play (active effects, granted tags, cooldowns, running abilities, death) that no file holds.
///
/// Plain values in the scene's registry. The gameplay data library reads, writes and copies the stored settings;
/// the gameplay runtime fills and advances the run-time state. Used by the thread that owns the scene. Units are
/// seconds unless a member says otherwise.

#include "ecs/Entity.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GameFramework {

/// An ordered list of gameplay tags ("State.Dead"), in insertion order, duplicates kept.
using TagList = std::vector<std::string>;

} // namespace GameFramework

/// One attribute of an ability system. The defaults are those an attribute object of a level file reads with.
struct Attribute {
    std::string name = "health";
    float base = 100.0f; ///< changed by damage, healing, regeneration, costs and instant effects
    float min = 0.0f; ///< lower bound of base and current value
    float max = 100.0f; ///< configured maximum
    float regen = 0.0f; ///< change of the base per second (negative drains)
    float regenDelay = 0.0f; ///< seconds after an interruption before regeneration resumes

    // Run-time values.
    float current = 100.0f; ///< base with the continuous effect modifiers, clamped
    float effectiveMax = 100.0f; ///< maximum after the modifiers of name + ".max"
    float sinceInterrupt = 1e9f; ///< seconds since regeneration was last interrupted
};

/// A duration or infinite effect on an actor.
struct ActiveEffect {
    std::string name; ///< effect id
    std::uint32_t id = 0; ///< number of this application within the actor; 0 is never given
    std::uint16_t predictionKey = 0; ///< key of a client-side prediction, 0 otherwise
    float remaining = 0.0f; ///< seconds left; -1 for an infinite effect
    float periodTimer = 0.0f; ///< seconds to the next periodic execution
    std::int32_t stacks = 1;
    float level = 1.0f; ///< scales every modifier value
    entt::entity source = entt::null; ///< the actor that applied it
};

/// An ability under way.
struct RunningAbility {
    std::string name; ///< ability id
    std::int32_t step = 0; ///< index of the current step of the definition
    float elapsed = 0.0f; ///< seconds in the current step
    float heldTime = 0.0f; ///< seconds the input of a wait-for-release step was held
    bool stepEntered = false; ///< the current step was entered in an earlier advance
    entt::entity target = entt::null;
    std::uint16_t predictionKey = 0; ///< 0 when not predicted
    bool heldRemotely = false; ///< on the server: the requesting client still holds the input
};

struct AbilitySystemComponent {
    std::vector<Attribute> attributes;
    std::vector<std::string> abilities; ///< ids of the granted ability definitions
    std::vector<std::string> startEffects; ///< ids of the effects applied when play begins and on reset
    std::map<std::string, float> resistances; ///< damage multiplier per damage type; "All" stands for every type
    std::uint8_t team = 0; ///< 0: no team
    std::string hitReaction; ///< montage file or clip played when hit
    std::string deathAnimation; ///< clip played on death
    bool ragdollOnDeath = true; ///< a character without a death clip becomes a ragdoll
    float destroyAfterDeath = -1.0f; ///< seconds from death to removal; negative: never

    // Run-time state.
    std::vector<ActiveEffect> activeEffects; ///< in order of application
    GameFramework::TagList grantedTags; ///< one occurrence per grant
    std::map<std::string, float> cooldowns; ///< ability id to seconds left
    std::vector<RunningAbility> runningAbilities; ///< in order of activation
    bool dead = false;
    float sinceDeath = 0.0f; ///< seconds since death; -1e9 once removal is queued
    entt::entity lastInstigator = entt::null; ///< the instigator of the last damage taken
    std::uint32_t nextEffectId = 1;
};
