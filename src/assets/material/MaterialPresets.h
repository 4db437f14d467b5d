#pragma once
/// The nine starter surfaces that need no image files (Bricks, Concrete, ...):
/// deterministic pattern functions of the texture coordinate, and the bake
/// that samples one on a 512 x 512 grid into albedo, normal and ORM textures.
/// The patterns are pure and may run on any thread; `Materials::bakePreset`
/// needs the current GL context.

#include "assets/material/Materials.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The value of a pattern at one texture coordinate.
struct PresetSample {
    float red = 0.0f; ///< linear albedo, nominally 0..1
    float green = 0.0f;
    float blue = 0.0f;
    float height = 0.0f; ///< nominally 0..1.1
    float roughness = 0.0f;
    float metallic = 0.0f;
};

/// A pattern: (u, v) to its sample. Texel column x maps to u, row y to v.
using PresetPattern = PresetSample (*)(float u, float v);

/// A preset's pattern and the normal strength used when baking it.
struct Preset {
    PresetPattern pattern = nullptr;
    float normalStrength = 1.0f;
};

/// The preset of one of the nine names (exact, case-sensitive); empty for any
/// other name.
std::optional<Preset> makePreset(const std::string& name);

/// The noise functions the patterns are made of, and the bake's CPU half.
/// All single-precision and 32-bit wrapping integer arithmetic, so the
/// results are the same on every machine.
namespace MaterialPresets {

/// Side of the baked textures, in texels.
constexpr int BakeSize = 512;

/// A hash of a lattice point to 0..1 (24 bits of it).
float hash01(int32_t x, int32_t y, uint32_t seed);

/// Smoothly interpolated lattice noise in 0..1 that repeats every `period`
/// units (period > 0) in both axes; at an integer point (x, y) it is
/// hash01(x mod period, y mod period, seed).
float valueNoise(float x, float y, int period, uint32_t seed);

/// The three baked textures of a pattern, RGBA8 texels, row 0 first, and the
/// linear average of the albedo.
struct PresetTexels {
    std::vector<uint8_t> albedo; ///< sRGB-encoded colour, alpha 255
    std::vector<uint8_t> normal; ///< tangent-space normal from the height, 0..255 for -1..1
    std::vector<uint8_t> orm; ///< occlusion from the height, roughness, metallic
    float averageColor[3] = {0.5f, 0.5f, 0.5f};
};

/// Samples `pattern` at the centres of a BakeSize x BakeSize grid and turns
/// the samples into texels (neighbours wrap around the edges). Any thread.
PresetTexels bakeTexels(PresetPattern pattern, float normalStrength);

} // namespace MaterialPresets

namespace Materials {

/// Bakes `pattern` into a new record holding `name`, the three textures and
/// the average albedo; the caller owns the record and its textures
/// (the material library keeps them until its clear).
std::unique_ptr<SurfaceTextures> bakePreset(const std::string& name, PresetPattern pattern, float normalStrength);

} // namespace Materials
