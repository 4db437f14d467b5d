#pragma once
/// The built-in decals and their atlas: six named patterns ("Puddle", "Cracks", "Leaves", "Dirt", "Graffiti",
/// "Arrow", in layer order) baked into two 512 x 512 layered textures that the renderers sample by layer index: an
/// albedo array (sRGB colour, coverage in alpha) and a surface array (normal x and y around 128, roughness,
/// wetness).
///
/// The atlas is baked on the first call of either atlas function and kept until `releaseAtlas`; everything that
/// touches textures runs on the thread that owns the GL context. `layerOf` and `names` only read the name list and
/// may be called from any thread.

#include <cstdint>
#include <string>
#include <vector>

struct SceneHooks;

namespace Decals {

constexpr int kAtlasSide = 512;

/// The built-in decal names in layer order (made once, kept to the end of the process).
const std::vector<std::string>& names();

/// The layer of a built-in decal name, compared exactly (letter case included); -1 for any other text. Never bakes.
int layerOf(const std::string& type);

/// The GL names of the two arrays, baking both first when the asked one is not baked.
std::uint32_t albedoAtlas();
std::uint32_t surfaceAtlas();

/// Bakes both arrays and keeps their names (arrays made earlier are not deleted); logs "Decal atlas baked".
void build();

/// Deletes both arrays; the next atlas call bakes again.
void releaseAtlas();

/// A value 0..1 as an atlas byte: nearest(255 x clamp(t, 0, 1)), halves away from zero (NaN not allowed).
std::uint8_t encodeUnit(float t);

/// The bytes `build` uploads: layer after layer of 512 x 512 RGBA texels, rows in order of v.
void bakeLayers(std::vector<std::uint8_t>& albedo, std::vector<std::uint8_t>& surface);

/// Puts `layerOf` into the scene's decal check and `releaseAtlas` into its cache release. Start-up.
void registerSceneHooks(SceneHooks& hooks);

} // namespace Decals
