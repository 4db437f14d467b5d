// The decal atlas.
//
// Each built-in pattern is evaluated at the centre of every texel of its layer and encoded into two layers: the
// albedo layer holds the gamma-encoded colour and the coverage, the surface layer the normal (from the relief's
// differences to the neighbouring texels, one-sided at the borders and deliberately not divided by the texel
// distance), the roughness and the wetness. Both arrays are made at once, lazily, on the GL thread, and get a full
// mip chain; a release deletes them and the next use bakes them again.

#include "world/decals/Decals.h"

#include "core/Log.h"
#include "scene/SceneHooks.h"
#include "world/decals/DecalPatterns.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace Decals {
namespace {

using Painter = DecalTexel (*)(float u, float v);

struct AtlasNames {
    GLuint albedo = 0;
    GLuint surface = 0;
};

/// The two arrays of the process. Main thread.
AtlasNames& atlas() {
    static AtlasNames names;
    return names;
}

Painter painterFor(const std::string& name) {
    if (name == "Puddle") {
        return paintPuddle;
    }
    if (name == "Cracks") {
        return paintCracks;
    }
    if (name == "Leaves") {
        return paintLeaves;
    }
    if (name == "Dirt") {
        return paintDirt;
    }
    if (name == "Graffiti") {
        return paintGraffiti;
    }
    return paintArrow;
}

/// The relief's difference across texel `at` of a row or column of `side` texels, one-sided at the ends.
float reliefStep(const std::vector<DecalTexel>& grid, int x, int y, int dx, int dy) {
    const int side = kAtlasSide;
    const int at = dx != 0 ? x : y;
    const int low = std::max(at - 1, 0);
    const int high = std::min(at + 1, side - 1);
    const auto height = [&](int i) {
        const int px = dx != 0 ? i : x;
        const int py = dx != 0 ? y : i;
        return grid[std::size_t(py) * std::size_t(side) + std::size_t(px)].height;
    };
    return height(high) - height(low);
}

void uploadArray(GLuint& name, GLint internalFormat, const std::vector<std::uint8_t>& bytes, GLsizei layers) {
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D_ARRAY, name);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, internalFormat, kAtlasSide, kAtlasSide, layers, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, bytes.data());
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

std::uint8_t encodeUnit(float t) {
    return std::uint8_t(std::lround(255.0f * std::clamp(t, 0.0f, 1.0f)));
}

const std::vector<std::string>& names() {
    static const std::vector<std::string> list = {"Puddle", "Cracks", "Leaves", "Dirt", "Graffiti", "Arrow"};
    return list;
}

int layerOf(const std::string& type) {
    const std::vector<std::string>& list = names();
    const auto found = std::find(list.begin(), list.end(), type);
    return found == list.end() ? -1 : int(found - list.begin());
}

void bakeLayers(std::vector<std::uint8_t>& albedo, std::vector<std::uint8_t>& surface) {
    const std::size_t layerBytes = std::size_t(kAtlasSide) * kAtlasSide * 4;
    const std::vector<std::string>& list = names();
    albedo.assign(list.size() * layerBytes, 0);
    surface.assign(list.size() * layerBytes, 0);
    for (std::size_t layer = 0; layer < list.size(); ++layer) {
        const Painter paint = painterFor(list[layer]);
        std::vector<DecalTexel> grid(std::size_t(kAtlasSide) * kAtlasSide);
        for (int y = 0; y < kAtlasSide; ++y) {
            for (int x = 0; x < kAtlasSide; ++x) {
                grid[std::size_t(y) * kAtlasSide + std::size_t(x)] =
                    paint((float(x) + 0.5f) * 0.001953125f, (float(y) + 0.5f) * 0.001953125f);
            }
        }
        for (int y = 0; y < kAtlasSide; ++y) {
            for (int x = 0; x < kAtlasSide; ++x) {
                const DecalTexel& t = grid[std::size_t(y) * kAtlasSide + std::size_t(x)];
                const std::size_t at = layer * layerBytes + (std::size_t(y) * kAtlasSide + std::size_t(x)) * 4;
                for (int c = 0; c < 3; ++c) {
                    albedo[at + std::size_t(c)] = encodeUnit(std::pow(t.albedo[c], 0.45454544f));
                }
                albedo[at + 3] = encodeUnit(t.coverage);
                surface[at + 0] = encodeUnit(0.5f - 2.0f * reliefStep(grid, x, y, 1, 0));
                surface[at + 1] = encodeUnit(0.5f - 2.0f * reliefStep(grid, x, y, 0, 1));
                surface[at + 2] = encodeUnit(t.roughness);
                surface[at + 3] = encodeUnit(t.wetness);
            }
        }
    }
}

void build() {
    std::vector<std::uint8_t> albedo;
    std::vector<std::uint8_t> surface;
    bakeLayers(albedo, surface);
    const GLsizei layers = GLsizei(names().size());
    uploadArray(atlas().albedo, GL_SRGB8_ALPHA8, albedo, layers);
    uploadArray(atlas().surface, GL_RGBA8, surface, layers); // stays bound
    Log::print(0, "LogAsset", "Decal atlas baked: %zu decals", names().size());
}

std::uint32_t albedoAtlas() {
    if (atlas().albedo == 0) {
        build();
    }
    return atlas().albedo;
}

std::uint32_t surfaceAtlas() {
    if (atlas().surface == 0) {
        build();
    }
    return atlas().surface;
}

void releaseAtlas() {
    AtlasNames& arrays = atlas();
    if (arrays.albedo != 0) {
        glDeleteTextures(1, &arrays.albedo);
        arrays.albedo = 0;
    }
    if (arrays.surface != 0) {
        glDeleteTextures(1, &arrays.surface);
        arrays.surface = 0;
    }
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.decalLayerOf = layerOf;
    hooks.releaseDecalAtlas = releaseAtlas;
}

} // namespace Decals
