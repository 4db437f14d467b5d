#pragma once
/// The dark title bar: asks the window system to draw a window's frame in its
/// dark variant. Main thread (the thread that owns the window).

struct GLFWwindow;

namespace Platform {

/// Marks the window's frame as dark. On X11 this sets the window's
/// "_GTK_THEME_VARIANT" property to "dark", which window managers read for the
/// title bar. False when the window has no native window to mark.
bool useDarkTitleBar(GLFWwindow* window);

} // namespace Platform
