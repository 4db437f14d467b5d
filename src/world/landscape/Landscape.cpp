// The landscape's stored forms.
//
// Heights travel as Base64 text of 16-bit steps between the smallest and the largest sample, so a landscape of any
// height range keeps 1/65535 of that range per step (a flat landscape comes back exact); paint weights travel as
// Base64 of their bytes. Decoding never trusts the text: it skips what is not Base64, stops at the number of
// samples the resolution gives and fills the rest with zeros, so a short or long text cannot resize anything
// beyond the grid. The grids are sized from the resolution, which the scene's reader has bounded before these run,
// and a grid above `kMostUnbackedSamples` only when the text holds all its heights (LandscapeBudget.cpp).
//
// The chunk size follows a fixed list of preferred sizes that keeps a landscape at 64 chunks a side or fewer.
//
// Texture references name a sub-rectangle of an image with a "#rect=x,y,w,h" suffix; the numbers are read and
// written here without the C library's locale-bound conversions, so a comma-decimal locale changes nothing.

#include "world/landscape/Landscape.h"

#include "scene/LandscapeComponents.h"
#include "scene/SceneHooks.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) {
        entry = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[std::uint8_t(kAlphabet[i])] = std::int8_t(i);
    }
    return table;
}
constexpr std::array<std::int8_t, 256> kDecode = makeDecodeTable();

/// The number of samples of a grid of the landscape's resolution (0 below 1).
std::size_t sampleCount(const LandscapeComponent& landscape) {
    const std::size_t side = landscape.resolution > 0 ? std::size_t(landscape.resolution) : 0;
    return side * side;
}

/// White space as "%f" skips it before a number.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void markChanged(LandscapeComponent& landscape) {
    ++landscape.changeCount;
    landscape.gpuDirty = true;
}

} // namespace

namespace Landscape {

int chunkQuadsFor(int resolution) {
    static constexpr int kCandidates[] = {32, 48, 64, 36, 40, 42, 56, 28, 24, 16, 63, 72, 84, 96, 21, 12, 8};
    const long long quads = (long long)resolution - 1;
    for (int candidate : kCandidates) {
        if (quads > 0 && quads % candidate == 0 && quads / candidate <= 64) {
            return candidate;
        }
    }
    return quads < 1 ? 1 : int(quads);
}

std::string base64Encode(const std::uint8_t* bytes, std::size_t count) {
    std::string text;
    text.reserve((count + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= count; at += 3) {
        const std::uint32_t group = std::uint32_t(bytes[at]) << 16 | std::uint32_t(bytes[at + 1]) << 8 | bytes[at + 2];
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    if (const std::size_t left = count - at; left > 0) {
        const std::uint32_t group = std::uint32_t(bytes[at]) << 16 | (left > 1 ? std::uint32_t(bytes[at + 1]) << 8 : 0);
        text += kAlphabet[group >> 18];
        text += kAlphabet[(group >> 12) & 63];
        text += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::vector<std::uint8_t> base64Decode(const std::string& text, std::size_t limit) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(std::min(limit, text.size() / 4 * 3 + 3));
    std::uint32_t bits = 0;
    int gathered = 0;
    for (const char c : text) {
        const int value = kDecode[std::uint8_t(c)];
        if (value < 0) {
            continue;
        }
        bits = (bits << 6 | std::uint32_t(value)) & 0xffffu;
        gathered += 6;
        if (gathered >= 8) {
            gathered -= 8;
            if (bytes.size() >= limit) {
                break;
            }
            bytes.push_back(std::uint8_t(bits >> gathered));
        }
    }
    return bytes;
}

std::string encodeHeights(const LandscapeComponent& landscape, float& heightMin, float& heightMax) {
    heightMin = 0.0f;
    heightMax = 0.0f;
    const std::vector<float>& heights = landscape.heights;
    if (heights.empty()) {
        return {};
    }
    heightMin = heights[0];
    heightMax = heights[0];
    for (const float h : heights) {
        heightMin = h < heightMin ? h : heightMin;
        heightMax = h > heightMax ? h : heightMax;
    }
    const float range = std::max(heightMax - heightMin, 0.001f);
    std::vector<std::uint8_t> bytes(heights.size() * 2);
    for (std::size_t i = 0; i < heights.size(); ++i) {
        const float t = (heights[i] - heightMin) / range;
        std::uint32_t q = 0;
        if (t > 1.0f) {
            q = 65535;
        } else if (t >= 0.0f) { // NaN stays 0
            q = std::uint32_t(t * 65535.0f + 0.5f);
        }
        bytes[2 * i] = std::uint8_t(q & 0xff);
        bytes[2 * i + 1] = std::uint8_t(q >> 8);
    }
    return base64Encode(bytes.data(), bytes.size());
}

std::string encodeWeights(const LandscapeComponent& landscape) {
    return base64Encode(landscape.weights.data(), landscape.weights.size());
}

std::string encodeWeights2(const LandscapeComponent& landscape) {
    const auto& bytes = landscape.weights2;
    if (std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; })) {
        return {};
    }
    return base64Encode(bytes.data(), bytes.size());
}

void decodeHeights(LandscapeComponent& landscape, const std::string& text, float heightMin, float heightMax) {
    const std::size_t count = sampleCount(landscape);
    const std::vector<std::uint8_t> bytes = base64Decode(text, count * 2);
    requireBacked(bytes.size() / 2, count, "the heights", landscape.resolution);
    const float range = std::max(heightMax - heightMin, 0.001f);
    landscape.heights.assign(count, 0.0f);
    const std::size_t values = std::min(count, bytes.size() / 2);
    const bool exactTop = heightMax - heightMin >= 0.001f;
    for (std::size_t i = 0; i < values; ++i) {
        const std::uint32_t q = std::uint32_t(bytes[2 * i]) | std::uint32_t(bytes[2 * i + 1]) << 8;
        // The top step is the stored maximum itself (min + (max − min) may miss it by a rounding).
        landscape.heights[i] =
            q == 65535 && exactTop ? heightMax : float(double(q) / 65535.0 * double(range) + double(heightMin));
    }
    resizeChunks(landscape);
}

/// Weights may be filled with zeros where the heights back the grid.
void requireBackedWeights(const LandscapeComponent& landscape, std::size_t bytes, const char* what) {
    const std::size_t count = sampleCount(landscape);
    requireBacked(landscape.heights.size() == count ? count : bytes / 4, count, what, landscape.resolution);
}

void decodeWeights(LandscapeComponent& landscape, const std::string& text) {
    const std::size_t count = sampleCount(landscape) * 4;
    landscape.weights = base64Decode(text, count);
    requireBackedWeights(landscape, landscape.weights.size(), "the weights");
    landscape.weights.resize(count, 0);
    markChanged(landscape);
}

void decodeWeights2(LandscapeComponent& landscape, const std::string& text) {
    if (text.empty()) {
        landscape.weights2.clear();
    } else {
        const std::size_t count = sampleCount(landscape) * 4;
        landscape.weights2 = base64Decode(text, count);
        requireBackedWeights(landscape, landscape.weights2.size(), "the weights of layers 5 to 8");
        landscape.weights2.resize(count, 0);
    }
    markChanged(landscape);
}

void registerSceneHooks(SceneHooks& hooks) {
    LandscapeHooks& landscape = hooks.landscape;
    landscape.chunkQuadsFor = chunkQuadsFor;
    landscape.encodeHeights = encodeHeights;
    landscape.encodeWeights = encodeWeights;
    landscape.encodeWeights2 = encodeWeights2;
    landscape.decodeHeights = decodeHeights;
    landscape.decodeWeights = decodeWeights;
    landscape.decodeWeights2 = decodeWeights2;
    landscape.layerCount = layerCount;
    landscape.holeCount = holeCount;
    landscape.resizeChunks = resizeChunks;
}

int chunksPerSide(const LandscapeComponent& landscape) {
    return landscape.resolution > 1 && landscape.chunkQuads > 0 ? (landscape.resolution - 1) / landscape.chunkQuads
                                                                 : 0;
}

void resizeChunks(LandscapeComponent& landscape) {
    ++landscape.changeCount;
    const std::size_t side = std::size_t(chunksPerSide(landscape));
    landscape.chunkMeshes.resize(side * side);
    landscape.chunkDirty.assign(side * side, 1);
    landscape.gpuDirty = true;
}

std::size_t holeCount(const LandscapeComponent& landscape) {
    return std::size_t(
        std::count_if(landscape.holes.begin(), landscape.holes.end(), [](std::uint8_t b) { return b != 0; }));
}

int layerCount(const LandscapeComponent& landscape) {
    int textured = 4;
    for (int layer = 7; layer >= 4; --layer) {
        if (!landscape.layerTextures[std::size_t(layer)].empty()) {
            textured = layer + 1;
            break;
        }
    }
    if (landscape.weights2.empty()) {
        return textured;
    }
    if (landscape.layerCountChange != landscape.changeCount ||
        landscape.layerCountBytes != landscape.weights2.size()) {
        int painted = 4;
        for (std::size_t i = 0; i < landscape.weights2.size() && painted < 8; ++i) {
            if (landscape.weights2[i] != 0) {
                painted = std::max(painted, int(i % 4) + 5);
            }
        }
        landscape.layerCountWeights = painted;
        landscape.layerCountChange = landscape.changeCount;
        landscape.layerCountBytes = landscape.weights2.size();
    }
    return std::max(textured, int(landscape.layerCountWeights));
}

bool splitTextureRect(const std::string& text, std::string& path, glm::vec4& rect) {
    if (text.size() < 6) {
        return false;
    }
    const size_t at = text.rfind("#rect=");
    if (at == std::string::npos) {
        return false;
    }
    glm::vec4 values(0.0f);
    const char* cursor = text.data() + at + 6;
    const char* end = text.data() + text.size();
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (cursor >= end || *cursor != ',') {
                return false; // a comma follows a number directly
            }
            ++cursor;
        }
        while (cursor < end && isBlank(*cursor)) {
            ++cursor;
        }
        if (cursor < end && *cursor == '+' && cursor + 1 < end && cursor[1] != '-' && cursor[1] != '+') {
            ++cursor;
        }
        const auto [next, error] = std::from_chars(cursor, end, values[i]);
        if (error != std::errc() || !std::isfinite(values[i])) {
            return false;
        }
        cursor = next;
    }
    path = text.substr(0, at);
    rect = values;
    return true;
}

std::string texturePath(const std::string& reference) {
    std::string path = reference;
    glm::vec4 rect(0.0f, 0.0f, 1.0f, 1.0f);
    splitTextureRect(reference, path, rect);
    return path;
}

std::string tileTextureRef(const std::string& path, int column, int row, int count) {
    if (count < 1 || path.empty()) {
        return path;
    }
    const float k = 1.0f / float(count);
    const float numbers[4] = {float(column) * k, float(row) * k, k, k};
    std::string suffix = "#rect=";
    for (int i = 0; i < 4; ++i) {
        char buffer[64];
        const auto written = std::to_chars(buffer, buffer + sizeof(buffer), double(numbers[i]),
                                           std::chars_format::general, 9);
        suffix.append(buffer, written.ptr);
        if (i < 3) {
            suffix += ',';
        }
    }
    return path + suffix;
}

} // namespace Landscape
