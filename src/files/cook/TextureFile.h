#pragma once
/// The cooked texture file (.ktex): a picture's whole mip chain in the GPU format chosen for its role, with its
/// average colour and four flags. Little-endian: a 44-byte header ("KTEX", version 1, level-0 width and height,
/// level count, format code, flags, average red, green, blue, a reserved word), then one record per level, largest
/// first: width, height, byte count, data.
///
/// `Cook::readCookedTexture` fills a `Cook::CookedTexture`; the writer lives in TextureWriter.h. Pure functions:
/// any thread, no shared state.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Cook {

/// Format codes of a cooked texture. 2, 6 and codes above 7 are not used.
enum TextureFormat : uint32_t {
    FormatRGBA8 = 0,
    FormatBC1 = 1,
    FormatBC3 = 3,
    FormatBC4 = 4,
    FormatBC5 = 5,
    FormatBC7 = 7,
};

/// Flag bits of the header.
enum TextureFlag : uint32_t {
    FlagSrgb = 1u << 0,
    FlagMasked = 1u << 1,
    FlagNormalMap = 1u << 2,
    FlagHasAlpha = 1u << 3,
};

constexpr uint32_t kTextureVersion = 1;
constexpr int32_t kMaxTextureSide = 16384; ///< pixels
constexpr int32_t kMaxTextureLevels = 16;
constexpr size_t kTextureHeaderBytes = 44;
constexpr size_t kLevelHeadBytes = 12;

/// One level; owns its bytes (exactly levelByteCount of them).
struct CookedLevel {
    int32_t width = 0; ///< pixels
    int32_t height = 0;
    std::vector<uint8_t> bytes;
};

struct CookedTexture {
    int32_t width = 0; ///< level 0, pixels
    int32_t height = 0;
    uint32_t format = FormatRGBA8; ///< a TextureFormat code
    bool srgb = false; ///< colour channels hold sRGB values
    bool masked = false; ///< alpha-tested; smaller levels keep level 0's alpha coverage
    bool normalMap = false;
    bool hasAlpha = false; ///< some pixel of level 0 has alpha below 255
    float averageColour[3] = {1.0f, 1.0f, 1.0f}; ///< mean of level 0 in linear light
    std::vector<CookedLevel> levels;
};

/// "BC1", "BC3", "BC4", "BC5", "BC7" for their codes, "RGBA8" for any other value.
const char* textureFormatName(uint32_t format);

/// True for the six codes in use.
bool textureFormatKnown(uint32_t format);

/// Bytes of one level of `format` and the given size (64 bits: no side can wrap it); 0 for a size below 1.
uint64_t levelByteCount(uint32_t format, int64_t width, int64_t height);

/// Reads the whole chain. On false `error` (when given) holds "not a cooked texture", "a cooked texture of another
/// version", "a damaged cooked texture" or "a damaged cooked texture (a level)", and `texture` is to be discarded.
/// Level records must have sides of 1..16384 and a byte count equal to their size; bytes after the last level are
/// ignored.
bool readCookedTexture(const uint8_t* bytes, size_t size, CookedTexture& texture, std::string* error = nullptr);

} // namespace Cook
