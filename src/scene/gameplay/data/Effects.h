#pragma once
/// Effect definitions: named, reusable changes to an actor (a hit of damage, a heal, a shield, burning, haste):
/// how long an effect lasts, which attributes it changes and how, how it stacks, which tags it needs, blocks,
/// grants and removes, and what marks it. The JSON form of effect files (".keffect") and script tables
/// (`readEffect`, `writeEffect`) and the five built-in effects.
///
/// Definitions are plain values; the registry (Definitions.h) keeps them and finds them by id. Any thread for
/// the functions here.

#include "scene/gameplay/AbilityComponents.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace GameFramework {

/// How long an effect lasts; JSON names "instant", "duration", "infinite".
enum class EffectDuration : std::uint8_t { Instant = 0, Duration = 1, Infinite = 2 };
/// What a modifier does to its attribute; JSON names "add", "multiply", "override".
enum class ModifierOp : std::uint8_t { Add = 0, Multiply = 1, Override = 2 };

struct EffectModifier {
    std::string attribute; ///< never empty in an accepted definition
    ModifierOp op = ModifierOp::Add;
    float value = 0.0f;
};

struct EffectDef {
    std::string id;
    EffectDuration duration = EffectDuration::Instant;
    float seconds = 0.0f; ///< lifetime of a duration effect; above 0 for that kind
    float period = 0.0f; ///< seconds between repeated applications; 0: not periodic
    std::vector<EffectModifier> modifiers;
    std::string damageType = "Generic";
    std::int32_t stackLimit = 1; ///< at least 1
    bool refreshOnStack = true;
    TagList grantedTags; ///< carried while the effect is active
    TagList requiredTags; ///< the target must have all of them
    TagList blockedTags; ///< any of them on the target keeps the effect off
    TagList removeEffectsWithTags; ///< active effects carrying them are removed when this one applies
    std::string cue; ///< particle preset shown on the target
    std::string cueSound;
};

/// Reads an effect from a JSON value into `record` (reset first); false with the reason in `error` (when given)
/// when it is refused: "an effect is a JSON object", the duration text, "\"modifiers\" must be a list", "a
/// modifier has no \"attribute\"", "a modifier's \"op\" is add, multiply or override", "a duration effect needs
/// \"seconds\" > 0", or the JSON library's text for a value of the wrong type.
bool readEffect(const nlohmann::json& source, EffectDef& record, std::string* error = nullptr);
/// The JSON object of an effect.
nlohmann::json writeEffect(const EffectDef& effect);
/// Fills an empty table with "Damage", "Heal", "Shield", "Burning" and "Haste".
void builtinEffects(std::map<std::string, EffectDef>& table);

} // namespace GameFramework
