#include "input/EnhancedInputJson.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace EnhancedInput {

namespace {

using OJson = nlohmann::json;

double widenedFloat(float value) { return static_cast<double>(value); }

template <typename T>
void readKeyInto(const OJson& json, const char* key, T& field) {
    const auto it = json.find(key);
    if (it != json.end()) {
        field = it->template get<T>();
    }
}

} // namespace

void readSaturatedInt(const OJson& json, const char* key, std::int32_t& field) {
    const auto it = json.find(key);
    if (it == json.end()) {
        return;
    }
    constexpr double kLow = -2147483648.0;
    constexpr double kHigh = 2147483647.0;
    if (it->is_number_unsigned()) {
        field = static_cast<std::int32_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 2147483647u));
    } else if (it->is_number_integer()) {
        field = static_cast<std::int32_t>(std::clamp<std::int64_t>(it->get<std::int64_t>(), INT32_MIN, INT32_MAX));
    } else if (it->is_number_float()) {
        const double v = it->get<double>();
        field = std::isnan(v) ? 0 : static_cast<std::int32_t>(std::clamp(v, kLow, kHigh));
    } else {
        field = it->get<std::int32_t>();
    }
}

OJson vec3ToJson(const Value& value) {
    return OJson::array({widenedFloat(value[0]), widenedFloat(value[1]), widenedFloat(value[2])});
}

Value vec3FromJson(const OJson& json, const Value& fallback) {
    if (json.is_number()) {
        const float v = json.get<float>();
        return {v, v, v};
    }
    if (!json.is_array() || json.size() < 3) {
        return fallback;
    }
    Value out = fallback;
    for (std::size_t i = 0; i < 3; ++i) {
        if (json[i].is_number()) {
            out[i] = json[i].get<float>();
        }
    }
    return out;
}

OJson modifierToJson(const Modifier& m) {
    OJson out = OJson::object();
    out["type"] = modifierTypeName(m.type);
    switch (m.type) {
    case ModifierType::DeadZone:
        out["lower"] = widenedFloat(m.lower);
        out["upper"] = widenedFloat(m.upper);
        out["radial"] = m.radial;
        break;
    case ModifierType::Negate:
        out["x"] = m.negateX;
        out["y"] = m.negateY;
        out["z"] = m.negateZ;
        break;
    case ModifierType::Swizzle: out["order"] = m.order; break;
    case ModifierType::Scale: out["scale"] = vec3ToJson(m.scale); break;
    case ModifierType::Smoothing: out["seconds"] = widenedFloat(m.seconds); break;
    case ModifierType::ResponseCurve: out["exponent"] = vec3ToJson(m.exponent); break;
    }
    return out;
}

OJson triggerToJson(const Trigger& t) {
    OJson out = OJson::object();
    out["type"] = triggerTypeName(t.type);
    switch (t.type) {
    case TriggerType::Down:
    case TriggerType::Pressed:
    case TriggerType::Released: out["threshold"] = widenedFloat(t.threshold); break;
    case TriggerType::Hold:
        out["threshold"] = widenedFloat(t.threshold);
        out["holdTime"] = widenedFloat(t.holdTime);
        out["oneShot"] = t.oneShot;
        break;
    case TriggerType::HoldAndRelease:
        out["threshold"] = widenedFloat(t.threshold);
        out["holdTime"] = widenedFloat(t.holdTime);
        break;
    case TriggerType::Tap:
        out["threshold"] = widenedFloat(t.threshold);
        out["tapTime"] = widenedFloat(t.tapTime);
        break;
    case TriggerType::Pulse:
        out["threshold"] = widenedFloat(t.threshold);
        out["interval"] = widenedFloat(t.interval);
        out["triggerOnStart"] = t.triggerOnStart;
        out["limit"] = t.limit;
        break;
    case TriggerType::Chorded: out["action"] = t.action; break;
    case TriggerType::Combo: {
        OJson steps = OJson::array();
        for (const ComboStep& step : t.steps) {
            OJson entry = OJson::object();
            entry["action"] = step.action;
            entry["within"] = widenedFloat(step.within);
            steps.push_back(std::move(entry));
        }
        out["steps"] = std::move(steps);
        break;
    }
    }
    return out;
}

Modifier modifierFromJson(const OJson& json) {
    Modifier m;
    if (!json.is_object()) {
        return m;
    }
    std::string typeName = "DeadZone";
    readKeyInto(json, "type", typeName);
    modifierTypeFromName(typeName, m.type);
    readKeyInto(json, "lower", m.lower);
    readKeyInto(json, "upper", m.upper);
    readKeyInto(json, "radial", m.radial);
    readKeyInto(json, "x", m.negateX);
    readKeyInto(json, "y", m.negateY);
    readKeyInto(json, "z", m.negateZ);
    readKeyInto(json, "order", m.order);
    if (const auto it = json.find("scale"); it != json.end()) {
        m.scale = vec3FromJson(*it, m.scale);
    }
    readKeyInto(json, "seconds", m.seconds);
    if (const auto it = json.find("exponent"); it != json.end()) {
        m.exponent = vec3FromJson(*it, m.exponent);
    }
    return m;
}

Trigger triggerFromJson(const OJson& json) {
    Trigger t;
    if (!json.is_object()) {
        return t;
    }
    std::string typeName = "Down";
    readKeyInto(json, "type", typeName);
    triggerTypeFromName(typeName, t.type);
    readKeyInto(json, "threshold", t.threshold);
    readKeyInto(json, "holdTime", t.holdTime);
    readKeyInto(json, "oneShot", t.oneShot);
    readKeyInto(json, "tapTime", t.tapTime);
    readKeyInto(json, "interval", t.interval);
    readKeyInto(json, "triggerOnStart", t.triggerOnStart);
    readSaturatedInt(json, "limit", t.limit);
    readKeyInto(json, "action", t.action);
    if (const auto it = json.find("steps"); it != json.end() && it->is_array()) {
        for (const OJson& element : *it) {
            if (!element.is_object()) {
                continue;
            }
            ComboStep step;
            readKeyInto(element, "action", step.action);
            readKeyInto(element, "within", step.within);
            t.steps.push_back(std::move(step));
        }
    }
    return t;
}

} // namespace EnhancedInput
