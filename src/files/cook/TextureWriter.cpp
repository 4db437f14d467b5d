// Writing cooked textures.
//
// A picture goes through three steps: the mip chain (the texture codecs' builder, the same one an upload uses, so
// a cooked texture shows what the uncooked one showed), the choice of format from its role and the settings, and
// the encoding of every level block by block. Partial blocks at the right and bottom edges repeat the last column
// and row. The header's average colour is taken over level 0 in linear light.
//
// The BC7 encoder writes every block in mode 6: the principal axis of the block's colours (power iteration on the
// covariance) gives the first endpoints, then at most two least-squares refits move them to the indices chosen.
// Everything is plain arithmetic in a fixed order, so the same picture gives the same bytes on every machine.

#include "files/cook/TextureWriter.h"

#include "files/cook/CookSettings.h"
#include "files/cook/ModelFile.h"
#include "files/cook/TextureFile.h"

#include "files/codec/texture/BlockCompression.h"
#include "files/codec/texture/MipChain.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Cook {
namespace {

constexpr int kWeights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};

int roundHalfAway(float value) {
    return int(value < 0.0f ? -std::floor(-value + 0.5f) : std::floor(value + 0.5f));
}

/// Sets `count` bits of a 128-bit block at `position`, lowest bit first.
void putBits(uint8_t block[16], int& position, uint32_t value, int count) {
    for (int i = 0; i < count; ++i, ++position)
        if ((value >> i) & 1u)
            block[position / 8] |= uint8_t(1u << (position % 8));
}

/// Gathers the 16 pixels of the block at (bx, by), clamping to the last column and row.
void gatherBlock(const uint8_t* level, int width, int height, int bx, int by, uint8_t out[64]) {
    for (int y = 0; y < 4; ++y) {
        const int sy = std::min(by * 4 + y, height - 1);
        for (int x = 0; x < 4; ++x) {
            const int sx = std::min(bx * 4 + x, width - 1);
            std::memcpy(out + (y * 4 + x) * 4, level + (size_t(sy) * size_t(width) + size_t(sx)) * 4, 4);
        }
    }
}

void encodeBlock(uint32_t format, const uint8_t pixels[64], uint8_t* out) {
    switch (format) {
    case FormatBC1:
        Textures::encodeBC1Block(pixels, out);
        break;
    case FormatBC3:
        Textures::encodeBC3Block(pixels, out);
        break;
    case FormatBC4:
        encodeBC4Channel(pixels, 0, out);
        break;
    case FormatBC5:
        encodeBC5Block(pixels, out);
        break;
    default:
        encodeBC7Block(pixels, out);
        break;
    }
}

std::vector<uint8_t> encodeLevel(uint32_t format, const TextureLevel& level) {
    if (format == FormatRGBA8)
        return level.data;
    const int blocksWide = (level.width + 3) / 4;
    const int blocksHigh = (level.height + 3) / 4;
    const size_t blockBytes = (format == FormatBC1 || format == FormatBC4) ? 8 : 16;
    std::vector<uint8_t> out(size_t(blocksWide) * size_t(blocksHigh) * blockBytes, 0);
    uint8_t pixels[64];
    uint8_t* next = out.data();
    for (int by = 0; by < blocksHigh; ++by)
        for (int bx = 0; bx < blocksWide; ++bx, next += blockBytes) {
            gatherBlock(level.data.data(), level.width, level.height, bx, by, pixels);
            encodeBlock(format, pixels, next);
        }
    return out;
}

} // namespace

uint32_t chooseTextureFormat(int32_t role, const Settings& settings, bool hasAlpha) {
    switch (role) {
    case RoleColour:
        if (settings.colourFormat == "BC7")
            return FormatBC7;
        if (settings.colourFormat == "RGBA8")
            return FormatRGBA8;
        return hasAlpha ? FormatBC3 : FormatBC1;
    case RoleNormal:
        if (settings.normalFormat == "BC7")
            return FormatBC7;
        if (settings.normalFormat == "RGBA8")
            return FormatRGBA8;
        return FormatBC5;
    case RoleData:
        if (settings.dataFormat == "BC1")
            return hasAlpha ? FormatBC3 : FormatBC1;
        if (settings.dataFormat == "RGBA8")
            return FormatRGBA8;
        return FormatBC7;
    default:
        return FormatBC4;
    }
}

std::string writeCookedTexture(const uint8_t* pixels, int32_t width, int32_t height, int32_t role, bool masked,
                               const Settings& settings, bool srgb, float alphaCutoff) {
    if (!pixels || width < 1 || height < 1 || width > kMaxTextureSide || height > kMaxTextureSide)
        return {};
    const bool srgbChain = srgb && role == RoleColour;
    const TextureChain chain = Textures::buildMipChain(pixels, width, height, srgbChain, masked, alphaCutoff);
    if (chain.empty() || chain.size() > size_t(kMaxTextureLevels))
        return {};

    const size_t count = size_t(width) * size_t(height);
    bool hasAlpha = false;
    for (size_t i = 0; i < count && !hasAlpha; ++i)
        hasAlpha = pixels[i * 4 + 3] != 255;
    const uint32_t format = chooseTextureFormat(role, settings, hasAlpha);

    double table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = srgbChain ? std::pow(double(i) / 255.0, 2.2) : double(i) / 255.0;
    double sums[3] = {0.0, 0.0, 0.0};
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c)
            sums[c] += table[pixels[i * 4 + size_t(c)]];

    uint32_t flags = 0;
    flags |= srgbChain ? FlagSrgb : 0u;
    flags |= masked ? FlagMasked : 0u;
    flags |= role == RoleNormal ? FlagNormalMap : 0u;
    flags |= hasAlpha ? FlagHasAlpha : 0u;

    std::string out;
    out.append("KTEX", 4);
    appendU32(out, kTextureVersion);
    appendU32(out, uint32_t(width));
    appendU32(out, uint32_t(height));
    appendU32(out, uint32_t(chain.size()));
    appendU32(out, format);
    appendU32(out, flags);
    for (double sum : sums)
        appendF32(out, float(sum / double(count)));
    appendU32(out, 0);
    for (const TextureLevel& level : chain) {
        const std::vector<uint8_t> data = encodeLevel(format, level);
        appendU32(out, uint32_t(level.width));
        appendU32(out, uint32_t(level.height));
        appendU32(out, uint32_t(data.size()));
        out.append(reinterpret_cast<const char*>(data.data()), data.size());
    }

    CookedTexture check;
    if (!readCookedTexture(reinterpret_cast<const uint8_t*>(out.data()), out.size(), check))
        return {};
    return out;
}

void encodeBC4Block(const uint8_t values[16], uint8_t out[8]) {
    int hi = values[0];
    int lo = values[0];
    for (int i = 1; i < 16; ++i) {
        hi = std::max(hi, int(values[i]));
        lo = std::min(lo, int(values[i]));
    }
    std::memset(out, 0, 8);
    out[0] = uint8_t(hi);
    out[1] = uint8_t(lo);
    if (hi == lo)
        return;
    int palette[8] = {hi, lo};
    for (int k = 1; k <= 6; ++k)
        palette[k + 1] = ((7 - k) * hi + k * lo) / 7;
    uint64_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        int bestIndex = 0;
        int bestDistance = std::abs(int(values[i]) - palette[0]);
        for (int k = 1; k < 8; ++k) {
            const int distance = std::abs(int(values[i]) - palette[k]);
            if (distance < bestDistance) {
                bestDistance = distance;
                bestIndex = k;
            }
        }
        bits |= uint64_t(bestIndex) << (3 * i);
    }
    for (int b = 0; b < 6; ++b)
        out[2 + b] = uint8_t((bits >> (8 * b)) & 0xff);
}

void encodeBC4Channel(const uint8_t pixels[64], int channel, uint8_t out[8]) {
    channel = std::clamp(channel, 0, 3);
    uint8_t values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = pixels[i * 4 + channel];
    encodeBC4Block(values, out);
}

void encodeBC5Block(const uint8_t pixels[64], uint8_t out[16]) {
    encodeBC4Channel(pixels, 0, out);
    encodeBC4Channel(pixels, 1, out + 8);
}

void fitBC7Mode6(const float e0[4], const float e1[4], const float pixels[16][4], bool opaque, BC7Fit& best) {
    static constexpr int kPairs[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    for (int pair = opaque ? 3 : 0; pair < 4; ++pair) {
        const int p0 = kPairs[pair][0];
        const int p1 = kPairs[pair][1];
        int q0[4];
        int q1[4];
        int r0[4];
        int r1[4];
        for (int c = 0; c < 4; ++c) {
            q0[c] = std::clamp(roundHalfAway((e0[c] - float(p0)) * 0.5f), 0, 127);
            q1[c] = std::clamp(roundHalfAway((e1[c] - float(p1)) * 0.5f), 0, 127);
            r0[c] = 2 * q0[c] + p0;
            r1[c] = 2 * q1[c] + p1;
        }
        float palette[16][4];
        for (int k = 0; k < 16; ++k)
            for (int c = 0; c < 4; ++c)
                palette[k][c] = float((r0[c] * (64 - kWeights4[k]) + r1[c] * kWeights4[k] + 32) >> 6);
        uint8_t indices[16];
        double error = 0.0;
        for (int i = 0; i < 16; ++i) {
            int bestIndex = 0;
            float bestDistance = 0.0f;
            for (int k = 0; k < 16; ++k) {
                float distance = 0.0f;
                for (int c = 0; c < 4; ++c) {
                    const float d = pixels[i][c] - palette[k][c];
                    distance += d * d;
                }
                if (k == 0 || distance < bestDistance) {
                    bestDistance = distance;
                    bestIndex = k;
                }
            }
            indices[i] = uint8_t(bestIndex);
            error += double(bestDistance);
        }
        if (error < best.error) {
            std::copy(q0, q0 + 4, best.q0);
            std::copy(q1, q1 + 4, best.q1);
            best.p0 = p0;
            best.p1 = p1;
            std::copy(indices, indices + 16, best.indices);
            best.error = error;
        }
    }
}

void encodeBC7Block(const uint8_t source[64], uint8_t out[16]) {
    float pixels[16][4];
    float mean[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool opaque = true;
    for (int i = 0; i < 16; ++i) {
        for (int c = 0; c < 4; ++c) {
            pixels[i][c] = float(source[i * 4 + c]);
            mean[c] += pixels[i][c] * 0.0625f;
        }
        opaque = opaque && source[i * 4 + 3] == 255;
    }
    float covariance[4][4] = {};
    for (int i = 0; i < 16; ++i) {
        float d[4];
        for (int c = 0; c < 4; ++c)
            d[c] = pixels[i][c] - mean[c];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                covariance[r][c] += d[r] * d[c];
    }
    float axis[4] = {0.9f, 1.0f, 0.7f, 0.5f};
    for (int round = 0; round < 8; ++round) {
        float w[4];
        float largest = 0.0f;
        for (int r = 0; r < 4; ++r) {
            w[r] = 0.0f;
            for (int c = 0; c < 4; ++c)
                w[r] += covariance[r][c] * axis[c];
            largest = std::max(largest, std::fabs(w[r]));
        }
        if (largest < 1e-6f)
            break;
        for (int c = 0; c < 4; ++c)
            axis[c] = w[c] / largest;
    }
    float length = 0.0f;
    for (float a : axis)
        length += a * a;
    length = std::max(length, 1e-6f);
    float tMin = 0.0f;
    float tMax = 0.0f;
    for (int i = 0; i < 16; ++i) {
        float t = 0.0f;
        for (int c = 0; c < 4; ++c)
            t += (pixels[i][c] - mean[c]) * axis[c];
        t /= length;
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }
    float e0[4];
    float e1[4];
    for (int c = 0; c < 4; ++c) {
        e0[c] = std::clamp(mean[c] + tMin * axis[c], 0.0f, 255.0f);
        e1[c] = std::clamp(mean[c] + tMax * axis[c], 0.0f, 255.0f);
    }
    if (opaque)
        e0[3] = e1[3] = 255.0f;

    BC7Fit best;
    fitBC7Mode6(e0, e1, pixels, opaque, best);
    for (int refit = 0; refit < 2 && best.error > 0.0; ++refit) {
        double saa = 0.0, sbb = 0.0, sab = 0.0;
        double sac[4] = {0.0, 0.0, 0.0, 0.0};
        double sbc[4] = {0.0, 0.0, 0.0, 0.0};
        for (int i = 0; i < 16; ++i) {
            const double b = double(kWeights4[best.indices[i]]) / 64.0;
            const double a = 1.0 - b;
            saa += a * a;
            sbb += b * b;
            sab += a * b;
            for (int c = 0; c < 4; ++c) {
                sac[c] += a * double(pixels[i][c]);
                sbc[c] += b * double(pixels[i][c]);
            }
        }
        const double det = saa * sbb - sab * sab;
        if (std::fabs(det) < 1e-9)
            break;
        for (int c = 0; c < 4; ++c) {
            e0[c] = float(std::clamp((sbb * sac[c] - sab * sbc[c]) / det, 0.0, 255.0));
            e1[c] = float(std::clamp((saa * sbc[c] - sab * sac[c]) / det, 0.0, 255.0));
        }
        if (opaque)
            e0[3] = e1[3] = 255.0f;
        const double before = best.error;
        fitBC7Mode6(e0, e1, pixels, opaque, best);
        if (!(best.error < before))
            break;
    }

    if (best.indices[0] >= 8) {
        std::swap(best.q0, best.q1);
        std::swap(best.p0, best.p1);
        for (uint8_t& index : best.indices)
            index = uint8_t(15 - index);
    }
    std::memset(out, 0, 16);
    int position = 0;
    putBits(out, position, 1u << 6, 7);
    for (int c = 0; c < 4; ++c) {
        putBits(out, position, uint32_t(best.q0[c]), 7);
        putBits(out, position, uint32_t(best.q1[c]), 7);
    }
    putBits(out, position, uint32_t(best.p0), 1);
    putBits(out, position, uint32_t(best.p1), 1);
    putBits(out, position, best.indices[0], 3);
    for (int i = 1; i < 16; ++i)
        putBits(out, position, best.indices[i], 4);
}

} // namespace Cook
