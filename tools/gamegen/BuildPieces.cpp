// The build pieces' models and maps: a wall, a floor, stairs and a roof in the grid's measure (cells of 5.12 m,
// levels of 3.84 m), the wall tile and floor quarter that stand in for edited pieces, and a colour and a normal
// map per material. The models are white; the instanced meshes of the match give them each material's maps.
//
// Shapes, in the piece's own space (the match turns and places them): the wall lies along x on its bottom
// edge, 0.24 m thick; the floor is a slab 0.24 m thick centred on its origin; the stairs climb along +x from
// y 0 to 3.84 over the whole cell; the roof is a pyramid over the cell, its apex 1.92 m up. The wall tile is
// 1.7066666 x 1.28 m and the floor quarter 2.56 m square, both centred on their origins.

#include "gamegen/GameGen.h"
#include "gamegen/GameOutput.h"
#include "gamegen/MeshBuilder.h"
#include "gamegen/Random.h"

#include "game/data/GameAssets.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace GameGen {

namespace {

constexpr float kCell = 5.12f, kHalf = 2.56f, kLevel = 3.84f, kThick = 0.12f;

Importers::Scene pieceModel(const std::string& kind) {
    MeshBuilder b("Build_" + kind);
    int surface = b.material("Surface", glm::vec4(1.0f), 0.0f, 0.8f);
    if (kind == "wall") {
        b.box(surface, {0, kLevel * 0.5f, 0}, {kHalf, kLevel * 0.5f, kThick});
    } else if (kind == "floor") {
        b.box(surface, {0, 0, 0}, {kHalf, kThick, kHalf});
    } else if (kind == "stairs") {
        constexpr int kSteps = 8;
        const float run = kCell / kSteps, rise = kLevel / kSteps;
        for (int i = 0; i < kSteps; ++i) {
            float x0 = -kHalf + run * float(i);
            float top = rise * float(i + 1);
            b.box(surface, {(x0 + kHalf) * 0.5f, top * 0.5f, 0}, {(kHalf - x0) * 0.5f, top * 0.5f, kHalf});
        }
    } else if (kind == "roof") {
        const glm::vec3 apex(0, kLevel * 0.5f, 0);
        const glm::vec3 corners[4] = {{-kHalf, 0, -kHalf}, {kHalf, 0, -kHalf}, {kHalf, 0, kHalf}, {-kHalf, 0, kHalf}};
        std::vector<glm::vec3> positions;
        std::vector<glm::vec2> uvs;
        std::vector<uint32_t> indices;
        for (int i = 0; i < 4; ++i) {
            // Each sloped face counter-clockwise seen from outside: the next corner, this corner, the apex.
            uint32_t base = uint32_t(positions.size());
            positions.insert(positions.end(), {corners[(i + 1) % 4], corners[i], apex});
            uvs.insert(uvs.end(), {{0, 0}, {1, 0}, {0.5f, 1}});
            indices.insert(indices.end(), {base, base + 1, base + 2});
        }
        uint32_t base = uint32_t(positions.size());
        positions.insert(positions.end(), std::begin(corners), std::end(corners));
        uvs.insert(uvs.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3}); // faces down
        b.triangles(surface, positions, indices, uvs);
    } else if (kind == "walltile") {
        b.box(surface, {0, 0, 0}, {kCell / 6.0f, kLevel / 6.0f, kThick});
    } else if (kind == "floortile") {
        b.box(surface, {0, 0, 0}, {kHalf * 0.5f, kThick, kHalf * 0.5f});
    }
    return b.scene();
}

/// The height (0..1) and colour of a material's surface at (u, v) in 0..1.
using Surface = std::function<float(float u, float v, float rgb[3])>;

float grain(float u, float v, uint32_t seed, float cells, float cellsV = 0.0f) {
    // Smooth value noise on a lattice of `cells` x `cellsV` (default square) that repeats over u and v in 0..1,
    // so that the maps tile.
    if (cellsV <= 0.0f)
        cellsV = cells;
    float fu = u * cells, fv = v * cellsV;
    int iu = int(std::floor(fu)), iv = int(std::floor(fv));
    float tu = fu - float(iu), tv = fv - float(iv);
    auto corner = [&](int du, int dv) {
        int n = int(cells), m = int(cellsV);
        return float(hashPoint(((iu + du) % n + n) % n, ((iv + dv) % m + m) % m, seed) & 0xFFFF) / 65535.0f;
    };
    tu = tu * tu * (3 - 2 * tu);
    tv = tv * tv * (3 - 2 * tv);
    float a = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tu;
    float b = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tu;
    return a + (b - a) * tv;
}

float woodSurface(float u, float v, float rgb[3]) {
    const float boards = 6.0f;
    float row = std::floor(v * boards);
    float within = v * boards - row;
    float groove = std::min(1.0f, std::min(within, 1.0f - within) * 14.0f);
    float stripes = grain(u, v, 11u + uint32_t(row), 32.0f, 32.0f * boards);
    float tone = 0.8f + 0.25f * grain(u, v, 7u, 4.0f) + 0.15f * stripes;
    rgb[0] = 0.62f * tone * (0.6f + 0.4f * groove);
    rgb[1] = 0.43f * tone * (0.6f + 0.4f * groove);
    rgb[2] = 0.25f * tone * (0.6f + 0.4f * groove);
    return 0.8f * groove + 0.05f * stripes;
}

float brickSurface(float u, float v, float rgb[3]) {
    const float rows = 8.0f, columns = 4.0f;
    float row = std::floor(v * rows);
    float x = u * columns + (int(row) % 2 ? 0.5f : 0.0f);
    float fx = x - std::floor(x), fy = v * rows - row;
    float mortar = std::min(1.0f, std::min({fx, 1.0f - fx}) * 30.0f) * std::min(1.0f, std::min(fy, 1.0f - fy) * 16.0f);
    float speckle = grain(u, v, 23u + (uint32_t(std::floor(x)) % uint32_t(columns)) * 7u + uint32_t(row) * 131u, 64.0f);
    float tone = 0.85f + 0.2f * speckle;
    rgb[0] = mortar > 0.5f ? 0.62f * tone : 0.72f;
    rgb[1] = mortar > 0.5f ? 0.26f * tone : 0.7f;
    rgb[2] = mortar > 0.5f ? 0.2f * tone : 0.66f;
    return mortar * (0.9f + 0.1f * speckle);
}

float metalSurface(float u, float v, float rgb[3]) {
    const float plates = 2.0f;
    float fx = u * plates - std::floor(u * plates), fy = v * plates - std::floor(v * plates);
    float seam = std::min(1.0f, std::min({fx, 1.0f - fx, fy, 1.0f - fy}) * 40.0f);
    float rivet = 0.0f;
    for (float cx : {0.06f, 0.94f})
        for (float cy : {0.06f, 0.94f}) {
            float d = std::hypot(fx - cx, fy - cy);
            rivet = std::max(rivet, 1.0f - std::min(1.0f, d / 0.025f));
        }
    float brushed = grain(u, v, 5u, 8.0f, 128.0f); // long streaks along u
    float tone = 0.8f + 0.2f * brushed;
    rgb[0] = 0.56f * tone, rgb[1] = 0.58f * tone, rgb[2] = 0.62f * tone;
    return 0.5f * seam + 0.4f * rivet + 0.05f * brushed;
}

void writeMaps(GameOutput& out, const std::string& colourPath, const std::string& normalPath, const Surface& surface) {
    constexpr int kSize = 256;
    std::vector<float> height(size_t(kSize) * kSize);
    std::vector<uint8_t> colour(height.size() * 3), normal(height.size() * 3);
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
            float rgb[3];
            size_t at = size_t(j) * kSize + size_t(i);
            height[at] = surface((float(i) + 0.5f) / kSize, (float(j) + 0.5f) / kSize, rgb);
            for (int c = 0; c < 3; ++c)
                colour[at * 3 + size_t(c)] = uint8_t(std::clamp(rgb[c], 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    // Normals from the height's slopes, wrapping at the edges (the maps tile); green points up the picture.
    const float strength = 3.0f;
    for (int j = 0; j < kSize; ++j)
        for (int i = 0; i < kSize; ++i) {
            auto h = [&](int x, int y) { return height[size_t((y + kSize) % kSize) * kSize + size_t((x + kSize) % kSize)]; };
            float dx = (h(i + 1, j) - h(i - 1, j)) * strength, dy = (h(i, j - 1) - h(i, j + 1)) * strength;
            glm::vec3 n = glm::normalize(glm::vec3(-dx, -dy, 1.0f));
            size_t at = (size_t(j) * kSize + size_t(i)) * 3;
            for (int c = 0; c < 3; ++c)
                normal[at + size_t(c)] = uint8_t(std::clamp(n[c] * 0.5f + 0.5f, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    out.writePng(colourPath, kSize, kSize, 3, colour);
    out.writePng(normalPath, kSize, kSize, 3, normal);
}

} // namespace

void writeBuildPieces(GameOutput& out) {
    const std::string folder = std::string("assets/") + tavrok::assets::kBuildFolder;
    for (const char* kind : tavrok::assets::kBuildKinds)
        out.writeGlb(folder + kind + ".glb", pieceModel(kind));
    for (const char* tile : tavrok::assets::kBuildTiles)
        out.writeGlb(folder + tile + ".glb", pieceModel(tile));
    for (const char* material : tavrok::assets::kBuildMaterials)
        writeMaterialMaps(out, folder + material + "_c.png", folder + material + "_n.png", material);
}

void writeMaterialMaps(GameOutput& out, const std::string& colourPath, const std::string& normalPath,
                       const std::string& material) {
    writeMaps(out, colourPath, normalPath,
              material == "wood" ? Surface(woodSurface) : material == "brick" ? Surface(brickSurface) : Surface(metalSurface));
}

} // namespace GameGen
