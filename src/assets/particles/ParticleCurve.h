#pragma once
/// A particle curve: keys of a normalised age (0 at birth, 1 at death) and
/// four values, blended linearly or with smoothstep easing. Size-over-life and
/// colour-over-life modules keep one in their "curve" parameter; the emitter
/// build samples curves into fixed tables. Plain value type; any thread.

#include <glm/vec4.hpp>

#include <nlohmann/json_fwd.hpp>

#include <vector>

struct ParticleCurve {
    struct Key {
        float time = 0.0f; ///< normalised age at which the key holds
        glm::vec4 value{1.0f};
    };

    std::vector<Key> keys; ///< ascending time after reading or `sortKeys`
    bool smooth = false; ///< false: linear between keys; true: smoothstep-eased

    /// Reads a curve; never fails: entries of the wrong shape are skipped, a
    /// value that is no object gives no keys (smooth).
    static ParticleCurve fromJson(const nlohmann::json& j);

    /// {"keys": [[time, v0, v1, v2, v3], ...], "smooth": bool}, keys in stored order.
    static nlohmann::json toJson(const ParticleCurve& c);

    /// Two keys, (0; a) and (1; b), linear.
    static ParticleCurve between(const glm::vec4& a, const glm::vec4& b);

    /// The four values at age t; the end keys' values outside the keyed
    /// range, (1, 1, 1, 1) without keys.
    glm::vec4 evaluate(float t) const;

    /// Orders the keys by ascending time; equal times keep their order.
    void sortKeys();
};
