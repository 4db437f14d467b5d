#pragma once
/// Pictures to the card: `Textures::upload` builds an RGBA8 picture's mip
/// chain on the processor (MipChain.h), block-compresses colour textures to
/// BC1 or BC3 when the compression switch is on and the card offers S3TC,
/// creates a trilinear GL texture and hands the chain to texture streaming,
/// which decides how many levels live on the card.
///
/// Also here: the compression switch (KELMOR_TEXTURE_COMPRESSION and the
/// render setting), and the detection of the block formats the card offers.
///
/// Upload and detection run on the thread that owns the GL context. The
/// switches are process-wide and unlocked.

#include "files/codec/texture/TextureLevel.h"

#include <cstdint>

namespace Textures {

/// A trilinear GL texture of the picture (`width` × `height` RGBA8 pixels,
/// first row GL's first row), its chain kept by texture streaming. Colour
/// (`srgb`) pictures average in linear light and may be block-compressed;
/// `alphaTested` keeps alpha coverage at every level. 0 when a size is not
/// positive or the pixels are null.
uint32_t upload(const uint8_t* rgba, int width, int height, bool srgb, bool alphaTested, float alphaCutoff);

/// Uploads a chain that is already built (its buffers are taken over), as
/// `internalFormat`, block data when `compressed`. 0 when the chain is empty
/// or level 0 has no area.
uint32_t uploadLevels(TextureChain chain, uint32_t internalFormat, bool compressed);

/// Releases a texture of upload or uploadLevels in the one safe order: its
/// streaming record, its place in the sampling registry, then the GL object,
/// so a later texture that GL gives the same name starts clean. 0 is ignored.
void release(uint32_t texture);

/// KELMOR_TEXTURE_COMPRESSION: unset or empty → on; exactly "0", "off",
/// "OFF" or "false" → off; anything else → on.
bool compressionFromEnv();

/// The render setting; the environment variable, when set and not empty,
/// wins. Affects later uploads only.
void setCompression(bool wanted);

/// The switch, decided from the environment on first use.
bool compressionEnabled();

/// Scans the extensions for S3TC with sRGB, stores and logs the answer.
bool detectS3tc();
/// The stored answer, detecting first when undecided.
bool s3tcSupported();

/// Whether the card takes a cooked chain of `internalFormat` as it is
/// (RGBA8 and sRGB RGBA8 always; S3TC, RGTC and BPTC formats when offered).
bool cookedFormatSupported(uint32_t internalFormat);

} // namespace Textures
