#pragma once
/// The byte codec of network messages: `Net::Writer` builds a message, `Net::Reader` reads a received one.
///
/// All multi-byte values are little-endian; floats travel as their 4 IEEE bytes; unsigned varints carry 7 bits a
/// byte, lowest group first, the high bit set on every byte but the last; strings are a varint byte length and the
/// bytes. A reader never reads past its range: a read that would sets the sticky `error` flag and yields 0 (or an
/// empty text), and callers check the flag once after reading a whole message.
///
/// Plain values owned by the caller; a reader points into bytes the caller keeps alive while it reads. Used by the
/// thread that owns the message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Net {

class Writer {
public:
    std::vector<std::uint8_t> bytes; ///< the message so far; callers may append raw bytes

    void u8(std::uint8_t value) { bytes.push_back(value); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void f32(float value);
    /// Unsigned base-128 varint, 1 to 10 bytes.
    void varint(std::uint64_t value);
    /// Varint byte length, then the bytes (no terminator).
    void string(std::string_view text);
};

class Reader {
public:
    Reader(const std::uint8_t* bytes, std::size_t length) : data(bytes), size(bytes ? length : 0) {}
    explicit Reader(const std::vector<std::uint8_t>& bytes) : Reader(bytes.data(), bytes.size()) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    float f32();
    /// At most 10 bytes; a longer run, or one that ends early, sets the error flag and yields 0.
    std::uint64_t varint();
    /// A length beyond the remaining bytes sets the error flag and yields an empty text.
    std::string string();

    /// Bytes not read yet.
    std::size_t remaining() const { return size - cursor; }
    /// Marks the message as bad (for checks a caller makes on values it read).
    void fail() { error = true; }

    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t cursor = 0; ///< read position
    bool error = false; ///< sticky: once set, it stays set

private:
    /// True and advances when `count` bytes remain; else sets the error flag.
    bool take(std::size_t count, const std::uint8_t*& out);
};

} // namespace Net
