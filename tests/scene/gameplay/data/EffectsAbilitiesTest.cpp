#include "scene/gameplay/data/Abilities.h"
#include "scene/gameplay/data/Effects.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using GameFramework::AbilityDef;
using GameFramework::AbilityStepType;
using GameFramework::EffectDef;
using GameFramework::EffectDuration;
using GameFramework::ModifierOp;
using nlohmann::json;

EffectDef effectOk(const json& source) {
    EffectDef effect;
    std::string error;
    EXPECT_TRUE(GameFramework::readEffect(source, effect, &error)) << source.dump() << ": " << error;
    return effect;
}

AbilityDef abilityOk(const json& source) {
    AbilityDef ability;
    std::string error;
    EXPECT_TRUE(GameFramework::readAbility(source, ability, &error)) << source.dump() << ": " << error;
    return ability;
}

TEST(EffectDefinitions, RefusalsR1ToR6) {
    struct Case {
        json source;
        const char* message;
    };
    const json burning = {{"attribute", "damage"}};
    const Case cases[] = {
        {json::array(), "an effect is a JSON object"},
        {{{"duration", "Forever"}}, "\"duration\" is instant, duration or infinite (not \"Forever\")"},
        {{{"modifiers", json::object()}}, "\"modifiers\" must be a list"},
        {{{"modifiers", nullptr}}, "\"modifiers\" must be a list"},
        {{{"modifiers", json::array({json::object({{"op", "add"}})})}}, "a modifier has no \"attribute\""},
        {{{"modifiers", json::array({json::object({{"attribute", "health"}, {"op", "divide"}})})}},
         "a modifier's \"op\" is add, multiply or override"},
        {{{"duration", "duration"}}, "a duration effect needs \"seconds\" > 0"},
        {{{"duration", "Duration"}, {"seconds", -1}, {"modifiers", json::array({burning})}},
         "a duration effect needs \"seconds\" > 0"},
        // A bad modifier is reported before the missing time.
        {{{"duration", "duration"}, {"modifiers", json::array({json::object()})}}, "a modifier has no \"attribute\""},
        {{{"duration", 1}}, "[json.exception.type_error.302] type must be string, but is number"},
    };
    for (const Case& c : cases) {
        EffectDef effect;
        std::string error;
        EXPECT_FALSE(GameFramework::readEffect(c.source, effect, &error)) << c.source.dump();
        EXPECT_EQ(error, c.message) << c.source.dump();
    }
}

TEST(EffectDefinitions, ReadingCases) {
    const EffectDef empty = effectOk(json::object());
    EXPECT_EQ(empty.duration, EffectDuration::Instant);
    EXPECT_EQ(empty.damageType, "Generic");
    EXPECT_EQ(empty.stackLimit, 1);
    EXPECT_TRUE(empty.refreshOnStack);
    EXPECT_EQ(effectOk({{"duration", "Infinite"}}).duration, EffectDuration::Infinite);
    for (const auto& [value, limit] : {std::pair{json(0), 1}, std::pair{json(-3), 1}, std::pair{json(2.9), 2}}) {
        EXPECT_EQ(effectOk({{"stack_limit", value}}).stackLimit, limit) << value.dump();
    }
    const EffectDef modified = effectOk(
        {{"modifiers", json::array({json::object({{"attribute", "speed"}}),
                                    json::object({{"attribute", "armor"}, {"op", "MuLtIpLy"}, {"value", true}})})}});
    ASSERT_EQ(modified.modifiers.size(), 2u);
    EXPECT_EQ(modified.modifiers[0].op, ModifierOp::Add);
    EXPECT_EQ(modified.modifiers[0].value, 0.0f);
    EXPECT_EQ(modified.modifiers[1].op, ModifierOp::Multiply);
    EXPECT_EQ(modified.modifiers[1].value, 1.0f);
    EXPECT_EQ(effectOk({{"granted_tags", "A, B"}}).grantedTags, (GameFramework::TagList{"A", "B"}));
}

TEST(EffectDefinitions, WritingDefaultsAndBurning) {
    EXPECT_EQ(GameFramework::writeEffect(EffectDef{}),
              json::parse(R"({"duration": "instant", "id": "", "modifiers": []})"));
    std::map<std::string, EffectDef> table;
    GameFramework::builtinEffects(table);
    EXPECT_EQ(table.size(), 5u);
    EXPECT_EQ(GameFramework::writeEffect(table.at("Burning")), json::parse(R"({
        "cue": "Fire", "damage_type": "Fire", "duration": "duration", "granted_tags": ["Status.Burning"],
        "id": "Burning", "modifiers": [{"attribute": "damage", "op": "add", "value": 5.0}], "period": 1.0,
        "seconds": 4.0})"));
    EXPECT_EQ(GameFramework::writeEffect(table.at("Haste"))["modifiers"][0]["op"], "multiply");
    for (const auto& [id, effect] : table) {
        const json written = GameFramework::writeEffect(effect);
        EXPECT_EQ(GameFramework::writeEffect(effectOk(json::parse(written.dump()))).dump(), written.dump()) << id;
    }
}

TEST(AbilityDefinitions, RefusalsA1ToA3) {
    struct Case {
        json source;
        const char* message;
    };
    const Case cases[] = {
        {"Dash", "an ability is a JSON object"},
        {{{"steps", json::object()}}, "\"steps\" must be a list"},
        {{{"steps", nullptr}}, "\"steps\" must be a list"},
        {{{"steps", json::array({json::object({{"type", "Jump"}})})}},
         "a step's \"type\" is wait, wait_release, montage, effect, event or launch (not \"Jump\")"},
        {{{"steps", json::array({5})}}, "[json.exception.type_error.306] cannot use value() with number"},
    };
    for (const Case& c : cases) {
        AbilityDef ability;
        std::string error;
        EXPECT_FALSE(GameFramework::readAbility(c.source, ability, &error)) << c.source.dump();
        EXPECT_EQ(error, c.message) << c.source.dump();
    }
}

TEST(AbilityDefinitions, ReadingCostsAndSteps) {
    const AbilityDef costs = abilityOk({{"costs", {{"stamina", 10}, {"mana", "5"}, {"rage", true}}}});
    EXPECT_EQ(costs.costs, (std::map<std::string, float>{{"stamina", 10.0f}}));
    EXPECT_TRUE(abilityOk({{"costs", json::array({1})}}).costs.empty());

    const AbilityDef steps = abilityOk(
        {{"steps", json::array({json::object(), json::object({{"type", "LAUNCH"}}),
                                json::object({{"type", "launch"}, {"value", 3}}), json::object({{"type", "effect"}}),
                                json::object({{"type", "Wait_Release"}, {"up", 2}, {"on_target", true}})})}});
    ASSERT_EQ(steps.steps.size(), 5u);
    EXPECT_EQ(steps.steps[0].type, AbilityStepType::Wait);
    EXPECT_EQ(steps.steps[1].type, AbilityStepType::Launch);
    EXPECT_EQ(steps.steps[1].value, 8.0f);
    EXPECT_EQ(steps.steps[2].value, 3.0f);
    EXPECT_EQ(steps.steps[3].value, 1.0f);
    EXPECT_EQ(steps.steps[4].type, AbilityStepType::WaitRelease);
    EXPECT_EQ(steps.steps[4].up, 2.0f);
    EXPECT_TRUE(steps.steps[4].onTarget);
    EXPECT_TRUE(abilityOk({{"steps", json::array()}}).steps.empty());
    EXPECT_STREQ(GameFramework::stepTypeName(6), "?");
    EXPECT_STREQ(GameFramework::stepTypeName(-1), "?");
    EXPECT_STREQ(GameFramework::stepTypeName(1), "wait_release");
}

TEST(AbilityDefinitions, WritingDefaultsAndDash) {
    EXPECT_EQ(GameFramework::writeAbility(AbilityDef{}), json::parse(R"({"id": "", "steps": []})"));
    std::map<std::string, AbilityDef> table;
    GameFramework::builtinAbilities(table);
    const json dash = GameFramework::writeAbility(table.at("Dash"));
    EXPECT_EQ(dash, json::parse(R"({"active_tags": ["State.Dashing"], "blocked_tags": ["State.Dead"],
        "cooldown": 1.0, "costs": {"stamina": 25.0}, "id": "Dash", "tags": ["Ability.Dash"],
        "steps": [{"type": "launch", "up": 2.0, "value": 9.0},
                  {"seconds": 0.30000001192092896, "type": "wait"}]})"));
    EXPECT_EQ(GameFramework::writeAbility(abilityOk(json::parse(dash.dump()))).dump(), dash.dump());
}

} // namespace
