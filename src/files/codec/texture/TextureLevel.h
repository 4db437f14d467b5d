#pragma once
/// One level of a texture's mip chain, as the mip-chain builder, the block
/// encoder, texture streaming and the cooked-texture files share it.
///
/// A plain value: whoever holds it owns its bytes. Any thread may build and
/// read levels; a chain handed to texture streaming belongs to the GL thread.

#include <cstdint>
#include <vector>

/// Uncompressed data is width × height × 4 bytes of RGBA, rows one after the
/// other with no gap, the first row in memory GL's first row. Compressed data
/// is the level's 4×4 blocks in the BC1 (8 bytes a block) or BC3 (16 bytes)
/// layout; width and height stay the size in pixels.
struct TextureLevel {
    int width = 0; ///< pixels
    int height = 0; ///< pixels
    std::vector<uint8_t> data;
};

/// A mip chain: level 0 the largest, each level half the size of the one
/// above (rounded down, never below 1), ending with the first 1×1 level.
using TextureChain = std::vector<TextureLevel>;
