// Texture upload.
//
// A picture becomes a chain on the processor first, so the card never
// generates mip levels and every machine gets the same levels: colour
// averaged in linear light, alpha-tested pictures keeping their coverage.
// Colour textures (the sRGB ones) are then block-compressed level by level
// when the switch and the card allow it: BC1 for opaque pictures, BC3 as
// soon as one alpha of level 0 is below 255. Data textures (normal maps,
// masks) stay RGBA8: their channels do not survive a colour encoder.
//
// The texture is created 1×1 through GL::createTexture, which registers it
// for the anisotropy and LOD-bias settings, and is re-specified at once by
// texture streaming from its first level. Under a streaming budget a new
// texture starts at the largest level that still fits beside what is
// already resident, keeping at least its 6 smallest levels; streaming grows
// it later when it is drawn large.

#include "assets/texture/TextureUpload.h"

#include "core/Log.h"
#include "gpu/gl/GLTextures.h"
#include "assets/texture/TextureStreaming.h"
#include "files/codec/texture/BlockCompression.h"
#include "files/codec/texture/MipChain.h"

#include <glad/gl.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace Textures {

namespace {

enum class Decision { Undecided, No, Yes };

struct Switches {
    Decision compression = Decision::Undecided;
    Decision s3tc = Decision::Undecided;
    Decision rgtc = Decision::Undecided;
    Decision bptc = Decision::Undecided;
};

Switches& switches() {
    static Switches state;
    return state;
}

constexpr int MinimumStartLevels = 6;

/// The first chain level of a new texture under the streaming budget.
int firstLevel(const StreamedTexture& record) {
    const uint64_t budget = TextureStreaming::stats().budgetBytes;
    const int count = int(record.levels.size());
    if (budget == 0 || count <= MinimumStartLevels)
        return 0;
    const uint64_t resident = TextureStreaming::stats().residentBytes;
    for (int level = 0; level <= count - MinimumStartLevels; ++level) {
        if (resident + TextureStreaming::bytesFrom(record, level) <= budget)
            return level;
    }
    return count - MinimumStartLevels;
}

/// Steps 5 to 9 of an upload: the first level, the texture, the chain.
uint32_t createStreamed(StreamedTexture record, bool srgbStorage) {
    const int first = firstLevel(record);
    const uint32_t texture = GL::createTexture(1, 1, srgbStorage ? GL_SRGB8_ALPHA8 : GL_RGBA8, GL_RGBA,
                                               GL_UNSIGNED_BYTE, GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, nullptr);
    TextureStreaming::uploadChain(texture, record, first, false);
    record.targetLevel = record.residentLevel;
    record.lastRequestFrame = TextureStreaming::frameNumber();
    TextureStreaming::adopt(texture, std::move(record));
    return texture;
}

bool hasExtension(const char* name, int count) {
    for (int i = 0; i < count; ++i) {
        const auto* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

} // namespace

void release(uint32_t texture) {
    if (texture == 0)
        return;
    TextureStreaming::forget(texture);
    GL::forgetTexture(texture);
    GLuint name = texture;
    glDeleteTextures(1, &name);
}

uint32_t upload(const uint8_t* rgba, int width, int height, bool srgb, bool alphaTested, float alphaCutoff) {
    if (width <= 0 || height <= 0 || !rgba)
        return 0;
    StreamedTexture record;
    record.levels = buildMipChain(rgba, width, height, srgb, alphaTested, alphaCutoff);
    bool hasAlpha = false;
    const std::vector<uint8_t>& top = record.levels[0].data;
    for (size_t i = 3; i < top.size() && !hasAlpha; i += 4)
        hasAlpha = top[i] != 255;

    record.internalFormat = GL_RGBA8;
    if (srgb) {
        record.internalFormat = GL_SRGB8_ALPHA8;
        if (compressionEnabled() && s3tcSupported()) {
            const BlockFormat format = hasAlpha ? BlockFormat::BC3 : BlockFormat::BC1;
            for (TextureLevel& level : record.levels)
                level.data = compressLevel(level.width, level.height, level.data.data(), format);
            record.compressed = true;
            record.internalFormat =
                hasAlpha ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT : GL_COMPRESSED_SRGB_S3TC_DXT1_EXT;
        }
    }
    return createStreamed(std::move(record), srgb);
}

uint32_t uploadLevels(TextureChain chain, uint32_t internalFormat, bool compressed) {
    if (chain.empty() || chain[0].width <= 0 || chain[0].height <= 0)
        return 0;
    StreamedTexture record;
    record.levels = std::move(chain);
    record.internalFormat = internalFormat;
    record.compressed = compressed;
    return createStreamed(std::move(record), false);
}

bool compressionFromEnv() {
    const char* value = std::getenv("KELMOR_TEXTURE_COMPRESSION");
    if (!value || !*value)
        return true;
    for (const char* off : {"0", "off", "OFF", "false"}) {
        if (std::strcmp(value, off) == 0)
            return false;
    }
    return true;
}

void setCompression(bool wanted) {
    const char* value = std::getenv("KELMOR_TEXTURE_COMPRESSION");
    if (value && *value)
        wanted = compressionFromEnv();
    switches().compression = wanted ? Decision::Yes : Decision::No;
}

bool compressionEnabled() {
    if (switches().compression == Decision::Undecided)
        switches().compression = compressionFromEnv() ? Decision::Yes : Decision::No;
    return switches().compression == Decision::Yes;
}

bool detectS3tc() {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    bool offered = false;
    if (count > 0) {
        offered =
            hasExtension("GL_EXT_texture_compression_s3tc", count) &&
            (hasExtension("GL_EXT_texture_sRGB", count) || hasExtension("GL_EXT_texture_compression_s3tc_srgb", count));
    }
    switches().s3tc = offered ? Decision::Yes : Decision::No;
    Log::print(0, "LogRender", "Texture compression (BC1 / BC3): %s",
               offered ? "offered by the card" : "not offered by the card: textures stay RGBA8");
    return offered;
}

bool s3tcSupported() {
    if (switches().s3tc == Decision::Undecided)
        return detectS3tc();
    return switches().s3tc == Decision::Yes;
}

bool cookedFormatSupported(uint32_t internalFormat) {
    if (internalFormat == GL_RGBA8 || internalFormat == GL_SRGB8_ALPHA8)
        return true;
    Switches& s = switches();
    if (s.rgtc == Decision::Undecided || s.bptc == Decision::Undecided) {
        const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        const bool es = version && std::strstr(version, "OpenGL ES");
        GLint major = 0, minor = 0, count = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        const bool desktop42 = !es && (major > 4 || (major == 4 && minor >= 2));
        bool rgtc = false;
        bool bptc = false;
        if (count <= 0) {
            rgtc = !es && major > 2;
            bptc = desktop42;
        } else {
            rgtc = hasExtension("GL_ARB_texture_compression_rgtc", count) ||
                   hasExtension("GL_EXT_texture_compression_rgtc", count) || (!es && major >= 3);
            bptc = hasExtension("GL_ARB_texture_compression_bptc", count) ||
                   hasExtension("GL_EXT_texture_compression_bptc", count) || desktop42;
        }
        s.rgtc = rgtc ? Decision::Yes : Decision::No;
        s.bptc = bptc ? Decision::Yes : Decision::No;
        Log::print(0, "LogRender", "Cooked texture formats on this card: BC1/BC3 %s, BC4/BC5 %s, BC7 %s",
                   s3tcSupported() ? "yes" : "no", rgtc ? "yes" : "no", bptc ? "yes" : "no");
    }
    switch (internalFormat) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT:
        return s3tcSupported();
    case GL_COMPRESSED_RED_RGTC1:
    case GL_COMPRESSED_RG_RGTC2:
        return s.rgtc == Decision::Yes;
    case GL_COMPRESSED_RGBA_BPTC_UNORM:
    case GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM:
        return s.bptc == Decision::Yes;
    default:
        return false;
    }
}

} // namespace Textures
