#pragma once
// Reads a window's X11 properties back in the window tests (kept apart from
// the tests themselves: Xlib's Display type would clash with the namespace).

#include <string>

struct GLFWwindow;

/// The window's text property `name`, or empty when it is not set.
std::string readX11TextProperty(GLFWwindow* window, const char* name);

/// The colour the X server shows at (x, y) of the window, as 0xRRGGBB.
unsigned long readX11Pixel(GLFWwindow* window, int x, int y);
