#include "input/EnhancedInput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace EnhancedInput;

TEST(EnhancedInputNames, ShortAndActionNamesCutPathsOnly) {
    struct Case {
        const char* text;
        const char* shortForm;
        const char* actionForm;
    };
    const Case cases[] = {
        {"Input/IMC_Default.kimc", "IMC_Default", "IMC_Default"},
        {"a.b.c", "a.b", "a.b.c"},
        {"Player.Jump", "Player", "Player.Jump"},
        {"IA_Jump.kinputaction", "IA_Jump", "IA_Jump"},
        {"IA_Jump.kinputactions", "IA_Jump", "IA_Jump.kinputactions"},
        {".kinputaction", ".kinputaction", ".kinputaction"},
        {"Input\\Sub\\IA_Fire.kinputaction", "IA_Fire", "IA_Fire"},
        {"Input/", "", ""},
        {"dir/.hidden", ".hidden", ".hidden"},
        {"dir/..", "..", ".."},
        {"Jump", "Jump", "Jump"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shortName(c.text), c.shortForm) << c.text;
        EXPECT_EQ(actionName(c.text), c.actionForm) << c.text;
    }
    ActionMapping mapping;
    mapping.action = "Input/IA_Move.kinputaction";
    EXPECT_EQ(mappingDisplayName(mapping), "IA_Move");
    mapping.displayName = "Walk";
    EXPECT_EQ(mappingDisplayName(mapping), "Walk");
}

TEST(EnhancedInputNames, EnumerationNamesAndParsing) {
    EventKind kind = EventKind::Started;
    EXPECT_TRUE(eventFromName("Cancelled", kind));
    EXPECT_EQ(kind, EventKind::Canceled);
    kind = EventKind::Started;
    EXPECT_TRUE(eventFromName("CANCELED", kind));
    EXPECT_EQ(kind, EventKind::Canceled);
    kind = EventKind::Ongoing;
    EXPECT_FALSE(eventFromName("cancel", kind));
    EXPECT_EQ(kind, EventKind::Ongoing) << "a failed parse leaves the value";
    EXPECT_EQ(eventName(static_cast<EventKind>(5)), "?");
    EXPECT_EQ(eventName(EventKind::Triggered), "triggered");

    ValueType type = ValueType::Bool;
    EXPECT_FALSE(valueTypeFromName("axis2d", type));
    EXPECT_TRUE(valueTypeFromName("Axis2D", type));
    EXPECT_EQ(type, ValueType::Axis2D);
    EXPECT_EQ(valueTypeName(static_cast<ValueType>(-1)), "?");

    TriggerType trigger = TriggerType::Down;
    EXPECT_TRUE(triggerTypeFromName("HoldAndRelease", trigger));
    EXPECT_EQ(trigger, TriggerType::HoldAndRelease);
    EXPECT_EQ(triggerTypeName(TriggerType::Combo), "Combo");
    ModifierType modifier = ModifierType::DeadZone;
    EXPECT_FALSE(modifierTypeFromName("negate", modifier));
    EXPECT_EQ(modifierTypeName(static_cast<ModifierType>(6)), "?");

    const int components[] = {valueComponents(ValueType::Bool), valueComponents(ValueType::Axis1D),
                              valueComponents(ValueType::Axis2D), valueComponents(ValueType::Axis3D),
                              valueComponents(static_cast<ValueType>(9))};
    EXPECT_EQ(std::vector<int>(std::begin(components), std::end(components)), (std::vector<int>{1, 1, 2, 3, 1}));
}

TEST(EnhancedInputStates, QueriesFindStatesByNameOrPathAndAreNeutralOtherwise) {
    reset();
    EXPECT_EQ(actionValue("IA_Jump"), (Value{0, 0, 0}));
    EXPECT_EQ(actionState("IA_Jump"), TriggerState::None);
    EXPECT_FALSE(actionStarted("IA_Jump") || actionTriggered("IA_Jump") || actionCompleted("IA_Jump"));
    EXPECT_EQ(actionElapsed("IA_Jump"), 0.0f);

    ActionState& state = stateFor("IA_Jump");
    state.value = {1, 0, 0};
    state.state = TriggerState::Triggered;
    state.elapsed = 0.25f;
    state.events = (1u << 0) | (1u << 2);
    for (const char* ref : {"IA_Jump", "IA_Jump.kinputaction", "Input/IA_Jump.kinputaction", "a\\b\\IA_Jump.x"}) {
        EXPECT_EQ(actionState(ref), TriggerState::Triggered) << ref;
        EXPECT_TRUE(actionStarted(ref)) << ref;
        EXPECT_TRUE(actionTriggered(ref)) << ref;
        EXPECT_FALSE(actionCompleted(ref)) << ref;
        EXPECT_EQ(actionElapsed(ref), 0.25f) << ref;
    }
    EXPECT_EQ(findState("IA_Jump.kinputactions"), nullptr);
    reset();
    EXPECT_EQ(findState("IA_Jump"), nullptr);
}

TEST(EnhancedInputStates, RegisteringReplacesEveryFieldAndMarksTheSetDirty) {
    InputAction first;
    first.name = "Fire";
    first.valueType = ValueType::Axis2D;
    first.modifiers.resize(2);
    first.triggers.resize(1);
    registerAction(first);
    clearActiveSetDirty();

    InputAction second;
    second.name = "Fire";
    second.description = "shoot";
    second.consumeInput = false;
    registerAction(second);
    EXPECT_TRUE(activeSetDirty());
    const InputAction* stored = registeredAction("Fire");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->valueType, ValueType::Bool);
    EXPECT_EQ(stored->description, "shoot");
    EXPECT_FALSE(stored->consumeInput);
    EXPECT_TRUE(stored->modifiers.empty());
    EXPECT_TRUE(stored->triggers.empty());
}

} // namespace
