#pragma once
/// The six built-in decal patterns, painted procedurally texel by texel: a pattern is a pure function of a texel's
/// position (u, v), each in (0, 1), that gives the texel's colour, coverage, relief, roughness and wetness. The
/// decal atlas (Decals.h) evaluates them at every texel centre of its layers. Any thread: the painters share only
/// tables made once by thread-safe initialisation.

#include <cstdint>

namespace Decals {

/// What a pattern gives for one texel.
struct DecalTexel {
    float albedo[3] = {0.0f, 0.0f, 0.0f}; ///< linear colour
    float coverage = 0.0f; ///< how much of the decal's colour and roughness replaces the surface's
    float height = 0.0f; ///< relief; only its differences between neighbours are used (they become the normal)
    float roughness = 0.0f;
    float wetness = 0.0f; ///< how much the surface is water
};

/// The patterns' integer hash step and its mapping to [0, 1]; rnd(h) = unitFloat(hash(h)).
std::uint32_t hash(std::uint32_t h);
float unitFloat(std::uint32_t h);

/// Value noise in [0, 1]: hashed lattice corners blended with a smooth step; equal to the hashed corner at integer
/// points and continuous across cells.
float valueNoise(float x, float y, std::uint32_t seed);

/// The sum of `octaves` octaves of value noise (frequency doubling, weight halving, seeds seed, seed + 1, ...),
/// divided by the sum of the weights.
float fbm(float x, float y, std::uint32_t seed, int octaves);

DecalTexel paintPuddle(float u, float v);
DecalTexel paintCracks(float u, float v);
DecalTexel paintLeaves(float u, float v);
DecalTexel paintDirt(float u, float v);
DecalTexel paintGraffiti(float u, float v);
DecalTexel paintArrow(float u, float v);

} // namespace Decals
