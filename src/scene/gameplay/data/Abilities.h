#pragma once
/// Ability definitions: actions an actor is told to perform that take time (the built-in dash): the ability's
/// tags, what activating it costs, its cooldown, the tags that allow, block, accompany and cancel it, and its
/// ordered steps. The JSON form of ability files (".kability") and script tables (`readAbility`,
/// `writeAbility`) and the built-in "Dash".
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

/// A step's kind; JSON names "wait", "wait_release", "montage", "effect", "event", "launch".
enum class AbilityStepType : std::uint8_t { Wait = 0, WaitRelease = 1, Montage = 2, Effect = 3, Event = 4, Launch = 5 };

struct AbilityStep {
    AbilityStepType type = AbilityStepType::Wait;
    float seconds = 0.0f; ///< time of a wait; longest hold or montage wait (0: no limit)
    std::string name; ///< input action, montage, effect or event the step names
    float value = 1.0f; ///< level of an effect, forward speed of a launch (8 when read without one)
    float up = 0.0f; ///< upward speed of a launch
    bool onTarget = false; ///< an effect goes to the ability's target instead of its owner
};

struct AbilityDef {
    std::string id;
    TagList tags; ///< matched by other abilities' cancel and block tags
    std::map<std::string, float> costs; ///< attribute name to amount taken on activation
    float cooldown = 0.0f; ///< seconds; 0: none
    TagList requiredTags;
    TagList blockedTags;
    TagList activeTags; ///< carried while the ability runs
    TagList cancelWithTags; ///< running abilities whose tags match are ended when this one activates
    TagList blockWithTags; ///< while this one runs, abilities whose tags match cannot activate
    std::vector<AbilityStep> steps;
};

/// Reads an ability from a JSON value into `record` (reset first); false with the reason in `error` (when
/// given): "an ability is a JSON object", "\"steps\" must be a list", the step type text, or the JSON library's
/// text for a value of the wrong type.
bool readAbility(const nlohmann::json& source, AbilityDef& record, std::string* error = nullptr);
/// The JSON object of an ability.
nlohmann::json writeAbility(const AbilityDef& ability);
/// Fills an empty table with the built-in "Dash".
void builtinAbilities(std::map<std::string, AbilityDef>& table);
/// The JSON name of a step type, or "?" outside 0..5.
const char* stepTypeName(int type);

} // namespace GameFramework
