// Texture caches and capture targets.
//
// Capture targets keep their GL texture for their whole life: a new size
// replaces the storage, never the id, so materials that took the id once stay
// valid. They are made here directly (not through GL::createTexture), so
// neither the anisotropy registry nor texture streaming knows them.
//
// The image cache decodes each (path, size) pair once and box-filters the
// picture into a size × size grid of linear colours; a failure is remembered
// as an empty grid, so a missing file is tried once until the clear.

#include "assets/texture/TextureCache.h"

#include "files/media/Picture.h"
#include "assets/Assets.h"
#include "gpu/gl/GLTextures.h"
#include "assets/texture/TextureStreaming.h"
#include "assets/texture/TextureUpload.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace Textures {

namespace {

constexpr int MaximumCaptureSide = 4096; // pixels
constexpr uint8_t FreshCaptureByte = 40; // dark translucent grey

struct Tables {
    std::unordered_map<std::string, CaptureTarget> captures;
    std::map<std::string, uint32_t> fileTextures;
    std::map<std::string, LinearColor> averages;
    std::map<std::string, std::vector<LinearColor>> images;
};

Tables& tables() {
    static Tables state;
    return state;
}

} // namespace

uint32_t captureTarget(const std::string& name, int width, int height) {
    const int w = std::clamp(width, 1, MaximumCaptureSide);
    const int h = std::clamp(height, 1, MaximumCaptureSide);
    CaptureTarget& target = tables().captures[name];
    if (target.texture == 0) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        target.texture = texture;
    } else if (target.width == w && target.height == h) {
        return target.texture;
    }
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, target.texture);
    const std::vector<uint8_t> fill(size_t(w) * size_t(h) * 4, FreshCaptureByte);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, fill.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    target.width = w;
    target.height = h;
    return target.texture;
}

uint32_t captureTexture(const std::string& name) {
    auto found = tables().captures.find(name);
    return found == tables().captures.end() ? 0 : found->second.texture;
}

void captureSize(const std::string& name, int& width, int& height) {
    auto found = tables().captures.find(name);
    width = found == tables().captures.end() ? 0 : found->second.width;
    height = found == tables().captures.end() ? 0 : found->second.height;
}

bool readCapturePixel(const std::string& name, float u, float v, float destination[4]) {
    auto found = tables().captures.find(name);
    if (found == tables().captures.end() || found->second.texture == 0)
        return false;
    const CaptureTarget& target = found->second;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
    const int x = std::clamp(int(std::trunc(float(target.width) * u)), 0, std::max(target.width - 1, 0));
    const int y = std::clamp(int(std::trunc(float(target.height) * v)), 0, std::max(target.height - 1, 0));
    uint8_t pixel[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(previous));
    glDeleteFramebuffers(1, &framebuffer);
    for (int c = 0; c < 4; ++c)
        destination[c] = float(pixel[c]) / 255.0f;
    return true;
}

LinearColor averageColor(const std::string& path) {
    auto found = tables().averages.find(path);
    if (found == tables().averages.end())
        return {1.0f, 1.0f, 1.0f};
    const LinearColor& c = found->second;
    return {std::max(c.r, 0.001f), std::max(c.g, 0.001f), std::max(c.b, 0.001f)};
}

const std::vector<LinearColor>* loadImageCached(const std::string& path, int size) {
    if (path.empty() || size <= 0)
        return nullptr;
    const std::string key = path + "|" + std::to_string(size);
    auto found = tables().images.find(key);
    if (found == tables().images.end()) {
        std::vector<LinearColor> cells;
        int w = 0, h = 0;
        unsigned char* pixels = Picture::load(Assets::resolvePath(path), &w, &h, 3);
        if (pixels) {
            double toLinear[256];
            for (int i = 0; i < 256; ++i)
                toLinear[i] = std::pow(double(i) / 255.0, 2.2);
            const size_t cellCount = size_t(size) * size_t(size);
            std::vector<double> sums(cellCount * 3, 0.0);
            std::vector<int> counts(cellCount, 0);
            for (int y = 0; y < h; ++y) {
                // The cell index in 64 bits: y × size overflows 32 bits for
                // large pictures and grids.
                const size_t row = size_t(int64_t(y) * size / h);
                for (int x = 0; x < w; ++x) {
                    const size_t cell = row * size_t(size) + size_t(int64_t(x) * size / w);
                    const unsigned char* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * 3;
                    sums[3 * cell + 0] += toLinear[p[0]];
                    sums[3 * cell + 1] += toLinear[p[1]];
                    sums[3 * cell + 2] += toLinear[p[2]];
                    counts[cell] += 1;
                }
            }
            Picture::free(pixels);
            cells.resize(cellCount);
            for (size_t i = 0; i < cellCount; ++i) {
                const double count = counts[i] > 0 ? double(counts[i]) : 1.0;
                cells[i] = {float(sums[3 * i] / count), float(sums[3 * i + 1] / count), float(sums[3 * i + 2] / count)};
            }
        }
        found = tables().images.emplace(key, std::move(cells)).first;
    }
    return found->second.empty() ? nullptr : &found->second;
}

uint32_t uploadPixels(const uint8_t* rgba, int width, int height, bool srgb, bool alphaTested, float alphaCutoff) {
    return upload(rgba, width, height, srgb, alphaTested, alphaCutoff);
}

std::map<std::string, uint32_t>& fileTextureCache() {
    return tables().fileTextures;
}

std::map<std::string, LinearColor>& averageColors() {
    return tables().averages;
}

void clearCaches() {
    Tables& t = tables();
    for (auto& [name, target] : t.captures) {
        if (target.texture != 0) {
            GLuint texture = target.texture;
            glDeleteTextures(1, &texture);
        }
    }
    for (auto& [key, id] : t.fileTextures) {
        if (id == 0)
            continue;
        TextureStreaming::forget(id);
        GL::forgetTexture(id);
        GLuint texture = id;
        glDeleteTextures(1, &texture);
    }
    t.captures.clear();
    t.fileTextures.clear();
    t.averages.clear();
    t.images.clear();
}

} // namespace Textures
