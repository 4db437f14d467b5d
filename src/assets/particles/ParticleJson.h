#pragma once
/// JSON values of particle system assets: `ParticleJson`, a JSON value held
/// by pointer so that the asset records need only the JSON library's forward
/// declarations, and the small lookups the asset reader, the module
/// properties and the emitter build share (texts, four-float values, the
/// saturating number conversions).
///
/// Plain values and pure functions; no shared state. A `ParticleJson` has one
/// owner; any thread may use its own.

#include <glm/vec4.hpp>

#include "core/JsonNumbers.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <memory>
#include <string>

/// One JSON value owned by pointer; copies are deep. A new one holds the
/// empty object. A moved-from one reads as the empty object.
class ParticleJson {
public:
    ParticleJson();
    explicit ParticleJson(const nlohmann::json& value);
    ParticleJson(const ParticleJson& other);
    ParticleJson(ParticleJson&& other) noexcept;
    ParticleJson& operator=(const ParticleJson& other);
    ParticleJson& operator=(ParticleJson&& other) noexcept;
    ParticleJson& operator=(const nlohmann::json& value);
    ~ParticleJson();

    nlohmann::json& value();
    const nlohmann::json& value() const;
    nlohmann::json& operator*() { return value(); }
    const nlohmann::json& operator*() const { return value(); }
    nlohmann::json* operator->() { return &value(); }
    const nlohmann::json* operator->() const { return &value(); }

private:
    std::unique_ptr<nlohmann::json> held_;
};

namespace Particles {

/// The member `key` of `value` when `value` is an object and that member is a
/// string; `fallback` in every other case. Never fails.
std::string jsonString(const nlohmann::json& value, const std::string& key, const std::string& fallback);

/// Four floats from a JSON value: a number (not a boolean) fills all four; an
/// array replaces the fallback's components in order by its first four
/// entries, each entry that is a number replacing its component; anything
/// else gives the fallback. Never fails.
glm::vec4 jsonVec4(const nlohmann::json& value, const glm::vec4& fallback);

/// Truncates towards zero and clamps to low .. high, in floating point
/// before any integer conversion; NaN gives `low`.
std::int32_t clampToInt(double value, std::int32_t low, std::int32_t high);

/// How deeply arrays and objects nest in `value` (a scalar is 0, an empty
/// object 1). Iterative: safe for values of any depth.
int jsonDepth(const nlohmann::json& value);

} // namespace Particles
