// Direct edits of a landscape's grid.
//
// Every edit works out the samples or cells it may touch first, as a rectangle of indices, and visits only that.
// The rectangle's bounds are computed in double from the inputs and clamped to the grid before they become
// integers: a brush a million metres wide or a NaN from a script gives a bounded or empty range, never an
// overflowing conversion. An edit that changed nothing leaves the change count alone (the dab is the exception:
// it counts every dab, as the layer code that calls it expects), so unchanged ground costs no chunk rebuilds.
//
// The brush kinds share one footprint (the samples within the radius, with a cosine falloff toward its rim). Smooth
// reads the heights as they were before the dab; Paint keeps each sample's weights summing to one by scaling the
// other layers into what the painted layer leaves; Holes edits the cell mask and, unlike `setHolesInRect`, keeps
// an all-clear mask in place. The terrain generator is six octaves of GLM's Perlin noise with a ridge toward the
// rim, all in single precision, so the same seed gives the same heights on every machine.

#include "world/landscape/LandscapeEdits.h"

#include "scene/LandscapeComponents.h"
#include "world/landscape/Landscape.h"

#include <glm/gtc/noise.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Landscape {
namespace {

/// The integer range [first, last] ∩ [0, limit] of a range given in double; false when it is empty or NaN.
bool clampRange(double first, double last, int limit, int& a, int& b) {
    const double low = std::max(first, 0.0);
    const double high = std::min(last, double(limit));
    if (!(low <= high)) {
        return false;
    }
    a = int(low);
    b = int(high);
    return a <= b;
}

std::size_t gridSamples(const LandscapeComponent& land) {
    const std::size_t side = std::size_t(std::max(land.resolution, 0));
    return side * side;
}

bool hasHeights(const LandscapeComponent& land) {
    return land.resolution >= 2 && land.heights.size() == gridSamples(land) && std::isfinite(land.size) &&
           land.size > 0.0f;
}

float smoothCurve(float t) {
    return t * t * (3.0f - 2.0f * t);
}

/// The samples a dab may reach: columns c0..c1 and rows r0..r1.
struct Footprint {
    int c0 = 0, c1 = -1, r0 = 0, r1 = -1;
    float x = 0.0f, z = 0.0f; ///< the dab in landscape-local metres
};

bool dabFootprint(const LandscapeComponent& land, const glm::vec3& position, const BrushDab& dab, Footprint& out) {
    const double spacing = double(land.size / float(land.resolution - 1));
    const double half = double(land.size / 2.0f);
    out.x = dab.centre.x - position.x;
    out.z = dab.centre.z - position.z;
    const double r = double(dab.radius);
    const int last = land.resolution - 1;
    return clampRange(std::trunc((out.x - r + half) / spacing), std::trunc((out.x + r + half) / spacing) + 1.0, last,
                      out.c0, out.c1) &&
           clampRange(std::trunc((out.z - r + half) / spacing), std::trunc((out.z + r + half) / spacing) + 1.0, last,
                      out.r0, out.r1);
}

void brushHoles(LandscapeComponent& land, const Footprint& f, const BrushDab& dab) {
    const std::size_t cells = std::size_t(land.resolution - 1);
    if (land.holes.size() != cells * cells) {
        if (dab.invert) {
            return; // nothing to fill
        }
        land.holes.assign(cells * cells, 0);
    }
    const float spacing = land.size / float(land.resolution - 1);
    const float half = land.size / 2.0f;
    const float r2 = dab.radius * dab.radius;
    bool changed = false;
    for (int r = f.r0; r <= std::min(f.r1, land.resolution - 2); ++r) {
        for (int c = f.c0; c <= std::min(f.c1, land.resolution - 2); ++c) {
            const float dx = (float(c) + 0.5f) * spacing - half - f.x;
            const float dz = (float(r) + 0.5f) * spacing - half - f.z;
            if (!(dx * dx + dz * dz <= r2)) {
                continue;
            }
            std::uint8_t& cell = land.holes[std::size_t(r) * cells + std::size_t(c)];
            if (dab.invert && cell != 0) {
                cell = 0;
                changed = true;
            } else if (!dab.invert && cell == 0) {
                cell = 1;
                changed = true;
            }
        }
    }
    if (changed) {
        ++land.changeCount;
        markCellsDirty(land, f.c0, f.r0, f.c1, f.r1);
    }
}

/// One sample's weights after painting `layer` by `delta`: the painted layer moves, the others share what is left.
void paintSample(std::uint8_t* first, std::uint8_t* second, int layer, float delta) {
    float w[8] = {};
    const int count = second != nullptr ? 8 : 4;
    for (int k = 0; k < count; ++k) {
        w[k] = float(k < 4 ? first[k] : second[k - 4]) / 255.0f;
    }
    w[layer] = std::clamp(w[layer] + delta, 0.0f, 1.0f);
    const float rest = 1.0f - w[layer];
    float other = 0.0f;
    for (int k = 0; k < count; ++k) {
        other += k == layer ? 0.0f : w[k];
    }
    for (int k = 0; k < count; ++k) {
        if (k == layer) {
            continue;
        }
        if (other > 1e-4f) {
            w[k] = w[k] / other * rest;
        } else {
            w[k] = k == 0 ? rest : 0.0f; // layer 1 takes the rest, unless it is the painted one
        }
    }
    for (int k = 0; k < count; ++k) {
        const std::uint8_t byte = w[k] < 0.0f ? 0 : w[k] > 1.0f ? 255 : std::uint8_t(int(w[k] * 255.0f + 0.5f));
        (k < 4 ? first[k] : second[k - 4]) = byte;
    }
}

} // namespace

void markSamplesDirty(LandscapeComponent& landscape, int c0, int r0, int c1, int r1) {
    const int side = chunksPerSide(landscape);
    if (side <= 0 || landscape.chunkDirty.size() != std::size_t(side) * std::size_t(side)) {
        return;
    }
    const int q = landscape.chunkQuads;
    for (int cz = std::max(0, (r0 - 1) / q); cz <= std::min(side - 1, (r1 + 1) / q); ++cz) {
        for (int cx = std::max(0, (c0 - 1) / q); cx <= std::min(side - 1, (c1 + 1) / q); ++cx) {
            landscape.chunkDirty[std::size_t(cz) * std::size_t(side) + std::size_t(cx)] = 1;
        }
    }
}

void markCellsDirty(LandscapeComponent& landscape, int c0, int r0, int c1, int r1) {
    const int side = chunksPerSide(landscape);
    if (side <= 0 || landscape.chunkDirty.size() != std::size_t(side) * std::size_t(side)) {
        return;
    }
    const int q = landscape.chunkQuads;
    for (int cz = std::max(0, r0 / q); cz <= std::min(side - 1, r1 / q); ++cz) {
        for (int cx = std::max(0, c0 / q); cx <= std::min(side - 1, c1 / q); ++cx) {
            landscape.chunkDirty[std::size_t(cz) * std::size_t(side) + std::size_t(cx)] = 1;
        }
    }
}

int flattenRect(LandscapeComponent& landscape, const glm::vec2& rectMin, const glm::vec2& rectMax, float targetHeight,
                float falloff) {
    if (!hasHeights(landscape)) {
        return 0;
    }
    falloff = falloff > 0.0f ? falloff : 0.0f;
    const float spacing = landscape.size / float(landscape.resolution - 1);
    const float half = landscape.size / 2.0f;
    const int last = landscape.resolution - 1;
    int c0 = 0, c1 = 0, r0 = 0, r1 = 0;
    if (!clampRange(std::floor((double(rectMin.x) - falloff + half) / spacing),
                    std::ceil((double(rectMax.x) + falloff + half) / spacing), last, c0, c1) ||
        !clampRange(std::floor((double(rectMin.y) - falloff + half) / spacing),
                    std::ceil((double(rectMax.y) + falloff + half) / spacing), last, r0, r1)) {
        return 0;
    }
    const std::size_t n = std::size_t(landscape.resolution);
    int changed = 0;
    for (int r = r0; r <= r1; ++r) {
        const float sz = float(r) * spacing - half;
        const float dz = std::max({sz - rectMax.y, rectMin.y - sz, 0.0f});
        for (int c = c0; c <= c1; ++c) {
            const float sx = float(c) * spacing - half;
            const float dx = std::max({sx - rectMax.x, rectMin.x - sx, 0.0f});
            const float distance = std::sqrt(dx * dx + dz * dz);
            float& h = landscape.heights[std::size_t(r) * n + std::size_t(c)];
            float value = targetHeight;
            if (distance > 0.0f) {
                if (!(distance < falloff)) {
                    continue;
                }
                const float t = distance / falloff;
                const float w = 1.0f - smoothCurve(t);
                value = (1.0f - w) * h + w * targetHeight;
            }
            if (std::fabs(value - h) >= 1e-5f) {
                h = value;
                ++changed;
            }
        }
    }
    if (changed > 0) {
        ++landscape.changeCount;
        markSamplesDirty(landscape, c0, r0, c1, r1);
    }
    return changed;
}

int setHolesInRect(LandscapeComponent& landscape, const glm::vec2& centre, const glm::vec2& halfExtents,
                   float yawDegrees, bool hole, glm::vec4* bounds) {
    if (landscape.resolution < 2 || landscape.heights.empty() || !std::isfinite(landscape.size)) {
        return 0;
    }
    const int cells = landscape.resolution - 1;
    const std::size_t count = std::size_t(cells) * std::size_t(cells);
    if (landscape.holes.size() != count) {
        if (!hole) {
            return 0;
        }
        landscape.holes.assign(count, 0);
    }
    const float spacing = landscape.size / float(cells);
    const float s = std::sin(yawDegrees * 0.017453292f);
    const float c = std::cos(yawDegrees * 0.017453292f);
    const float reach = std::sqrt(halfExtents.x * halfExtents.x + halfExtents.y * halfExtents.y);
    const float half = landscape.size / 2.0f;
    glm::vec4 box(1e9f, 1e9f, -1e9f, -1e9f);
    int r0 = 0, r1 = 0, c0 = 0, c1 = 0;
    if (!clampRange(std::trunc((double(centre.y) - reach + half) / spacing),
                    std::trunc((double(centre.y) + reach + half) / spacing), cells - 1, r0, r1)) {
        if (bounds) {
            *bounds = box;
        }
        return 0;
    }
    const bool columns = clampRange(std::trunc((double(centre.x) - reach + half) / spacing),
                                    std::trunc((double(centre.x) + reach + half) / spacing), cells - 1, c0, c1);
    const auto inside = [&](float x, float z) {
        const float dx = x - centre.x;
        const float dz = z - centre.y;
        return std::fabs(c * dx - s * dz) <= halfExtents.x + 1e-4f && std::fabs(s * dx + c * dz) <= halfExtents.y + 1e-4f;
    };
    int changed = 0;
    for (int r = r0; columns && r <= r1; ++r) {
        const float z0 = float(r) * spacing - half;
        for (int col = c0; col <= c1; ++col) {
            const float x0 = float(col) * spacing - half;
            if (!(inside(x0, z0) && inside(x0 + spacing, z0) && inside(x0, z0 + spacing) &&
                  inside(x0 + spacing, z0 + spacing))) {
                continue;
            }
            std::uint8_t& cell = landscape.holes[std::size_t(r) * std::size_t(cells) + std::size_t(col)];
            if ((cell != 0) != hole) {
                cell = hole ? 1 : 0;
                ++changed;
            }
            if (cell != 0) {
                box = glm::vec4(std::min(box.x, x0), std::min(box.y, z0), std::max(box.z, x0 + spacing),
                                std::max(box.w, z0 + spacing));
            }
        }
    }
    if (bounds) {
        *bounds = box;
    }
    if (changed > 0) {
        ++landscape.changeCount;
        markCellsDirty(landscape, columns ? c0 : 0, r0, columns ? c1 : 0, r1);
        if (holeCount(landscape) == 0) {
            landscape.holes.clear();
        }
    }
    return changed;
}

void applyBrush(LandscapeComponent& land, const glm::vec3& landscapePosition, const BrushDab& dab) {
    if (land.resolution < 2 || !std::isfinite(land.size) || land.size <= 0.0f) {
        return;
    }
    const bool painting = dab.kind == BrushKind::Paint;
    if (dab.kind != BrushKind::Holes && (land.heights.size() != gridSamples(land) ||
                                         (painting && land.weights.size() != gridSamples(land) * 4))) {
        return;
    }
    Footprint f;
    if (!dabFootprint(land, landscapePosition, dab, f)) {
        return;
    }
    if (dab.kind == BrushKind::Holes) {
        brushHoles(land, f, dab);
        return;
    }
    const std::size_t n = std::size_t(land.resolution);
    const float spacing = land.size / float(land.resolution - 1);
    const float half = land.size / 2.0f;
    const std::vector<float> before = dab.kind == BrushKind::Smooth ? land.heights : std::vector<float>();
    const int layer = std::clamp(dab.layer, 0, 7);
    const bool eight = painting && !(layer < 4 && land.weights2.empty());
    if (eight && land.weights2.size() != land.weights.size()) {
        land.weights2.assign(land.weights.size(), 0);
    }
    for (int r = f.r0; r <= f.r1; ++r) {
        for (int c = f.c0; c <= f.c1; ++c) {
            const float dx = float(c) * spacing - half - f.x;
            const float dz = float(r) * spacing - half - f.z;
            const float d = std::sqrt(dx * dx + dz * dz) / dab.radius;
            if (!(d < 1.0f)) {
                continue;
            }
            const float falloff = std::cos(d * 3.1415927f) * 0.5f + 0.5f;
            const float q = falloff * dab.scale1 * dab.scale2;
            const float rate = 8.0f * q;
            const std::size_t k = std::size_t(r) * n + std::size_t(c);
            float& h = land.heights[k];
            switch (dab.kind) {
            case BrushKind::Sculpt:
                h = dab.invert ? h - 12.0f * q : h + 12.0f * q;
                break;
            case BrushKind::Smooth: {
                float sum = 0.0f;
                for (int j = -2; j <= 2; ++j) {
                    for (int i = -2; i <= 2; ++i) {
                        const std::size_t rr = std::size_t(std::clamp(r + j, 0, land.resolution - 1));
                        const std::size_t cc = std::size_t(std::clamp(c + i, 0, land.resolution - 1));
                        sum += before[rr * n + cc];
                    }
                }
                const float average = sum / 25.0f;
                h = rate < 1.0f ? (1.0f - rate) * h + rate * average : average;
                break;
            }
            case BrushKind::Flatten:
                h = rate < 1.0f ? (1.0f - rate) * h + rate * dab.targetHeight : dab.targetHeight;
                break;
            case BrushKind::Paint: {
                const float delta = std::min(6.0f * q, 1.0f);
                paintSample(&land.weights[k * 4], eight ? &land.weights2[k * 4] : nullptr, layer,
                            dab.invert ? -delta : delta);
                break;
            }
            case BrushKind::Holes:
                break;
            }
        }
    }
    ++land.changeCount;
    if (painting) {
        land.gpuDirty = true;
    } else {
        markSamplesDirty(land, f.c0, f.r0, f.c1, f.r1);
    }
}

float generateHeight(float x, float z, float size, std::uint32_t seed, float amplitude) {
    static constexpr float kFrequencies[6] = {0.011111111f, 0.022777777f, 0.046694443f,
                                              0.095723607f, 0.196233392f, 0.402278453f};
    static constexpr float kWeights[6] = {1.0f, 0.48f, 0.2304f, 0.110591993f, 0.053084154f, 0.025480393f};
    const float ox = float(seed % 101u) * 7.3f;
    const float oz = float(seed % 37u) * 3.1f;
    float octaves = 0.0f;
    for (int k = 0; k < 6; ++k) {
        octaves += kWeights[k] * glm::perlin(glm::vec2(x * kFrequencies[k] + ox, z * kFrequencies[k] + oz));
    }
    const float base = amplitude * octaves;
    const float crest = 1.0f - std::fabs(glm::perlin(glm::vec2(x / 140.0f + 0.5f * ox, z / 140.0f + 0.5f * oz)));
    const float ridge = crest * crest * amplitude * 1.3f;
    const float dx = x / size - 0.5f;
    const float dz = z / size - 0.5f;
    const float rr = std::sqrt(dx * dx + dz * dz);
    const float a = (2.0f * rr - 0.15f) / 0.75f;
    const float b = (2.0f * rr - 0.45f) / 0.55f;
    if (a < 0.0f) {
        return 0.25f * base; // the middle
    }
    if (a > 1.0f) {
        return base + (b > 1.0f ? ridge : ridge * smoothCurve(b)); // the rim
    }
    return base * (0.25f + 0.75f * smoothCurve(a)) + (b >= 0.0f ? ridge * smoothCurve(b) : 0.0f);
}

bool generate(LandscapeComponent& landscape, int resolution, float size, std::uint32_t seed, float amplitude) {
    if (resolution < 2 || resolution > kMaxResolution || !std::isfinite(size) || size <= 0.0f) {
        return false;
    }
    landscape.resolution = resolution;
    landscape.size = size;
    if (landscape.chunkQuads < 1 || (resolution - 1) % landscape.chunkQuads != 0) {
        landscape.chunkQuads = chunkQuadsFor(resolution); // chunks must tile the new grid
    }
    const std::size_t n = std::size_t(resolution);
    landscape.heights.assign(n * n, 0.0f);
    landscape.weights.assign(n * n * 4, 0);
    landscape.holes.clear();
    const float last = float(resolution - 1);
    for (std::size_t i = 0; i < n; ++i) {
        const float zf = float(i) / last * size;
        for (std::size_t j = 0; j < n; ++j) {
            const float xf = float(j) / last * size;
            landscape.heights[i * n + j] = generateHeight(xf, zf, size, seed, amplitude);
            landscape.weights[(i * n + j) * 4] = 255;
        }
    }
    const float middle = landscape.heights[(n / 2) * n + n / 2];
    for (float& h : landscape.heights) {
        h -= middle;
    }
    resizeChunks(landscape);
    return true;
}

} // namespace Landscape
