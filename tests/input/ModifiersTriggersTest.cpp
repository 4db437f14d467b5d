#include "input/EnhancedInputJson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace EnhancedInput;
using OJson = nlohmann::json;

Value applyOnce(const Modifier& m, Value v, ValueType type = ValueType::Axis3D) {
    Value smoothing{};
    return applyModifier(m, v, type, 0.016f, smoothing);
}

void expectNear(const Value& got, const Value& want, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[i], want[i], 1e-4f) << what << " component " << i;
    }
}

TEST(Modifiers, ArithmeticTable) {
    Modifier deadZone;
    deadZone.radial = false;
    deadZone.lower = 0.25f;
    deadZone.upper = 0.2f; // acts as 0.25 .. 0.251
    Modifier deadZoneHigh;
    deadZoneHigh.radial = false;
    deadZoneHigh.lower = 1.5f; // acts as 0.999 .. 1.0
    Modifier radial; // 0.2 .. 1.0
    Modifier swizzleLower;
    swizzleLower.type = ModifierType::Swizzle;
    swizzleLower.order = "xzy";
    Modifier swizzleSame;
    swizzleSame.type = ModifierType::Swizzle;
    swizzleSame.order = "XXZ";
    Modifier swizzleShort;
    swizzleShort.type = ModifierType::Swizzle;
    swizzleShort.order = "XY";
    Modifier curve;
    curve.type = ModifierType::ResponseCurve;
    Modifier curveZero;
    curveZero.type = ModifierType::ResponseCurve;
    curveZero.exponent = {0.0f, 1.0f, 1.0f};
    Modifier scale;
    scale.type = ModifierType::Scale;
    scale.scale = {2.0f, -1.0f, 0.5f};
    Modifier negateY;
    negateY.type = ModifierType::Negate;
    negateY.negateX = negateY.negateZ = false;

    struct Case {
        const char* what;
        Modifier modifier;
        ValueType type;
        Value in;
        Value out;
    };
    const Case cases[] = {
        {"bounds 0.25/0.2 act as 0.25/0.251", deadZone, ValueType::Axis1D, {0.2505f, -0.26f, 0.25f},
         {0.5f, -1.0f, 0.0f}},
        {"lower 1.5 acts as 0.999", deadZoneHigh, ValueType::Axis1D, {0.9995f, 0.999f, 1.0f}, {0.5f, 0.0f, 1.0f}},
        {"radial on Axis1D acts axially", radial, ValueType::Axis1D, {0.6f, 0.1f, -0.2f}, {0.5f, 0.0f, 0.0f}},
        {"radial on Axis2D drops z", radial, ValueType::Axis2D, {0.6f, 0.8f, 0.9f}, {0.6f, 0.8f, 0.0f}},
        {"radial inside the zone", radial, ValueType::Axis2D, {0.1f, 0.1f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"radial scales the length", radial, ValueType::Axis3D, {0.0f, 0.6f, 0.0f}, {0.0f, 0.5f, 0.0f}},
        {"lower-case swizzle", swizzleLower, ValueType::Axis3D, {1, 2, 3}, {1, 3, 2}},
        {"a repeated letter overwrites", swizzleSame, ValueType::Axis3D, {1, 2, 3}, {2, 0, 3}},
        {"two letters leave the value", swizzleShort, ValueType::Axis3D, {1, 2, 3}, {1, 2, 3}},
        {"curve keeps the sign", curve, ValueType::Axis3D, {-0.5f, 0.5f, 0.0f}, {-0.25f, 0.25f, 0.0f}},
        {"exponent 0 acts as 0.01", curveZero, ValueType::Axis3D,
         {0.5f, 0.5f, 0.5f}, {std::pow(0.5f, 0.01f), 0.5f, 0.5f}},
        {"scale per component", scale, ValueType::Axis3D, {1, 2, 4}, {2, -2, 2}},
        {"negate one axis", negateY, ValueType::Axis3D, {1, 2, 3}, {1, -2, 3}},
    };
    for (const Case& c : cases) {
        expectNear(applyOnce(c.modifier, c.in, c.type), c.out, c.what);
    }
}

TEST(Modifiers, SmoothingRampsFromZeroAndRestartsAfterAPause) {
    Modifier smooth;
    smooth.type = ModifierType::Smoothing;
    smooth.seconds = 0.3f;
    Value state{};
    const Value first = applyModifier(smooth, {1, 0, 0}, ValueType::Axis1D, 0.1f, state);
    EXPECT_NEAR(first[0], 1.0f - std::exp(-1.0f), 1e-5f);
    const Value second = applyModifier(smooth, {1, 0, 0}, ValueType::Axis1D, 0.1f, state);
    EXPECT_GT(second[0], first[0]);
    EXPECT_LT(second[0], 1.0f);
    const Value paused = applyModifier(smooth, {-0.5f, 0, 0}, ValueType::Axis1D, 0.0f, state);
    EXPECT_EQ(paused[0], -0.5f);
    EXPECT_EQ(state[0], -0.5f);
    for (int i = 0; i < 200; ++i) {
        applyModifier(smooth, {0.25f, 0, 0}, ValueType::Axis1D, 0.05f, state);
    }
    EXPECT_EQ(state[0], 0.25f) << "a state within 0.001 snaps to the value";
}

TEST(ModifiersJson, WritesOnlyTheTypesKeysAndReadsBackTheSame) {
    Modifier dz;
    EXPECT_EQ(modifierToJson(dz).dump(), R"({"lower":0.20000000298023224,"radial":true,"type":"DeadZone","upper":1.0})");
    Modifier scale;
    scale.type = ModifierType::Scale;
    EXPECT_EQ(modifierToJson(scale).dump(), R"({"scale":[1.0,1.0,1.0],"type":"Scale"})");
    Trigger pulse;
    pulse.type = TriggerType::Pulse;
    pulse.limit = 3;
    EXPECT_EQ(triggerToJson(pulse).dump(),
              R"({"interval":0.5,"limit":3,"threshold":0.5,"triggerOnStart":true,"type":"Pulse"})");
    Trigger combo;
    combo.type = TriggerType::Combo;
    combo.steps = {{"A", 0.5f}, {"B", 0.25f}};
    EXPECT_EQ(triggerToJson(combo).dump(),
              R"({"steps":[{"action":"A","within":0.5},{"action":"B","within":0.25}],"type":"Combo"})");

    const char* modifierTexts[] = {
        R"({"lower":0.10000000149011612,"radial":false,"type":"DeadZone","upper":0.8999999761581421})",
        R"({"type":"Negate","x":true,"y":false,"z":true})",
        R"({"order":"ZYX","type":"Swizzle"})",
        R"({"seconds":0.25,"type":"Smoothing"})",
        R"({"exponent":[1.5,2.0,3.0],"type":"ResponseCurve"})",
    };
    for (const char* text : modifierTexts) {
        EXPECT_EQ(modifierToJson(modifierFromJson(OJson::parse(text))).dump(), text);
    }
    const char* triggerTexts[] = {
        R"({"holdTime":1.0,"oneShot":true,"threshold":0.25,"type":"Hold"})",
        R"({"holdTime":0.75,"threshold":0.5,"type":"HoldAndRelease"})",
        R"({"tapTime":0.30000001192092896,"threshold":0.5,"type":"Tap"})",
        R"({"action":"Aim","type":"Chorded"})",
        R"({"threshold":0.5,"type":"Released"})",
    };
    for (const char* text : triggerTexts) {
        EXPECT_EQ(triggerToJson(triggerFromJson(OJson::parse(text))).dump(), text);
    }
}

TEST(ModifiersJson, ReadingDefaultsVectorsAndBadKinds) {
    const Modifier negate = modifierFromJson(OJson::parse(R"({"type":"Negate"})"));
    EXPECT_EQ(applyOnce(negate, {1, 2, 3}), (Value{-1, -2, -3}));
    const Modifier dz = modifierFromJson(OJson::parse(R"({"type":"Nope"})"));
    EXPECT_EQ(dz.type, ModifierType::DeadZone);
    EXPECT_TRUE(dz.radial);
    EXPECT_EQ(modifierFromJson(OJson::parse("[1,2]")).type, ModifierType::DeadZone);

    struct VecCase {
        const char* json;
        Value want;
    };
    const VecCase vecs[] = {{"2", {2, 2, 2}},          {"[1, \"a\", 3, 9]", {1, 5, 3}}, {"[1, 2]", {4, 5, 6}},
                            {"\"x\"", {4, 5, 6}},      {"{}", {4, 5, 6}}};
    for (const VecCase& v : vecs) {
        EXPECT_EQ(vec3FromJson(OJson::parse(v.json), {4, 5, 6}), v.want) << v.json;
    }

    const Trigger combo = triggerFromJson(OJson::parse(R"({"type":"Combo","steps":[1,{"action":"A"},"x",{}]})"));
    ASSERT_EQ(combo.steps.size(), 2u);
    EXPECT_EQ(combo.steps[0].action, "A");
    EXPECT_EQ(combo.steps[1].within, 0.5f);
    EXPECT_EQ(triggerFromJson(OJson::parse(R"({"limit":99999999999})")).limit, 2147483647);
    EXPECT_EQ(triggerFromJson(OJson::parse(R"({"limit":-1e300})")).limit, -2147483647 - 1);

    EXPECT_THROW(modifierFromJson(OJson::parse(R"({"lower":"x"})")), nlohmann::json::type_error);
    EXPECT_THROW(modifierFromJson(OJson::parse(R"({"radial":1})")), nlohmann::json::type_error);
    EXPECT_THROW(triggerFromJson(OJson::parse(R"({"limit":"3"})")), nlohmann::json::type_error);
}

/// Runs one trigger alone over per-frame magnitudes; returns the mapping's state per frame as letters
/// (N none, O ongoing, T triggered).
std::string traceTrigger(const Trigger& trigger, const std::vector<float>& magnitudes, float dt) {
    TriggerRuntime runtime;
    std::string trace;
    for (const float m : magnitudes) {
        TriggerFlags flags;
        runTrigger(trigger, runtime, m, dt, flags);
        const TriggerState s = combineTriggers(1, flags, m);
        trace += s == TriggerState::Triggered ? 'T' : s == TriggerState::Ongoing ? 'O' : 'N';
    }
    return trace;
}

std::vector<float> pressFrames(int down, int up) {
    std::vector<float> frames(static_cast<std::size_t>(down), 1.0f);
    frames.resize(static_cast<std::size_t>(down + up), 0.0f);
    return frames;
}

TEST(Triggers, TimingTraces) {
    Trigger down;
    Trigger pressed;
    pressed.type = TriggerType::Pressed;
    Trigger released;
    released.type = TriggerType::Released;
    Trigger hold;
    hold.type = TriggerType::Hold;
    Trigger holdOnce = hold;
    holdOnce.oneShot = true;
    Trigger holdRelease;
    holdRelease.type = TriggerType::HoldAndRelease;
    Trigger tap;
    tap.type = TriggerType::Tap;
    Trigger pulse;
    pulse.type = TriggerType::Pulse;
    pulse.interval = 0.2f;
    pulse.limit = 3;
    Trigger pulseFast;
    pulseFast.type = TriggerType::Pulse;
    pulseFast.interval = 0.001f; // acts as 0.01: at most once a frame
    pulseFast.triggerOnStart = false;

    struct Case {
        const char* what;
        Trigger trigger;
        std::vector<float> frames;
        const char* trace;
    };
    const Case cases[] = {
        {"down", down, {1, 0.5f, 0.49f, 0}, "TTNN"},
        {"pressed", pressed, pressFrames(3, 1), "TNNN"},
        {"released", released, pressFrames(2, 2), "OOTN"},
        {"hold 0.5 fires on frame 5", hold, pressFrames(7, 1), "OOOOTTTN"},
        {"one-shot hold fires once", holdOnce, pressFrames(7, 1), "OOOOTNNN"},
        {"hold and release", holdRelease, pressFrames(5, 1), "OOOOOT"},
        {"hold and release too early", holdRelease, pressFrames(4, 1), "OOOON"},
        {"tap at its boundary", tap, pressFrames(2, 1), "OOT"},
        {"tap held too long", tap, pressFrames(3, 1), "OONN"},
        {"pulse limit 3 then ongoing", pulse, pressFrames(7, 1), "TOTOTOON"},
        {"pulse interval floor", pulseFast, pressFrames(3, 1), "OTTN"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(traceTrigger(c.trigger, c.frames, 0.1f), c.trace) << c.what;
    }
}

TEST(Triggers, ChordAndComboReadOtherActionsStates) {
    reset();
    Trigger chord;
    chord.type = TriggerType::Chorded;
    chord.action = "Aim";
    EXPECT_EQ(traceTrigger(chord, {1, 0}, 0.1f), "ON") << "no chord action: ongoing while non-zero";
    stateFor("Aim").state = TriggerState::Triggered;
    EXPECT_EQ(traceTrigger(chord, {1, 0.2f, 0}, 0.1f), "TTN") << "a chord alone triggers on any non-zero value";

    Trigger withDown = chord;
    TriggerRuntime chordRuntime;
    TriggerRuntime downRuntime;
    TriggerFlags flags;
    stateFor("Aim").state = TriggerState::Ongoing;
    runTrigger(Trigger{}, downRuntime, 1.0f, 0.1f, flags);
    runTrigger(withDown, chordRuntime, 1.0f, 0.1f, flags);
    EXPECT_EQ(combineTriggers(2, flags, 1.0f), TriggerState::Ongoing) << "a blocked fire is ongoing";

    Trigger combo;
    combo.type = TriggerType::Combo;
    combo.steps = {{"A", 0.5f}, {"B", 0.3f}};
    TriggerRuntime runtime;
    auto frame = [&](const char* triggeredNow) {
        for (const char* name : {"A", "B"}) {
            ActionState& s = stateFor(name);
            const bool now = std::string(name) == triggeredNow;
            s.state = now ? TriggerState::Triggered : TriggerState::None;
            s.triggeredTime = now ? 0.1f : 0.0f;
        }
        TriggerFlags f;
        runTrigger(combo, runtime, 0.0f, 0.1f, f);
        const TriggerState s = combineTriggers(1, f, 0.0f);
        return s == TriggerState::Triggered ? 'T' : s == TriggerState::Ongoing ? 'O' : 'N';
    };
    std::string trace;
    for (const char* step : {"", "A", "", "", "B"}) { // B exactly 0.3 s after A: still in time
        trace += frame(step);
    }
    EXPECT_EQ(trace, "NOOOT");
    trace.clear();
    for (const char* step : {"A", "", "", "", "B"}) { // 0.4 s: too late
        trace += frame(step);
    }
    EXPECT_EQ(trace, "OOOON") << "the late step restarts the combo";
    reset();
}

TEST(Triggers, ActuationAndMagnitudeByValueType) {
    EXPECT_EQ(magnitude({-0.6f, 0.8f, 5.0f}, ValueType::Axis1D), 0.6f);
    EXPECT_NEAR(magnitude({0.6f, 0.8f, 5.0f}, ValueType::Axis2D), 1.0f, 1e-6f);
    EXPECT_EQ(cutToValueType({1, 2, 3}, ValueType::Axis2D), (Value{1, 2, 0}));
    EXPECT_EQ(cutToValueType({1, 2, 3}, ValueType::Bool), (Value{1, 0, 0}));
    EXPECT_EQ(combineTriggers(0, TriggerFlags{}, 0.0002f), TriggerState::Triggered);
    EXPECT_EQ(combineTriggers(0, TriggerFlags{}, 0.0001f), TriggerState::None);
    Trigger zeroThreshold;
    zeroThreshold.threshold = 0.0f;
    EXPECT_EQ(traceTrigger(zeroThreshold, {0.0001f, 0.00005f}, 0.1f), "TN") << "threshold floor 0.0001, equality counts";
}

} // namespace
