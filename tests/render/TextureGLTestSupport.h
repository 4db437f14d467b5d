#pragma once
// Drawing a texture on the software driver for the texture tests: a quad
// covering a square of the framebuffer, sampled through the texture's own
// filters, mip levels and settings.

#include "GLTestSupport.h"

#include <cstdint>

namespace TextureTest {

/// Draws `texture` on the square (0, 0)..(size, size) of the framebuffer
/// (texture coordinates 0..1 across it) and reads that square back.
TestSupport::Image drawTextured(uint32_t texture, int size);

} // namespace TextureTest
