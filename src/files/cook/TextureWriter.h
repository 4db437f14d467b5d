#pragma once
/// The cooked texture writer: an RGBA8 picture becomes the bytes of a .ktex file (TextureFile.h) with its whole mip
/// chain encoded in the format that the picture's role and the project's cook settings choose, plus the block
/// encoders the writer owns (BC4, BC5 and BC7 in mode 6; BC1 and BC3 come from the texture codecs).
///
/// Every table and buffer belongs to one call: cook workers run the writer on many threads at once.

#include <cstdint>
#include <string>

namespace Cook {

struct Settings;

/// What a picture is for; any other value behaves as a mask.
enum TextureRole : int32_t {
    RoleColour = 0,
    RoleNormal = 1,
    RoleData = 2,
    RoleMask = 3,
};

/// The best candidate kept while one BC7 block is encoded.
struct BC7Fit {
    int32_t q0[4] = {0, 0, 0, 0}; ///< 7-bit endpoint, red green blue alpha
    int32_t q1[4] = {0, 0, 0, 0};
    int32_t p0 = 1; ///< p-bits
    int32_t p1 = 1;
    uint8_t indices[16] = {}; ///< 4-bit palette index per pixel, block order
    double error = 1e30; ///< summed squared error
};

/// The .ktex bytes of the picture (`width` × `height` RGBA8 pixels, rows first to last), or an empty string when a
/// side is below 1 or above 16384, or the pixels are null. Colour pictures with `srgb` are averaged and
/// mip-mapped in linear light; `masked` keeps alpha coverage at `alphaCutoff` down the chain. The result is read
/// back before it is returned: the writer never hands out a file the reader refuses.
std::string writeCookedTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t role, bool masked,
                               const Settings& settings, bool srgb, float alphaCutoff);

/// The format code the writer chooses for a role (`hasAlpha`: some pixel of level 0 has alpha below 255).
uint32_t chooseTextureFormat(int32_t role, const Settings& settings, bool hasAlpha);

/// One BC4 (unsigned) block of 16 values, the first endpoint the larger.
void encodeBC4Block(const uint8_t values[16], uint8_t out[8]);
/// The BC4 block of one channel (clamped to 0..3) of 16 RGBA8 pixels.
void encodeBC4Channel(const uint8_t pixels[64], int channel, uint8_t out[8]);
/// BC4 of red, then BC4 of green.
void encodeBC5Block(const uint8_t pixels[64], uint8_t out[16]);
/// One BC7 block in mode 6 (one subset, 7-bit RGBA endpoints with a p-bit each, 4-bit indices).
void encodeBC7Block(const uint8_t pixels[64], uint8_t out[16]);
/// Quantises the float endpoints `e0`, `e1` (0..255) for each p-bit pair tried (only (1, 1) when `opaque`), picks
/// each pixel's nearest palette entry and keeps the candidate in `best` when its error is lower.
void fitBC7Mode6(const float e0[4], const float e1[4], const float pixels[16][4], bool opaque, BC7Fit& best);

} // namespace Cook
