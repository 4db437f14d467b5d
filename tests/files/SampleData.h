#pragma once
/// Deterministic sample contents for the pak and DEFLATE tests, benchmarks and
/// fuzz seeds: text, JSON, a mesh-like binary, a picture, noise. The same
/// arguments give the same bytes on every machine.

#include <cstdint>
#include <cstring>
#include <string>

namespace SampleData {

/// A small deterministic generator (32-bit LCG, high bits used).
struct Random {
    uint32_t state;
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 1) {}
    uint32_t next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t below(uint32_t n) { return next() % n; }
};

inline std::string noise(size_t size, uint32_t seed = 1) {
    Random r(seed);
    std::string s(size, '\0');
    for (char& c : s)
        c = char(r.next());
    return s;
}

inline std::string text(size_t size, uint32_t seed = 2) {
    static const char* const words[] = {"the",  "island", "of",     "wind",  "and",     "stone",  "a",       "ship",
                                        "came", "to",     "rest",   "on",    "shore",   "where",  "players", "fight",
                                        "for",  "every",  "ridge",  "while", "storm",   "clouds", "gather",  "over",
                                        "old",  "towers", "engine", "draws", "shadows", "light"};
    Random r(seed);
    std::string s;
    s.reserve(size + 16);
    int sentence = 0;
    while (s.size() < size) {
        std::string word = words[r.below(30)];
        if (sentence == 0)
            word[0] = char(word[0] - 'a' + 'A');
        s += word;
        if (++sentence > 6 + int(r.below(10))) {
            s += r.below(5) == 0 ? ".\n" : ". ";
            sentence = 0;
        } else {
            s += r.below(12) == 0 ? ", " : " ";
        }
    }
    s.resize(size);
    return s;
}

inline std::string json(size_t size, uint32_t seed = 3) {
    static const char* const kinds[] = {"rock", "tree", "crate", "barrel", "spawn", "light"};
    Random r(seed);
    std::string s = "{\n  \"actors\": [\n";
    char line[256];
    for (int i = 0; s.size() < size; ++i) {
        std::snprintf(line, sizeof line,
                      "    {\"id\": %d, \"kind\": \"%s\", \"position\": [%d.%02d, %d.%02d, %d.%02d], \"scale\": %d.%d, "
                      "\"tags\": [\"level%u\", \"%s\"]},\n",
                      i, kinds[r.below(6)], int(r.below(2000)) - 1000, int(r.below(100)), int(r.below(200)),
                      int(r.below(100)), int(r.below(2000)) - 1000, int(r.below(100)), 1, int(r.below(10)), r.below(4),
                      kinds[r.below(6)]);
        s += line;
    }
    s.resize(size);
    return s;
}

/// Vertices (position, normal, uv as floats) of a wavy grid, then its indices.
inline std::string mesh(size_t size, uint32_t seed = 4) {
    Random r(seed);
    std::string s;
    const int side = 64;
    auto putFloat = [&](float f) { s.append(reinterpret_cast<const char*>(&f), 4); };
    while (s.size() < size) {
        for (int y = 0; y < side && s.size() < size; ++y) {
            for (int x = 0; x < side; ++x) {
                float h = float(int(r.below(64))) / 256.0f + float((x * y) % 17) / 16.0f;
                putFloat(float(x));
                putFloat(h);
                putFloat(float(y));
                putFloat(0.0f);
                putFloat(1.0f);
                putFloat(0.0f);
                putFloat(float(x) / side);
                putFloat(float(y) / side);
            }
        }
        for (int y = 0; y + 1 < side && s.size() < size; ++y) {
            for (int x = 0; x + 1 < side; ++x) {
                uint16_t quad[6] = {uint16_t(y * side + x),           uint16_t(y * side + x + 1),
                                    uint16_t((y + 1) * side + x),     uint16_t(y * side + x + 1),
                                    uint16_t((y + 1) * side + x + 1), uint16_t((y + 1) * side + x)};
                s.append(reinterpret_cast<const char*>(quad), sizeof quad);
            }
        }
    }
    s.resize(size);
    return s;
}

/// RGBA pixels of a smooth picture with a little grain, rows from the top.
inline std::string picture(size_t size, uint32_t seed = 5) {
    Random r(seed);
    const int width = 256;
    std::string s(size, '\0');
    for (size_t i = 0; i + 4 <= size; i += 4) {
        int x = int((i / 4) % width);
        int y = int((i / 4) / width);
        int grain = int(r.below(6));
        s[i] = char((x + grain) & 255);
        s[i + 1] = char((y * 2 + x / 4 + grain) & 255);
        s[i + 2] = char(((x ^ y) / 2 + 64) & 255);
        s[i + 3] = char(255);
    }
    return s;
}

} // namespace SampleData
