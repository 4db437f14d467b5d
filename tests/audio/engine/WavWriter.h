#pragma once
/// Test helper: 32-bit float WAV files written byte by byte.

#include <cstdint>
#include <cstring>
#include <string>

namespace {

inline void put16(std::string& s, uint16_t v) {
    s.append({char(v & 0xff), char(v >> 8)});
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, uint16_t(v & 0xffff));
    put16(s, uint16_t(v >> 16));
}

/// A 32-bit float WAV of `channels` channels; `sample(frame, channel)` gives the values.
template <typename F> std::string floatWav(int channels, int rate, int64_t frames, F sample) {
    std::string data;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) {
            const float v = sample(f, c);
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            put32(data, bits);
        }
    std::string w = "RIFF";
    put32(w, uint32_t(36 + data.size()));
    w += "WAVEfmt ";
    put32(w, 16);
    put16(w, 3);
    put16(w, uint16_t(channels));
    put32(w, uint32_t(rate));
    put32(w, uint32_t(rate * channels * 4));
    put16(w, uint16_t(channels * 4));
    put16(w, 32);
    w += "data";
    put32(w, uint32_t(data.size()));
    return w + data;
}

} // namespace
