#pragma once
/// Rendering tests: a GoogleTest fixture that gives each test a window-less
/// OpenGL context on the software driver (desktop 4.5 core, or OpenGL ES 3.2
/// with `GLESTest`), with the entry points loaded through GLContext, plus
/// pixel read-back and comparison against small stored reference pictures.
///
/// References are PNG files under tests/<area>/data/. To write them anew
/// (after a deliberate change of a picture), run the test with
/// KELMOR_UPDATE_REFERENCES=1: every comparison then stores the picture it got
/// and passes; check the new files before committing them. A failed
/// comparison writes what it got as "<name>.actual.png" into the test's
/// working folder.
///
/// One test, one context, on the test's own thread.

#include "gpu/gl/GLContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

/// An RGBA8 picture, top row first.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; ///< width * height * 4 bytes

    const uint8_t* at(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

/// Reads a rectangle of the current read framebuffer as RGBA8, given in GL's
/// window coordinates (origin bottom left); the image's first row is the top.
Image readPixels(int x, int y, int width, int height);

/// Compiles and links a vertex and fragment shader into a program on the
/// current context; a shader that does not compile fails the test with its
/// source. Returns the program's GL name (the caller deletes it).
uint32_t buildTestProgram(const std::string& vertex, const std::string& fragment);

bool loadPng(const std::string& path, Image& image);
bool savePng(const std::string& path, const Image& image);

/// Compares `image` with tests/<area>/data/<name>: equal sizes, and no channel
/// of any pixel further than `tolerance` (0..255) from the reference.
::testing::AssertionResult matchesReference(const Image& image, const std::string& area, const std::string& name,
                                            int tolerance);

} // namespace TestSupport

/// A test with a current desktop OpenGL 4.5 core context whose default
/// framebuffer is `width` x `height` RGBA8 with depth and stencil.
class GLTest : public ::testing::Test {
  protected:
    explicit GLTest(bool es = false, int width = 256, int height = 256) : es_(es), width_(width), height_(height) {}
    void SetUp() override;
    void TearDown() override;

    /// The whole default framebuffer.
    TestSupport::Image readFramebuffer();
    /// Replaces the default framebuffer by one of a new size.
    void resizeFramebuffer(int width, int height);

    GLContext::HeadlessContext context_;

  private:
    bool es_;
    int width_;
    int height_;
};

/// The same with an OpenGL ES 3.2 context, loaded on GLContext's ES road.
class GLESTest : public GLTest {
  protected:
    GLESTest() : GLTest(true) {}
};
