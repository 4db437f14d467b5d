#pragma once
/// The byte codec of network messages: `Net::Writer` builds a message, `Net::Reader` reads a received one.
///
/// All multi-byte values are little-endian; floats travel as their 4 IEEE bytes; unsigned varints carry 7 bits a
/// byte, lowest group first, the high bit set on every byte but the last (at most ten bytes); signed varints are the
/// zigzag form; strings are a varint byte length and the bytes; positions are three signed 24-bit values in 1/64 m;
/// rotations are a unit quaternion in 32 bits (smallest three). A reader never reads past its range: a read that
/// runs out sets the sticky `error` flag and yields what it got (the bytes that were there form the low bytes, the
/// rest are 0; a string yields the empty text), and callers check the flag once after reading a whole message. Later
/// reads still take the bytes that are there.
///
/// Plain values owned by the caller; a reader points into bytes the caller keeps alive while it reads. Used by the
/// thread that owns the message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace Net {

struct Value;

class Writer {
public:
    std::vector<std::uint8_t> bytes; ///< the message so far; callers may append raw bytes

    void u8(std::uint8_t value) { bytes.push_back(value); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void f32(float value);
    /// Unsigned base-128 varint, 1 to 10 bytes.
    void varint(std::uint64_t value);
    /// The zigzag form of a signed value as an unsigned varint (0, -1, 1, -2 ... become 0, 1, 2, 3 ...).
    void signedVarint(std::int64_t value);
    /// Varint byte length, then the bytes (no terminator).
    void string(std::string_view text);
    /// The bytes as they are (magics, blobs whose length is known from elsewhere).
    void raw(const void* data, std::size_t size);
    /// Three signed 24-bit values in 1/64 m (metres), clamped to +-131000 m; NaN is written as 0.
    void position(const glm::vec3& metres);
    /// A rotation in 32 bits: the index of the largest component and the other three in 10 bits each. A zero or
    /// non-finite quaternion is written as the identity.
    void rotation(const glm::quat& rotation);
    /// A tagged script value (see NetValue.h).
    void value(const Value& value);
    /// Three floats x, y, z.
    void vec3(const glm::vec3& v);
};

class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t length) : data(bytes), size(bytes ? length : 0) {}
    explicit Reader(const std::vector<std::uint8_t>& bytes) : Reader(bytes.data(), bytes.size()) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    float f32();
    /// Up to 10 bytes; the tenth ends the value whatever its high bit (only its lowest bit counts). Running out
    /// sets the error flag and yields the value so far; after an error a varint takes one byte.
    std::uint64_t varint();
    std::int64_t signedVarint();
    /// A length beyond the remaining bytes sets the error flag and yields an empty text; the position stays just
    /// after the length.
    std::string string();
    /// Metres; the full signed 24-bit range is accepted.
    glm::vec3 position();
    /// A unit quaternion (the identity when the word decodes to nothing).
    glm::quat rotation();
    /// A tagged script value (see NetValue.h); a kind above 4 sets the error flag and yields nil.
    Value value();
    /// A float that must be finite: NaN or an infinity sets the error flag and yields 0.
    float finiteF32();
    /// Three floats x, y, z that must be finite: otherwise the error flag is set and the vector is 0.
    glm::vec3 finiteVec3();

    /// Bytes not read yet.
    std::size_t remaining() const { return size - pos; }
    /// Marks the message as bad (for checks a caller makes on values it read).
    void fail() { error = true; }

    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0; ///< the next byte to read
    bool error = false; ///< sticky: once set, it stays set

private:
    /// `count` bytes, low byte first, as far as they last; running out sets the error flag.
    std::uint64_t takeLittleEndian(int count);
};

} // namespace Net
