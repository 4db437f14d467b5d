#pragma once
/// The start-up splash: the engine's logo mark with the line "Powered By
/// Kelmor Engine" beneath it, white on black and centred, shown on the OpenGL
/// window while the application initialises.
///
/// The coverage bitmaps (`rasterizeLogo`, `rasterizeText`) are plain CPU work
/// without state: any thread, and the render-device roads build their own
/// loading picture from them. A coverage bitmap is width x height bytes, top
/// row first, rows packed; a byte is the covered share of its pixel (0..255);
/// an empty array with size 0 x 0 means there is nothing to show.
///
/// Everything else runs on the main thread with the window's OpenGL context
/// current and its entry points loaded; the splash state (one per process)
/// has no lock. The window is not owned.

#include <string>
#include <vector>

struct GLFWwindow;

namespace Splash {

/// A corner of a logo polygon, in design units (x 13..87, y 19..81, y down).
struct Point {
    float x;
    float y;
};

/// The logo mark: filled polygons inside the design box. Built on first use,
/// lives until exit.
const std::vector<std::vector<Point>>& logoShape();

/// The logo's coverage bitmap `width` pixels wide (1 x 1 for a width of 0 or
/// less); the height keeps the design box's 74:62 proportion.
std::vector<unsigned char> rasterizeLogo(int width, int& outWidth, int& outHeight);

/// One line of text (one byte per character, each byte its code point) in the
/// font file at `fontPath` (read through the pak layer), `pixelHeight` pixels
/// from the font's ascent to its descent. Empty, 0 x 0, when the font cannot
/// be read or used.
std::vector<unsigned char> rasterizeText(const std::string& text, const std::string& fontPath, int pixelHeight,
                                         int& outWidth, int& outHeight);

/// Shows the splash on a new, still hidden OpenGL window: paints both buffers,
/// shows the window and notes the time. Nothing without a window.
void show(GLFWwindow* window, const std::string& fontPath);

/// Paints the splash again (into both buffers) while it is up on `window`.
void refresh(GLFWwindow* window);

/// Keeps the splash up until it has been visible for `minSeconds` (or the
/// window is asked to close), polling events, then ends it. Nothing unless the
/// splash is up on `window`.
void holdUntilReady(GLFWwindow* window, float minSeconds);

/// Paints one splash picture into the window's default framebuffer without
/// presenting it.
void draw(GLFWwindow* window);

/// What `draw` paints, for a default framebuffer of `width` x `height` pixels
/// and the given font (the window-less road: tests, off-screen pictures).
void drawInto(int width, int height, const std::string& fontPath);

/// A GL_R8 2D texture from a coverage bitmap, left bound; returns its name.
unsigned uploadCoverage(const std::vector<unsigned char>& bitmap, int width, int height);

} // namespace Splash
