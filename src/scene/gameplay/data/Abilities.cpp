// Ability definitions: the reader, the writer and the built-in dash.
//
// The record and its steps are tables of fields; the costs (numbers only, anything else passed over), the step
// list and a step's type have rules of their own. A launch step's value defaults to a forward speed of 8, every
// other step's to a level of 1.

#include "scene/gameplay/data/Abilities.h"

#include "scene/gameplay/data/DefinitionJson.h"
#include "scene/gameplay/data/Fields.h"

#include <nlohmann/json.hpp>

#include <array>

using nlohmann::json;

namespace GameFramework {
namespace {

using Fields::Field;
using Fields::When;

constexpr std::array<const char*, 6> kStepTypes = {"wait", "wait_release", "montage", "effect", "event", "launch"};

bool readCosts(const json& object, const char* key, AbilityDef& ability, std::string*) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_object()) {
        return true;
    }
    for (auto member = found->begin(); member != found->end(); ++member) {
        if (member.value().is_number()) {
            ability.costs[member.key()] = JsonRead::toFloat(member.value());
        }
    }
    return true;
}

constexpr Field<AbilityDef> kAbilityFields[] = {
    {"id", &AbilityDef::id},
    {"tags", &AbilityDef::tags, When::NotEmpty},
    {"cooldown", &AbilityDef::cooldown, When::AboveZero},
    {"required_tags", &AbilityDef::requiredTags, When::NotEmpty},
    {"blocked_tags", &AbilityDef::blockedTags, When::NotEmpty},
    {"active_tags", &AbilityDef::activeTags, When::NotEmpty},
    {"cancel_with_tags", &AbilityDef::cancelWithTags, When::NotEmpty},
    {"block_with_tags", &AbilityDef::blockWithTags, When::NotEmpty},
    {"costs", &AbilityDef::costs, When::NotEmpty, Fields::kNoFloor, readCosts},
};

bool readStepType(const json& object, const char* key, AbilityStep& step, std::string* error) {
    const std::string text = JsonRead::valueText(object, key, "wait");
    const std::string lowered = toLower(text);
    for (std::size_t i = 0; i < kStepTypes.size(); ++i) {
        if (lowered == kStepTypes[i]) {
            step.type = static_cast<AbilityStepType>(i);
            return true;
        }
    }
    return JsonRead::refuse(error, "a step's \"type\" is wait, wait_release, montage, effect, event or launch (not \"" +
                                       text + "\")");
}

void writeStepType(json& object, const char* key, const AbilityStep& step) {
    object[key] = stepTypeName(static_cast<int>(step.type));
}

bool readStepValue(const json& object, const char* key, AbilityStep& step, std::string*) {
    step.value = JsonRead::valueFloat(object, key, step.type == AbilityStepType::Launch ? 8.0f : 1.0f);
    return true;
}

bool carriesValue(const AbilityStep& step) {
    return step.type == AbilityStepType::Effect || step.type == AbilityStepType::Launch;
}

constexpr Field<AbilityStep> kStepFields[] = {
    {"type", nullptr, When::Always, Fields::kNoFloor, readStepType, writeStepType},
    {"seconds", &AbilityStep::seconds, When::AboveZero},
    {"name", &AbilityStep::name, When::NotEmpty},
    {"value", &AbilityStep::value, When::Always, Fields::kNoFloor, readStepValue, nullptr, carriesValue},
    {"up", &AbilityStep::up, When::NotDefault},
    {"on_target", &AbilityStep::onTarget, When::NotDefault},
};

bool readAbilityFields(const json& source, AbilityDef& ability, std::string* error) {
    Fields::readFields<AbilityDef>(source, ability, kAbilityFields, error);
    const json* steps = JsonRead::find(source, "steps");
    if (!steps) {
        return true;
    }
    if (!steps->is_array()) {
        return JsonRead::refuse(error, "\"steps\" must be a list");
    }
    for (const json& element : *steps) {
        AbilityStep step;
        if (!Fields::readFields<AbilityStep>(element, step, kStepFields, error)) {
            return false;
        }
        ability.steps.push_back(std::move(step));
    }
    return true;
}

} // namespace

bool readAbility(const json& source, AbilityDef& record, std::string* error) {
    if (!source.is_object()) {
        return JsonRead::refuse(error, "an ability is a JSON object");
    }
    record = AbilityDef{};
    return JsonRead::readGuarded(error, [&] { return readAbilityFields(source, record, error); });
}

json writeAbility(const AbilityDef& ability) {
    json object(json::value_t::object);
    Fields::writeFields<AbilityDef>(ability, kAbilityFields, object);
    json steps(json::value_t::array);
    for (const AbilityStep& step : ability.steps) {
        json element(json::value_t::object);
        Fields::writeFields<AbilityStep>(step, kStepFields, element);
        steps.push_back(std::move(element));
    }
    object["steps"] = std::move(steps);
    return object;
}

void builtinAbilities(std::map<std::string, AbilityDef>& table) {
    AbilityDef dash;
    dash.id = "Dash";
    dash.tags = {"Ability.Dash"};
    dash.costs = {{"stamina", 25.0f}};
    dash.cooldown = 1.0f;
    dash.blockedTags = {"State.Dead"};
    dash.activeTags = {"State.Dashing"};
    dash.steps.push_back(AbilityStep{AbilityStepType::Launch, 0.0f, {}, 9.0f, 2.0f, false});
    dash.steps.push_back(AbilityStep{AbilityStepType::Wait, 0.3f, {}, 1.0f, 0.0f, false});
    table[dash.id] = std::move(dash);
}

const char* stepTypeName(int type) {
    return type >= 0 && type < static_cast<int>(kStepTypes.size()) ? kStepTypes[static_cast<std::size_t>(type)] : "?";
}

} // namespace GameFramework
