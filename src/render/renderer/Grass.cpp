// Landscape grass.
//
// Grass is laid out in square tiles of 16 m on the world grid. Every frame `update` walks, for each landscape with
// grass and each of its grass types, the tiles whose centres lie within the type's fade distance plus one tile of
// the camera and on the landscape (within half its size plus one tile of its position on both axes). A tile is
// built once, on the CPU, and kept in an ordered cache keyed by landscape, type and tile position; it is built
// again only when the landscape's change count moves, and it leaves the cache (GL objects deleted) the first
// update that does not see it. The batch list that `update` fills points into that cache.
//
// A tile's blades are candidates on a g x g grid of cells (g from the density, at most 128 a side); each cell draws
// its random numbers from its own hash chain seeded by the tile, the type and the cell, so the same landscape gives
// the same blades in every run and after every rebuild, whatever else was built before. A candidate survives with
// the probability of the type's paint weight at that point, reduced on steep ground and under the snow line.
//
// Level values are not trusted: densities beyond 64 are capped by the 128 blades a side, the walk never leaves the
// landscape's own rectangle nor a 4 km square around the camera, and non-finite values of the camera, the
// landscape or a type grow nothing instead of walking huge ranges or converting NaN to integers.

#include "render/renderer/Grass.h"

#include "assets/mesh/Mesh.h"
#include "render/renderer/Renderer.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr float kGrassFullTurn = 6.2831855f;
/// The walk around the camera covers at most this radius, metres (256 tiles each way).
constexpr double kMaxWalkRadius = 4096.0;

bool grassGlLoaded() {
    return glGenVertexArrays != nullptr;
}

void deleteGrassObjects(uint32_t& vao, uint32_t& vbo) {
    if (!grassGlLoaded()) {
        vao = vbo = 0;
        return;
    }
    if (vao != 0) {
        glDeleteVertexArrays(1, &vao);
        vao = 0;
    }
    if (vbo != 0) {
        glDeleteBuffers(1, &vbo);
        vbo = 0;
        ++Mesh::instanceBufferGeneration;
    }
}

/// One hash chain of the grass: each `next` gives the chain's next random value in [0, 1).
class GrassChain {
public:
    explicit GrassChain(uint32_t seed) : link_(GrassRenderer::hash(seed)), first_(true) {}
    float next() {
        if (!first_) {
            link_ = GrassRenderer::hash(link_ + 0x9E3779B9u);
        }
        first_ = false;
        return GrassRenderer::randomValue(link_);
    }

private:
    uint32_t link_;
    bool first_;
};

/// A grass type as the update walks it: generation settings plus the batch's look.
struct GrassTypeView {
    GrassSettings settings;
    float height = 0.0f;
    float distance = 0.0f;
    glm::vec3 color{0.0f};
};

GrassTypeView typeFrom(const LandscapeGrassType& type) {
    GrassTypeView view;
    view.settings.layer = type.layer;
    view.settings.density = type.density;
    view.settings.maxSlope = type.maxSlope;
    view.settings.minWeight = type.minWeight;
    view.settings.scaleMin = type.scaleMin;
    view.settings.scaleMax = type.scaleMax;
    view.settings.snowLine = type.layer != 3;
    view.height = type.height;
    view.distance = type.distance;
    view.color = type.color;
    return view;
}

GrassTypeView ownType(const LandscapeComponent& land) {
    GrassTypeView view;
    view.settings.layer = 0;
    view.settings.density = land.grassDensity;
    view.settings.maxSlope = -1.0f;
    view.settings.minWeight = 0.0f;
    view.settings.scaleMin = 0.6f;
    view.settings.scaleMax = 1.4f;
    view.settings.snowLine = true;
    view.height = land.grassHeight;
    view.distance = land.grassDistance;
    view.color = land.grassColor;
    return view;
}

/// floor(value / 16) as an int, saturated.
int32_t tileFloor(double value) {
    const double tile = std::floor(value / static_cast<double>(GrassRenderer::kTileSize));
    constexpr double lo = std::numeric_limits<int32_t>::min() + 1.0;
    constexpr double hi = std::numeric_limits<int32_t>::max() - 1.0;
    return static_cast<int32_t>(std::clamp(tile, lo, hi));
}

/// The paint weight of a layer (0..3) at the nearest height sample; 0 when the weights do not cover the grid.
float paintWeight(const LandscapeComponent& land, float dx, float dz, int32_t layer) {
    const size_t n = static_cast<size_t>(std::max(land.resolution, 0));
    if (land.resolution < 2 || land.weights.size() < n * n * 4) {
        return 0.0f;
    }
    const float step = land.size / static_cast<float>(land.resolution - 1);
    const float last = static_cast<float>(land.resolution - 1);
    auto sample = [&](float d) {
        const float t = std::trunc((0.5f * land.size + d) / step + 0.5f);
        if (!(t > 0.0f)) {
            return size_t{0};
        }
        return static_cast<size_t>(std::min(t, last));
    };
    const size_t column = sample(dx);
    const size_t row = sample(dz);
    return static_cast<float>(land.weights[(row * n + column) * 4 + static_cast<size_t>(layer)]) / 255.0f;
}

} // namespace

bool GrassTileKey::operator<(const GrassTileKey& other) const {
    if (entity != other.entity) {
        return entity < other.entity;
    }
    if (typeIndex != other.typeIndex) {
        return typeIndex < other.typeIndex;
    }
    if (tileX != other.tileX) {
        return tileX < other.tileX;
    }
    return tileZ < other.tileZ;
}

void GrassTile::release() {
    deleteGrassObjects(vao, vbo);
    *this = GrassTile{};
}

uint32_t GrassRenderer::hash(uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

int32_t GrassRenderer::bladesPerSide(float density) {
    if (!(density > 0.0f)) {
        return 1;
    }
    const float side = std::trunc(std::sqrt(density) * kTileSize);
    if (!(side < static_cast<float>(kMaxBladesPerSide))) {
        return kMaxBladesPerSide;
    }
    return std::max(1, static_cast<int32_t>(side));
}

float GrassRenderer::slopeLimit(float maxSlopeDegrees) {
    if (maxSlopeDegrees > 89.0f) {
        return 57.29004f;
    }
    if (maxSlopeDegrees >= 0.0f) {
        return std::tan(maxSlopeDegrees * (3.14159265f / 180.0f));
    }
    return 0.35f; // below 0, and NaN
}

std::shared_ptr<Mesh> GrassRenderer::makeClumpMesh() {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = "GrassClump";
    mesh->vertices.reserve(96);
    mesh->indices.reserve(216);
    GrassChain chain(0x9E3779CAu);
    for (int blade = 0; blade < 12; ++blade) {
        const float yaw = 0.6f * chain.next() + kGrassFullTurn * static_cast<float>(blade) / 12.0f;
        const float root = 0.02f + 0.16f * chain.next();
        const float height = 0.5f + 0.5f * chain.next();
        const float bend = 0.12f + 0.3f * chain.next();
        const float halfWidth = 0.035f + 0.025f * chain.next();
        const float c = std::cos(yaw);
        const float s = std::sin(yaw);
        const uint32_t base = static_cast<uint32_t>(mesh->vertices.size());
        for (int k = 0; k < 4; ++k) {
            const float v = static_cast<float>(k) / 3.0f;
            const float lean = bend * v * v;
            const glm::vec3 spine(c * (root + lean), height * v, s * (root + lean));
            const glm::vec3 side = (1.0f - 0.92f * v) * halfWidth * glm::vec3(-s, 0.0f, c);
            const glm::vec3 normal = glm::normalize(glm::vec3(-c, 2.0f * bend * v, -s));
            MeshVertex left, right;
            left.position = spine - side;
            left.uv = {0.0f, v};
            right.position = spine + side;
            right.uv = {1.0f, v};
            left.normal = right.normal = normal;
            mesh->vertices.push_back(left);
            mesh->vertices.push_back(right);
        }
        for (uint32_t m = 0; m < 3; ++m) {
            const uint32_t i = base + 2 * m;
            mesh->indices.insert(mesh->indices.end(), {i, i + 1, i + 2, i + 1, i + 3, i + 2});
        }
    }
    mesh->updateBounds();
    return mesh;
}

void GrassRenderer::buildClump() {
    // Tiles point their vertex arrays at the clump's vertex buffer: a new clump needs new tiles.
    if (clump) {
        for (auto& entry : tiles) {
            entry.second.release();
        }
        tiles.clear();
    }
    clump = makeClumpMesh();
    clump->upload();
}

void GrassRenderer::update(Scene& scene, const glm::vec3& camera, std::vector<GrassBatch>& batches) {
    batches.clear();
    instanceCount = 0;
    seen_.clear();
    const bool cameraFinite = std::isfinite(camera.x) && std::isfinite(camera.z);
    for (auto [entity, transform, land] : scene.registry.view<TransformComponent, LandscapeComponent>().each()) {
        if (!land.grass || land.heights.empty()) {
            continue;
        }
        float spacing = land.size / static_cast<float>(std::max(1, land.resolution - 1));
        if (scene.registry.try_get<LandscapePieceComponent>(entity) != nullptr) {
            spacing = 0.0f;
        }
        const auto* layers = scene.registry.try_get<LandscapeLayersComponent>(entity);
        const bool ownGrass = layers == nullptr || layers->grassTypes.empty();
        const size_t typeCount = ownGrass ? 1 : layers->grassTypes.size();
        // The landscape's rectangle, grown by a tile, as a range of tile indices (whose centres lie inside).
        const double half = 0.5 * static_cast<double>(land.size) + kTileSize;
        const double landX = transform.position.x, landZ = transform.position.z;
        const bool landFinite = std::isfinite(half) && half >= 0.0 && std::isfinite(landX) && std::isfinite(landZ);
        for (size_t t = 0; t < typeCount; ++t) {
            const int32_t typeIndex = ownGrass ? -1 : static_cast<int32_t>(t);
            const GrassTypeView type = ownGrass ? ownType(land) : typeFrom(layers->grassTypes[t]);
            if (!(type.settings.density > 0.0f) || !(type.distance > 0.0f)) {
                continue;
            }
            GrassBatch& batch = batches.emplace_back();
            batch.landscape = &land;
            batch.height = type.height;
            batch.distance = type.distance;
            batch.wind = land.wind;
            batch.color = type.color;
            if (!cameraFinite || !landFinite) {
                continue;
            }
            const double reach = std::min(static_cast<double>(type.distance) + kTileSize, kMaxWalkRadius);
            const int32_t x0 = std::max(tileFloor(camera.x - reach), tileFloor(landX - half));
            const int32_t x1 = std::min(tileFloor(camera.x + reach), tileFloor(landX + half));
            const int32_t z0 = std::max(tileFloor(camera.z - reach), tileFloor(landZ - half));
            const int32_t z1 = std::min(tileFloor(camera.z + reach), tileFloor(landZ + half));
            const uint32_t seed = static_cast<uint32_t>(typeIndex + 1) * 0x9E3779B1u;
            for (int32_t tileZ = z0; tileZ <= z1; ++tileZ) {
                for (int32_t tileX = x0; tileX <= x1; ++tileX) {
                    const double cx = (static_cast<double>(tileX) + 0.5) * kTileSize;
                    const double cz = (static_cast<double>(tileZ) + 0.5) * kTileSize;
                    const double ex = cx - camera.x, ez = cz - camera.z;
                    if (ex * ex + ez * ez > reach * reach || std::fabs(cx - landX) > half ||
                        std::fabs(cz - landZ) > half) {
                        continue;
                    }
                    const GrassTileKey key{tileZ, tileX, typeIndex, static_cast<uint32_t>(entity)};
                    seen_.push_back(key);
                    GrassTile& tile = tiles[key];
                    if (tile.vao == 0 || tile.version != land.changeCount) {
                        generateTile(tile, land, transform, tileX, tileZ, type.settings, spacing, seed);
                    }
                    if (tile.count > 0) {
                        batch.tiles.push_back(&tile);
                        instanceCount += tile.count;
                    }
                }
            }
        }
    }
    std::sort(seen_.begin(), seen_.end());
    for (auto it = tiles.begin(); it != tiles.end();) {
        if (std::binary_search(seen_.begin(), seen_.end(), it->first)) {
            ++it;
        } else {
            it->second.release();
            it = tiles.erase(it);
        }
    }
}

void GrassRenderer::generateTile(GrassTile& tile, const LandscapeComponent& land, const TransformComponent& transform,
                                 int tileX, int tileZ, const GrassSettings& type, float spacing, uint32_t seed) {
    const int32_t g = bladesPerSide(type.density);
    const float cell = kTileSize / static_cast<float>(g);
    const float slope = slopeLimit(type.maxSlope);
    const float margin = 0.5f * land.size - spacing;
    const int32_t layer = std::clamp(type.layer, 0, 3);
    const float originX = kTileSize * static_cast<float>(tileX);
    const float originZ = kTileSize * static_cast<float>(tileZ);
    const glm::vec3 position = transform.position;
    const uint32_t tileSeed =
        static_cast<uint32_t>(tileX) * 73856093u ^ static_cast<uint32_t>(tileZ) * 19349663u ^ seed;

    scratch_.clear();
    for (int32_t i = 0; i < g; ++i) {
        for (int32_t j = 0; j < g; ++j) {
            GrassChain chain(tileSeed ^ static_cast<uint32_t>(i * g + j) * 83492791u);
            const float x = (chain.next() + static_cast<float>(j)) * cell + originX;
            const float dx = x - position.x;
            if (!(std::fabs(dx) < margin)) {
                continue;
            }
            const float z = (chain.next() + static_cast<float>(i)) * cell + originZ;
            const float dz = z - position.z;
            if (!(std::fabs(dz) < margin)) {
                continue;
            }
            if (land.isHole(dx, dz)) {
                continue;
            }
            const float h = land.heightAt(dx, dz);
            float w = paintWeight(land, dx, dz, layer);
            if (type.minWeight > w) {
                continue;
            }
            const float a = std::fabs(land.heightAt(dx, dz + 0.5f) - land.heightAt(dx, dz - 0.5f));
            const float b = std::fabs(land.heightAt(dx + 0.5f, dz) - land.heightAt(dx - 0.5f, dz));
            w *= std::clamp(1.0f - (std::max(a, b) - slope) * 4.0f, 0.0f, 1.0f);
            if (type.snowLine) {
                w *= std::clamp((land.snowHeight - 6.0f - h) * 0.25f, 0.0f, 1.0f);
            }
            if (!(chain.next() < w)) {
                continue;
            }
            const float scale = type.scaleMul * (chain.next() * (type.scaleMax - type.scaleMin) + type.scaleMin);
            const float fade = chain.next();
            const float phase = chain.next();
            const float yaw = chain.next() * kGrassFullTurn;
            scratch_.push_back({{x, position.y + h - 0.02f, z, scale}, {yaw, phase, fade, 0.0f}});
        }
    }

    tile.count = static_cast<int32_t>(scratch_.size());
    const float cx = (static_cast<float>(tileX) + 0.5f) * kTileSize;
    const float cz = (static_cast<float>(tileZ) + 0.5f) * kTileSize;
    tile.centre = {cx, position.y + land.heightAt(cx - position.x, cz - position.z), cz};
    tile.radius = 22.0f;
    tile.version = land.changeCount;

    if (!grassGlLoaded() || !clump || clump->vbo == 0) {
        return;
    }
    if (tile.vao == 0) {
        glGenVertexArrays(1, &tile.vao);
        glGenBuffers(1, &tile.vbo);
    }
    glBindVertexArray(tile.vao);
    clump->bindVertexAttributes();
    glBindBuffer(GL_ARRAY_BUFFER, tile.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(scratch_.size() * sizeof(GrassInstance)),
                 scratch_.empty() ? nullptr : scratch_.data(), GL_STATIC_DRAW);
    constexpr GLsizei stride = sizeof(GrassInstance);
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    glVertexAttribDivisor(5, 1);
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(GrassInstance, params)));
    glVertexAttribDivisor(6, 1);
    glBindVertexArray(0);
}

void GrassRenderer::drawTile(const GrassTile& tile) {
    if (tile.vao == 0 || tile.count <= 0 || !clump || clump->indices.empty()) {
        return;
    }
    glBindVertexArray(tile.vao);
    clump->bindIndexBuffer();
    glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(clump->indices.size()), GL_UNSIGNED_INT, nullptr,
                            tile.count);
    glBindVertexArray(0);
}

void GrassRenderer::release() {
    for (auto& entry : tiles) {
        entry.second.release();
    }
    tiles.clear();
    clump.reset();
}

namespace GrassInstances {

void buildClump(Renderer& renderer) {
    if (!renderer.grass) {
        renderer.grass = std::make_shared<RendererGrassState>();
    }
    renderer.grass->grass.buildClump();
    renderer.grassClump = renderer.grass->grass.clump;
}

void gather(Renderer& renderer, Scene& scene, const glm::vec3& camera, uint32_t viewMode) {
    renderer.grassClumpCount = 0;
    if (!renderer.grass) {
        return;
    }
    RendererGrassState& state = *renderer.grass;
    if (viewMode == DebugViewWireframe) {
        state.batches.clear();
        return;
    }
    state.grass.update(scene, camera, state.batches);
    renderer.grassClumpCount = static_cast<size_t>(state.grass.instanceCount);
}

void release(Renderer& renderer) {
    if (renderer.grass) {
        renderer.grass->batches.clear();
        renderer.grass->grass.release();
    }
    renderer.grassClump.reset();
    renderer.grassClumpCount = 0;
}

} // namespace GrassInstances
