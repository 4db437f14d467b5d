#pragma once
/// The painted textures of the procedural trees: a repeating bark texture and an alpha-cut card texture (a twig
/// with leaves, or a stem with needles) per species, painted on the CPU at 256 x 256 with 2 x 2 samples a pixel and
/// uploaded as sRGB with a mip chain whose alpha keeps level 0's coverage.
///
/// The painters are pure functions of their inputs; `uploadTexture` and the two `paint...Texture` functions make GL
/// textures, run on the thread that owns the GL context, and record every name they make so that
/// `Trees::releaseAll` can delete them all at once.

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace Trees {

constexpr int kTextureSide = 256;

/// Tileable value noise in [0, 1]: lattice values hashed from the wrapped lattice point and `seed`, blended with
/// a smooth step. Sampled over x in [0, periodX) it repeats seamlessly (and likewise y).
float tileNoise(float x, float y, int periodX, int periodY, std::uint32_t seed);

/// 256² pixels (red, green, blue, alpha as sRGB values 0..1), row 0 first, i.e. the texture's v = 0 edge.
using Pixels = std::vector<glm::vec4>;

/// The oak's and the pine's furrowed bark: `firstSeed` seeds the coarse furrow noise, `base` is the bark colour.
Pixels paintNoiseBark(std::uint32_t firstSeed, const glm::vec3& base);
/// The birch's white bark with dark lenticel marks.
Pixels paintBirchBark();
/// A twig of eleven leaves on a stem, transparent around them, coloured from `leafColour`.
Pixels paintLeafPixels(const glm::vec3& leafColour, std::uint32_t seed);
/// A stem with 70 pairs of needles.
Pixels paintNeedlePixels(std::uint32_t seed);

/// The bytes of every mip level (256² down to 1 x 1, RGBA), made as `uploadTexture` uploads them: for cards, each
/// level's alpha is scaled so that as many pixels pass the 0.5 cutoff as on level 0.
std::vector<std::vector<std::uint8_t>> mipLevels(const Pixels& pixels, bool cards);

/// Uploads the levels as an sRGB texture (trilinear; cards clamp with a level-of-detail bias of -1, bark repeats),
/// records its name and returns it.
std::uint32_t uploadTexture(const Pixels& pixels, bool cards);
std::uint32_t paintLeafTexture(const glm::vec3& leafColour, std::uint32_t seed);
std::uint32_t paintNeedleTexture(std::uint32_t seed);

/// Deletes every texture recorded by `uploadTexture` with one call and forgets the names.
void releaseTextures();

} // namespace Trees
