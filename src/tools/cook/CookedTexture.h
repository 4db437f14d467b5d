#pragma once
/// The cooked counterpart of a texture: when cooked content is in use, the
/// ".ktex" file under the cooked root that stands for a source picture,
/// uploaded as a GL texture with its stored mip chain. Runs on the thread
/// that owns the GL context.

#include <cstdint>
#include <string>

namespace Cook {

/// A GL texture made from the cooked counterpart of `path` with the sRGB and
/// alpha-test choices, or 0 when cooked content is off or the counterpart
/// cannot be used (the caller then reads the source picture). On success
/// `averageColour` (when not null) receives the cooked texture's stored mean
/// colour, 3 floats, linear RGB.
uint32_t loadCookedTexture(const std::string& path, bool srgb, bool masked, float* averageColour);

} // namespace Cook
