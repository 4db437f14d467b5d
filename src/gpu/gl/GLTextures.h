#pragma once
/// The thin layer over OpenGL 2D textures that every GL pass uses: creating a
/// texture with its storage and sampling state, clearing levels without an
/// upload, the process-wide texture quality settings (anisotropy level and
/// LOD bias, applied to every trilinear texture), and the KELMOR_GL_TRY
/// switches that turn single defensive GL steps off for diagnosis.
///
/// Every function runs on the thread that owns the GL context (tryOff
/// excepted: any thread). The registry of trilinear textures holds names
/// only; it owns no GL object.
///
/// Release order of a texture made by Textures::upload:
/// TextureStreaming::forget, GL::forgetTexture, then glDeleteTextures.

#include <cstddef>
#include <cstdint>

namespace GL {

/// Creates a 2D texture, level 0 from `data` (or zero-filled when `data` is
/// null and clearing is possible), with `filter` as its minifying filter and
/// `wrap` on both axes. A GL_LINEAR_MIPMAP_LINEAR texture magnifies
/// linearly, joins the registry and gets the current sampling settings; any
/// other filter serves both ways. The new texture stays bound to
/// GL_TEXTURE_2D. Mip levels are the caller's.
uint32_t createTexture(int width, int height, uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t filter,
                       uint32_t wrap, const void* data);

/// Zero-fills levels 0..levels-1 (a depth texture to 1.0). False for name 0,
/// without glClearTexImage, with KELMOR_GL_TRY holding "z", and for
/// GL_DEPTH_STENCIL (never cleared); true for fewer than one level.
bool clearTexture(uint32_t texture, int levels, uint32_t format);

/// True when `letter` occurs in KELMOR_GL_TRY (read once, on the first call).
/// "z": no zero-filling of new textures; "c": no first clear of a new
/// framebuffer; "u": no unbinding of texture units at renderer start.
bool tryOff(char letter);

/// Clamps to 0..3 (maximum anisotropy 1, 4, 8, 16; LOD offsets +1.0, +0.35,
/// 0, 0); a change re-applies every registered texture.
void setAnisotropyLevel(int level);
int anisotropyLevel();

/// A change of 1e-4 or more re-applies every registered texture.
void setLodBias(float bias);
float lodBias();

/// Removes every occurrence of the name from the registry; 0 is ignored.
void forgetTexture(uint32_t texture);

/// Entries in the registry (duplicates and stale names included until the
/// next re-apply).
size_t mipmappedTextureCount();

/// Sets the anisotropy and LOD bias of `level` on the texture bound to
/// GL_TEXTURE_2D.
void applySampling(int level);

/// Sorts and deduplicates the registry, drops names that are no longer
/// trilinear textures, re-applies the settings to the rest, and leaves
/// texture 0 bound.
void reapplySampling();

} // namespace GL
