#pragma once
/// Mip chains built on the processor: box-filtered in linear light for
/// colour (sRGB) pictures, and matched to level 0's alpha coverage for
/// alpha-tested ones. The texture upload builds its chains here, and so does
/// the cooked-texture writer, on its worker threads.
///
/// No GL state is touched. The only shared state is the pair of sRGB
/// conversion tables, built once on first use (thread-safe), so any thread
/// may build chains at once.

#include "files/codec/texture/TextureLevel.h"

#include <cstdint>
#include <vector>

namespace Textures {

/// How one destination texel reads its source along one axis: up to four
/// taps at consecutive source indices starting at `first`.
struct BoxFilterTap {
    int first = 0;
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int count = 0; ///< 0..4
};

/// The taps of a box filter from `sourceSize` to `destinationSize` texels
/// (each destination texel averages the source interval it covers). A tap's
/// source index is to be clamped to sourceSize − 1 when read.
std::vector<BoxFilterTap> boxFilterTaps(int sourceSize, int destinationSize);

/// The full chain of an RGBA8 picture, level 0 a copy of it. With `srgb` the
/// colour channels are averaged in linear light; with `alphaTested` every
/// level keeps level 0's share of texels whose alpha passes `alphaCutoff`
/// (taken as 0.5 unless 0 < cutoff < 1). Empty when a size is not positive or
/// the pixels are null.
TextureChain buildMipChain(const uint8_t* rgba, int width, int height, bool srgb, bool alphaTested, float alphaCutoff);

/// The chain that an upload of the same picture would build (for the
/// cooked-texture writer).
TextureChain buildLevels(const uint8_t* rgba, int width, int height, bool srgb, bool alphaTested, float alphaCutoff);

/// Levels of a chain for a picture of this size: floor(log2(max side)) + 1.
int mipLevelCount(int width, int height);

} // namespace Textures
