// BC1 and BC3 encoding.
//
// The colour encoder is a single pass: the block's mean and covariance, the
// principal axis by a fixed six steps of power iteration, the texels
// projected on that axis, and the two ends of the projected range pulled in
// by a sixteenth of the range (the ends of a fitted line overshoot the
// texels that matter most, and the inset trades the extremes for the bulk).
// The ends are rounded to 5:6:5 and every texel takes the nearest of the four
// palette entries. There is no search over alternative endpoints; the result
// depends on the texels alone and is the same on every machine (all float
// steps are plain single-precision operations in a fixed order).
//
// The alpha encoder takes the block's smallest and largest alpha as its ends
// and the nearest of the eight interpolated values for each texel.
//
// Both always write the modes they intend: color0 > color1 (four colours)
// unless the block is one colour, and alpha0 > alpha1 (eight values) unless
// every alpha is equal.

#include "files/codec/texture/BlockCompression.h"
#include "files/codec/texture/LittleEndian.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Textures {

namespace {

void writeU16(uint8_t* bytes, uint16_t value) {
    bytes[0] = uint8_t(value & 0xFF);
    bytes[1] = uint8_t(value >> 8);
}

/// 5:6:5 to 8 bits a channel by bit replication.
void expand565(uint16_t packed, int rgb[3]) {
    int r = (packed >> 11) & 31;
    int g = (packed >> 5) & 63;
    int b = packed & 31;
    rgb[0] = (r << 3) | (r >> 2);
    rgb[1] = (g << 2) | (g >> 4);
    rgb[2] = (b << 3) | (b >> 2);
}

uint16_t quantise565(const int rgb[3]) {
    int r = (rgb[0] * 31 + 127) / 255;
    int g = (rgb[1] * 63 + 127) / 255;
    int b = (rgb[2] * 31 + 127) / 255;
    return uint16_t((r << 11) | (g << 5) | b);
}

int clampByte(float value) {
    float rounded = std::round(value);
    if (rounded < 0.0f)
        return 0;
    if (rounded > 255.0f)
        return 255;
    return int(rounded);
}

/// The four-colour palette of two packed endpoints.
void fourColourPalette(uint16_t color0, uint16_t color1, int palette[4][3]) {
    expand565(color0, palette[0]);
    expand565(color1, palette[1]);
    for (int c = 0; c < 3; ++c) {
        palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
        palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
    }
}

void decodeColourTexels(const uint8_t block[8], bool allowThreeColour, uint8_t texels[64]) {
    uint16_t color0 = readU16(block);
    uint16_t color1 = readU16(block + 2);
    int palette[4][3];
    if (color0 > color1 || !allowThreeColour) {
        fourColourPalette(color0, color1, palette);
    } else {
        expand565(color0, palette[0]);
        expand565(color1, palette[1]);
        for (int c = 0; c < 3; ++c) {
            palette[2][c] = (palette[0][c] + palette[1][c]) / 2;
            palette[3][c] = 0;
        }
    }
    uint32_t indices =
        uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    for (int i = 0; i < 16; ++i) {
        const int* entry = palette[(indices >> (2 * i)) & 3];
        texels[4 * i + 0] = uint8_t(entry[0]);
        texels[4 * i + 1] = uint8_t(entry[1]);
        texels[4 * i + 2] = uint8_t(entry[2]);
    }
}

} // namespace

void encodeColorBlock(const uint8_t texels[64], uint8_t block[8]) {
    float mean[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 3; ++c)
            mean[c] += float(texels[4 * i + c]) * 0.0625f;
    }
    float rr = 0.0f, gg = 0.0f, bb = 0.0f, rg = 0.0f, rb = 0.0f, gb = 0.0f;
    for (int i = 0; i < 16; ++i) {
        float dr = float(texels[4 * i + 0]) - mean[0];
        float dg = float(texels[4 * i + 1]) - mean[1];
        float db = float(texels[4 * i + 2]) - mean[2];
        rr += dr * dr;
        gg += dg * dg;
        bb += db * db;
        rg += dr * dg;
        rb += dr * db;
        gb += dg * db;
    }

    float axis[3] = {0.9f, 1.0f, 0.7f};
    for (int step = 0; step < 6; ++step) {
        float w0 = rr * axis[0] + rg * axis[1] + rb * axis[2];
        float w1 = rg * axis[0] + gg * axis[1] + gb * axis[2];
        float w2 = rb * axis[0] + gb * axis[1] + bb * axis[2];
        float largest = std::max(std::fabs(w0), std::max(std::fabs(w1), std::fabs(w2)));
        if (largest < 1e-6f)
            break;
        axis[0] = w0 / largest;
        axis[1] = w1 / largest;
        axis[2] = w2 / largest;
    }
    float length = std::max(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2], 1e-6f);

    float tMin = 0.0f;
    float tMax = 0.0f;
    for (int i = 0; i < 16; ++i) {
        float t = ((float(texels[4 * i + 0]) - mean[0]) * axis[0] + (float(texels[4 * i + 1]) - mean[1]) * axis[1] +
                   (float(texels[4 * i + 2]) - mean[2]) * axis[2]) /
                  length;
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
    float inset = (tMax - tMin) / 16.0f;
    float high = tMax - inset;
    float low = tMin + inset;

    int endHigh[3];
    int endLow[3];
    for (int c = 0; c < 3; ++c) {
        endHigh[c] = clampByte(high * axis[c] + mean[c]);
        endLow[c] = clampByte(low * axis[c] + mean[c]);
    }
    uint16_t packedHigh = quantise565(endHigh);
    uint16_t packedLow = quantise565(endLow);
    if (packedHigh == packedLow) {
        writeU16(block, packedHigh);
        writeU16(block + 2, packedHigh);
        std::memset(block + 4, 0, 4);
        return;
    }
    uint16_t color0 = std::max(packedHigh, packedLow);
    uint16_t color1 = std::min(packedHigh, packedLow);
    int palette[4][3];
    fourColourPalette(color0, color1, palette);

    uint32_t indices = 0;
    for (int i = 0; i < 16; ++i) {
        int best = 0;
        int bestDistance = 0x7FFFFFFF;
        for (int k = 0; k < 4; ++k) {
            int dr = int(texels[4 * i + 0]) - palette[k][0];
            int dg = int(texels[4 * i + 1]) - palette[k][1];
            int db = int(texels[4 * i + 2]) - palette[k][2];
            int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = k;
            }
        }
        indices |= uint32_t(best) << (2 * i);
    }
    writeU16(block, color0);
    writeU16(block + 2, color1);
    block[4] = uint8_t(indices);
    block[5] = uint8_t(indices >> 8);
    block[6] = uint8_t(indices >> 16);
    block[7] = uint8_t(indices >> 24);
}

void encodeAlphaBlock(const uint8_t texels[64], uint8_t block[8]) {
    int high = 0;
    int low = 255;
    for (int i = 0; i < 16; ++i) {
        high = std::max(high, int(texels[4 * i + 3]));
        low = std::min(low, int(texels[4 * i + 3]));
    }
    block[0] = uint8_t(high);
    block[1] = uint8_t(low);
    uint64_t indices = 0;
    if (high != low) {
        int palette[8] = {high, low};
        for (int k = 1; k < 7; ++k)
            palette[k + 1] = ((7 - k) * high + k * low) / 7;
        for (int i = 0; i < 16; ++i) {
            int alpha = texels[4 * i + 3];
            int best = 0;
            int bestDistance = 256;
            for (int k = 0; k < 8; ++k) {
                int distance = std::abs(alpha - palette[k]);
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = k;
                }
            }
            indices |= uint64_t(best) << (3 * i);
        }
    }
    for (int b = 0; b < 6; ++b)
        block[2 + b] = uint8_t(indices >> (8 * b));
}

void encodeBC1Block(const uint8_t texels[64], uint8_t block[8]) {
    encodeColorBlock(texels, block);
}

void encodeBC3Block(const uint8_t texels[64], uint8_t block[16]) {
    encodeAlphaBlock(texels, block);
    encodeColorBlock(texels, block + 8);
}

std::vector<uint8_t> compressLevel(int width, int height, const uint8_t* rgba, BlockFormat format) {
    if (width <= 0 || height <= 0 || !rgba)
        return {};
    const int blocksAcross = (width + 3) / 4;
    const int blocksDown = (height + 3) / 4;
    const int size = blockBytes(format);
    std::vector<uint8_t> blocks(size_t(blocksAcross) * size_t(blocksDown) * size_t(size));
    uint8_t texels[64];
    uint8_t* out = blocks.data();
    for (int by = 0; by < blocksDown; ++by) {
        for (int bx = 0; bx < blocksAcross; ++bx) {
            for (int y = 0; y < 4; ++y) {
                const int sy = std::min(4 * by + y, height - 1);
                const uint8_t* row = rgba + size_t(sy) * size_t(width) * 4;
                for (int x = 0; x < 4; ++x) {
                    const int sx = std::min(4 * bx + x, width - 1);
                    std::memcpy(texels + 4 * (4 * y + x), row + size_t(sx) * 4, 4);
                }
            }
            if (format == BlockFormat::BC1)
                encodeBC1Block(texels, out);
            else
                encodeBC3Block(texels, out);
            out += size;
        }
    }
    return blocks;
}

void decodeBC1Block(const uint8_t block[8], uint8_t texels[64]) {
    decodeColourTexels(block, true, texels);
    for (int i = 0; i < 16; ++i)
        texels[4 * i + 3] = 255;
}

void decodeBC3Block(const uint8_t block[16], uint8_t texels[64]) {
    decodeColourTexels(block + 8, false, texels);
    const int alpha0 = block[0];
    const int alpha1 = block[1];
    int palette[8] = {alpha0, alpha1};
    if (alpha0 > alpha1) {
        for (int k = 1; k < 7; ++k)
            palette[k + 1] = ((7 - k) * alpha0 + k * alpha1) / 7;
    } else {
        for (int k = 1; k < 5; ++k)
            palette[k + 1] = ((5 - k) * alpha0 + k * alpha1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    uint64_t indices = 0;
    for (int b = 0; b < 6; ++b)
        indices |= uint64_t(block[2 + b]) << (8 * b);
    for (int i = 0; i < 16; ++i)
        texels[4 * i + 3] = uint8_t(palette[(indices >> (3 * i)) & 7]);
}

} // namespace Textures
