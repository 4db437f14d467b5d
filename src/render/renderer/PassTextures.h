#pragma once
/// Texture binding of the renderer's full-screen and effect passes: a
/// target's colour texture by index, and a sampler uniform pointed at a
/// texture unit with the texture bound there and no sampler object. Internal
/// to the renderer library; main thread with the context current.

#include "gpu/gl/Framebuffer.h"
#include "gpu/gl/Shader.h"

#include <cstddef>
#include <cstdint>

namespace PassTextures {

/// Colour attachment `index` of a target; 0 when it has none.
uint32_t colorOf(const Framebuffer& target, size_t index = 0);

/// Sets sampler `name` of the program in use to `unit` and binds `texture` there as a `target` (a GL texture
/// target enum, GL_TEXTURE_2D when 0) with no sampler object. Leaves `unit` active.
void bind(Shader& program, const char* name, int unit, uint32_t texture, uint32_t target = 0);

} // namespace PassTextures
