// Sampling of a landscape's height field and hole mask.
//
// Sample (column, row) of the grid stands at (-size / 2 + column x step, -size / 2 + row x step) relative to the
// actor, with step = size / (resolution - 1), row by row with x fastest. Readers here never trust the lists to
// match the resolution: a grid whose lists are short, whose resolution is below 2 or whose size is not a positive
// finite number reads as flat ground without holes.

#include "scene/LandscapeComponents.h"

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

/// A point's grid coordinate clamped to 0..last; NaN reads as 0.
float gridCoordinate(float value, float size, float step, float last) {
    const float u = (value + 0.5f * size) / step;
    if (!(u > 0.0f)) {
        return 0.0f;
    }
    return u < last ? u : last;
}

} // namespace

float LandscapeComponent::heightAt(float x, float z) const {
    const float step = sampleStep(*this);
    const std::size_t n = static_cast<std::size_t>(resolution > 0 ? resolution : 0);
    if (step == 0.0f || heights.size() < n * n) {
        return 0.0f;
    }
    const float last = static_cast<float>(resolution - 1);
    const float u = gridCoordinate(x, size, step, last);
    const float v = gridCoordinate(z, size, step, last);
    const std::size_t c0 = static_cast<std::size_t>(u);
    const std::size_t r0 = static_cast<std::size_t>(v);
    const std::size_t c1 = c0 + 1 < n ? c0 + 1 : c0;
    const std::size_t r1 = r0 + 1 < n ? r0 + 1 : r0;
    const float fu = u - static_cast<float>(c0);
    const float fv = v - static_cast<float>(r0);
    const float h00 = heights[r0 * n + c0], h10 = heights[r0 * n + c1];
    const float h01 = heights[r1 * n + c0], h11 = heights[r1 * n + c1];
    const float near = h00 + (h10 - h00) * fu;
    const float far = h01 + (h11 - h01) * fu;
    return near + (far - near) * fv;
}

bool LandscapeComponent::isHole(float x, float z) const {
    const float step = sampleStep(*this);
    if (step == 0.0f || holes.empty()) {
        return false;
    }
    const std::size_t cells = static_cast<std::size_t>(resolution - 1);
    if (holes.size() < cells * cells) {
        return false;
    }
    const float u = (x + 0.5f * size) / step;
    const float v = (z + 0.5f * size) / step;
    if (!(u >= 0.0f && v >= 0.0f && u < static_cast<float>(cells) && v < static_cast<float>(cells))) {
        return false;
    }
    const std::size_t column = static_cast<std::size_t>(u);
    const std::size_t row = static_cast<std::size_t>(v);
    if (column >= cells || row >= cells) {
        return false;
    }
    return holes[row * cells + column] != 0;
}
