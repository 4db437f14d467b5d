// Cooked textures on the card.
//
// A cooked texture carries its whole chain already encoded, so the usual road is to hand the stored levels to the
// upload untouched: no decode, no mip building at load time. Decoding is only the fallback, for a card without the
// format or with block compression switched off (every stored level decoded to RGBA8, the chain kept), and for a
// caller that asks for other sRGB or alpha-test flags than the cook used (level 0 decoded and uploaded as a new
// picture, whose chain the upload builds).

#include "assets/texture/CookedTexture.h"

#include "core/Log.h"
#include "assets/texture/TextureUpload.h"
#include "files/cook/CookedContent.h"
#include "files/cook/CookedPicture.h"
#include "files/cook/TextureFile.h"
#include "files/pak/Pak.h"

#include <glad/gl.h>

#include <cstdlib>
#include <new>

namespace Cook {
namespace {

uint32_t internalFormatOf(uint32_t format, bool srgb) {
    switch (format) {
    case FormatBC1:
        return srgb ? GL_COMPRESSED_SRGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
    case FormatBC3:
        return srgb ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    case FormatBC4:
        return GL_COMPRESSED_RED_RGTC1;
    case FormatBC5:
        return GL_COMPRESSED_RG_RGTC2;
    case FormatBC7:
        return srgb ? GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM : GL_COMPRESSED_RGBA_BPTC_UNORM;
    default:
        return srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8;
    }
}

/// Level `index` decoded into a chain level; false when it cannot be decoded.
bool decodeInto(const CookedTexture& texture, int index, TextureLevel& out) {
    int width = 0;
    int height = 0;
    unsigned char* pixels = decodeCookedLevel(texture, index, &width, &height);
    if (!pixels)
        return false;
    out.width = width;
    out.height = height;
    out.data.assign(pixels, pixels + size_t(width) * size_t(height) * 4);
    std::free(pixels);
    return true;
}

} // namespace

uint32_t createCookedGLTexture(const CookedTexture& texture, bool srgb, bool masked) {
    if (texture.levels.empty())
        return 0;
    if (srgb != texture.srgb || masked != texture.masked) {
        int width = 0;
        int height = 0;
        unsigned char* pixels = decodeCookedLevel(texture, 0, &width, &height);
        if (!pixels)
            return 0;
        const uint32_t name = Textures::upload(pixels, width, height, srgb, masked, 0.5f);
        std::free(pixels);
        return name;
    }
    const uint32_t internalFormat = internalFormatOf(texture.format, texture.srgb);
    const bool stored = texture.format == FormatRGBA8 ||
                        (Textures::compressionEnabled() && Textures::cookedFormatSupported(internalFormat));
    TextureChain chain;
    chain.reserve(texture.levels.size());
    if (stored) {
        for (const CookedLevel& level : texture.levels)
            chain.push_back(TextureLevel{level.width, level.height, level.bytes});
        const uint32_t name = Textures::uploadLevels(std::move(chain), internalFormat, texture.format != FormatRGBA8);
        if (name != 0 && texture.format == FormatBC4) {
            GLint previous = 0;
            glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_RED);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
            glBindTexture(GL_TEXTURE_2D, GLuint(previous));
        }
        return name;
    }
    for (size_t i = 0; i < texture.levels.size(); ++i) {
        TextureLevel level;
        if (!decodeInto(texture, int(i), level))
            return 0;
        chain.push_back(std::move(level));
    }
    return Textures::uploadLevels(std::move(chain), texture.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, false);
}

uint32_t loadCookedTexture(const std::string& path, bool srgb, bool masked, float* averageColour) {
    if (!cookedContentEnabled())
        return 0;
    const std::string cooked = cookedPathFor(path, ".ktex");
    if (cooked.empty())
        return 0;
    std::string bytes;
    if (!Pak::readFile(cooked, bytes))
        return 0;
    CookedTexture texture;
    std::string error;
    bool read = false;
    try {
        read = readCookedTexture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), texture, &error);
    } catch (const std::bad_alloc&) {
        error = "it does not fit in memory";
    }
    if (!read) {
        Log::print(1, "LogAsset", "Cooked texture %s: %s (the source is read instead)", cooked.c_str(), error.c_str());
        return 0;
    }
    if (averageColour) {
        for (int c = 0; c < 3; ++c)
            averageColour[c] = texture.averageColour[c];
    }
    const uint32_t name = createCookedGLTexture(texture, srgb, masked);
    if (name != 0)
        Log::print(0, "LogAsset", "Texture %s: %dx%d, cooked %s, %zu mips", path.c_str(), texture.width, texture.height,
                   textureFormatName(texture.format), texture.levels.size());
    return name;
}

} // namespace Cook
