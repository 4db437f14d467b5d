#pragma once
/// The generator's random stream: SplitMix64 with its own float and range helpers, so that every library version
/// and machine draws the same numbers (the standard library's distributions are not specified bit for bit).

#include <cstdint>

namespace GameGen {

class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    /// [0, 1) with 24 bits.
    float unit() { return float(next() >> 40) * (1.0f / 16777216.0f); }
    /// [low, high).
    float range(float low, float high) { return low + (high - low) * unit(); }
    /// [0, count).
    uint32_t below(uint32_t count) { return count == 0 ? 0 : uint32_t(next() % count); }

private:
    uint64_t state_;
};

/// A 32-bit hash of an integer lattice point and a seed, for value noise.
inline uint32_t hashPoint(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = seed ^ (uint32_t(x) * 0x8DA6B343u) ^ (uint32_t(y) * 0xD8163841u);
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    h ^= h >> 15;
    return h;
}

} // namespace GameGen
