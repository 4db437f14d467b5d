#pragma once
/// The engine's DEFLATE compressor: one raw DEFLATE stream (RFC 1951) from a
/// whole buffer in one call, plus a zlib-framed form (RFC 1950) and CRC-32.
///
/// The caller owns the compressor state: it allocates one `State`, fills it
/// with zero bytes once, and may reuse it for any number of calls one after the
/// other. The compressor allocates nothing and never checks the output's
/// size, so the output must have room for `bound(length)` bytes. Calls with
/// different states may run on different threads at once.

#include <cstdint>

namespace Deflate {

constexpr int kWindowSize = 32768;
constexpr int kHashSize = 32768;
constexpr int kBlockSize = 262144;
/// The most sequences one block's parse can hold: runs of literals and
/// matches alternate, so a block of n bytes has at most 2 (n - 1) / 5 + 1.
constexpr int kMaxSequences = 2 * (kBlockSize - 1) / 5 + 2;

/// The compressor's working memory (about 1.1 MB). Plain data: zero-fill it
/// once before the first call.
struct State {
    int32_t bitBuffer; ///< output bits not yet written, least significant first
    int32_t bitCount; ///< valid bits in bitBuffer (0..7 between calls)
    int32_t hashHeads[kHashSize]; ///< newest input position per 15-bit hash, -1 for none
    int32_t chainLinks[kWindowSize]; ///< at p mod 32768: the head p's hash had before p
    int32_t sequenceCount; ///< sequences gathered for the current block
    int32_t sequences[kMaxSequences][2]; ///< (first position, count) of literals, or (-distance, length)
    uint32_t literalFrequencies[288];
    uint32_t distanceFrequencies[32];
    uint32_t literalCodes[288]; ///< bit-reversed, ready to write
    uint32_t distanceCodes[32];
    uint8_t literalLengths[288];
    uint8_t distanceLengths[32];
};

/// The largest output `compress` can write for `length` input bytes.
int bound(int length);

/// Compresses `length` bytes at `level` (0..8; higher searches longer chains)
/// into `out` and returns the bytes written: a whole raw DEFLATE stream ending
/// on a byte boundary; an empty input gives one empty final block (2 bytes).
int compress(State* state, uint8_t* out, const uint8_t* in, int length, int level);

/// The zlib form: 0x78 0x01, the raw stream, then the input's Adler-32 in
/// big-endian order. `out` needs room for bound(length) + 6 bytes.
int compressZlib(State* state, uint8_t* out, const uint8_t* in, int length, int level);

/// The CRC-32 of gzip, zip and PNG over `length` bytes, continued from `crc`
/// (0 starts a new one).
uint32_t crc32(const void* data, uint64_t length, uint32_t crc);

} // namespace Deflate
