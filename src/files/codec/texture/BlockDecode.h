#pragma once
/// Decoders of the block-compressed formats BC1 to BC7 into 32-bit pixels,
/// for the texture-file reader and the cooked-texture code.
///
/// Output pixels are uint32 values with alpha in bits 24..31, red 16..23,
/// green 8..15 and blue 0..7 (blue, green, red, alpha in memory), rows top
/// first, `width` pixels a row with no gap. Input is ((width + 3) / 4) ×
/// ((height + 3) / 4) blocks, row-major, 8 bytes a block for BC1 and BC4 and
/// 16 for the others.
///
/// The decoders test nothing: the caller guarantees the block count and room
/// for width × height pixels. They keep no state and allocate nothing, so any
/// number of threads may decode at once.
///
/// Signed variants (BC4 and BC5 SNORM, BC6H SF16) are decoded by the same
/// unsigned rules: their bytes are read as unsigned endpoints. The containers
/// accept them under the unsigned codes and the pictures they give are only
/// good for a look.

#include <cstdint>

namespace Textures {

/// A reader of the bits of one 16-byte block, least significant bit first
/// (bit k is bit k % 8 of byte k / 8).
struct BlockBits {
    const uint8_t* block = nullptr;
    uint16_t position = 0; ///< bits read so far

    /// The next `count` bits (count ≤ 25) as a number; reads no byte beyond
    /// the block's 16.
    uint32_t read(int count);
};

bool decodeBC1Image(const uint8_t* blocks, int width, int height, uint32_t* pixels);
bool decodeBC3Image(const uint8_t* blocks, int width, int height, uint32_t* pixels);
bool decodeBC4Image(const uint8_t* blocks, int width, int height, uint32_t* pixels);
bool decodeBC5Image(const uint8_t* blocks, int width, int height, uint32_t* pixels);
bool decodeBC6HImage(const uint8_t* blocks, int width, int height, uint32_t* pixels);
bool decodeBC7Image(const uint8_t* blocks, int width, int height, uint32_t* pixels);

/// BC2's colour and explicit alpha (scaled, not replicated, endpoints), for
/// the texture-file reader.
bool decodeBC2Image(const uint8_t* blocks, int width, int height, uint32_t* pixels);

/// One 8-byte single-channel block into the red byte of 16 pixels (the other
/// bytes are left alone).
void decodeBC4Block(const uint8_t* block, uint32_t pixels16[16]);

/// The same into byte `byteIndex` + 4·i of 16 pixels seen as 64 bytes
/// (byteIndex 3 is alpha, 2 red, 1 green on a little-endian machine).
void decodeBC4BlockInto(const uint8_t* block, uint8_t bytes64[64], int byteIndex);

/// One 16-byte BC6H block (unsigned rules) into 16 pixels; a reserved mode
/// gives 16 zero pixels.
void decodeBC6HBlock(const uint8_t* block, uint32_t pixels16[16]);

/// One 16-byte BC7 block into 16 pixels; a block whose first byte is 0 gives
/// 16 zero pixels.
void decodeBC7Block(const uint8_t* block, uint32_t pixels16[16]);

/// An 8-byte BC1 block from two RGB8 colours (red first) and 32 bits of
/// indices, colours stored in the given order. Also written to `out` when
/// given (8 bytes).
uint64_t packBC1Block(const uint8_t color0[3], const uint8_t color1[3], uint32_t indices, uint8_t* out = nullptr);

} // namespace Textures
