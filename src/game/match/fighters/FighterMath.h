#pragma once
/// Small number rules the fighter code shares: moving a value toward a target by a bounded step, a unit vector
/// with a fallback, the damage of a fall by its height, and the look and forward directions of the match's
/// angles (degrees; forward for a yaw a is (sin a, 0, cos a)). Pure functions, any thread.

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vec3.hpp>

#include <cmath>

namespace tavrok {

/// `Fighter::fallTop` while the fighter is not falling.
inline constexpr float kNotFalling = -1e9f;

/// `target` when it lies within `step` of `value`, else `value` moved by `step` toward it.
inline float stepToward(float value, float target, float step) {
    if (std::fabs(target - value) <= step)
        return target;
    return target > value ? value + step : value - step;
}

/// `v` scaled to length 1, or `fallback` when `v` is (nearly) zero or not finite.
inline glm::vec3 unitOr(const glm::vec3& v, const glm::vec3& fallback) {
    const float l = glm::length(v);
    if (!(l > 1e-6f) || !std::isfinite(l))
        return fallback;
    return v / l;
}

/// The look direction of a yaw and pitch in degrees.
inline glm::vec3 lookDirectionOf(float yawDegrees, float pitchDegrees) {
    const float y = glm::radians(yawDegrees);
    const float p = glm::radians(pitchDegrees);
    return {std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
}

/// The damage of a fall of `height` metres: none up to 3.3 storeys of 3.84 m, then linear between the points
/// 3.3 -> 0, 3.5 -> 11, 4 -> 19, 4.5 -> 34, 5 -> 49, 5.5 -> 74, 6 -> 99, and 50 per storey beyond 6.
inline float fallDamage(float height) {
    static constexpr float kStoreys[] = {3.3f, 3.5f, 4.0f, 4.5f, 5.0f, 5.5f, 6.0f};
    static constexpr float kDamage[] = {0.0f, 11.0f, 19.0f, 34.0f, 49.0f, 74.0f, 99.0f};
    const float s = height / 3.84f;
    if (!(s > kStoreys[0]))
        return 0.0f;
    if (s >= 6.0f)
        return 99.0f + 50.0f * (s - 6.0f);
    for (int i = 1; i < 7; ++i) {
        if (s <= kStoreys[i]) {
            const float t = (s - kStoreys[i - 1]) / (kStoreys[i] - kStoreys[i - 1]);
            return kDamage[i - 1] + (kDamage[i] - kDamage[i - 1]) * t;
        }
    }
    return 99.0f;
}

} // namespace tavrok
