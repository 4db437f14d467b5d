// The cooked model stream: cursor, appends and codecs.
//
// The reader trusts nothing it reads: every count and length is checked against the bytes left before anything is
// sized from it, and the coded streams are checked against the largest expansion their codecs can reach (a vertex
// stream yields at most 64 bytes per byte, an index stream at most 3 indices per byte), so a short file never makes
// a large allocation.

#include "files/cook/ModelFile.h"

#include <meshoptimizer.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace Cook {
namespace {

void selectIndexVersion() {
    static std::once_flag once;
    std::call_once(once, [] { meshopt_encodeIndexVersion(1); });
}

float signNotNegative(float value) {
    return value >= 0.0f ? 1.0f : -1.0f;
}

int16_t quantiseSnorm(float value) {
    const float clamped = std::clamp(value, -1.0f, 1.0f) * 32767.0f;
    const float rounded = clamped < 0.0f ? -std::floor(-clamped + 0.5f) : std::floor(clamped + 0.5f);
    return int16_t(rounded);
}

} // namespace

bool ModelCursor::take(uint64_t count, const uint8_t*& at) {
    if (!ok || position > size || count > size - position) {
        ok = false;
        at = nullptr;
        return false;
    }
    at = data + position;
    position += count;
    return true;
}

uint8_t ModelCursor::readByte() {
    const uint8_t* at = nullptr;
    return take(1, at) ? *at : 0;
}

uint32_t ModelCursor::readU32() {
    const uint8_t* at = nullptr;
    if (!take(4, at))
        return 0;
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

float ModelCursor::readF32() {
    const uint32_t bits = readU32();
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

void ModelCursor::readVec3(float out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = readF32();
}

std::string ModelCursor::readString() {
    const uint32_t length = readU32();
    const uint8_t* at = nullptr;
    if (!take(length, at))
        return {};
    return std::string(reinterpret_cast<const char*>(at), length);
}

void ModelCursor::readBlob(const uint8_t*& at, size_t& length) {
    const uint32_t count = readU32();
    at = nullptr;
    length = 0;
    if (take(count, at))
        length = count;
}

void appendByte(std::string& out, uint8_t value) {
    out.push_back(char(value));
}

void appendU32(std::string& out, uint32_t value) {
    const char bytes[4] = {char(value & 0xff), char((value >> 8) & 0xff), char((value >> 16) & 0xff),
                           char((value >> 24) & 0xff)};
    out.append(bytes, 4);
}

void appendI32(std::string& out, int32_t value) {
    appendU32(out, uint32_t(value));
}

void appendF32(std::string& out, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    appendU32(out, bits);
}

void appendVec3(std::string& out, const float value[3]) {
    for (int i = 0; i < 3; ++i)
        appendF32(out, value[i]);
}

void appendString(std::string& out, const std::string& value) {
    appendU32(out, uint32_t(value.size()));
    out.append(value);
}

void appendBlob(std::string& out, const std::string& bytes) {
    appendString(out, bytes);
}

std::string encodeVertices(const void* data, size_t count, size_t elementSize) {
    std::string out(meshopt_encodeVertexBufferBound(count, elementSize), '\0');
    const size_t written =
        meshopt_encodeVertexBuffer(reinterpret_cast<unsigned char*>(out.data()), out.size(), data, count, elementSize);
    out.resize(written);
    return out;
}

std::string encodeIndices(const uint32_t* indices, size_t count, size_t vertexCount) {
    selectIndexVersion();
    std::string out(meshopt_encodeIndexBufferBound(count, vertexCount), '\0');
    const size_t written =
        meshopt_encodeIndexBuffer(reinterpret_cast<unsigned char*>(out.data()), out.size(), indices, count);
    out.resize(written);
    return out;
}

bool vertexStreamBacks(uint64_t count, uint64_t elementSize, size_t length) {
    return count * elementSize <= kVertexExpansion * uint64_t(length);
}

bool indexStreamBacks(uint64_t count, size_t length) {
    return count <= kIndexExpansion * uint64_t(length);
}

bool decodeVertices(void* destination, size_t count, size_t elementSize, const uint8_t* blob, size_t length) {
    if (!blob || length == 0 || blob[0] != 0xA0 || !vertexStreamBacks(count, elementSize, length))
        return false;
    return meshopt_decodeVertexBuffer(destination, count, elementSize, blob, length) == 0;
}

bool decodeIndices(uint32_t* destination, size_t count, const uint8_t* blob, size_t length) {
    if (!blob || length == 0 || (blob[0] != 0xE0 && blob[0] != 0xE1) || count % 3 != 0 ||
        !indexStreamBacks(count, length))
        return false;
    return meshopt_decodeIndexBuffer(destination, count, 4, blob, length) == 0;
}

void encodeOctahedral(const float normal[3], int16_t out[2]) {
    float s = std::fabs(normal[0]) + std::fabs(normal[1]) + std::fabs(normal[2]);
    if (s < 1e-12f)
        s = 1e-12f;
    float a = normal[0] / s;
    float b = normal[1] / s;
    if (normal[2] / s < 0.0f) {
        const float folded = (1.0f - std::fabs(b)) * signNotNegative(a);
        b = (1.0f - std::fabs(a)) * signNotNegative(b);
        a = folded;
    }
    out[0] = quantiseSnorm(a);
    out[1] = quantiseSnorm(b);
}

void decodeOctahedral(const int16_t in[2], float normal[3]) {
    float x = std::max(-1.0f, float(in[0]) / 32767.0f);
    float y = std::max(-1.0f, float(in[1]) / 32767.0f);
    const float z = 1.0f - std::fabs(x) - std::fabs(y);
    if (z < 0.0f) {
        const float folded = (1.0f - std::fabs(y)) * signNotNegative(x);
        y = (1.0f - std::fabs(x)) * signNotNegative(y);
        x = folded;
    }
    const float length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 1e-12f)) {
        normal[0] = 0.0f;
        normal[1] = 1.0f;
        normal[2] = 0.0f;
        return;
    }
    normal[0] = x / length;
    normal[1] = y / length;
    normal[2] = z / length;
}

uint16_t encodeWeight(float weight) {
    if (!(weight > 0.0f))
        return 0;
    if (weight > 1.0f)
        return 65535;
    return uint16_t(std::floor(weight * 65535.0f + 0.5f));
}

void decodeWeights(const uint16_t in[4], float out[4]) {
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        out[i] = float(in[i]) / 65535.0f;
        sum += out[i];
    }
    if (sum > 0.0f)
        for (int i = 0; i < 4; ++i)
            out[i] /= sum;
}

} // namespace Cook
