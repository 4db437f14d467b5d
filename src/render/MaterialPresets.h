#pragma once
/// The nine starter surfaces that need no image files (Bricks, Concrete, ...):
/// deterministic pattern functions of the texture coordinate, and the bake
/// that samples one on a 512 x 512 grid into albedo, normal and ORM textures.
/// The patterns are pure and may run on any thread; `Materials::bakePreset`
/// needs the current GL context.

#include "render/Materials.h"

#include <memory>
#include <optional>
#include <string>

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

namespace Materials {

/// Bakes `pattern` into a new record holding `name`, the three textures and
/// the average albedo; the caller owns the record and its textures
/// (the material library keeps them until its clear).
std::unique_ptr<SurfaceTextures> bakePreset(const std::string& name, PresetPattern pattern, float normalStrength);

} // namespace Materials
