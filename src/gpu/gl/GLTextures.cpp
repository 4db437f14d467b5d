// GL textures and the texture quality settings.
//
// Every trilinear texture made by createTexture is remembered by name, so
// that a change of the anisotropy level or the LOD bias reaches all of them.
// The registry holds plain names: deleting a texture does not tell it, so it
// tolerates stale and duplicate entries and prunes them at every re-apply
// (a name that is no longer a texture, or no longer trilinear, drops out
// there without any GL state being set for it). Owners that follow the
// release order forget their names first.
//
// The anisotropy levels map to a maximum anisotropy and a LOD offset that
// also blurs the two lowest levels a little; the global LOD bias comes on top
// (the renderer sets it from its render scale).

#include "gpu/gl/GLTextures.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace GL {

namespace {

constexpr float MaximumAnisotropy[4] = {1.0f, 4.0f, 8.0f, 16.0f};
constexpr float LodOffset[4] = {1.0f, 0.35f, 0.0f, 0.0f};

struct SamplingState {
    int level = 2;
    float bias = 0.0f;
    std::vector<uint32_t> registry;
};

SamplingState& sampling() {
    static SamplingState state;
    return state;
}

bool canClear() {
    return glad_glClearTexImage != nullptr;
}

/// Clears one level by the format rules; false for depth-stencil.
bool clearLevel(uint32_t texture, int level, uint32_t format) {
    switch (format) {
    case GL_DEPTH_COMPONENT: {
        const float one = 1.0f;
        glClearTexImage(texture, level, GL_DEPTH_COMPONENT, GL_FLOAT, &one);
        return true;
    }
    case GL_RED_INTEGER:
    case GL_RG_INTEGER:
    case GL_RGB_INTEGER:
    case GL_RGBA_INTEGER:
        glClearTexImage(texture, level, format, GL_UNSIGNED_INT, nullptr);
        return true;
    case GL_DEPTH_STENCIL:
        return false;
    default:
        glClearTexImage(texture, level, GL_RGBA, GL_FLOAT, nullptr);
        return true;
    }
}

} // namespace

bool tryOff(char letter) {
    static const std::string letters = [] {
        const char* value = std::getenv("KELMOR_GL_TRY");
        return std::string(value ? value : "");
    }();
    return !letters.empty() && letters.find(letter) != std::string::npos;
}

uint32_t createTexture(int width, int height, uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t filter,
                       uint32_t wrap, const void* data) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), width, height, 0, format, type, data);
    if (!data && texture != 0 && canClear() && !tryOff('z'))
        clearLevel(texture, 0, format);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLint(filter));
    if (filter != GL_LINEAR_MIPMAP_LINEAR) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLint(filter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
        return texture;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLint(wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLint(wrap));
    sampling().registry.push_back(texture);
    applySampling(sampling().level);
    return texture;
}

bool clearTexture(uint32_t texture, int levels, uint32_t format) {
    if (texture == 0 || !canClear() || tryOff('z'))
        return false;
    if (levels < 1)
        return true;
    if (format == GL_DEPTH_STENCIL)
        return false;
    for (int level = 0; level < levels; ++level)
        clearLevel(texture, level, format);
    return true;
}

void setAnisotropyLevel(int level) {
    level = std::clamp(level, 0, 3);
    if (level == sampling().level)
        return;
    sampling().level = level;
    reapplySampling();
}

int anisotropyLevel() {
    return sampling().level;
}

void setLodBias(float bias) {
    if (std::fabs(bias - sampling().bias) < 1e-4f)
        return;
    sampling().bias = bias;
    reapplySampling();
}

float lodBias() {
    return sampling().bias;
}

void forgetTexture(uint32_t texture) {
    if (texture == 0)
        return;
    std::vector<uint32_t>& registry = sampling().registry;
    registry.erase(std::remove(registry.begin(), registry.end(), texture), registry.end());
}

size_t mipmappedTextureCount() {
    return sampling().registry.size();
}

void applySampling(int level) {
    level = std::clamp(level, 0, 3);
    GLfloat maximum = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &maximum);
    if (glGetError() != GL_NO_ERROR)
        maximum = 1.0f;
    else if (maximum > 1.0f)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, std::min(maximum, MaximumAnisotropy[level]));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_LOD_BIAS, LodOffset[level] + sampling().bias);
}

void reapplySampling() {
    std::vector<uint32_t>& registry = sampling().registry;
    std::sort(registry.begin(), registry.end());
    registry.erase(std::unique(registry.begin(), registry.end()), registry.end());
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    size_t kept = 0;
    for (uint32_t texture : registry) {
        if (!glIsTexture(texture))
            continue;
        glBindTexture(GL_TEXTURE_2D, texture);
        if (glGetError() != GL_NO_ERROR)
            continue;
        GLint filter = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        if (filter != GL_LINEAR_MIPMAP_LINEAR)
            continue;
        applySampling(sampling().level);
        registry[kept++] = texture;
    }
    registry.resize(kept);
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace GL
