#include "assets/particles/ParticleJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

const nlohmann::json& emptyObject() {
    static const nlohmann::json empty = nlohmann::json::object();
    return empty;
}

} // namespace

ParticleJson::ParticleJson() : held_(std::make_unique<nlohmann::json>(nlohmann::json::object())) {}

ParticleJson::ParticleJson(const nlohmann::json& value) : held_(std::make_unique<nlohmann::json>(value)) {}

ParticleJson::ParticleJson(const ParticleJson& other) : held_(std::make_unique<nlohmann::json>(other.value())) {}

ParticleJson::ParticleJson(ParticleJson&& other) noexcept = default;

ParticleJson& ParticleJson::operator=(const ParticleJson& other) {
    if (this != &other)
        held_ = std::make_unique<nlohmann::json>(other.value());
    return *this;
}

ParticleJson& ParticleJson::operator=(ParticleJson&& other) noexcept = default;

ParticleJson& ParticleJson::operator=(const nlohmann::json& value) {
    held_ = std::make_unique<nlohmann::json>(value);
    return *this;
}

ParticleJson::~ParticleJson() = default;

nlohmann::json& ParticleJson::value() {
    if (!held_)
        held_ = std::make_unique<nlohmann::json>(nlohmann::json::object());
    return *held_;
}

const nlohmann::json& ParticleJson::value() const {
    return held_ ? *held_ : emptyObject();
}

namespace Particles {

std::string jsonString(const nlohmann::json& value, const std::string& key, const std::string& fallback) {
    if (!value.is_object())
        return fallback;
    const auto member = value.find(key);
    if (member == value.end() || !member->is_string())
        return fallback;
    return member->get<std::string>();
}

glm::vec4 jsonVec4(const nlohmann::json& value, const glm::vec4& fallback) {
    if (value.is_number())
        return glm::vec4(Json::toFloat(value.get<double>()));
    glm::vec4 out = fallback;
    if (!value.is_array())
        return out;
    const std::size_t count = std::min<std::size_t>(value.size(), 4);
    for (std::size_t i = 0; i < count; ++i)
        if (value[i].is_number())
            out[static_cast<glm::length_t>(i)] = Json::toFloat(value[i].get<double>());
    return out;
}

std::int32_t clampToInt(double value, std::int32_t low, std::int32_t high) {
    if (std::isnan(value))
        return low;
    const double clamped = std::clamp(std::trunc(value), static_cast<double>(low), static_cast<double>(high));
    return static_cast<std::int32_t>(clamped);
}

int jsonDepth(const nlohmann::json& value) {
    // Each entry: a value and the depth at which it stands.
    std::vector<std::pair<const nlohmann::json*, int>> pending{{&value, 0}};
    int deepest = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (!node->is_structured())
            continue;
        deepest = std::max(deepest, depth + 1);
        for (const nlohmann::json& child : *node)
            if (child.is_structured())
                pending.emplace_back(&child, depth + 1);
    }
    return deepest;
}

} // namespace Particles
