// The cloud noise volume.
//
// Red: a Perlin fbm (four periodic octaves) remapped by a Worley fbm of
// three frequencies, so the shapes come out as rounded, billowing cells; the
// remap leaves everything at or below 0.35 empty, which keeps the sky open.
// Green: a Worley fbm at twice the shape frequencies, used to erode the thin
// edges. Both tile: the Perlin octaves have periods equal to their
// frequencies, and each Worley search takes its cell indices modulo the
// set's size, so the volume is sampled with GL_REPEAT without a seam.
//
// All feature points are drawn before the first voxel, from one generator,
// so the volume does not depend on the voxel loop's order.

#include "render/renderer/CloudNoise.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kSeed = 1234;
constexpr float kLargestBelowOne = 0.99999994f;

/// One draw in [0, 1): a 32-bit output in single precision times 2^-32.
float drawUnit(std::mt19937& generator) {
    const float value = static_cast<float>(generator()) * (1.0f / 4294967296.0f);
    return value >= 1.0f ? kLargestBelowOne : value;
}

int wrapIndex(int cell, int n) {
    const int m = cell % n;
    return m < 0 ? m + n : m;
}

/// weight x (1 - D), counted only where D is at most 1.
float worleyTerm(float weight, float distance) {
    return distance <= 1.0f ? weight * (1.0f - distance) : 0.0f;
}

float modOf(float a, float b) {
    return a - b * std::floor(a / b);
}

float fractOf(float x) {
    return x - std::floor(x);
}

float mixOf(float a, float b, float t) {
    return a * (1.0f - t) + b * t;
}

float permute(float x) {
    const float y = (x * 34.0f + 1.0f) * x;
    return y - std::floor(y * (1.0f / 289.0f)) * 289.0f;
}

float dot3(float ax, float ay, float az, float bx, float by, float bz) {
    const float x = ax * bx;
    const float y = ay * by;
    const float z = az * bz;
    return x + y + z;
}

/// One corner gradient of the lattice hash, normalised the way the noise does it.
struct Gradient {
    float x, y, z;
};

Gradient gradientOf(float hash) {
    const float gx = hash / 7.0f;
    float gy = fractOf(std::floor(gx) / 7.0f) - 0.5f;
    float x = fractOf(gx);
    const float gz = 0.5f - std::abs(x) - std::abs(gy);
    const float sz = gz > 0.0f ? 0.0f : 1.0f;
    x -= sz * ((x < 0.0f ? 0.0f : 1.0f) - 0.5f);
    gy -= sz * ((gy < 0.0f ? 0.0f : 1.0f) - 0.5f);
    const float norm =
        static_cast<float>(1.79284291400159) - static_cast<float>(0.85373472095314) * dot3(x, gy, gz, x, gy, gz);
    return {x * norm, gy * norm, gz * norm};
}

float perlinOctave(const glm::vec3& uvw, float frequency) {
    return CloudNoise::periodicPerlin(uvw * frequency, glm::vec3(frequency));
}

} // namespace

std::vector<glm::vec3> randomFeaturePoints(int n, std::mt19937& generator) {
    std::vector<glm::vec3> points;
    if (n < 1) {
        return points;
    }
    points.resize(static_cast<size_t>(n) * n * n);
    for (glm::vec3& point : points) {
        point.z = drawUnit(generator);
        point.y = drawUnit(generator);
        point.x = drawUnit(generator);
    }
    return points;
}

namespace CloudNoise {

float periodicPerlin(const glm::vec3& position, const glm::vec3& period) {
    // The lattice corners modulo the period (and modulo 289 for the hash), and the fractional parts.
    float i0[3];
    float i1[3];
    float f0[3];
    float f1[3];
    for (int a = 0; a < 3; ++a) {
        i0[a] = modOf(std::floor(position[a]), period[a]);
        i1[a] = modOf(i0[a] + 1.0f, period[a]);
        i0[a] = modOf(i0[a], 289.0f);
        i1[a] = modOf(i1[a], 289.0f);
        f0[a] = fractOf(position[a]);
        f1[a] = f0[a] - 1.0f;
    }
    // Gradients of the eight corners, x fastest, then y, then z.
    Gradient g[8];
    for (int corner = 0; corner < 8; ++corner) {
        const float ix = (corner & 1) ? i1[0] : i0[0];
        const float iy = (corner & 2) ? i1[1] : i0[1];
        const float iz = (corner & 4) ? i1[2] : i0[2];
        g[corner] = gradientOf(permute(permute(permute(ix) + iy) + iz));
    }
    float n[8];
    for (int corner = 0; corner < 8; ++corner) {
        n[corner] = dot3(g[corner].x, g[corner].y, g[corner].z, (corner & 1) ? f1[0] : f0[0],
                         (corner & 2) ? f1[1] : f0[1], (corner & 4) ? f1[2] : f0[2]);
    }
    float fade[3];
    for (int a = 0; a < 3; ++a) {
        const float t = f0[a];
        fade[a] = (t * t * t) * (t * (t * 6.0f - 15.0f) + 10.0f);
    }
    const float z00 = mixOf(n[0], n[4], fade[2]);
    const float z10 = mixOf(n[1], n[5], fade[2]);
    const float z01 = mixOf(n[2], n[6], fade[2]);
    const float z11 = mixOf(n[3], n[7], fade[2]);
    const float y0 = mixOf(z00, z01, fade[1]);
    const float y1 = mixOf(z10, z11, fade[1]);
    return static_cast<float>(2.2) * mixOf(y0, y1, fade[0]);
}

FeatureSets drawFeatureSets() {
    std::mt19937 generator(kSeed);
    FeatureSets sets;
    sets.n4 = randomFeaturePoints(4, generator);
    sets.n8 = randomFeaturePoints(8, generator);
    sets.n16 = randomFeaturePoints(16, generator);
    return sets;
}

float worleyDistance(const std::vector<glm::vec3>& set, int n, int frequency, const glm::vec3& uvw) {
    const glm::vec3 q = uvw * static_cast<float>(frequency);
    const int cx = static_cast<int>(std::floor(q.x));
    const int cy = static_cast<int>(std::floor(q.y));
    const int cz = static_cast<int>(std::floor(q.z));
    // The smallest squared distance; its root is the smallest distance.
    float best = 100.0f;
    for (int z = cz - 1; z <= cz + 1; ++z) {
        const size_t rowZ = static_cast<size_t>(n) * static_cast<size_t>(n) * static_cast<size_t>(wrapIndex(z, n));
        for (int y = cy - 1; y <= cy + 1; ++y) {
            const size_t rowY = rowZ + static_cast<size_t>(n) * static_cast<size_t>(wrapIndex(y, n));
            for (int x = cx - 1; x <= cx + 1; ++x) {
                const glm::vec3& point = set[rowY + static_cast<size_t>(wrapIndex(x, n))];
                const float dx = q.x - (static_cast<float>(x) + point.x);
                const float dy = q.y - (static_cast<float>(y) + point.y);
                const float dz = q.z - (static_cast<float>(z) + point.z);
                best = std::min(best, dx * dx + dy * dy + dz * dz);
            }
        }
    }
    return std::sqrt(best);
}

float shapeValue(const FeatureSets& sets, const glm::vec3& uvw) {
    const float fbm = 0.5f * perlinOctave(uvw, 4.0f) + 0.25f * perlinOctave(uvw, 8.0f) +
                      0.125f * perlinOctave(uvw, 16.0f) + 0.0625f * perlinOctave(uvw, 32.0f);
    const float perlin = std::clamp(0.5f + 0.5f * fbm, 0.0f, 1.0f);
    const float worley = worleyTerm(0.625f, worleyDistance(sets.n4, 4, 4, uvw)) +
                         worleyTerm(0.25f, worleyDistance(sets.n8, 8, 8, uvw)) +
                         worleyTerm(0.125f, worleyDistance(sets.n16, 16, 16, uvw));
    return (perlin - (worley - 1.0f)) / (1.0f - (worley - 1.0f)) * 0.9f + worley * 0.1f;
}

float detailValue(const FeatureSets& sets, const glm::vec3& uvw) {
    return worleyTerm(0.6f, worleyDistance(sets.n8, 8, 16, uvw)) +
           worleyTerm(0.4f, worleyDistance(sets.n16, 16, 32, uvw));
}

uint8_t shapeByte(float r) {
    if (r < 0.0f) {
        return 0;
    }
    if (r > 1.0f) {
        return 255;
    }
    const float s = std::clamp((r - 0.35f) / 0.65f, 0.0f, 1.0f);
    return static_cast<uint8_t>(255.0f * s);
}

} // namespace CloudNoise

std::vector<uint8_t> buildCloudNoise(int size) {
    std::vector<uint8_t> volume;
    if (size < 1) {
        return volume;
    }
    const CloudNoise::FeatureSets sets = CloudNoise::drawFeatureSets();
    const auto side = static_cast<size_t>(size);
    volume.resize(2 * side * side * side);
    const float sideLength = static_cast<float>(size);
    for (int z = 0; z < size; ++z) {
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const glm::vec3 uvw((static_cast<float>(x) + 0.5f) / sideLength,
                                    (static_cast<float>(y) + 0.5f) / sideLength,
                                    (static_cast<float>(z) + 0.5f) / sideLength);
                const size_t offset =
                    2 * (static_cast<size_t>(x) + side * (static_cast<size_t>(y) + side * static_cast<size_t>(z)));
                volume[offset] = CloudNoise::shapeByte(CloudNoise::shapeValue(sets, uvw));
                volume[offset + 1] = static_cast<uint8_t>(255.0f * CloudNoise::detailValue(sets, uvw));
            }
        }
    }
    return volume;
}

const std::vector<uint8_t>& cloudNoiseVolume() {
    static const std::vector<uint8_t> volume = buildCloudNoise(64);
    return volume;
}
