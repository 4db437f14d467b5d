// The lightmap UV check and its cache.
//
// The check rasterises the level-0 triangles of the second UV set into a
// grid of twice the lightmap's resolution (16 to 2048 cells a side) and counts
// the cells that fall under more than one triangle; a few such cells (two, or
// one in two hundred covered cells) are allowed for shared edges. The answer
// for a mesh and a resolution is kept for the whole run: the bake and the
// renderer ask for the same key and must get the same mesh object.

#include "render/lighting/LightmapUvs.h"

#include "assets/mesh/Mesh.h"
#include "scene/MeshComponents.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace Lighting {

namespace {

std::mutex lightmapUvCacheMutex;
std::map<std::string, std::shared_ptr<Mesh>> lightmapUvCache;

bool refuse(std::string* reason, std::string text) {
    if (reason)
        *reason = std::move(text);
    return false;
}

bool inUnitSquare(const glm::vec2& uv) {
    return uv.x >= 0.0f && uv.x <= 1.0f && uv.y >= 0.0f && uv.y <= 1.0f;
}

struct Coverage {
    int64_t covered = 0;
    int64_t overlaps = 0;
};

/// Marks the grid cells whose centres lie inside the triangle (offset `tag` in the index list).
void rasterise(std::vector<int32_t>& grid, int side, glm::dvec2 a, glm::dvec2 b, glm::dvec2 c, int32_t tag,
               Coverage& coverage) {
    const double t = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    if (std::fabs(t) < 1e-12)
        return;
    const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
    const int x1 = std::min(side - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
    const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
    const int y1 = std::min(side - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
    for (int row = y0; row <= y1; ++row)
        for (int column = x0; column <= x1; ++column) {
            const double px = column + 0.5, py = row + 0.5;
            const double w0 = ((b.x - px) * (c.y - py) - (c.x - px) * (b.y - py)) / t;
            if (!(w0 > 1e-4))
                continue;
            const double w1 = ((c.x - px) * (a.y - py) - (a.x - px) * (c.y - py)) / t;
            if (!(w1 > 1e-4) || !(1.0 - w0 - w1 > 1e-4))
                continue;
            int32_t& cell = grid[size_t(row) * size_t(side) + size_t(column)];
            if (cell == -1) {
                cell = tag;
                ++coverage.covered;
            } else if (cell != tag) {
                ++coverage.overlaps;
            }
        }
}

} // namespace

std::string lightmapUvKey(const StaticMeshComponent& component, const Mesh& mesh) {
    return component.mesh + "#" + std::to_string(component.seed) + "#" + std::to_string(mesh.vertices.size()) + "/" +
           std::to_string(mesh.indices.size()) + "#u1";
}

bool checkLightmapUvs(const Mesh& mesh, int resolution, std::string* reason) {
    if (mesh.uv2.empty() || mesh.uv2.size() != mesh.vertices.size())
        return refuse(reason, "no second UV set");
    if (!std::all_of(mesh.uv2.begin(), mesh.uv2.end(), inUnitSquare))
        return refuse(reason, "UVs outside [0, 1]");
    size_t first = 0;
    size_t count = mesh.indices.size();
    if (!mesh.lods.empty()) {
        first = std::min<size_t>(mesh.lods[0].firstIndex, mesh.indices.size());
        count = std::min<size_t>(mesh.lods[0].indexCount, mesh.indices.size() - first);
    }
    const int side = std::clamp(int(std::min<int64_t>(int64_t(resolution) * 2, 2048)), 16, 2048);
    if (count <= 2)
        return refuse(reason, "the UVs cover nothing");
    std::vector<int32_t> grid(size_t(side) * size_t(side), -1);
    Coverage coverage;
    for (size_t offset = 0; offset + 2 < count; offset += 3) {
        glm::dvec2 corner[3];
        bool valid = true;
        for (int k = 0; k < 3; ++k) {
            const uint32_t index = mesh.indices[first + offset + size_t(k)];
            valid = valid && index < mesh.uv2.size();
            corner[k] = valid ? glm::dvec2(mesh.uv2[index]) * double(side) : glm::dvec2(0.0);
        }
        if (valid)
            rasterise(grid, side, corner[0], corner[1], corner[2], int32_t(offset), coverage);
    }
    if (coverage.covered == 0)
        return refuse(reason, "the UVs cover nothing");
    const int64_t allowance = coverage.covered < 600 ? 2 : coverage.covered / 200;
    if (coverage.overlaps > allowance)
        return refuse(reason, "triangles overlap in the UVs (" + std::to_string(coverage.overlaps) + " of " +
                                  std::to_string(coverage.covered) + " cells)");
    return true;
}

std::shared_ptr<Mesh> lightmapUvMesh(const std::shared_ptr<Mesh>& mesh, const std::string& uvKey, int resolution) {
    if (!mesh)
        return nullptr;
    const std::string key = uvKey + "@" + std::to_string(resolution);
    {
        const std::lock_guard<std::mutex> lock(lightmapUvCacheMutex);
        if (const auto found = lightmapUvCache.find(key); found != lightmapUvCache.end())
            return found->second;
    }
    // Automatic unwrapping does not exist yet: a mesh whose own UVs fail gets none.
    std::shared_ptr<Mesh> candidate = checkLightmapUvs(*mesh, resolution) ? mesh : nullptr;
    const std::lock_guard<std::mutex> lock(lightmapUvCacheMutex);
    return lightmapUvCache.emplace(key, std::move(candidate)).first->second;
}

} // namespace Lighting
