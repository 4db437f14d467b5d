// Reading cooked textures.
//
// The reader walks the level records in order and copies each level's bytes into the record once; levels stay in
// their stored encoding so that block-compressed levels go to the GPU as they are. Every size is checked against
// the bytes that back it before anything is allocated, and every side of a level must lie in 1..16384, so a level's
// size in bytes never wraps and a decoder sized from it never runs past the data.

#include "files/cook/TextureFile.h"

#include <cstring>

namespace Cook {
namespace {

uint32_t readU32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

int32_t readI32(const uint8_t* at) {
    return int32_t(readU32(at));
}

float readF32(const uint8_t* at) {
    const uint32_t bits = readU32(at);
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

bool fail(std::string* error, const char* message) {
    if (error)
        *error = message;
    return false;
}

bool sideValid(int32_t side) {
    return side >= 1 && side <= kMaxTextureSide;
}

} // namespace

const char* textureFormatName(uint32_t format) {
    switch (format) {
    case FormatBC1:
        return "BC1";
    case FormatBC3:
        return "BC3";
    case FormatBC4:
        return "BC4";
    case FormatBC5:
        return "BC5";
    case FormatBC7:
        return "BC7";
    default:
        return "RGBA8";
    }
}

bool textureFormatKnown(uint32_t format) {
    return format == FormatRGBA8 || format == FormatBC1 || format == FormatBC3 || format == FormatBC4 ||
           format == FormatBC5 || format == FormatBC7;
}

uint64_t levelByteCount(uint32_t format, int64_t width, int64_t height) {
    if (width < 1 || height < 1)
        return 0;
    if (format == FormatRGBA8)
        return uint64_t(width) * uint64_t(height) * 4u;
    const uint64_t blocks = uint64_t((width + 3) / 4) * uint64_t((height + 3) / 4);
    const uint64_t blockBytes = (format == FormatBC1 || format == FormatBC4) ? 8u : 16u;
    return blocks * blockBytes;
}

bool readCookedTexture(const uint8_t* bytes, size_t size, CookedTexture& texture, std::string* error) {
    if (!bytes || size < kTextureHeaderBytes + 4 || std::memcmp(bytes, "KTEX", 4) != 0)
        return fail(error, "not a cooked texture");
    if (readU32(bytes + 4) != kTextureVersion)
        return fail(error, "a cooked texture of another version");
    texture.width = readI32(bytes + 8);
    texture.height = readI32(bytes + 12);
    const int32_t levelCount = readI32(bytes + 16);
    texture.format = readU32(bytes + 20);
    const uint32_t flags = readU32(bytes + 24);
    texture.srgb = (flags & FlagSrgb) != 0;
    texture.masked = (flags & FlagMasked) != 0;
    texture.normalMap = (flags & FlagNormalMap) != 0;
    texture.hasAlpha = (flags & FlagHasAlpha) != 0;
    for (int c = 0; c < 3; ++c)
        texture.averageColour[c] = readF32(bytes + 28 + 4 * c);
    if (!sideValid(texture.width) || !sideValid(texture.height) || levelCount < 1 || levelCount > kMaxTextureLevels ||
        !textureFormatKnown(texture.format))
        return fail(error, "a damaged cooked texture");

    texture.levels.clear();
    size_t position = kTextureHeaderBytes;
    for (int32_t i = 0; i < levelCount; ++i) {
        if (size - position < kLevelHeadBytes)
            return fail(error, "a damaged cooked texture (a level)");
        const int32_t width = readI32(bytes + position);
        const int32_t height = readI32(bytes + position + 4);
        const uint32_t byteCount = readU32(bytes + position + 8);
        position += kLevelHeadBytes;
        if (!sideValid(width) || !sideValid(height) || byteCount != levelByteCount(texture.format, width, height) ||
            byteCount > size - position)
            return fail(error, "a damaged cooked texture (a level)");
        CookedLevel level;
        level.width = width;
        level.height = height;
        level.bytes.assign(bytes + position, bytes + position + byteCount);
        texture.levels.push_back(std::move(level));
        position += byteCount;
    }
    return true;
}

} // namespace Cook
