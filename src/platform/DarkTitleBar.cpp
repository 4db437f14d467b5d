#include "platform/DarkTitleBar.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>
#include <X11/Xatom.h>

namespace Platform {

bool useDarkTitleBar(GLFWwindow* window) {
    if (!window)
        return false;
    Display* display = glfwGetX11Display();
    Window handle = glfwGetX11Window(window);
    if (!display || handle == None)
        return false;
    Atom variant = XInternAtom(display, "_GTK_THEME_VARIANT", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    static const unsigned char kDark[] = "dark";
    XChangeProperty(display, handle, variant, utf8, 8, PropModeReplace, kDark, int(sizeof kDark - 1));
    XFlush(display);
    return true;
}

} // namespace Platform
