#pragma once
/// Cooked textures on the card: the GL texture of a cooked texture's stored mip chain, and the texture loaders'
/// first stop, the cooked counterpart of a picture path. The file format and its reader are in
/// tools/cook/TextureFile.h.
///
/// Both make GL calls: the thread that owns the GL context only.

#include <cstdint>
#include <string>

namespace Cook {

struct CookedTexture;

/// A GL texture of the cooked texture. When `srgb` and `masked` match the texture's flags its chain goes up as
/// stored (the blocks as they are when compression is on and the card takes the format, else each level decoded
/// to RGBA8); when a flag differs, level 0 is decoded and uploaded as a new picture. 0 on failure.
uint32_t createCookedGLTexture(const CookedTexture& texture, bool srgb, bool masked);

/// A GL texture made from the cooked counterpart of `path`, or 0 when cooked content is off or the counterpart is
/// missing (silently) or damaged (a Warning on "LogAsset"); the caller then reads the source picture. When the file
/// reads, `averageColour` (3 floats, linear RGB; may be null) receives its stored mean colour.
uint32_t loadCookedTexture(const std::string& path, bool srgb, bool masked, float* averageColour);

} // namespace Cook
