// The network byte codec.
//
// Every value is written byte by byte, least significant first, so the layout
// is the same on every machine whatever its own byte order. The reader checks
// the remaining length before every read and never trusts a length it read:
// a string's length is compared with the bytes that follow before anything is
// allocated for it. Once a read fails the error flag stays set; later reads
// keep answering 0, so a caller may read a whole message and check once.

#include "core/netcodec/NetCodec.h"

#include <cstring>

namespace Net {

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

void Writer::string(std::string_view text) {
    varint(text.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
}

bool Reader::take(std::size_t count, const std::uint8_t*& out) {
    if (error || size - cursor < count) {
        error = true;
        cursor = size;
        return false;
    }
    out = data + cursor;
    cursor += count;
    return true;
}

std::uint8_t Reader::u8() {
    const std::uint8_t* p = nullptr;
    return take(1, p) ? p[0] : 0;
}

std::uint16_t Reader::u16() {
    const std::uint8_t* p = nullptr;
    return take(2, p) ? std::uint16_t(p[0] | (p[1] << 8)) : 0;
}

std::uint32_t Reader::u32() {
    const std::uint8_t* p = nullptr;
    if (!take(4, p)) {
        return 0;
    }
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}

float Reader::f32() {
    const std::uint32_t bits = u32();
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint64_t Reader::varint() {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t* p = nullptr;
        if (!take(1, p)) {
            return 0;
        }
        value |= std::uint64_t(p[0] & 0x7F) << (7 * i);
        if (!(p[0] & 0x80)) {
            return value;
        }
    }
    error = true;
    return 0;
}

std::string Reader::string() {
    const std::uint64_t length = varint();
    const std::uint8_t* p = nullptr;
    if (error || length > remaining() || !take(std::size_t(length), p)) {
        error = true;
        return std::string();
    }
    return std::string(reinterpret_cast<const char*>(p), std::size_t(length));
}

} // namespace Net
