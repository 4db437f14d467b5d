#include "gamegen/IslandTerrain.h"
#include "gamegen/Random.h"

#include "game/data/IslandLayout.h"

#include <algorithm>
#include <cmath>

namespace GameGen {

namespace {

float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

/// Value noise in [-1, 1] on a lattice of `cell` metres.
float valueNoise(float x, float z, float cell, uint32_t seed) {
    float fx = x / cell, fz = z / cell;
    int32_t ix = int32_t(std::floor(fx)), iz = int32_t(std::floor(fz));
    float tx = smooth(fx - float(ix)), tz = smooth(fz - float(iz));
    auto corner = [&](int32_t dx, int32_t dz) {
        return float(hashPoint(ix + dx, iz + dz, seed) & 0xFFFFu) / 32767.5f - 1.0f;
    };
    float a = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tx;
    float b = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tx;
    return a + (b - a) * tz;
}

float fractalNoise(float x, float z) {
    float sum = 0.0f, amplitude = 1.0f, cell = 160.0f;
    for (uint32_t octave = 0; octave < 4; ++octave) {
        sum += amplitude * valueNoise(x, z, cell, kIslandSeed + octave * 7919u);
        amplitude *= 0.5f;
        cell *= 0.5f;
    }
    return sum / 1.875f;
}

} // namespace

float islandHeight(float x, float z) {
    using namespace tavrok::island;
    float r = std::sqrt(x * x + z * z);
    float shape = 1.0f - smooth((r - 200.0f) / (kLandRadius - 200.0f));
    float land = 6.0f + 14.0f * (0.5f + 0.5f * fractalNoise(x, z));
    float height = -8.0f + (8.0f + land) * shape;
    // Flat ground around the probe canopies, blended over 10 m.
    for (const ProbeCanopy& canopy : kProbeCanopies) {
        float d = std::sqrt((x - canopy.x) * (x - canopy.x) + (z - canopy.z) * (z - canopy.z));
        float w = 1.0f - smooth((d - kProbeFlatRadius) / 10.0f);
        height += (8.0f - height) * w;
    }
    return height;
}

void islandColour(float x, float z, uint8_t rgb[3]) {
    float h = islandHeight(x, z);
    if (h < 0.0f) {
        std::copy_n(kSeaBlue, 3, rgb);
        return;
    }
    // Shallow sand, grass, then rock on the heights; a little noise keeps the grass from looking flat.
    float n = 0.5f + 0.5f * valueNoise(x, z, 12.0f, kIslandSeed ^ 0xC0FFEEu);
    float r, g, b;
    if (h < 2.0f) {
        r = 214, g = 196, b = 140;
    } else if (h < 17.0f) {
        r = 70 + 30 * n, g = 128 + 30 * n, b = 52 + 12 * n;
    } else {
        r = 120 + 20 * n, g = 118 + 20 * n, b = 110 + 20 * n;
    }
    rgb[0] = uint8_t(r), rgb[1] = uint8_t(g), rgb[2] = uint8_t(b);
}

} // namespace GameGen
