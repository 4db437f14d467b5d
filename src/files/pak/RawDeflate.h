#pragma once
/// Raw DEFLATE (RFC 1951, no zlib or gzip framing) for paks: whole buffers in
/// memory, the decoded size always known beforehand. `inflate` decodes with the
/// engine's own decoder `inflateRaw`; `deflate` drives the packaging's
/// compressor (Deflate::compress). Everything keeps its state in its own
/// buffers: any thread, several at once.

#include <cstdint>
#include <string>

namespace Pak {

/// The largest compressed or decoded size that passes through here (one byte
/// below 1 GiB); the decoder counts in signed 32-bit integers.
constexpr uint64_t kMaxDeflateSize = 0x3FFFFFFF;

/// DEFLATE's largest expansion: one byte of stream decodes to at most 1032
/// bytes (a 258-byte match in two bits). `inflate` refuses an expected size
/// beyond it before it allocates anything.
constexpr uint64_t kMaxDeflateRatio = 1032;

/// Zero bytes that must follow the input of `inflateRaw` in memory.
constexpr int kInflateInputPadding = 64;

/// Decodes `inputSize` bytes of raw DEFLATE into `out` (room for `capacity`
/// bytes). The input must be followed by kInflateInputPadding zero bytes.
/// Returns the bytes produced when the final block ends within the input; -1
/// when the decoding needs bits past the input (a stream cut short, even one
/// whose final block the padding's zero bits would complete); -2 when the output would pass `capacity`
/// (nothing is written past it); the bytes produced so far when the stream is
/// malformed (it never reads outside the input and its padding).
int32_t inflateRaw(uint8_t* out, int32_t capacity, const uint8_t* input, int32_t inputSize);

/// Decodes to exactly `expectedSize` bytes. False for sizes over
/// kMaxDeflateSize or an expected size beyond kMaxDeflateRatio times the
/// input (`out` untouched) and for a stream that is damaged or
/// decodes to another size (`out` emptied).
bool inflate(const void* data, uint64_t size, uint64_t expectedSize, std::string& out);

/// The raw DEFLATE stream of the whole input at `level` (clamped to 0..8); an
/// empty input gives one empty final block.
/// False for an input over kMaxDeflateSize (`out` untouched) or a failed
/// compression.
bool deflate(const std::string& input, std::string& out, int level);

} // namespace Pak
