// The starter surfaces: procedural patterns baked into textures.
//
// Each preset is a pure function of the texture coordinate built from two
// noise sources: value noise on an integer lattice (fbm sums octaves of it)
// and cellular noise (the distance to the nearest of one random point per
// cell). Both wrap their lattice by a period, so every term that uses them
// with an integer frequency repeats with period 1 in u and v and the baked
// textures tile. A few terms deliberately do not wrap (the brick colour per
// row, the tile colour, the wood boards and the brushed-metal streaks); they
// only meet at seams that are mortar, grout or plank edges anyway, or are
// accepted as seams.
//
// The numbers must come out the same on every machine, so the arithmetic is
// written out in a fixed order: single-precision floats evaluated left to
// right as the formulas read, hashes in wrapping 32-bit unsigned integers, and
// the bake visits the grid row by row. Conversions from float to integer go
// through one clamping helper, so no coordinate, however wild, is undefined.
//
// A bake samples the whole grid first (the normal and the occlusion read
// neighbours, wrapping around the edges), then converts every texel, then
// hands the three buffers to GL with trilinear filtering and repeat wrap and
// lets the driver build the mip chain.

#include "assets/material/MaterialPresets.h"

#include "gpu/gl/GLTextures.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace MaterialPresets {

namespace {

/// float to int32, truncating; out-of-range values clamp, NaN gives 0.
int32_t toInt(float x) {
    if (!(x == x)) {
        return 0;
    }
    if (x <= -2147483648.0f) {
        return INT32_MIN;
    }
    if (x >= 2147483648.0f) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(x);
}

int32_t floorInt(float x) {
    return toInt(std::floor(x));
}

float frac(float x) {
    return x - std::floor(x);
}

/// The remainder in 0..p-1 (wrap(-1, 12) = 11).
int32_t wrap(int64_t i, int64_t p) {
    return static_cast<int32_t>(((i % p) + p) % p);
}

float smoothstep(float e0, float e1, float x) {
    const float t = (x - e0) / (e1 - e0);
    if (t < 0.0f) {
        return 0.0f;
    }
    if (t > 1.0f) {
        return 1.0f;
    }
    return t * t * (3.0f - 2.0f * t);
}

/// Octaves of value noise from `base` cycles per unit, each twice the
/// frequency and half the weight of the one before, normalised to 0..1.
float fbm(float u, float v, int base, int octaves, uint32_t seed) {
    float sum = 0.0f;
    float weight = 0.5f;
    float weights = 0.0f;
    for (int i = 0; i < octaves; ++i) {
        const int frequency = base << i;
        const float f = static_cast<float>(frequency);
        sum += valueNoise(u * f, v * f, frequency, seed + 17u * static_cast<uint32_t>(i)) * weight;
        weights += weight;
        weight *= 0.5f;
    }
    return sum / weights;
}

struct Cell {
    float distance = 9.0f; ///< to the nearest cell point, in cells
    float value = 0.0f; ///< that cell's random value, 0..1
};

/// The nearest of one random point per cell of an N x N grid over the unit
/// square, wrapped at its edges.
Cell cellNoise(float u, float v, int cells, uint32_t seed) {
    const float U = u * static_cast<float>(cells);
    const float V = v * static_cast<float>(cells);
    const int64_t row = floorInt(V);
    const int64_t column = floorInt(U);
    Cell nearest;
    for (int64_t i = row - 1; i <= row + 1; ++i) {
        for (int64_t j = column - 1; j <= column + 1; ++j) {
            const int32_t X = wrap(j, cells);
            const int32_t Y = wrap(i, cells);
            const float px = static_cast<float>(j) + hash01(X, Y, seed);
            const float py = static_cast<float>(i) + hash01(X, Y, seed + 1u);
            const float d = std::hypot(px - U, py - V);
            if (d < nearest.distance) {
                nearest.distance = d;
                nearest.value = hash01(X, Y, seed + 2u);
            }
        }
    }
    return nearest;
}

PresetSample bricks(float u, float v) {
    const float Y = 8.0f * v;
    const int32_t row = floorInt(Y);
    const float fy = Y - std::floor(Y);
    const float X = 4.0f * u + ((row & 1) != 0 ? 0.5f : 0.0f);
    const int32_t col = floorInt(X);
    const float fx = X - std::floor(X);
    const float m = std::min(std::min(fy, 1.0f - fy), 2.0f * std::min(fx, 1.0f - fx));
    const float s = smoothstep(0.03f, 0.06f, m);
    const float c = hash01(col & 3, row, 5);
    const float E = 0.75f + 0.5f * c;
    const float w = fbm(u, v, 16, 4, 9);
    const float F = 0.3f * w + 0.85f;
    const float H = 0.2f * w + 0.9f;
    PresetSample p;
    p.red = 0.42f * H * (1.0f - s) + 0.36f * E * F * s;
    p.green = 0.40f * H * (1.0f - s) + 0.12f * E * F * s;
    p.blue = 0.37f * H * (1.0f - s) + 0.07f * E * F * s;
    p.roughness = 0.95f * (1.0f - s) + 0.82f * s;
    p.metallic = 0.0f;
    p.height = 0.08f * w + s * (0.8f + 0.2f * smoothstep(0.06f, 0.14f, m));
    return p;
}

PresetSample concrete(float u, float v) {
    const float a = fbm(u, v, 3, 3, 21);
    const float f = fbm(u, v, 48, 3, 22);
    const Cell cell = cellNoise(u, v, 40, 23);
    PresetSample p;
    p.height = 0.25f * a + 0.6f + 0.15f * f;
    if (cell.distance < 0.12f && cell.value > 0.6f) {
        p.height -= 0.3f;
    }
    const float A = 0.35f * a + 0.8f;
    const float B = 0.16f * f + 0.92f;
    p.red = 0.42f * A * B;
    p.green = 0.41f * A * B;
    p.blue = 0.39f * A * B;
    p.roughness = 0.2f * f + 0.75f;
    p.metallic = 0.0f;
    return p;
}

PresetSample woodFloor(float u, float v) {
    const float X = 6.0f * u;
    const int32_t col = floorInt(X);
    const float fx = X - std::floor(X);
    const float e = hash01(col, 0, 31) + v;
    const float E2 = 2.0f * e;
    const int32_t row = floorInt(E2);
    const float fy = E2 - std::floor(E2);
    const float g = hash01(col, row, 32);
    const float n = fbm(0.25f * fx + g, 0.5f * e, 4, 3, 33);
    const float ring = 0.5f + 0.5f * std::sin(2.0f * 6.2831f * (6.0f * n + 6.0f * fx));
    const float t =
        smoothstep(0.0f, 0.03f, std::min(fx, 1.0f - fx)) * smoothstep(0.0f, 0.015f, std::min(fy, 1.0f - fy));
    const float G = 0.4f * ring + 0.6f * g;
    const float shade = 0.6f * t + 0.4f;
    PresetSample p;
    p.red = (0.36f * (1.0f - G) + 0.55f * G) * shade;
    p.green = (0.2f * (1.0f - G) + 0.34f * G) * shade;
    p.blue = (0.09f * (1.0f - G) + 0.17f * G) * shade;
    p.height = (0.9f + 0.1f * ring) * t;
    p.roughness = 0.45f + 0.2f * ring;
    p.metallic = 0.0f;
    return p;
}

PresetSample metalPlate(float u, float v) {
    const float fu = frac(2.0f * u);
    const float fv = frac(2.0f * v);
    const float plate = smoothstep(0.0f, 0.012f, std::min({fu, 1.0f - fu, fv, 1.0f - fv}));
    static constexpr float Centres[2] = {0.06f, 0.94f};
    float rivet = 0.0f;
    for (float py : Centres) {
        for (float px : Centres) {
            rivet = std::max(rivet, 1.0f - smoothstep(0.012f, 0.02f, std::hypot(fu - px, fv - py)));
        }
    }
    const float brushed = std::pow(valueNoise(256.0f * u, 8.0f * v, 256, 41), 6.0f);
    const float n = fbm(u, v, 4, 4, 42);
    const float K = 0.2f * n + 0.85f;
    PresetSample p;
    p.red = 0.56f * K;
    p.green = 0.57f * K;
    p.blue = 0.58f * K;
    p.height = 0.6f * plate + 0.4f * rivet + 0.02f * n;
    p.roughness = std::clamp(0.25f * n + 0.32f - 0.16f * brushed, 0.1f, 1.0f);
    p.metallic = 1.0f;
    return p;
}

PresetSample tiles(float u, float v) {
    const float fx = frac(4.0f * u);
    const float fy = frac(4.0f * v);
    const float m = std::min({fy, 1.0f - fy, fx, 1.0f - fx});
    const float s = smoothstep(0.015f, 0.04f, m);
    const float c = hash01(toInt(4.0f * u), toInt(4.0f * v), 51);
    const float f = 0.94f + 0.08f * c;
    const float r = fbm(u, v, 8, 3, 52);
    const float K = 0.95f + 0.1f * r;
    PresetSample p;
    p.red = (0.78f * f * s + 0.35f * (1.0f - s)) * K;
    p.green = (0.79f * f * s + 0.34f * (1.0f - s)) * K;
    p.blue = (0.8f * f * s + 0.32f * (1.0f - s)) * K;
    p.roughness = (0.12f + 0.05f * r) * s + 0.9f * (1.0f - s);
    p.height = (0.95f + 0.05f * r) * s;
    p.metallic = 0.0f;
    return p;
}

PresetSample marble(float u, float v) {
    const float n = fbm(u, v, 3, 6, 61);
    const float vein = std::pow(1.0f - std::fabs(std::sin((2.0f * u + v + 3.5f * n) * 6.2831f)), 8.0f);
    const float w = 0.8f * vein;
    const float K = 0.08f * n + 0.94f;
    PresetSample p;
    p.red = (0.25f * w + 0.82f * (1.0f - w)) * K;
    p.green = (0.24f * w + 0.81f * (1.0f - w)) * K;
    p.blue = (0.24f * w + 0.78f * (1.0f - w)) * K;
    p.height = 0.5f + 0.02f * n;
    p.roughness = 0.12f + 0.08f * vein;
    p.metallic = 0.0f;
    return p;
}

PresetSample gravel(float u, float v) {
    const Cell cell = cellNoise(u, v, 24, 71);
    const float n = fbm(u, v, 64, 2, 72);
    const float G = std::clamp(1.0f - 1.6f * cell.distance, 0.0f, 1.0f);
    const float shade = 0.5f * G + 0.6f;
    const float K = 0.2f * n + 0.9f;
    const float c = cell.value;
    PresetSample p;
    p.red = (0.55f * c + 0.36f * (1.0f - c)) * shade * K;
    p.green = (0.52f * c + 0.33f * (1.0f - c)) * shade * K;
    p.blue = (0.48f * c + 0.30f * (1.0f - c)) * shade * K;
    p.height = G + 0.1f * n;
    p.roughness = 0.85f;
    p.metallic = 0.0f;
    return p;
}

PresetSample plaster(float u, float v) {
    const float g = fbm(u, v, 12, 5, 81);
    const float K = 0.08f * g + 0.95f;
    PresetSample p;
    p.red = 0.78f * K;
    p.green = 0.76f * K;
    p.blue = 0.72f * K;
    p.height = 0.3f * g;
    p.roughness = 0.85f;
    p.metallic = 0.0f;
    return p;
}

PresetSample asphalt(float u, float v) {
    const Cell cell = cellNoise(u, v, 90, 91);
    const float n = fbm(u, v, 8, 4, 92);
    const float K = 0.3f * n + 0.85f;
    const float c = cell.value;
    PresetSample p;
    if (cell.distance < 0.25f) {
        p.red = 0.07f * K + 0.12f * c;
        p.green = 0.07f * K + 0.12f * c;
        p.blue = 0.075f * K + 0.12f * c;
        p.height = 0.1f * n + 0.3f * c + 0.4f;
        p.roughness = 0.9f - 0.2f * c;
    } else {
        p.red = 0.07f * K;
        p.green = 0.07f * K;
        p.blue = 0.075f * K;
        p.height = 0.1f * n + 0.4f;
        p.roughness = 0.9f;
    }
    p.metallic = 0.0f;
    return p;
}

/// z to the nearest byte, halves away from zero; out of range clamps, NaN is 0.
uint8_t toByte(float z) {
    if (!(z > 0.0f)) {
        return 0;
    }
    if (z >= 255.0f) {
        return 255;
    }
    return static_cast<uint8_t>(std::round(z));
}

} // namespace

float hash01(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h = h ^ (h >> 16);
    return static_cast<float>(h & 0xFFFFFFu) / 16777215.0f;
}

float valueNoise(float x, float y, int period, uint32_t seed) {
    const int64_t ix = floorInt(x);
    const int64_t iy = floorInt(y);
    const float fx = x - std::floor(x);
    const float fy = y - std::floor(y);
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const int32_t X0 = wrap(ix, period);
    const int32_t X1 = wrap(ix + 1, period);
    const int32_t Y0 = wrap(iy, period);
    const int32_t Y1 = wrap(iy + 1, period);
    const float a = hash01(X0, Y0, seed);
    const float b = hash01(X1, Y0, seed);
    const float c = hash01(X0, Y1, seed);
    const float d = hash01(X1, Y1, seed);
    return (b * sx + a * (1.0f - sx)) * (1.0f - sy) + (c * (1.0f - sx) + d * sx) * sy;
}

PresetTexels bakeTexels(PresetPattern pattern, float normalStrength) {
    constexpr int N = BakeSize;
    constexpr float Step = 1.0f / static_cast<float>(N);
    std::vector<PresetSample> grid(static_cast<size_t>(N) * N);
    for (int y = 0; y < N; ++y) {
        const float v = (static_cast<float>(y) + 0.5f) * Step;
        for (int x = 0; x < N; ++x) {
            grid[static_cast<size_t>(y) * N + x] = pattern((static_cast<float>(x) + 0.5f) * Step, v);
        }
    }
    const auto height = [&grid](int x, int y) {
        return grid[static_cast<size_t>((y + N) % N) * N + static_cast<size_t>((x + N) % N)].height;
    };

    PresetTexels out;
    out.albedo.resize(grid.size() * 4);
    out.normal.resize(grid.size() * 4);
    out.orm.resize(grid.size() * 4);
    constexpr float Encode = 0.45454544f; // 1 / 2.2
    float sums[3] = {0.0f, 0.0f, 0.0f};
    const float k = normalStrength;
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const size_t index = static_cast<size_t>(y) * N + x;
            const PresetSample& s = grid[index];
            uint8_t* albedo = &out.albedo[index * 4];
            const float linear[3] = {s.red, s.green, s.blue};
            for (int c = 0; c < 3; ++c) {
                const float e = std::pow(linear[c], Encode);
                albedo[c] = e < 0.0f ? 0 : e > 1.0f ? 255 : toByte(255.0f * e);
                sums[c] += linear[c];
            }
            albedo[3] = 255;

            const float h = s.height;
            const float dx = (height(x + 1, y) - height(x - 1, y)) * k;
            const float dy = (height(x, y + 1) - height(x, y - 1)) * k;
            const float l = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
            uint8_t* normal = &out.normal[index * 4];
            normal[0] = toByte((-dx * l * 0.5f + 0.5f) * 255.0f);
            normal[1] = toByte((-dy * l * 0.5f + 0.5f) * 255.0f);
            normal[2] = toByte((l * 0.5f + 0.5f) * 255.0f);
            normal[3] = 255;

            float around = 0.0f;
            for (int j = -3; j <= 3; j += 3) {
                for (int i = -3; i <= 3; i += 3) {
                    around += height(x + i, y + j);
                }
            }
            const float ao = 1.0f - (around / 9.0f - h) * 3.0f;
            uint8_t* orm = &out.orm[index * 4];
            orm[0] = ao < 0.35f ? 89 : ao > 1.0f ? 255 : toByte(ao * 255.0f);
            orm[1] = s.roughness < 0.03f ? 8 : s.roughness > 1.0f ? 255 : toByte(s.roughness * 255.0f);
            orm[2] = toByte(std::clamp(s.metallic, 0.0f, 1.0f) * 255.0f);
            orm[3] = 255;
        }
    }
    constexpr float PerTexel = 1.0f / static_cast<float>(N * N); // 2^-18
    for (int c = 0; c < 3; ++c) {
        out.averageColor[c] = sums[c] * PerTexel;
    }
    return out;
}

} // namespace MaterialPresets

std::optional<Preset> makePreset(const std::string& name) {
    struct Entry {
        const char* name;
        PresetPattern pattern;
        float normalStrength;
    };
    static constexpr Entry Table[] = {
        {"Bricks", MaterialPresets::bricks, 6.0f},        {"Concrete", MaterialPresets::concrete, 2.5f},
        {"Wood Floor", MaterialPresets::woodFloor, 3.0f}, {"Metal Plate", MaterialPresets::metalPlate, 5.0f},
        {"Tiles", MaterialPresets::tiles, 5.0f},          {"Marble", MaterialPresets::marble, 0.6f},
        {"Gravel", MaterialPresets::gravel, 7.0f},        {"Plaster", MaterialPresets::plaster, 1.5f},
        {"Asphalt", MaterialPresets::asphalt, 3.0f},
    };
    for (const Entry& entry : Table) {
        if (name == entry.name) {
            return Preset{entry.pattern, entry.normalStrength};
        }
    }
    return std::nullopt;
}

namespace Materials {

std::unique_ptr<SurfaceTextures> bakePreset(const std::string& name, PresetPattern pattern, float normalStrength) {
    MaterialPresets::PresetTexels texels = MaterialPresets::bakeTexels(pattern, normalStrength);
    auto record = std::make_unique<SurfaceTextures>();
    record->name = name;
    constexpr int N = MaterialPresets::BakeSize;
    const auto upload = [](uint32_t internalFormat, const std::vector<uint8_t>& data) {
        const uint32_t texture = GL::createTexture(N, N, internalFormat, GL_RGBA, GL_UNSIGNED_BYTE,
                                                   GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT, data.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        return texture;
    };
    record->albedo = upload(GL_SRGB8_ALPHA8, texels.albedo);
    record->normal = upload(GL_RGBA8, texels.normal);
    record->orm = upload(GL_RGBA8, texels.orm);
    std::copy(std::begin(texels.averageColor), std::end(texels.averageColor), std::begin(record->averageColor));
    return record;
}

} // namespace Materials
