#pragma once
/// The pieces of the cooked model file (.kmesh) that need no model type: the bounded reading cursor, the append
/// operations of the writer, the octahedral normal and 16-bit weight codings of quantised vertices, and the
/// meshoptimizer vertex and index codecs with the expansion bounds the reader checks before it sizes anything.
///
/// The file is a flat little-endian stream: no section table, no padding. Pure functions and one-call objects; any
/// thread.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace Cook {

constexpr uint32_t kModelVersion = 1;
constexpr size_t kModelHeaderBytes = 44;
constexpr uint32_t kMaxModelNodes = 1048576;
constexpr uint32_t kMaxModelMaterials = 65536;
constexpr uint32_t kMaxModelPictures = 65536;
constexpr uint32_t kMaxModelMeshes = 1048576;
constexpr uint32_t kMaxModelSkins = 65536;
constexpr uint32_t kMaxModelClips = 1048576;
constexpr uint32_t kMaxModelChannels = 1048576;
constexpr uint32_t kMaxModelMorphNames = 1048576;
constexpr uint32_t kMaxMeshMorphs = 4096;
constexpr uint32_t kMaxMeshPrimitives = 65536;
constexpr uint32_t kMaxMeshVertices = 67108864;
constexpr uint32_t kMaxMeshIndices = 536870912;
constexpr uint32_t kMaxMeshLods = 64;

/// The largest output of meshoptimizer's vertex codec per input byte, and of its index codec in indices per input
/// byte: a count beyond these cannot be backed by the stream and is refused before anything is sized.
constexpr uint64_t kVertexExpansion = 64;
constexpr uint64_t kIndexExpansion = 3;

/// A bounded reading position over bytes it does not own. A read that does not fit yields zero (or empty), clears
/// `ok` and leaves the position; every later read then fails too.
struct ModelCursor {
    const uint8_t* data = nullptr;
    size_t size = 0;
    uint64_t position = 0;
    bool ok = true;

    ModelCursor(const void* bytes, size_t length) : data(static_cast<const uint8_t*>(bytes)), size(length) {}

    uint64_t remaining() const { return ok && position <= size ? size - position : 0; }
    /// True (and `at` the start) when `count` more bytes can be read; else clears ok.
    bool take(uint64_t count, const uint8_t*& at);

    uint8_t readByte();
    uint32_t readU32();
    int32_t readI32() { return int32_t(readU32()); }
    float readF32();
    /// Three f32; components that cannot be read are 0.
    void readVec3(float out[3]);
    std::string readString();
    /// A blob as a view into the data: `length` bytes at `at` (null and 0 when it does not fit).
    void readBlob(const uint8_t*& at, size_t& length);

    /// u32 count, then count elements of sizeof(T) bytes; too few bytes give an empty vector.
    template <class T> std::vector<T> readArray() {
        static_assert(std::is_trivially_copyable_v<T>);
        std::vector<T> out;
        const uint32_t count = readU32();
        const uint8_t* at = nullptr;
        if (!ok || !take(uint64_t(count) * sizeof(T), at))
            return out;
        out.resize(count);
        if (count)
            std::memcpy(out.data(), at, size_t(count) * sizeof(T));
        return out;
    }
};

void appendByte(std::string& out, uint8_t value);
void appendU32(std::string& out, uint32_t value);
void appendI32(std::string& out, int32_t value);
void appendF32(std::string& out, float value);
void appendVec3(std::string& out, const float value[3]);
void appendString(std::string& out, const std::string& value);
/// u32 length, then the bytes.
void appendBlob(std::string& out, const std::string& bytes);
/// u32 element count, then the raw elements.
template <class T> void appendArray(std::string& out, const std::vector<T>& values) {
    static_assert(std::is_trivially_copyable_v<T>);
    appendU32(out, uint32_t(values.size()));
    if (!values.empty())
        out.append(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(T));
}
/// The same for 4-byte elements.
template <class T> void appendWordArray(std::string& out, const std::vector<T>& values) {
    static_assert(sizeof(T) == 4);
    appendArray(out, values);
}

/// meshoptimizer's vertex codec (version 0) of `count` elements of `elementSize` bytes.
std::string encodeVertices(const void* data, size_t count, size_t elementSize);
/// Its index codec (version 1) of a triangle list of 32-bit indices.
std::string encodeIndices(const uint32_t* indices, size_t count, size_t vertexCount);
/// Decodes `count` elements into `destination` (room for count × elementSize bytes); false for a stream that is not
/// version 0 or does not decode. Callers check vertexStreamBacks first.
bool decodeVertices(void* destination, size_t count, size_t elementSize, const uint8_t* blob, size_t length);
/// Decodes `count` 32-bit indices; accepts codec versions 0 and 1.
bool decodeIndices(uint32_t* destination, size_t count, const uint8_t* blob, size_t length);
/// Whether a stream of `length` bytes can hold that much data at all.
bool vertexStreamBacks(uint64_t count, uint64_t elementSize, size_t length);
bool indexStreamBacks(uint64_t count, size_t length);

/// Octahedral coding of a unit normal into two i16, and back (a degenerate vector reads as (0, 1, 0)).
void encodeOctahedral(const float normal[3], int16_t out[2]);
void decodeOctahedral(const int16_t in[2], float normal[3]);
/// A weight in 0..1 as 16 bits (w × 65535, rounded half away from zero), and four back, normalised to sum 1.
uint16_t encodeWeight(float weight);
void decodeWeights(const uint16_t in[4], float out[4]);

} // namespace Cook
