// Fuzzes the DEFLATE decoder: the first two bytes choose the output capacity,
// the rest is the stream. Input and output are allocated at their exact sizes
// (the input with its 64 zero bytes, the output without a spare byte), so the
// sanitizer catches any read or write outside them, a one-byte overrun too.

#include "files/pak/RawDeflate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int32_t capacity = int32_t(data[0] | data[1] << 8);
    const int32_t streamSize = int32_t(size - 2);
    std::unique_ptr<uint8_t[]> input(new uint8_t[size_t(streamSize) + Pak::kInflateInputPadding]);
    std::memcpy(input.get(), data + 2, size_t(streamSize));
    std::memset(input.get() + streamSize, 0, Pak::kInflateInputPadding);
    std::unique_ptr<uint8_t[]> output(new uint8_t[size_t(capacity)]);
    const int32_t result = Pak::inflateRaw(output.get(), capacity, input.get(), streamSize);
    if (result < -2 || result > capacity)
        std::abort();

    std::string out;
    if (Pak::inflate(data + 2, uint64_t(streamSize), uint64_t(capacity), out)) {
        if (out.size() != size_t(capacity) || result != capacity ||
            std::memcmp(out.data(), output.get(), out.size()) != 0)
            std::abort();
    } else if (!out.empty() || result == capacity) {
        std::abort();
    }
    return 0;
}
