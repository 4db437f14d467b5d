// Spline curves and the landscape queries world generation shares.
//
// Sampling measures each segment's length in world space (16 sub-steps through the matrix) and spreads
// ceil(length / step) samples evenly in the curve's parameter. Lengths come from files and scripts, so a length of
// 1e31 or NaN must not size anything: a segment whose count is not finite gives one sample, and one call returns at
// most `kMostSplineSamples` points before the curve's end.

#include "world/Splines.h"

#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"
#include "world/WorldGen.h"
#include "world/landscape/Landscape.h"
#include "world/landscape/LandscapeEdits.h"

#include <algorithm>
#include <cmath>

namespace WorldGen {

float smoothStep(float t) {
    return t * t * (3.0f - 2.0f * t);
}

glm::vec3 controlPoint(const std::vector<glm::vec3>& points, bool closed, int i) {
    const int n = int(points.size());
    if (closed && n > 2) {
        return points[std::size_t(((i % n) + n) % n)];
    }
    if (i < 0) {
        return 2.0f * points[0] - points[1];
    }
    if (i >= n) {
        return 2.0f * points[std::size_t(n - 1)] - points[std::size_t(n - 2)];
    }
    return points[std::size_t(i)];
}

glm::vec3 splinePointAt(const SplineComponent& spline, bool closed, float t) {
    const std::vector<glm::vec3>& p = spline.points;
    const int n = int(p.size());
    if (n == 0) {
        return glm::vec3(0.0f);
    }
    if (n == 1) {
        return p[0];
    }
    const int last = closed && n > 2 ? n - 1 : n - 2;
    const float floored = std::floor(t);
    const int s = !(floored > 0.0f) ? 0 : floored >= float(last) ? last : int(floored);
    const float u = std::clamp(t - float(s), 0.0f, 1.0f);
    const glm::vec3 a = controlPoint(p, closed, s - 1);
    const glm::vec3 b = controlPoint(p, closed, s);
    const glm::vec3 c = controlPoint(p, closed, s + 1);
    const glm::vec3 d = controlPoint(p, closed, s + 2);
    const float u2 = u * u;
    const float u3 = u2 * u;
    return 0.5f * (2.0f * b + (c - a) * u + (2.0f * a - 5.0f * b + 4.0f * c - d) * u2 + (-a + 3.0f * b - 3.0f * c + d) * u3);
}

int segmentCount(const std::vector<glm::vec3>& points, bool closed) {
    const int n = int(points.size());
    if (n < 2) {
        return 0;
    }
    return closed && n > 2 ? n : n - 1;
}

std::vector<glm::vec3> splinePoints(const SplineComponent& spline, const glm::mat4& matrix, float step) {
    std::vector<glm::vec3> out;
    const auto world = [&](const glm::vec3& p) { return glm::vec3(matrix * glm::vec4(p, 1.0f)); };
    if (spline.points.size() < 2) {
        for (const glm::vec3& p : spline.points) {
            out.push_back(world(p));
        }
        return out;
    }
    const int segments = segmentCount(spline.points, spline.closed);
    const float used = std::max(step, 0.05f); // NaN takes the floor too
    const float spacing = std::isnan(step) ? 0.05f : used;
    for (int s = 0; s < segments && out.size() < kMostSplineSamples; ++s) {
        double length = 0.0;
        glm::vec3 previous = splinePointAt(spline, spline.closed, float(s));
        for (int k = 1; k <= 16; ++k) {
            const glm::vec3 next = splinePointAt(spline, spline.closed, float(s) + float(k) / 16.0f);
            length += double(glm::length(glm::vec3(matrix * glm::vec4(next - previous, 0.0f))));
            previous = next;
        }
        const double wanted = std::ceil(length / double(spacing));
        const std::size_t room = kMostSplineSamples - out.size();
        const std::size_t count =
            !std::isfinite(wanted) || wanted < 1.0 ? 1 : std::size_t(std::min(wanted, double(room)));
        for (std::size_t i = 0; i < count; ++i) {
            out.push_back(world(splinePointAt(spline, spline.closed, float(s) + float(i) / float(count))));
        }
    }
    out.push_back(world(splinePointAt(spline, spline.closed, float(segments))));
    return out;
}

bool insideXZ(const std::vector<glm::vec3>& points, const glm::vec3& q) {
    const std::size_t n = points.size();
    bool inside = false;
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const glm::vec3& a = points[i];
        const glm::vec3& b = points[j];
        if ((q.z < a.z) != (q.z < b.z) && q.x < (q.z - a.z) * (b.x - a.x) / (b.z - a.z) + a.x) {
            inside = !inside;
        }
    }
    return inside;
}

std::vector<PlacedLandscape> gatherLandscapes(Scene& scene) {
    std::vector<PlacedLandscape> list;
    for (auto [entity, transform, land] : scene.registry.view<TransformComponent, LandscapeComponent>().each()) {
        if (!land.heights.empty()) {
            list.push_back({&land, transform.position});
        }
    }
    return list;
}

bool sampleLandscapes(const std::vector<PlacedLandscape>& landscapes, float x, float z, float& height,
                      glm::vec3& normal, const PlacedLandscape** which, float* outDx, float* outDz) {
    for (const PlacedLandscape& placed : landscapes) {
        const LandscapeComponent& land = *placed.landscape;
        const float dx = x - placed.position.x;
        const float dz = z - placed.position.z;
        if (!(std::fabs(dx) <= land.size / 2.0f && std::fabs(dz) <= land.size / 2.0f) ||
            (!land.holes.empty() && land.isHole(dx, dz))) {
            continue;
        }
        const float f = land.size / float(std::max(land.resolution - 1, 1));
        const std::size_t n = std::size_t(std::max(land.resolution, 0));
        if (n >= 2 && std::isfinite(f) && f > 0.0f && land.heights.size() == n * n) {
            const auto h = [&](float u, float v) {
                return LandscapeComponent::bilinearHeight(land.heights.data(), n, land.size, f, u, v);
            };
            height = h(dx, dz) + placed.position.y;
            normal = glm::normalize(glm::vec3(h(dx - f, dz) - h(dx + f, dz), 2.0f * f, h(dx, dz - f) - h(dx, dz + f)));
        } else {
            height = placed.position.y; // a grid that cannot be sampled reads as flat ground
            normal = glm::vec3(0.0f, 1.0f, 0.0f);
        }
        if (which) {
            *which = &placed;
        }
        if (outDx) {
            *outDx = dx;
        }
        if (outDz) {
            *outDz = dz;
        }
        return true;
    }
    return false;
}

PolylineHit nearestOnPolyline(const std::vector<glm::vec3>& points, const glm::vec3& query) {
    PolylineHit hit;
    if (points.empty()) {
        return hit;
    }
    if (points.size() == 1) {
        hit.distance = std::hypot(query.x - points[0].x, query.z - points[0].z);
        hit.point = points[0];
        return hit;
    }
    float walked = 0.0f;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const glm::vec3& a = points[i];
        const glm::vec3& b = points[i + 1];
        const float ex = b.x - a.x;
        const float ez = b.z - a.z;
        const float q = ex * ex + ez * ez;
        const float u = q > 1e-12f ? std::clamp(((query.x - a.x) * ex + (query.z - a.z) * ez) / q, 0.0f, 1.0f) : 0.0f;
        const glm::vec3 p = a + u * (b - a);
        const float d = std::hypot(query.x - p.x, query.z - p.z);
        if (d < hit.distance) {
            hit.distance = d;
            hit.point = p;
            hit.along = walked + u * std::sqrt(q);
            const float length = glm::length(b - a);
            if (length > 1e-6f) {
                hit.tangent = (b - a) / length;
            }
        }
        walked += std::sqrt(q);
    }
    return hit;
}

PointBounds boundsOf(const std::vector<glm::vec3>& points) {
    PointBounds bounds{points[0], points[0], 0.0f};
    double sum = 0.0;
    for (const glm::vec3& p : points) {
        bounds.low = glm::min(bounds.low, p);
        bounds.high = glm::max(bounds.high, p);
        sum += p.y;
    }
    bounds.meanY = float(sum / double(points.size()));
    return bounds;
}

bool samplesUnder(const PlacedLandscape& placed, float x0, float z0, float x1, float z1, int& c0, int& r0, int& c1,
                  int& r1) {
    const LandscapeComponent& land = *placed.landscape;
    if (land.resolution < 2) {
        return false;
    }
    const double step = double(land.size) / double(land.resolution - 1);
    const double half = double(land.size) / 2.0;
    const double last = double(land.resolution - 1);
    const double a = std::max(0.0, std::floor((double(x0) - placed.position.x + half) / step));
    const double b = std::min(last, std::ceil((double(x1) - placed.position.x + half) / step));
    const double c = std::max(0.0, std::floor((double(z0) - placed.position.z + half) / step));
    const double d = std::min(last, std::ceil((double(z1) - placed.position.z + half) / step));
    if (!(a <= b) || !(c <= d)) {
        return false;
    }
    c0 = int(a);
    c1 = int(b);
    r0 = int(c);
    r1 = int(d);
    return true;
}

glm::vec3 samplePoint(const PlacedLandscape& placed, int column, int row) {
    const LandscapeComponent& land = *placed.landscape;
    const float step = land.size / float(land.resolution - 1);
    return glm::vec3(placed.position.x - land.size / 2.0f + float(column) * step, 0.0f,
                     placed.position.z - land.size / 2.0f + float(row) * step);
}

float bandFactor(float distance, float core, float blend) {
    if (distance <= core) {
        return 1.0f;
    }
    const float t = (distance - core) / blend;
    if (!(t <= 1.0f)) {
        return -1.0f;
    }
    const float factor = 1.0f - smoothStep(t);
    return factor > 0.0f ? factor : -1.0f;
}

} // namespace WorldGen

namespace Landscape {

void markChunksDirty(LandscapeComponent& landscape, int c0, int r0, int c1, int r1) {
    ++landscape.changeCount;
    const int side = chunksPerSide(landscape);
    if (side <= 0 || landscape.chunkDirty.size() != std::size_t(side) * std::size_t(side)) {
        resizeChunks(landscape);
        return;
    }
    markSamplesDirty(landscape, c0, r0, c1, r1);
}

bool raiseLayerWeight(LandscapeComponent& landscape, int column, int row, int layer, float w) {
    const std::size_t n = std::size_t(std::max(landscape.resolution, 0));
    if (landscape.weights.size() != n * n * 4 || layer < 0 || layer > 3 || column < 0 || row < 0 ||
        std::size_t(column) >= n || std::size_t(row) >= n) {
        return false;
    }
    std::uint8_t* bytes = &landscape.weights[(std::size_t(row) * n + std::size_t(column)) * 4];
    float weights[4];
    for (int k = 0; k < 4; ++k) {
        weights[k] = float(bytes[k]) / 255.0f;
    }
    if (weights[layer] >= w - 0.001f) {
        return false;
    }
    float others = 0.0f;
    for (int k = 0; k < 4; ++k) {
        others += k == layer ? 0.0f : weights[k];
    }
    for (int k = 0; k < 4; ++k) {
        if (k == layer) {
            continue;
        }
        if (others > 0.0001f) {
            weights[k] = weights[k] / others * (1.0f - w);
        } else {
            weights[k] = k == 0 ? 1.0f - w : 0.0f;
        }
    }
    weights[layer] = w;
    for (int k = 0; k < 4; ++k) {
        bytes[k] = weights[k] < 0.0f ? 0 : weights[k] > 1.0f ? 255 : std::uint8_t(int(weights[k] * 255.0f + 0.5f));
    }
    return true;
}

} // namespace Landscape
