// Cooked pictures: decoding cooked levels to pixels.
//
// The reader of cooked textures has already checked that every level's bytes match its size, so the block
// decoders get exactly the blocks they read. A two-channel BC5 level is a normal map: its third channel is rebuilt
// from the unit length of the normal, with 128 (a flat z of 0) where x and y alone already reach it.

#include "files/cook/CookedPicture.h"

#include "files/cook/CookedContent.h"
#include "files/cook/TextureFile.h"

#include "files/codec/texture/BlockDecode.h"

#include "files/pak/Pak.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace Cook {
namespace {

uint8_t normalZ(uint8_t red, uint8_t green) {
    const double x = red / 127.5 - 1.0;
    const double y = green / 127.5 - 1.0;
    const double s = 1.0 - x * x - y * y;
    if (!(s > 0.0))
        return 128;
    return uint8_t(std::floor((std::sqrt(s) * 0.5 + 0.5) * 255.0 + 0.5));
}

/// The level decoded into words (blue, green, red, alpha from the lowest byte); false for RGBA8 or a failure.
bool decodeWords(const CookedTexture& texture, const CookedLevel& level, std::vector<uint32_t>& words) {
    words.assign(size_t(level.width) * size_t(level.height), 0xff000000u);
    const uint8_t* blocks = level.bytes.data();
    switch (texture.format) {
    case FormatBC1:
        return Textures::decodeBC1Image(blocks, level.width, level.height, words.data());
    case FormatBC3:
        return Textures::decodeBC3Image(blocks, level.width, level.height, words.data());
    case FormatBC4:
        return Textures::decodeBC4Image(blocks, level.width, level.height, words.data());
    case FormatBC5:
        return Textures::decodeBC5Image(blocks, level.width, level.height, words.data());
    case FormatBC7:
        return Textures::decodeBC7Image(blocks, level.width, level.height, words.data());
    default:
        return false;
    }
}

} // namespace

unsigned char* decodeCookedPicture(const CookedTexture& texture, int level, int* width, int* height, int channels) {
    if (channels != 3 && channels != 4)
        return nullptr;
    if (level < 0 || size_t(level) >= texture.levels.size())
        return nullptr;
    const CookedLevel& source = texture.levels[size_t(level)];
    if (source.width < 1 || source.height < 1 ||
        source.bytes.size() != levelByteCount(texture.format, source.width, source.height))
        return nullptr;
    if (width)
        *width = source.width;
    if (height)
        *height = source.height;
    const size_t count = size_t(source.width) * size_t(source.height);
    auto* out = static_cast<unsigned char*>(std::malloc(count * size_t(channels)));
    if (!out)
        return nullptr;
    if (texture.format == FormatRGBA8) {
        for (size_t i = 0; i < count; ++i)
            std::memcpy(out + i * size_t(channels), source.bytes.data() + i * 4, size_t(channels));
        return out;
    }
    std::vector<uint32_t> words;
    try {
        if (!decodeWords(texture, source, words)) {
            std::free(out);
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        std::free(out);
        return nullptr;
    }
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = words[i];
        const uint8_t blue = uint8_t(word);
        const uint8_t green = uint8_t(word >> 8);
        const uint8_t red = uint8_t(word >> 16);
        const uint8_t alpha = uint8_t(word >> 24);
        uint8_t pixel[4] = {red, green, blue, alpha};
        if (texture.format == FormatBC4) {
            pixel[1] = pixel[2] = red;
        } else if (texture.format == FormatBC5) {
            pixel[2] = normalZ(red, green);
            pixel[3] = 255;
        }
        std::memcpy(out + i * size_t(channels), pixel, size_t(channels));
    }
    return out;
}

unsigned char* decodeCookedLevel(const CookedTexture& texture, int level, int* width, int* height) {
    return decodeCookedPicture(texture, level, width, height, 4);
}

unsigned char* readCookedPicture(const std::string& path, int* width, int* height, int wantedChannels) {
    if (!cookedContentEnabled())
        return nullptr;
    const std::string cooked = cookedPathFor(path, ".ktex");
    if (cooked.empty())
        return nullptr;
    std::string bytes;
    if (!Pak::readFile(cooked, bytes))
        return nullptr;
    CookedTexture texture;
    try {
        if (!readCookedTexture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), texture))
            return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return decodeCookedPicture(texture, 0, width, height, wantedChannels);
}

} // namespace Cook
