#pragma once
/// Small helpers of the world tests: a 64-bit FNV-1a digest of bytes, for "the same bytes on every run" checks.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TestSupport {

inline std::uint64_t digest(const void* data, std::size_t size, std::uint64_t value = 0xcbf29ce484222325ull) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) {
        value = (value ^ bytes[i]) * 0x100000001b3ull;
    }
    return value;
}

template <typename T> std::uint64_t digest(const std::vector<T>& values, std::uint64_t value = 0xcbf29ce484222325ull) {
    return digest(values.data(), values.size() * sizeof(T), value);
}

} // namespace TestSupport
