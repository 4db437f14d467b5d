#pragma once
/// The render target of the OpenGL passes: a framebuffer object with one 2D
/// colour texture per requested format, optionally a depth texture of its own
/// or a borrowed one, and the size they share.
///
/// Owned by value by the passes, which re-create it when their size changes
/// and call `release` before dropping it: nothing is freed implicitly. GL
/// context thread only.

#include <cstdint>
#include <vector>

class Framebuffer {
  public:
    /// One colour attachment's texture, as GL enums.
    struct ColorFormat {
        uint32_t internalFormat = 0; ///< e.g. GL_RGBA8
        uint32_t format = 0; ///< e.g. GL_RGBA
        uint32_t type = 0; ///< e.g. GL_UNSIGNED_BYTE
        uint32_t filter = 0; ///< e.g. GL_NEAREST
    };

    uint32_t framebuffer = 0; ///< 0 when released
    std::vector<uint32_t> colorTextures; ///< attachment i at index i; owned
    uint32_t depthTexture = 0; ///< the own depth texture; 0 when none or borrowed
    int width = 0; ///< pixels, as given to the last create
    int height = 0; ///< pixels

    /// Releases what it held and builds anew: colour textures, then the
    /// borrowed depth texture (wins) or an own one. Clears the new targets
    /// once, keeping the caller's clear state. True when complete; leaves
    /// framebuffer 0 bound.
    bool create(int width, int height, const std::vector<ColorFormat>& colorFormats, bool ownDepth,
                uint32_t borrowedDepth);
    /// Binds it to GL_FRAMEBUFFER with the viewport over its whole size.
    void bind();
    /// Deletes the framebuffer object, the colour textures and the own depth
    /// texture; the size stays.
    void release();
};
