#pragma once
/// The particle runtime's random numbers: one 32-bit linear congruential
/// generator per particle system, shared by its emitters in emitter order.
/// The draw order is part of the behaviour (replays and the tests depend on
/// it). Pure functions on a caller-owned state; any thread.

#include <glm/vec3.hpp>

#include <cstdint>

namespace Particles {

/// One draw: state = state * 1664525 + 1013904223 (mod 2^32); returns
/// (state >> 8) / 2^24, in [0, 1).
inline float randomUnit(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
}

/// Three draws d1, d2, d3 giving (2u(d3) - 1, 2u(d2) - 1, 2u(d1) - 1): z takes
/// the first draw, x the last. Each component lies in [-1, 1).
inline glm::vec3 randomCube(std::uint32_t& state) {
    const float z = 2.0f * randomUnit(state) - 1.0f;
    const float y = 2.0f * randomUnit(state) - 1.0f;
    const float x = 2.0f * randomUnit(state) - 1.0f;
    return {x, y, z};
}

} // namespace Particles
