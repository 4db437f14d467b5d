#pragma once
/// The engine's own BC1 and BC3 block encoder and its two single-block
/// decoders. Used by the texture upload for colour textures and by the
/// cooked-texture writer.
///
/// Every function is pure: no shared state, no allocation per block (only
/// `compressLevel` allocates its result), so any thread may call any of them
/// at once.
///
/// Texel order in a block: texel i is at row i / 4 and column i % 4; a block
/// of texels is 16 × 4 bytes, R, G, B, A.

#include <cstdint>
#include <vector>

namespace Textures {

/// Block formats the encoder writes.
enum class BlockFormat {
    BC1, ///< 8 bytes a block: colour only
    BC3, ///< 16 bytes a block: the alpha block, then the colour block
};

/// Bytes of one block of `format`.
constexpr int blockBytes(BlockFormat format) {
    return format == BlockFormat::BC1 ? 8 : 16;
}

/// Encodes the colours of 16 RGBA texels (alpha ignored) into an 8-byte BC1
/// colour block, always in the four-colour mode.
void encodeColorBlock(const uint8_t texels[64], uint8_t block[8]);

/// Encodes the alphas of 16 RGBA texels into an 8-byte BC3 alpha block, in
/// the eight-value mode (alpha0 is the largest alpha, alpha1 the smallest).
void encodeAlphaBlock(const uint8_t texels[64], uint8_t block[8]);

/// The colour block alone.
void encodeBC1Block(const uint8_t texels[64], uint8_t block[8]);

/// The alpha block, then the colour block.
void encodeBC3Block(const uint8_t texels[64], uint8_t block[16]);

/// Encodes one mip level of `width` × `height` RGBA8 pixels (positive sizes)
/// into its blocks, row of blocks after row of blocks. Partial blocks at the
/// right and bottom edge repeat the last column and row.
std::vector<uint8_t> compressLevel(int width, int height, const uint8_t* rgba, BlockFormat format);

/// Decodes an 8-byte BC1 block into 16 RGBA texels; alpha is always 255.
void decodeBC1Block(const uint8_t block[8], uint8_t texels[64]);

/// Decodes a 16-byte BC3 block into 16 RGBA texels.
void decodeBC3Block(const uint8_t block[16], uint8_t texels[64]);

} // namespace Textures
