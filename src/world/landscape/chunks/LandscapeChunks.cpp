// A landscape's render chunks and weight textures.
//
// The grid is drawn as square chunks of `chunkQuads` cells; neighbouring chunks repeat their shared edge of
// vertices, and every vertex's normal comes from the landscape's own heights (one-sided at its border), so chunks
// meet without seams in position or shading. Edits flag the chunks around what they changed; a rebuild visits only
// flagged chunks. A quick rebuild (the renderer's choice while the user drags a brush) uploads level 0 alone and
// leaves the chunk flagged 2 for a later full rebuild, which simplifies levels of detail with locked borders: every
// level keeps the chunk's outline, so chunks at different levels meet without cracks and need no skirts. A chunk
// whose cells are all holes keeps one degenerate triangle, so that no mesh is ever empty.
//
// Weight textures are uploaded when the weights, the layers in use or the look changed. With a colour map, the
// weights the user left unpainted are painted from the map for the upload only (the component keeps its own).

#include "world/landscape/chunks/LandscapeChunks.h"

#include "assets/mesh/Mesh.h"
#include "assets/texture/TextureCache.h"
#include "gpu/gl/GLTextures.h"
#include "scene/LandscapeComponents.h"
#include "scene/SceneHooks.h"
#include "world/landscape/Landscape.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace Landscape {
namespace {

bool glReady() {
    return glGenTextures != nullptr;
}

void buildChunk(LandscapeComponent& land, Mesh& mesh, int cx, int cz) {
    const int q = land.chunkQuads;
    const int last = land.resolution - 1;
    const std::size_t n = std::size_t(land.resolution);
    const float spacing = land.size / float(last);
    const float half = land.size / 2.0f;
    const auto h = [&](int c, int r) {
        return land.heights[std::size_t(std::clamp(r, 0, last)) * n + std::size_t(std::clamp(c, 0, last))];
    };
    mesh.name = "LandscapeChunk";
    mesh.vertices.clear();
    mesh.indices.clear();
    mesh.uv2.clear();
    mesh.lods.clear();
    mesh.restVertices.clear();
    for (int r = cz * q; r <= cz * q + q; ++r) {
        for (int c = cx * q; c <= cx * q + q; ++c) {
            MeshVertex& vertex = mesh.vertices.emplace_back();
            vertex.position = glm::vec3(float(c) * spacing - half, h(c, r), float(r) * spacing - half);
            vertex.normal = glm::normalize(glm::vec3(h(c - 1, r) - h(c + 1, r), 2.0f * spacing, h(c, r - 1) - h(c, r + 1)));
            vertex.uv = glm::vec2(float(c) / float(last), float(r) / float(last));
        }
    }
    const std::size_t cells = std::size_t(last);
    const bool masked = land.holes.size() == cells * cells;
    const std::uint32_t stride = std::uint32_t(q) + 1;
    for (int lr = 0; lr < q; ++lr) {
        for (int lc = 0; lc < q; ++lc) {
            if (masked && land.holes[std::size_t(cz * q + lr) * cells + std::size_t(cx * q + lc)] != 0) {
                continue;
            }
            const std::uint32_t a = std::uint32_t(lr) * stride + std::uint32_t(lc);
            mesh.indices.insert(mesh.indices.end(), {a, a + stride, a + 1, a + 1, a + stride, a + stride + 1});
        }
    }
    if (mesh.indices.empty()) {
        mesh.indices = {0, 0, 0}; // every cell a hole: one degenerate triangle keeps the mesh drawable
    }
}

/// The colour map's picture as a grid of colours: the whole 512² picture, or its sub-rectangle resampled to
/// max(resolution, 2)² cells. Empty when there is no colour map or its picture does not load.
std::vector<glm::vec3> colourGrid(const LandscapeComponent& land, int& gridSize) {
    std::string path = land.colorMap;
    glm::vec4 rect(0.0f, 0.0f, 1.0f, 1.0f);
    splitTextureRect(land.colorMap, path, rect);
    const std::vector<Textures::LinearColor>* picture = Textures::loadImageCached(path, 512);
    if (path.empty() || !picture || picture->size() < 512u * 512u) {
        return {};
    }
    const auto colourAt = [&](std::size_t i) { return glm::vec3((*picture)[i].r, (*picture)[i].g, (*picture)[i].b); };
    std::vector<glm::vec3> grid;
    if (rect == glm::vec4(0.0f, 0.0f, 1.0f, 1.0f)) {
        gridSize = 512;
        grid.reserve(512u * 512u);
        for (std::size_t i = 0; i < 512u * 512u; ++i) {
            grid.push_back(colourAt(i));
        }
        return grid;
    }
    gridSize = std::max(land.resolution, 2);
    const float g = float(gridSize);
    const auto pixel = [](float t) {
        const float v = std::clamp(t * 512.0f, 0.0f, 511.0f); // clamped before it becomes an index
        return std::size_t(v);
    };
    grid.reserve(std::size_t(gridSize) * std::size_t(gridSize));
    for (int i = 0; i < gridSize; ++i) {
        for (int j = 0; j < gridSize; ++j) {
            const std::size_t column = pixel((float(j) + 0.5f) / g * rect.z + rect.x);
            const std::size_t row = pixel((float(i) + 0.5f) / g * rect.w + rect.y);
            grid.push_back(colourAt(row * 512 + column));
        }
    }
    return grid;
}

GLuint makeWeightTexture(int resolution) {
    return GL::createTexture(resolution, resolution, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR, GL_CLAMP_TO_EDGE,
                             nullptr);
}

/// The texture, made (or made again when the grid's size changed) for the landscape's resolution.
void ensureWeightTexture(std::uint32_t& texture, int resolution) {
    if (texture != 0) {
        GLint width = 0;
        glBindTexture(GL_TEXTURE_2D, texture);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        if (width == resolution) {
            return;
        }
        glDeleteTextures(1, &texture);
    }
    texture = makeWeightTexture(resolution);
}

void uploadWeights(std::uint32_t texture, int resolution, const std::vector<std::uint8_t>& bytes) {
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, resolution, resolution, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
}

void uploadWeightTextures(LandscapeComponent& land) {
    const std::size_t bytes = std::size_t(land.resolution) * std::size_t(land.resolution) * 4;
    ensureWeightTexture(land.weightTexture, land.resolution);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const int n = layerCount(land);
    int gridSize = 0;
    const std::vector<glm::vec3> grid = colourGrid(land, gridSize);
    std::vector<std::uint8_t> first;
    std::vector<std::uint8_t> second;
    const bool painted = !grid.empty();
    if (painted) {
        std::vector<glm::vec3> tints;
        for (int i = 0; i < n; ++i) {
            const std::string& texture = land.layerTextures[std::size_t(i)];
            if (texture.empty()) {
                tints.push_back(land.layerColors[std::size_t(i)]);
            } else {
                const Textures::LinearColor c = Textures::averageColor(texture);
                tints.emplace_back(c.r, c.g, c.b);
            }
        }
        first = n > 4 ? weightsFromColorMapWide(land, grid, gridSize, tints, n, second)
                      : weightsFromColorMap(land, grid, gridSize, tints);
    } else {
        first = land.weights;
    }
    first.resize(bytes, 0);
    uploadWeights(land.weightTexture, land.resolution, first);
    if (n > 4) {
        if (!painted) {
            second = land.weights2.size() == bytes ? land.weights2 : std::vector<std::uint8_t>(bytes, 0);
        }
        second.resize(bytes, 0);
        ensureWeightTexture(land.weightTexture2, land.resolution);
        uploadWeights(land.weightTexture2, land.resolution, second);
    } else if (land.weightTexture2 != 0) {
        glDeleteTextures(1, &land.weightTexture2);
        land.weightTexture2 = 0;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

/// Paints one sample's unpainted remainder over `layers` layers (bytes of layers 1..4 in `first`, 5..8 in `second`).
void paintSample(const glm::vec3& colour, const std::vector<glm::vec3>& tints, int layers, std::uint8_t* first,
                 std::uint8_t* second) {
    const auto byteAt = [&](int k) -> std::uint8_t& { return k < 4 ? first[k] : second[k - 4]; };
    int sum = 0;
    for (int k = 0; k < (second ? 8 : 4); ++k) {
        sum += byteAt(k);
    }
    const int remaining = 255 - sum;
    if (remaining <= 2) {
        return;
    }
    const float s = std::max(0.001f, colour.r + colour.g + colour.b);
    const glm::vec3 chroma = colour / s;
    float scores[8] = {};
    float total = 0.0f;
    for (int k = 0; k < layers; ++k) {
        const glm::vec3 tint = k < int(tints.size()) ? tints[std::size_t(k)] : glm::vec3(1.0f);
        const float ts = std::max(0.001f, tint.r + tint.g + tint.b);
        const glm::vec3 d = chroma - tint / ts;
        const float brightness = (s - ts) / 3.0f;
        scores[k] = std::exp(-(260.0f * glm::dot(d, d) + 5.0f * brightness * brightness));
        total += scores[k];
    }
    if (total < 1e-6f) {
        std::fill(scores, scores + 8, 0.0f);
        scores[0] = 1.0f;
        total = 1.0f;
    }
    int given = 0;
    int best = 0;
    for (int k = 0; k < layers; ++k) {
        const int share = int(scores[k] * float(remaining) / total);
        byteAt(k) = std::uint8_t(byteAt(k) + share);
        given += share;
        best = scores[k] > scores[best] ? k : best;
    }
    byteAt(best) = std::uint8_t(byteAt(best) + (remaining - given));
}

} // namespace

void rebuildChunks(LandscapeComponent& land, bool full) {
    if (land.heights.empty()) {
        return;
    }
    const std::size_t n = std::size_t(std::max(land.resolution, 0));
    if (land.resolution < 2 || land.heights.size() != n * n || land.chunkQuads < 1 || !std::isfinite(land.size)) {
        return; // a grid the chunks cannot be cut from
    }
    const int side = chunksPerSide(land);
    const std::size_t chunks = std::size_t(side) * std::size_t(side);
    if (land.chunkMeshes.size() != chunks || land.chunkDirty.size() != chunks) {
        resizeChunks(land);
    }
    for (int cz = 0; cz < side; ++cz) {
        for (int cx = 0; cx < side; ++cx) {
            const std::size_t index = std::size_t(cz) * std::size_t(side) + std::size_t(cx);
            const std::uint8_t state = land.chunkDirty[index];
            if (!(state == 1 || (state == 2 && full))) {
                continue;
            }
            std::shared_ptr<Mesh>& mesh = land.chunkMeshes[index];
            if (!mesh) {
                mesh = std::make_shared<Mesh>();
            }
            buildChunk(land, *mesh, cx, cz);
            if (full) {
                mesh->buildLods(4, 0.04f, true);
            }
            mesh->updateBounds();
            mesh->upload();
            land.chunkDirty[index] = full ? 0 : 2;
        }
    }
    if (land.gpuDirty && glReady()) {
        uploadWeightTextures(land);
        land.gpuDirty = false;
    }
}

void releaseChunks(LandscapeComponent& land) {
    land.chunkMeshes.clear();
    if (glReady()) {
        for (std::uint32_t* texture : {&land.weightTexture, &land.weightTexture2}) {
            if (*texture != 0) {
                glDeleteTextures(1, texture);
            }
        }
    }
    land.weightTexture = 0;
    land.weightTexture2 = 0;
    land.gpuDirty = true;
}

std::vector<std::uint8_t> weightsFromColorMap(const LandscapeComponent& land, const std::vector<glm::vec3>& grid,
                                              int gridSize, const std::vector<glm::vec3>& tints) {
    std::vector<std::uint8_t> unused;
    return weightsFromColorMapWide(land, grid, gridSize, tints, 4, unused);
}

std::vector<std::uint8_t> weightsFromColorMapWide(const LandscapeComponent& land, const std::vector<glm::vec3>& grid,
                                                  int gridSize, const std::vector<glm::vec3>& tints, int layerCount,
                                                  std::vector<std::uint8_t>& bytes2) {
    const bool wide = layerCount > 4;
    const std::size_t n = std::size_t(std::max(land.resolution, 0));
    std::vector<std::uint8_t> bytes = land.weights;
    if (wide) {
        bytes2 = land.weights2.size() == n * n * 4 ? land.weights2 : std::vector<std::uint8_t>(n * n * 4, 0);
    }
    if (gridSize <= 0 || grid.size() < std::size_t(gridSize) * std::size_t(gridSize) || land.resolution <= 0 ||
        bytes.size() != n * n * 4) {
        return bytes;
    }
    const int layers = wide ? std::clamp(layerCount, 1, 8) : 4;
    const float g = float(gridSize);
    const float res = float(land.resolution);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t row = std::min(std::size_t(gridSize) - 1, std::size_t((float(i) + 0.5f) / res * g));
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t column = std::min(std::size_t(gridSize) - 1, std::size_t((float(j) + 0.5f) / res * g));
            const std::size_t k = (i * n + j) * 4;
            paintSample(grid[row * std::size_t(gridSize) + column], tints, layers, &bytes[k],
                        wide ? &bytes2[k] : nullptr);
        }
    }
    return bytes;
}

void registerChunkHooks(SceneHooks& hooks) {
    hooks.landscape.releaseChunks = releaseChunks;
}

} // namespace Landscape
