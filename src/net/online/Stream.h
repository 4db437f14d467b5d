#pragma once
/// The frame stream between the online-services client and the services: each frame carries one JSON object and
/// an optional binary tail.
///
///   offset 0   2 bytes  magic "KS"
///          2   1 byte   version 1
///          3   1 byte   flags 0
///          4   4 bytes  body length B = 4 + J + T   (little-endian, like every integer here)
///          8   4 bytes  JSON length J
///         12   J bytes  the JSON text (UTF-8, one object)
///     12 + J   T bytes  the binary tail
///
/// `encodeFrame` is a pure function. A `FrameDecoder` belongs to one connection on one thread: feed it every chunk
/// read with `append`, then take frames with `next` until it returns false. Its first failure is latched until
/// `reset`.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace KelmorOnline {

/// The largest body length the client accepts: 64 MiB.
constexpr std::uint64_t kFrameLimit = 64ull << 20;
/// Nesting the frame reader accepts: 24 levels pass, 25 fail.
constexpr int kFrameDepth = 24;

/// One decoded frame.
struct Frame {
    nlohmann::json json; ///< an object
    std::string binary;  ///< the tail, usually empty
};

/// True when a body of that JSON text and tail fits the 32-bit length field: 4 + J + T below 4 GiB.
bool frameFits(std::uint64_t jsonBytes, std::uint64_t tailBytes);

/// The whole frame: compact JSON with keys in ascending byte order, UTF-8 unescaped, invalid UTF-8 replaced by
/// U+FFFD. Empty when the body would not fit the 32-bit length field (4 GiB or more): such a frame cannot be sent.
std::string encodeFrame(const nlohmann::json& json, const std::string& binary = {});

/// True when the byte range is exactly one JSON object (followed by whitespace only) nested at most `maxDepth`
/// levels; the object goes to `out`. Never throws.
bool parseJsonObject(const void* bytes, std::size_t count, nlohmann::json& out, int maxDepth);

class FrameDecoder {
public:
    explicit FrameDecoder(std::uint64_t limit = kFrameLimit) : limit_(limit) {}

    /// Adds received bytes and checks the head of the first unread frame; false once the decoder has failed.
    bool append(const void* bytes, std::size_t count);
    /// True with `frame` filled when a whole frame was taken; false when more bytes are needed or on failure
    /// (tell them apart by `failed`).
    bool next(Frame& frame);
    void reset();

    bool failed() const { return failed_; }
    /// The first failure's text; empty while none.
    const std::string& error() const { return error_; }
    /// Bytes held that whole frames have not consumed yet.
    std::size_t pending() const { return buffer_.size() - std::size_t(offset_); }

private:
    bool latch(const char* text);

    std::vector<std::uint8_t> buffer_;
    std::uint64_t offset_ = 0;
    std::uint64_t limit_;
    bool failed_ = false;
    std::string error_;
};

} // namespace KelmorOnline
