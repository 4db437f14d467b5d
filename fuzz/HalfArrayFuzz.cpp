// Fuzzes the half-float array reader of built-lighting files: the first four bytes are the count the surrounding
// file would record (little-endian), the rest is the stream. A read succeeds exactly when the stream holds that
// many halves; a failed read leaves the values as they were; every value read is a half that converts back to
// the same bits.

#include "render/lighting/HalfFloat.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size < 4) {
        return 0;
    }
    const size_t count = static_cast<size_t>(bytes[0]) | static_cast<size_t>(bytes[1]) << 8 |
                         static_cast<size_t>(bytes[2]) << 16 | static_cast<size_t>(bytes[3]) << 24;
    const std::string body(reinterpret_cast<const char*>(bytes) + 4, size - 4);
    std::istringstream stream(body);
    const std::vector<float> before = {1.0f, 2.0f, 3.0f};
    std::vector<float> values = before;
    const bool ok = HalfFloat::readArray(stream, values, count);
    if (ok != (count * 2 <= body.size())) {
        std::abort();
    }
    if (!ok) {
        if (values != before) {
            std::abort();
        }
        return 0;
    }
    if (values.size() != count) {
        std::abort();
    }
    for (size_t i = 0; i < count; ++i) {
        const uint16_t half = static_cast<uint16_t>(static_cast<uint8_t>(body[2 * i]) |
                                                    static_cast<uint8_t>(body[2 * i + 1]) << 8);
        if (std::isnan(values[i]) ? (HalfFloat::fromFloat(values[i]) & 0x7C00) != 0x7C00
                                  : HalfFloat::fromFloat(values[i]) != half) {
            std::abort();
        }
    }
    return 0;
}
