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

uint16_t fromFloat(float value) {
    const uint32_t bits = floatBits(value);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const uint32_t e = (bits >> 23) & 0xFFu;
    const uint32_t m = bits & 0x7FFFFFu;
    if (e == 255) {
        if (m == 0) {
            return static_cast<uint16_t>(sign | 0x7C00u);
        }
        const uint32_t top = m >> 13;
        return static_cast<uint16_t>(sign | 0x7C00u | (top != 0 ? top : 1u));
    }
    if (e > 112) {
        // Exponent and fraction side by side: a carry out of the fraction raises the exponent.
        uint32_t half = ((e - 112) << 10) + (m >> 13);
        if ((m & 0x1000u) != 0) {
            ++half;
        }
        if (half >= 0x7C00u) {
            return static_cast<uint16_t>(sign | 0x7C00u);
        }
        return static_cast<uint16_t>(sign | half);
    }
    if (e > 101) {
        uint32_t shifted = (m | 0x800000u) >> (113 - e);
        if ((shifted & 0x1000u) != 0) {
            shifted += 0x2000u;
        }
        return static_cast<uint16_t>(sign | (shifted >> 13));
    }
    return static_cast<uint16_t>(sign);
}

float toFloat(uint16_t half) {
    const uint32_t sign = static_cast<uint32_t>(half & 0x8000u) << 16;
    const uint32_t e = (half >> 10) & 0x1Fu;
    uint32_t m = half & 0x3FFu;
    if (e == 31) {
        return bitsFloat(sign | 0x7F800000u | (m << 13));
    }
    if (e != 0) {
        return bitsFloat(sign | ((e + 112) << 23) | (m << 13));
    }
    if (m == 0) {
        return bitsFloat(sign);
    }
    // Subnormal: shift the leading 1 into the implicit place.
    uint32_t exponent = 113;
    while ((m & 0x400u) == 0) {
        m <<= 1;
        --exponent;
    }
    return bitsFloat(sign | (exponent << 23) | ((m & 0x3FFu) << 13));
}

void fromFloats(const float* values, uint16_t* halves, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        halves[i] = fromFloat(values[i]);
    }
}

void toFloats(const uint16_t* halves, float* values, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        values[i] = toFloat(halves[i]);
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
