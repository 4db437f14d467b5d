#pragma once
// Helpers of the texture tests: drawing a texture on the software driver (a
// quad covering a square of the framebuffer, sampled through the texture's
// own filters, mip levels and settings), and a fixture with a temporary
// content root to put pictures in.

#include "GLTestSupport.h"
#include "TestSupport.h"

#include <cstdint>
#include <string>

namespace TextureTest {

/// Draws `texture` on the square (0, 0)..(size, size) of the framebuffer
/// (texture coordinates 0..1 across it) and reads that square back.
TestSupport::Image drawTextured(uint32_t texture, int size);

/// Deletes a texture a test made, with the streaming and GL bookkeeping of it.
void release(uint32_t texture);

/// A GL test whose content root is a fresh temporary folder, with the log
/// cleared; the previous root comes back after the test. Subclasses release
/// their caches in TearDown before calling this one's.
class ContentRootTest : public GLTest {
protected:
    void SetUp() override;
    void TearDown() override;

    /// A width x height PNG of one colour at `name` under the root.
    void writePicture(const std::string& name, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255, int width = 2,
                      int height = 2);
    /// How many log lines read exactly `message`.
    static int logged(const std::string& message);

    TestSupport::TempDir dir_;
    std::string previousRoot_;
};

} // namespace TextureTest
