#pragma once
/// Small helpers that the match's network code shares (input wire form, events, snapshot, client frame): the
/// movement byte, non-negative counts as varints and the visible flag of a match model. Plain functions.

#include "core/netcodec/NetCodec.h"
#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

class Scene;

namespace tavrok::online {

/// 100 + 100 x value clamped to -1..1, rounded (0..200); a non-finite value is 100.
inline std::uint8_t movementByte(float value) {
    const float clamped = std::isfinite(value) ? std::clamp(value, -1.0f, 1.0f) : 0.0f;
    return static_cast<std::uint8_t>(std::lround(100.0f + 100.0f * clamped));
}

/// The value of a movement byte: (byte - 100) / 100.
inline float movementValue(std::uint8_t byte) {
    return (static_cast<float>(byte) - 100.0f) / 100.0f;
}

/// A count for the wire: negative values travel as 0.
inline std::uint64_t countOf(int value) {
    return value < 0 ? 0u : static_cast<std::uint64_t>(value);
}

/// A count read as a varint, capped at the largest int.
inline int readCount(Net::Reader& reader) {
    return static_cast<int>(std::min<std::uint64_t>(reader.varint(), INT32_MAX));
}

/// The visible flag of an entity's mesh (skeletal, else static); false for an invalid entity.
bool modelShown(const Scene* scene, entt::entity entity);
/// Sets the visible flag of an entity's meshes when the entity is valid.
void showModel(Scene* scene, entt::entity entity, bool visible);

} // namespace tavrok::online
