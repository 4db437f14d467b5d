#include "input/EnhancedInput.h"

#include <algorithm>
#include <cmath>

namespace EnhancedInput {

namespace {

constexpr float kTimeSlack = 0.000001f;
constexpr float kActuationFloor = 0.0001f;

float signedOf(float magnitudeValue, float from) { return std::copysign(magnitudeValue, from); }

Value applyDeadZone(const Modifier& m, const Value& v, ValueType type) {
    const float lower = std::clamp(m.lower, 0.0f, 0.999f);
    float upper = m.upper;
    if (upper < lower + 0.001f) {
        upper = lower + 0.001f;
    }
    upper = std::min(upper, 1.0f);
    const bool radial = m.radial && (type == ValueType::Axis2D || type == ValueType::Axis3D);
    if (radial) {
        const float z = type == ValueType::Axis3D ? v[2] : 0.0f;
        const float t = std::sqrt(v[0] * v[0] + v[1] * v[1] + z * z);
        if (t <= lower) {
            return {0.0f, 0.0f, 0.0f};
        }
        const float s = std::min(1.0f, std::max(0.0f, (t - lower) / (upper - lower)));
        return {v[0] / t * s, v[1] / t * s, z / t * s};
    }
    Value out{};
    for (int i = 0; i < 3; ++i) {
        const float a = std::fabs(v[i]);
        out[i] = a <= lower ? 0.0f : signedOf(std::min(1.0f, (a - lower) / (upper - lower)), v[i]);
    }
    return out;
}

Value applySwizzle(const std::string& order, const Value& v) {
    if (order.size() != 3) {
        return v;
    }
    Value out{0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        const char c = order[static_cast<std::size_t>(i)];
        if (c == 'x' || c == 'X') {
            out[0] = v[i];
        } else if (c == 'y' || c == 'Y') {
            out[1] = v[i];
        } else if (c == 'z' || c == 'Z') {
            out[2] = v[i];
        }
    }
    return out;
}

Value applySmoothing(float seconds, const Value& v, float dt, Value& state) {
    if (seconds <= 0.0001f || dt <= 0.0f) {
        state = v;
        return v;
    }
    const float alpha = 1.0f - std::exp(-3.0f * dt / seconds);
    float distanceSquared = 0.0f;
    for (int i = 0; i < 3; ++i) {
        state[i] = state[i] * (1.0f - alpha) + v[i] * alpha;
        distanceSquared += (state[i] - v[i]) * (state[i] - v[i]);
    }
    if (std::sqrt(distanceSquared) < 0.001f) {
        state = v;
    }
    return state;
}

} // namespace

Value applyModifier(const Modifier& modifier, const Value& value, ValueType type, float dt, Value& smoothing) {
    switch (modifier.type) {
    case ModifierType::DeadZone: return applyDeadZone(modifier, value, type);
    case ModifierType::Negate:
        return {modifier.negateX ? -value[0] : value[0], modifier.negateY ? -value[1] : value[1],
                modifier.negateZ ? -value[2] : value[2]};
    case ModifierType::Swizzle: return applySwizzle(modifier.order, value);
    case ModifierType::Scale:
        return {value[0] * modifier.scale[0], value[1] * modifier.scale[1], value[2] * modifier.scale[2]};
    case ModifierType::Smoothing: return applySmoothing(modifier.seconds, value, dt, smoothing);
    case ModifierType::ResponseCurve: {
        Value out{};
        for (int i = 0; i < 3; ++i) {
            const float e = std::max(modifier.exponent[i], 0.01f);
            out[i] = signedOf(std::pow(std::fabs(value[i]), e), value[i]);
        }
        return out;
    }
    }
    return value;
}

Value cutToValueType(const Value& value, ValueType type) {
    switch (type) {
    case ValueType::Axis3D: return value;
    case ValueType::Axis2D: return {value[0], value[1], 0.0f};
    default: return {value[0], 0.0f, 0.0f};
    }
}

float magnitude(const Value& value, ValueType type) {
    switch (type) {
    case ValueType::Axis2D: return std::sqrt(value[0] * value[0] + value[1] * value[1]);
    case ValueType::Axis3D: return std::sqrt(value[0] * value[0] + value[1] * value[1] + value[2] * value[2]);
    default: return std::fabs(value[0]);
    }
}

namespace {

void runHold(const Trigger& t, TriggerRuntime& r, bool actuated, float dt, TriggerFlags& f) {
    if (!actuated) {
        r.heldTime = 0.0f;
        r.active = r.firedOnce = false;
        return;
    }
    r.heldTime += dt;
    if (r.heldTime + kTimeSlack < t.holdTime) {
        r.active = true;
        f.ongoing = true;
    } else if (!(t.oneShot && r.firedOnce)) {
        r.active = r.firedOnce = true;
        f.fired = true;
    }
}

void runPulse(const Trigger& t, TriggerRuntime& r, bool actuated, float dt, TriggerFlags& f) {
    if (!actuated) {
        r.active = false;
        return;
    }
    if (!r.active) {
        r.count = 0;
        r.timer = 0.0f;
        r.active = true;
        if (t.triggerOnStart) {
            r.count = 1;
            f.fired = true;
        } else {
            f.ongoing = true;
        }
        return;
    }
    r.timer += dt;
    const float w = std::max(t.interval, 0.01f);
    if (r.timer + kTimeSlack < w) {
        f.ongoing = true;
        return;
    }
    r.timer -= w;
    if (t.limit <= 0 || r.count < t.limit) {
        r.count += 1;
        f.fired = true;
    } else {
        f.ongoing = true;
    }
}

void runCombo(const Trigger& t, TriggerRuntime& r, float dt, TriggerFlags& f) {
    if (t.steps.empty()) {
        return;
    }
    const auto stepCount = static_cast<std::int32_t>(t.steps.size());
    if (r.step < 0 || r.step >= stepCount) {
        r.step = 0;
        r.timer = 0.0f;
    }
    if (r.step > 0) {
        r.timer += dt;
        if (r.timer > t.steps[static_cast<std::size_t>(r.step)].within) {
            r.step = 0;
            r.timer = 0.0f;
        }
    }
    const ActionState* awaited = findState(t.steps[static_cast<std::size_t>(r.step)].action);
    if (awaited && awaited->state == TriggerState::Triggered && awaited->triggeredTime <= dt + kTimeSlack) {
        r.step += 1;
        r.timer = 0.0f;
        if (r.step >= stepCount) {
            r.step = 0;
            f.fired = true;
        }
    }
    if (r.step > 0) {
        f.ongoing = true;
    }
}

} // namespace

void runTrigger(const Trigger& t, TriggerRuntime& r, float m, float dt, TriggerFlags& f) {
    const bool actuated = m >= std::max(t.threshold, kActuationFloor);
    if (t.type != TriggerType::Chorded) {
        f.explicitSeen = true;
    }
    switch (t.type) {
    case TriggerType::Down:
        r.active = actuated;
        f.fired = f.fired || actuated;
        break;
    case TriggerType::Pressed:
        if (actuated && !r.active) {
            f.fired = true;
        }
        r.active = actuated;
        break;
    case TriggerType::Released:
        if (actuated) {
            r.active = true;
            f.ongoing = true;
        } else if (r.active) {
            r.active = false;
            f.fired = true;
        }
        break;
    case TriggerType::Hold: runHold(t, r, actuated, dt, f); break;
    case TriggerType::HoldAndRelease:
        if (actuated) {
            r.heldTime += dt;
            r.active = true;
            f.ongoing = true;
        } else {
            if (r.active && r.heldTime + kTimeSlack >= t.holdTime) {
                f.fired = true;
            }
            r.heldTime = 0.0f;
            r.active = false;
        }
        break;
    case TriggerType::Tap:
        if (actuated) {
            r.heldTime += dt;
            r.active = true;
            f.ongoing = f.ongoing || r.heldTime <= t.tapTime;
        } else {
            if (r.active && t.tapTime >= r.heldTime) {
                f.fired = true;
            }
            r.heldTime = 0.0f;
            r.active = false;
        }
        break;
    case TriggerType::Pulse: runPulse(t, r, actuated, dt, f); break;
    case TriggerType::Chorded: {
        r.active = actuated;
        f.chordSeen = true;
        const ActionState* chord = findState(t.action);
        if (!chord || chord->state != TriggerState::Triggered) {
            f.chordSatisfied = false;
        }
        break;
    }
    case TriggerType::Combo:
        r.active = actuated;
        runCombo(t, r, dt, f);
        break;
    }
}

TriggerState combineTriggers(std::size_t triggerCount, const TriggerFlags& flags, float m) {
    const bool nonZero = m > kActuationFloor;
    if (triggerCount == 0) {
        return nonZero ? TriggerState::Triggered : TriggerState::None;
    }
    bool fired = flags.fired;
    if (flags.chordSeen && !flags.explicitSeen) {
        fired = nonZero;
    }
    if (fired && flags.chordSatisfied) {
        return TriggerState::Triggered;
    }
    if (flags.ongoing) {
        return TriggerState::Ongoing;
    }
    if (fired) {
        return nonZero ? TriggerState::Ongoing : TriggerState::None;
    }
    return TriggerState::None;
}

} // namespace EnhancedInput
