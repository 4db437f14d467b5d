// The network byte codec.
//
// Every value is written byte by byte, least significant first, so the layout
// is the same on every machine whatever its own byte order. The reader checks
// the remaining length before every byte and never trusts a length it read:
// a string's length is compared with the bytes that follow before anything is
// allocated for it. A fixed-width read that runs out keeps the bytes it got as
// the low bytes of its value; a varint stops after ten bytes whatever the
// tenth says. Once a read fails the error flag stays set, but later reads go on
// taking the bytes that are there, so every reader of a message walks the
// same bytes whether or not an earlier field was bad; callers read a whole
// message and check the flag once.
//
// Positions and rotations are quantised in single precision in a fixed order
// of operations, so server and clients agree to the bit. NaN never reaches an
// integer conversion: a NaN axis is written as 0, an infinite one saturates,
// and a rotation with a NaN or infinite component is written as the identity.

#include "core/netcodec/NetCodec.h"

#include <cmath>
#include <cstring>

namespace Net {

namespace {

/// Rounds to the nearest integer, halves away from zero (the value is finite and in range).
std::int32_t roundAway(float value) {
    return std::int32_t(std::round(value));
}

} // namespace

void Writer::u16(std::uint16_t value) {
    bytes.push_back(std::uint8_t(value));
    bytes.push_back(std::uint8_t(value >> 8));
}

void Writer::u32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(std::uint8_t(value >> (8 * i)));
    }
}

void Writer::f32(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    u32(bits);
}

void Writer::varint(std::uint64_t value) {
    while (value >= 0x80) {
        bytes.push_back(std::uint8_t(value | 0x80));
        value >>= 7;
    }
    bytes.push_back(std::uint8_t(value));
}

void Writer::signedVarint(std::int64_t value) {
    varint((std::uint64_t(value) << 1) ^ std::uint64_t(value >> 63));
}

void Writer::string(std::string_view text) {
    varint(text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
}

void Writer::raw(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
}

void Writer::position(const glm::vec3& metres) {
    for (int axis = 0; axis < 3; ++axis) {
        const float v = metres[axis];
        std::int32_t units = 0;
        if (v < -131000.0f) {
            units = -8384000;
        } else if (v > 131000.0f) {
            units = 8384000;
        } else if (!std::isnan(v)) {
            units = roundAway(v * 64.0f);
        }
        const auto bits = std::uint32_t(units);
        bytes.push_back(std::uint8_t(bits));
        bytes.push_back(std::uint8_t(bits >> 8));
        bytes.push_back(std::uint8_t(bits >> 16));
    }
}

void Writer::rotation(const glm::quat& rotation) {
    float q[4] = {rotation.x, rotation.y, rotation.z, rotation.w};
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(length > 0.0f) || !std::isfinite(length)) {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
    } else {
        const float inverse = 1.0f / length;
        for (float& c : q) {
            c *= inverse;
        }
    }
    int largest = 0;
    for (int i = 1; i < 4; ++i) {
        if (std::fabs(q[i]) > std::fabs(q[largest])) {
            largest = i;
        }
    }
    const float sign = q[largest] < 0.0f ? -1.0f : 1.0f;
    std::uint32_t word = std::uint32_t(largest) << 30;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) {
            continue;
        }
        const float u = q[i] * sign * 0.70710677f * 2.0f;
        const float v = u < -1.0f ? 0.0f : (u > 1.0f ? 1023.0f : (0.5f + 0.5f * u) * 1023.0f);
        word |= (std::uint32_t(roundAway(v)) & 0x3FFu) << shift;
        shift -= 10;
    }
    u32(word);
}

void Writer::vec3(const glm::vec3& v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
}

std::uint64_t Reader::takeLittleEndian(int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        if (pos >= size) {
            error = true;
            break;
        }
        value |= std::uint64_t(data[pos++]) << (8 * i);
    }
    return value;
}

std::uint8_t Reader::u8() {
    return std::uint8_t(takeLittleEndian(1));
}

std::uint16_t Reader::u16() {
    return std::uint16_t(takeLittleEndian(2));
}

std::uint32_t Reader::u32() {
    return std::uint32_t(takeLittleEndian(4));
}

float Reader::f32() {
    const std::uint32_t bits = u32();
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float Reader::finiteF32() {
    const float value = f32();
    if (!std::isfinite(value)) {
        error = true;
        return 0.0f;
    }
    return value;
}

glm::vec3 Reader::finiteVec3() {
    glm::vec3 v;
    v.x = f32();
    v.y = f32();
    v.z = f32();
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
        error = true;
        return glm::vec3(0.0f);
    }
    return v;
}

std::uint64_t Reader::varint() {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        if (pos >= size) {
            error = true;
            return value;
        }
        const std::uint8_t byte = data[pos++];
        value |= std::uint64_t(byte & 0x7F) << (7 * i); // the tenth byte keeps only its lowest bit
        if (!(byte & 0x80) || error) {
            return value;
        }
    }
    return value;
}

std::int64_t Reader::signedVarint() {
    const std::uint64_t u = varint();
    return std::int64_t((u >> 1) ^ (0 - (u & 1)));
}

std::string Reader::string() {
    const std::uint64_t length = varint();
    if (length > remaining()) {
        error = true;
        return std::string();
    }
    std::string text(reinterpret_cast<const char*>(data + pos), std::size_t(length));
    pos += std::size_t(length);
    return text;
}

glm::vec3 Reader::position() {
    glm::vec3 metres(0.0f);
    for (int axis = 0; axis < 3; ++axis) {
        const bool whole = remaining() >= 3;
        auto bits = std::uint32_t(takeLittleEndian(3));
        if (!whole) {
            metres[axis] = float(bits) * 0.015625f;
            break;
        }
        if (bits & 0x800000u) {
            bits |= 0xFF000000u;
        }
        metres[axis] = float(std::int32_t(bits)) * 0.015625f;
    }
    return metres;
}

glm::quat Reader::rotation() {
    const std::uint32_t word = u32();
    const int largest = int(word >> 30);
    float q[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float sum = 0.0f;
    int shift = 20;
    for (int i = 0; i < 4; ++i) {
        if (i == largest) {
            continue;
        }
        const auto n = float((word >> shift) & 0x3FFu);
        q[i] = ((n / 1023.0f) * 2.0f - 1.0f) / 1.4142135f;
        sum += q[i] * q[i];
        shift -= 10;
    }
    q[largest] = 1.0f - sum > 0.0f ? std::sqrt(1.0f - sum) : 0.0f;
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (!(length > 0.0f)) {
        return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    return glm::quat(q[3] / length, q[0] / length, q[1] / length, q[2] / length);
}

} // namespace Net
