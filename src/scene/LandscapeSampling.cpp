// Queries on a landscape's grid: heights, holes, paint weights, normals, rays and the collision mesh.
//
// Sample (column c, row r) stands at (c x spacing - size / 2, r x spacing - size / 2) relative to the actor, with
// spacing = size / (resolution - 1), row by row with x fastest; cell (c, r) spans samples c..c + 1 and r..r + 1.
// Readers here never trust the lists to match the resolution: a grid whose heights are not resolution² long,
// whose resolution is below 2 or whose size is not a positive finite number reads as flat ground at 0, and a hole
// mask of any length but (resolution - 1)² counts as absent. Coordinates that are not finite numbers (a script's
// 0 / 0) count as 0, the landscape's middle, so no NaN ever becomes an index.
//
// The ray test marches: steps of half a sample spacing along the ray, each compared with the bilinear height under
// it, until the ray passes from above the ground to at or below it. Leaving the square counts as being far above
// the ground, so a ray that re-enters the square below the surface crosses it there; a ray that starts below the
// ground never hits, because a crossing needs a positive height above ground before it.

#include "scene/LandscapeComponents.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

/// The grid's sample spacing, or 0 when the grid cannot be sampled.
float sampleStep(const LandscapeComponent& land) {
    if (land.resolution < 2 || !std::isfinite(land.size) || land.size <= 0.0f) {
        return 0.0f;
    }
    const float step = land.size / static_cast<float>(land.resolution - 1);
    return std::isfinite(step) && step > 0.0f ? step : 0.0f;
}

std::size_t sampleCount(const LandscapeComponent& land) {
    const std::size_t side = static_cast<std::size_t>(std::max(land.resolution, 0));
    return side * side;
}

float finiteOrZero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

bool isFinitePoint(const glm::vec3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

} // namespace

bool LandscapeComponent::isHole(float x, float z) const {
    if (resolution < 2 || holes.empty()) {
        return false;
    }
    const std::size_t cells = static_cast<std::size_t>(resolution - 1);
    if (holes.size() != cells * cells || !std::isfinite(size) || size <= 0.0f) {
        return false;
    }
    const float spacing = size / static_cast<float>(cells);
    const float u = std::floor((finiteOrZero(x) + size / 2.0f) / spacing);
    const float v = std::floor((finiteOrZero(z) + size / 2.0f) / spacing);
    if (!(u >= 0.0f && v >= 0.0f && u < static_cast<float>(cells) && v < static_cast<float>(cells))) {
        return false;
    }
    return holes[static_cast<std::size_t>(v) * cells + static_cast<std::size_t>(u)] != 0;
}

float LandscapeComponent::layerWeight(std::size_t sample, int layer) const {
    if (layer < 0 || layer >= kLayers) {
        return 0.0f;
    }
    const std::vector<std::uint8_t>& bytes = layer < 4 ? weights : weights2;
    if (sample >= bytes.size() / 4) {
        return 0.0f;
    }
    return static_cast<float>(bytes[sample * 4 + static_cast<std::size_t>(layer % 4)]) / 255.0f;
}

bool LandscapeComponent::raycast(const glm::vec3& landscapeOrigin, const glm::vec3& rayOrigin,
                                 const glm::vec3& rayDirection, glm::vec3& hit) const {
    const float spacing = sampleStep(*this);
    if (spacing == 0.0f || heights.size() != sampleCount(*this)) {
        return false;
    }
    glm::vec3 p = rayOrigin - landscapeOrigin;
    const glm::vec3 step = glm::normalize(rayDirection) * (spacing / 2.0f);
    if (!isFinitePoint(p) || !isFinitePoint(step)) {
        return false;
    }
    const float half = size / 2.0f;
    const float farthest = 4.0f * size;
    float above = p.y - heightAt(p.x, p.z);
    for (int i = 0; i < 4000; ++i) {
        const glm::vec3 q = p + step;
        if (std::fabs(q.x) <= half && std::fabs(q.z) <= half) {
            const float d = q.y - heightAt(q.x, q.z);
            if (d <= 0.0f && above > 0.0f) {
                const float t = above / (above - d);
                hit = landscapeOrigin + p + t * step;
                return true;
            }
            above = d;
        } else {
            above = 1e9f + q.y;
        }
        if (q.y < -1000.0f || glm::length(q) > farthest) {
            return false;
        }
        p = q;
    }
    return false;
}

glm::vec3 LandscapeComponent::normalAt(int x, int z) const {
    const std::size_t n = sampleCount(*this);
    if (resolution < 1 || heights.size() != n || !std::isfinite(size)) {
        return glm::vec3(0.0f, 1.0f, 0.0f);
    }
    const int last = resolution - 1;
    const float s = resolution > 1 ? size / static_cast<float>(last) : size;
    const auto h = [&](int c, int r) {
        return heights[static_cast<std::size_t>(std::clamp(r, 0, last)) * static_cast<std::size_t>(resolution) +
                       static_cast<std::size_t>(std::clamp(c, 0, last))];
    };
    const float sx = x > 0 && x < last ? 2.0f * s : s;
    const float sz = z > 0 && z < last ? 2.0f * s : s;
    const float gx = (h(x - 1, z) - h(x + 1, z)) / sx;
    const float gz = (h(x, z - 1) - h(x, z + 1)) / sz;
    return glm::vec3(gx, 1.0f, gz) / std::sqrt(gx * gx + 1.0f + gz * gz);
}

float LandscapeComponent::slopeAt(int x, int z) const {
    return std::acos(std::clamp(normalAt(x, z).y, -1.0f, 1.0f)) * 57.29578f;
}

void LandscapeComponent::collisionPoints(std::vector<glm::vec3>& points, std::vector<std::uint32_t>& indices) const {
    points.clear();
    indices.clear();
    if (resolution < 2 || !std::isfinite(size)) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(resolution);
    const bool hasHeights = heights.size() == n * n;
    const float spacing = size / static_cast<float>(resolution - 1);
    points.resize(n * n);
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            const float h = hasHeights ? heights[r * n + c] : 0.0f;
            points[r * n + c] = glm::vec3(static_cast<float>(c) * spacing - size / 2.0f, h,
                                          static_cast<float>(r) * spacing - size / 2.0f);
        }
    }
    const std::size_t cells = n - 1;
    const bool masked = holes.size() == cells * cells;
    indices.reserve(cells * cells * 6);
    for (std::size_t r = 0; r < cells; ++r) {
        for (std::size_t c = 0; c < cells; ++c) {
            if (masked && holes[r * cells + c] != 0) {
                continue;
            }
            const std::uint32_t a = static_cast<std::uint32_t>(r * n + c);
            const std::uint32_t b = a + static_cast<std::uint32_t>(n);
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
}
