// Mip chains.
//
// Each level halves the one above (rounded down, never below 1) and is made
// by a box filter: a destination texel averages exactly the source interval
// it covers, so odd sizes take fractional weights (5 → 2 gives 0.4, 0.4,
// 0.2) instead of dropping a row.
//
// Colour pictures (sRGB) are averaged in linear light through two tables
// built once: 256 floats from sRGB bytes to linear, and 4096 bytes from
// linear back to sRGB. Averaging the bytes themselves would darken every
// level (black and white average to 128 instead of 188).
//
// Alpha-tested pictures lose their shapes when plain averaging pulls alpha
// below the cutoff at small sizes. Their chain keeps floats between levels
// (no re-quantising at every step), weights colour by alpha so transparent
// texels do not bleed their colour in, and scales each level's alpha by a
// factor found by bisection, so the share of texels passing the cutoff stays
// that of level 0.

#include "files/codec/texture/MipChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Textures {

namespace {

struct SrgbTables {
    float toLinear[256];
    uint8_t toSrgb[4096];
};

int roundToInt(float value) {
    return int(std::round(value));
}

const SrgbTables& srgbTables() {
    static const SrgbTables tables = [] {
        SrgbTables t;
        for (int i = 0; i < 256; ++i) {
            const float c = float(i) / 255.0f;
            t.toLinear[i] = c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
        }
        for (int i = 0; i < 4096; ++i) {
            const float c = float(i) / 4095.0f;
            float v = c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 0.41666666f) - 0.055f;
            v = std::clamp(v, 0.0f, 1.0f);
            t.toSrgb[i] = uint8_t(roundToInt(v * 255.0f));
        }
        return t;
    }();
    return tables;
}

uint8_t linearToSrgbByte(const SrgbTables& tables, float linear) {
    const int index = std::clamp(roundToInt(linear * 4095.0f), 0, 4095);
    return tables.toSrgb[index];
}

uint8_t unitToByte(float value) {
    return uint8_t(roundToInt(255.0f * std::clamp(value, 0.0f, 1.0f)));
}

int halve(int size) {
    return std::max(1, size / 2);
}

/// The taps of both axes of one level step.
struct LevelTaps {
    int width = 0;
    int height = 0;
    std::vector<BoxFilterTap> columns;
    std::vector<BoxFilterTap> rows;
};

LevelTaps tapsFor(int sourceWidth, int sourceHeight) {
    LevelTaps taps;
    taps.width = halve(sourceWidth);
    taps.height = halve(sourceHeight);
    taps.columns = boxFilterTaps(sourceWidth, taps.width);
    taps.rows = boxFilterTaps(sourceHeight, taps.height);
    return taps;
}

/// One level from the 8-bit level above.
TextureLevel filterBytes(const TextureLevel& source, bool srgb, const SrgbTables& tables) {
    const LevelTaps taps = tapsFor(source.width, source.height);
    TextureLevel level;
    level.width = taps.width;
    level.height = taps.height;
    level.data.resize(size_t(taps.width) * size_t(taps.height) * 4);
    const int lastColumn = source.width - 1;
    const int lastRow = source.height - 1;
    float byteToUnit[256];
    for (int i = 0; i < 256; ++i)
        byteToUnit[i] = float(i) / 255.0f;
    const float* colourTable = srgb ? tables.toLinear : byteToUnit;
    uint8_t* out = level.data.data();
    for (int y = 0; y < taps.height; ++y) {
        const BoxFilterTap& row = taps.rows[size_t(y)];
        for (int x = 0; x < taps.width; ++x) {
            const BoxFilterTap& column = taps.columns[size_t(x)];
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int ry = 0; ry < row.count; ++ry) {
                const int sy = std::min(row.first + ry, lastRow);
                const uint8_t* sourceRow = source.data.data() + size_t(sy) * size_t(source.width) * 4;
                for (int cx = 0; cx < column.count; ++cx) {
                    const int sx = std::min(column.first + cx, lastColumn);
                    const uint8_t* texel = sourceRow + size_t(sx) * 4;
                    const float weight = row.weights[ry] * column.weights[cx];
                    sum[0] += weight * colourTable[texel[0]];
                    sum[1] += weight * colourTable[texel[1]];
                    sum[2] += weight * colourTable[texel[2]];
                    sum[3] += weight * byteToUnit[texel[3]];
                }
            }
            for (int c = 0; c < 3; ++c)
                out[c] = srgb ? linearToSrgbByte(tables, sum[c]) : unitToByte(sum[c]);
            out[3] = unitToByte(sum[3]);
            out += 4;
        }
    }
    return level;
}

/// A level as floats: colour linear (sRGB) or byte / 255, alpha byte / 255.
struct FloatLevel {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;
};

/// One float level from the level above, read through `texelAt` (the float
/// texel at a source index). Colour is weighted by alpha (plus a little, so
/// fully transparent areas keep a colour); alpha is a plain average.
template <typename TexelAt> void filterFloats(int sourceWidth, int sourceHeight, TexelAt texelAt, FloatLevel& level) {
    const LevelTaps taps = tapsFor(sourceWidth, sourceHeight);
    level.width = taps.width;
    level.height = taps.height;
    level.rgba.resize(size_t(taps.width) * size_t(taps.height) * 4);
    const int lastColumn = sourceWidth - 1;
    const int lastRow = sourceHeight - 1;
    float* out = level.rgba.data();
    for (int y = 0; y < taps.height; ++y) {
        const BoxFilterTap& row = taps.rows[size_t(y)];
        for (int x = 0; x < taps.width; ++x) {
            const BoxFilterTap& column = taps.columns[size_t(x)];
            float colour[3] = {0.0f, 0.0f, 0.0f};
            float colourWeight = 0.0f;
            float alpha = 0.0f;
            for (int ry = 0; ry < row.count; ++ry) {
                const int sy = std::min(row.first + ry, lastRow);
                for (int cx = 0; cx < column.count; ++cx) {
                    const int sx = std::min(column.first + cx, lastColumn);
                    float texel[4];
                    texelAt(size_t(sy) * size_t(sourceWidth) + size_t(sx), texel);
                    const float weight = row.weights[ry] * column.weights[cx];
                    const float alphaWeight = weight * (texel[3] + 0.001f);
                    colour[0] += alphaWeight * texel[0];
                    colour[1] += alphaWeight * texel[1];
                    colour[2] += alphaWeight * texel[2];
                    colourWeight += alphaWeight;
                    alpha += weight * texel[3];
                }
            }
            for (int c = 0; c < 3; ++c)
                out[c] = colourWeight > 0.0f ? colour[c] / colourWeight : 0.0f;
            out[3] = alpha;
            out += 4;
        }
    }
}

float coverage(const FloatLevel& level, float scale, float cutoff) {
    const size_t count = size_t(level.width) * size_t(level.height);
    size_t passing = 0;
    for (size_t i = 0; i < count; ++i) {
        if (level.rgba[4 * i + 3] * scale > cutoff)
            ++passing;
    }
    return float(passing) / float(count);
}

TextureLevel quantiseScaled(const FloatLevel& source, float alphaScale, bool srgb, const SrgbTables& tables) {
    TextureLevel level;
    level.width = source.width;
    level.height = source.height;
    level.data.resize(source.rgba.size());
    for (size_t i = 0; i < source.rgba.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            const float value = source.rgba[i + size_t(c)];
            level.data[i + size_t(c)] = srgb ? linearToSrgbByte(tables, value) : unitToByte(value);
        }
        level.data[i + 3] = unitToByte(source.rgba[i + 3] * alphaScale);
    }
    return level;
}

} // namespace

int mipLevelCount(int width, int height) {
    int levels = 1;
    for (int side = std::max(width, height); side > 1; side /= 2)
        ++levels;
    return levels;
}

std::vector<BoxFilterTap> boxFilterTaps(int sourceSize, int destinationSize) {
    std::vector<BoxFilterTap> taps(size_t(std::max(destinationSize, 0)));
    if (sourceSize <= 0 || destinationSize <= 0)
        return taps;
    const double ratio = double(sourceSize) / double(destinationSize);
    for (int i = 0; i < destinationSize; ++i) {
        const double start = i * ratio;
        const double end = (i + 1) * ratio;
        BoxFilterTap& tap = taps[size_t(i)];
        tap.first = int(std::floor(start));
        const int stop = int(std::ceil(end));
        for (int j = tap.first; j < stop && tap.count < 4; ++j) {
            const double weight = (std::min(double(j + 1), end) - std::max(double(j), start)) / ratio;
            tap.weights[tap.count++] = float(std::max(weight, 0.0));
        }
    }
    return taps;
}

TextureChain buildMipChain(const uint8_t* rgba, int width, int height, bool srgb, bool alphaTested, float alphaCutoff) {
    TextureChain chain;
    if (!rgba || width <= 0 || height <= 0)
        return chain;
    const SrgbTables& tables = srgbTables();
    chain.reserve(size_t(mipLevelCount(width, height)));
    TextureLevel top;
    top.width = width;
    top.height = height;
    top.data.assign(rgba, rgba + size_t(width) * size_t(height) * 4);
    chain.push_back(std::move(top));
    const float cutoff = alphaCutoff > 0.0f && alphaCutoff < 1.0f ? alphaCutoff : 0.5f;

    if (!alphaTested) {
        while (chain.back().width > 1 || chain.back().height > 1)
            chain.push_back(filterBytes(chain.back(), srgb, tables));
        return chain;
    }

    if (width == 1 && height == 1)
        return chain;
    // Level 0 is read as floats straight from its bytes (the same values a
    // float copy would hold); later levels ping-pong between two buffers.
    float byteToUnit[256];
    for (int i = 0; i < 256; ++i)
        byteToUnit[i] = float(i) / 255.0f;
    const float* colourTable = srgb ? tables.toLinear : byteToUnit;
    size_t passing = 0;
    const size_t texels = size_t(width) * size_t(height);
    for (size_t i = 0; i < texels; ++i) {
        if (byteToUnit[rgba[4 * i + 3]] > cutoff)
            ++passing;
    }
    const float target = float(passing) / float(texels);
    FloatLevel current;
    FloatLevel next;
    filterFloats(
        width, height,
        [&](size_t index, float texel[4]) {
            const uint8_t* p = rgba + 4 * index;
            texel[0] = colourTable[p[0]];
            texel[1] = colourTable[p[1]];
            texel[2] = colourTable[p[2]];
            texel[3] = byteToUnit[p[3]];
        },
        current);
    for (;;) {
        float scale = 2.0f;
        float low = 0.0f;
        float high = 4.0f;
        for (int step = 0; step < 12; ++step) {
            if (coverage(current, scale, cutoff) < target)
                low = scale;
            else
                high = scale;
            scale = (low + high) / 2.0f;
        }
        chain.push_back(quantiseScaled(current, high, srgb, tables));
        if (current.width == 1 && current.height == 1)
            break;
        filterFloats(
            current.width, current.height,
            [&](size_t index, float texel[4]) { std::memcpy(texel, &current.rgba[4 * index], 4 * sizeof(float)); },
            next);
        std::swap(current, next);
    }
    return chain;
}

TextureChain buildLevels(const uint8_t* rgba, int width, int height, bool srgb, bool alphaTested, float alphaCutoff) {
    return buildMipChain(rgba, width, height, srgb, alphaTested, alphaCutoff);
}

} // namespace Textures
