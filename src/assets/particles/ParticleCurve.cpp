#include "assets/particles/ParticleCurve.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace {

/// A key element: a number, or a boolean as 0 or 1.
bool readNumber(const nlohmann::json& j, float& out) {
    if (j.is_boolean()) {
        out = j.get<bool>() ? 1.0f : 0.0f;
        return true;
    }
    if (!j.is_number())
        return false;
    out = static_cast<float>(j.get<double>());
    return true;
}

bool readKey(const nlohmann::json& entry, ParticleCurve::Key& key) {
    if (!entry.is_array() || entry.size() < 5)
        return false;
    float numbers[5];
    for (std::size_t i = 0; i < 5; ++i)
        if (!readNumber(entry[i], numbers[i]))
            return false;
    key.time = numbers[0];
    key.value = glm::vec4(numbers[1], numbers[2], numbers[3], numbers[4]);
    return true;
}

} // namespace

ParticleCurve ParticleCurve::fromJson(const nlohmann::json& j) {
    ParticleCurve curve;
    curve.smooth = true;
    if (!j.is_object())
        return curve;
    const auto smooth = j.find("smooth");
    if (smooth != j.end() && smooth->is_boolean())
        curve.smooth = smooth->get<bool>();
    const auto keys = j.find("keys");
    if (keys != j.end() && keys->is_array()) {
        for (const nlohmann::json& entry : *keys) {
            Key key;
            if (readKey(entry, key))
                curve.keys.push_back(key);
        }
    }
    if (!curve.keys.empty())
        curve.sortKeys();
    return curve;
}

nlohmann::json ParticleCurve::toJson(const ParticleCurve& c) {
    nlohmann::json out = nlohmann::json::object();
    out["smooth"] = c.smooth;
    out["keys"] = nlohmann::json::array();
    for (const Key& key : c.keys)
        out["keys"].push_back({static_cast<double>(key.time), static_cast<double>(key.value.x),
                               static_cast<double>(key.value.y), static_cast<double>(key.value.z),
                               static_cast<double>(key.value.w)});
    return out;
}

ParticleCurve ParticleCurve::between(const glm::vec4& a, const glm::vec4& b) {
    ParticleCurve curve;
    curve.keys = {{0.0f, a}, {1.0f, b}};
    curve.smooth = false;
    return curve;
}

glm::vec4 ParticleCurve::evaluate(float t) const {
    if (keys.empty())
        return glm::vec4(1.0f);
    if (t <= keys.front().time)
        return keys.front().value;
    if (t >= keys.back().time || keys.size() == 1)
        return keys.back().value;
    std::size_t i = 1;
    while (i < keys.size() && !(keys[i].time >= t))
        ++i;
    if (i == keys.size())
        return keys.back().value; // t is not a number
    const Key& a = keys[i - 1];
    const Key& b = keys[i];
    const float d = b.time - a.time;
    float u = d > 0.000001f ? (t - a.time) / d : 1.0f;
    if (smooth)
        u = u * u * (3.0f - 2.0f * u);
    return (1.0f - u) * a.value + u * b.value;
}

void ParticleCurve::sortKeys() {
    // A time that is not a number sorts last, so the order stays a strict weak one.
    const auto before = [](const Key& a, const Key& b) {
        if (std::isnan(a.time))
            return false;
        return std::isnan(b.time) || a.time < b.time;
    };
    std::stable_sort(keys.begin(), keys.end(), before);
}
