// Half floats in files.
//
// The conversion works on the bit patterns: the float's biased exponent e and 23-bit fraction m decide between
// infinity or NaN (e = 255), a normal half (e > 112), a half subnormal (101 < e <= 112) and signed zero. Rounding
// adds half a unit of the half's last place before truncating, so ties go away from zero. Normal and subnormal
// results go through the same carry: a fraction that overflows raises the exponent, and the largest finite half
// rounds up to infinity from 65520 on.
//
// The reader never trusts the count it is given: it reads at most a fixed chunk at a time into a scratch vector
// and only swaps it into the caller's vector after the last chunk arrived, so a count from a damaged file costs
// no more memory than the file has bytes, and a failed read leaves the caller's values as they were.

#include "render/lighting/HalfFloat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <istream>
#include <ostream>

namespace HalfFloat {
namespace {

constexpr size_t kChunkHalves = 64 * 1024;

uint32_t floatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

float bitsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void storeHalves(const float* values, size_t count, unsigned char* bytes) {
    for (size_t i = 0; i < count; ++i) {
        const uint16_t half = fromFloat(values[i]);
        bytes[2 * i] = static_cast<unsigned char>(half & 0xFFu);
        bytes[2 * i + 1] = static_cast<unsigned char>(half >> 8);
    }
}

} // namespace

namespace {

/// Per float exponent: the half's exponent bits (less the implicit 1 that the shifted fraction brings along) and
/// how far the fraction with its implicit 1 moves right. Out of range exponents shift everything out (zero) or
/// start at infinity.
struct ExponentTable {
    uint16_t base[256];
    uint8_t shift[256];
};

const ExponentTable& exponentTable() {
    static const ExponentTable table = [] {
        ExponentTable t{};
        for (uint32_t e = 0; e < 256; ++e) {
            if (e > 112 && e < 143) {
                t.base[e] = static_cast<uint16_t>((e - 113) << 10);
                t.shift[e] = 13;
            } else if (e > 101 && e <= 112) {
                t.base[e] = 0;
                t.shift[e] = static_cast<uint8_t>(126 - e);
            } else {
                t.base[e] = e >= 143 ? 0x7C00 : 0;
                t.shift[e] = 25;
            }
        }
        return t;
    }();
    return table;
}

/// The exact float of a half, bit by bit.
uint32_t convertHalf(uint32_t half) {
    const uint32_t sign = (half & 0x8000u) << 16;
    const uint32_t e = (half >> 10) & 0x1Fu;
    uint32_t m = half & 0x3FFu;
    if (e == 31) {
        return sign | 0x7F800000u | (m << 13);
    }
    if (e != 0) {
        return sign | ((e + 112) << 23) | (m << 13);
    }
    if (m == 0) {
        return sign;
    }
    // Subnormal: shift the leading 1 into the implicit place.
    uint32_t exponent = 113;
    while ((m & 0x400u) == 0) {
        m <<= 1;
        --exponent;
    }
    return sign | (exponent << 23) | ((m & 0x3FFu) << 13);
}

const uint32_t* halfTable() {
    static const std::vector<uint32_t> table = [] {
        std::vector<uint32_t> t(65536);
        for (uint32_t h = 0; h < 65536; ++h) {
            t[h] = convertHalf(h);
        }
        return t;
    }();
    return table.data();
}

inline uint16_t convertFloat(uint32_t bits, const ExponentTable& table) {
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t e = (bits >> 23) & 0xFFu;
    const uint32_t m = bits & 0x7FFFFFu;
    if (e == 255) {
        const uint32_t top = m >> 13;
        return static_cast<uint16_t>(sign | 0x7C00u | (m == 0 ? 0u : top != 0 ? top : 1u));
    }
    // The fraction with its implicit 1, shifted into place, plus the first bit shifted out: round half away from
    // zero. A carry out of the fraction raises the exponent; from the largest finite half it reaches infinity.
    const uint32_t full = m | 0x800000u;
    const uint32_t shift = table.shift[e];
    const uint32_t half = table.base[e] + (full >> shift) + ((full >> (shift - 1)) & 1u);
    return static_cast<uint16_t>(sign | (half < 0x7C00u ? half : 0x7C00u));
}

} // namespace

uint16_t fromFloat(float value) {
    return convertFloat(floatBits(value), exponentTable());
}

float toFloat(uint16_t half) {
    return bitsFloat(halfTable()[half]);
}

void fromFloats(const float* values, uint16_t* halves, size_t count) {
    const ExponentTable& table = exponentTable();
    for (size_t i = 0; i < count; ++i) {
        halves[i] = convertFloat(floatBits(values[i]), table);
    }
}

void toFloats(const uint16_t* halves, float* values, size_t count) {
    // The same bits as the table, without a lookup or a branch, so that the loop vectorises. Every half first moves
    // its exponent and fraction up and rebiases by 112; infinity and NaN rebias twice, to the all-ones exponent with
    // the fraction kept. A subnormal (or zero) takes 2^-14 (1 + f / 1024) - 2^-14 = f 2^-24 instead: both operands
    // are normal floats and the difference is exact.
    for (size_t i = 0; i < count; ++i) {
        const uint32_t half = halves[i];
        const uint32_t shifted = (half & 0x7FFFu) << 13;
        const uint32_t exponent = shifted & 0x0F800000u;
        const uint32_t special = 0u - static_cast<uint32_t>(exponent == 0x0F800000u);
        const uint32_t tiny = 0u - static_cast<uint32_t>(exponent == 0);
        const uint32_t normal = shifted + (112u << 23) + (special & (112u << 23));
        const uint32_t subnormal = std::bit_cast<uint32_t>(std::bit_cast<float>(shifted + (113u << 23)) - 0x1p-14f);
        const uint32_t sign = (half & 0x8000u) << 16;
        values[i] = std::bit_cast<float>(sign | (normal & ~tiny) | (subnormal & tiny));
    }
}

void writeArray(std::ostream& out, const std::vector<float>& values) {
    if (values.empty()) {
        return;
    }
    std::vector<unsigned char> bytes(values.size() * 2);
    storeHalves(values.data(), values.size(), bytes.data());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool readArray(std::istream& in, std::vector<float>& values, size_t count) {
    if (count == 0) {
        values.clear();
        return true;
    }
    std::vector<float> read;
    std::vector<unsigned char> bytes(std::min(kChunkHalves, count) * 2);
    size_t done = 0;
    while (done < count) {
        const size_t n = std::min(kChunkHalves, count - done);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(n * 2));
        if (!in || static_cast<size_t>(in.gcount()) != n * 2) {
            return false;
        }
        read.resize(done + n);
        for (size_t i = 0; i < n; ++i) {
            read[done + i] = toFloat(static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
        }
        done += n;
    }
    values.swap(read);
    return true;
}

} // namespace HalfFloat
