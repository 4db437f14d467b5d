// Effect definitions: the reader, the writer and the built-in effects.
//
// The record is a table of fields; the duration kind and the modifier list have rules (and refusals) of their
// own. Refusals come in the order of the reads, and the check that a duration effect has a positive time comes
// last, after the modifiers.

#include "scene/gameplay/data/Effects.h"

#include "scene/gameplay/data/DefinitionJson.h"
#include "scene/gameplay/data/Fields.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace GameFramework {
namespace {

using Fields::Field;
using Fields::When;

constexpr NameTable kDurations = {"instant", "duration", "infinite"};
constexpr NameTable kOperations = {"add", "multiply", "override"};

bool readDuration(const json& object, const char* key, EffectDef& effect, std::string* error) {
    const std::string text = JsonRead::valueText(object, key, "instant");
    const int index = indexOfName(kDurations, text);
    if (index < 0) {
        return JsonRead::refuse(error, "\"duration\" is instant, duration or infinite (not \"" + text + "\")");
    }
    effect.duration = static_cast<EffectDuration>(index);
    return true;
}

void writeDuration(json& object, const char* key, const EffectDef& effect) {
    object[key] = kDurations[static_cast<std::size_t>(effect.duration)];
}

bool lasts(const EffectDef& effect) {
    return effect.duration == EffectDuration::Duration;
}

constexpr Field<EffectDef> kEffectFields[] = {
    {"id", &EffectDef::id},
    {"duration", nullptr, When::Always, Fields::kNoFloor, readDuration, writeDuration},
    {"seconds", &EffectDef::seconds, When::Always, Fields::kNoFloor, nullptr, nullptr, lasts},
    {"period", &EffectDef::period, When::AboveZero},
    {"damage_type", &EffectDef::damageType, When::NotDefault},
    {"stack_limit", &EffectDef::stackLimit, When::NotDefault, 1.0},
    {"refresh_on_stack", &EffectDef::refreshOnStack, When::NotDefault},
    {"granted_tags", &EffectDef::grantedTags, When::NotEmpty},
    {"required_tags", &EffectDef::requiredTags, When::NotEmpty},
    {"blocked_tags", &EffectDef::blockedTags, When::NotEmpty},
    {"remove_effects_with_tags", &EffectDef::removeEffectsWithTags, When::NotEmpty},
    {"cue", &EffectDef::cue, When::NotEmpty},
    {"cue_sound", &EffectDef::cueSound, When::NotEmpty},
};

bool readAttribute(const json& object, const char* key, EffectModifier& modifier, std::string* error) {
    modifier.attribute = JsonRead::valueText(object, key, "");
    return !modifier.attribute.empty() || JsonRead::refuse(error, "a modifier has no \"attribute\"");
}

bool readOperation(const json& object, const char* key, EffectModifier& modifier, std::string* error) {
    const int index = indexOfName(kOperations, JsonRead::valueText(object, key, "add"));
    if (index < 0) {
        return JsonRead::refuse(error, "a modifier's \"op\" is add, multiply or override");
    }
    modifier.op = static_cast<ModifierOp>(index);
    return true;
}

void writeOperation(json& object, const char* key, const EffectModifier& modifier) {
    object[key] = kOperations[static_cast<std::size_t>(modifier.op)];
}

constexpr Field<EffectModifier> kModifierFields[] = {
    {"attribute", &EffectModifier::attribute, When::Always, Fields::kNoFloor, readAttribute},
    {"op", nullptr, When::Always, Fields::kNoFloor, readOperation, writeOperation},
    {"value", &EffectModifier::value},
};

bool readEffectFields(const json& source, EffectDef& effect, std::string* error) {
    if (!Fields::readFields<EffectDef>(source, effect, kEffectFields, error)) {
        return false;
    }
    if (const json* modifiers = JsonRead::find(source, "modifiers")) {
        if (!modifiers->is_array()) {
            return JsonRead::refuse(error, "\"modifiers\" must be a list");
        }
        for (const json& element : *modifiers) {
            EffectModifier modifier;
            if (!Fields::readFields<EffectModifier>(element, modifier, kModifierFields, error)) {
                return false;
            }
            effect.modifiers.push_back(std::move(modifier));
        }
    }
    if (lasts(effect) && !(effect.seconds > 0.0f)) {
        return JsonRead::refuse(error, "a duration effect needs \"seconds\" > 0");
    }
    return true;
}

EffectDef builtin(const char* id, EffectDuration duration, float seconds, float period, const char* attribute,
                  ModifierOp op, float value, const char* damageType, const char* grantedTag, const char* cue) {
    EffectDef effect;
    effect.id = id;
    effect.duration = duration;
    effect.seconds = seconds;
    effect.period = period;
    effect.modifiers.push_back(EffectModifier{attribute, op, value});
    effect.damageType = damageType;
    if (*grantedTag) {
        effect.grantedTags.push_back(grantedTag);
    }
    effect.cue = cue;
    return effect;
}

} // namespace

bool readEffect(const json& source, EffectDef& record, std::string* error) {
    if (!source.is_object()) {
        return JsonRead::refuse(error, "an effect is a JSON object");
    }
    record = EffectDef{};
    return JsonRead::readGuarded(error, [&] { return readEffectFields(source, record, error); });
}

json writeEffect(const EffectDef& effect) {
    json object(json::value_t::object);
    Fields::writeFields<EffectDef>(effect, kEffectFields, object);
    json modifiers(json::value_t::array);
    for (const EffectModifier& modifier : effect.modifiers) {
        json element(json::value_t::object);
        Fields::writeFields<EffectModifier>(modifier, kModifierFields, element);
        modifiers.push_back(std::move(element));
    }
    object["modifiers"] = std::move(modifiers);
    return object;
}

void builtinEffects(std::map<std::string, EffectDef>& table) {
    using D = EffectDuration;
    using O = ModifierOp;
    for (EffectDef effect :
         {builtin("Damage", D::Instant, 0.0f, 0.0f, "damage", O::Add, 1.0f, "Generic", "", ""),
          builtin("Heal", D::Instant, 0.0f, 0.0f, "health", O::Add, 1.0f, "Generic", "", "Magic"),
          builtin("Shield", D::Instant, 0.0f, 0.0f, "shield", O::Add, 1.0f, "Generic", "", "Magic"),
          builtin("Burning", D::Duration, 4.0f, 1.0f, "damage", O::Add, 5.0f, "Fire", "Status.Burning", "Fire"),
          builtin("Haste", D::Duration, 5.0f, 0.0f, "speed", O::Multiply, 1.5f, "Generic", "Status.Haste", "")}) {
        table[effect.id] = std::move(effect);
    }
}

} // namespace GameFramework
