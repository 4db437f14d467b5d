#pragma once
/// Little-endian reads of the bytes of texture files and compressed blocks. Any thread; no state.

#include <cstdint>

namespace Textures {

inline uint16_t readU16(const uint8_t* bytes) {
    return uint16_t(bytes[0] | (bytes[1] << 8));
}

inline uint32_t readU32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

inline uint64_t readU64(const uint8_t* bytes) {
    return uint64_t(readU32(bytes)) | uint64_t(readU32(bytes + 4)) << 32;
}

} // namespace Textures
