#pragma once
/// The client's start-up steps up to its window: the window library's error
/// callback, the render-device road with its loader window, the OpenGL road
/// with the splash, and the window icon. main() calls these in order on the
/// main thread; ClientWindows owns what they make until main tears it down.

#include "app/ProgramEntry.h"
#include "rhi/Rhi.h"

#include <memory>
#include <string>

struct GLFWwindow;

namespace App {

/// The window library's error callback: logs "GLFW error %d: %s".
void onGlfwError(int code, const char* description);

/// What the client road made, torn down in reverse order by main.
struct ClientWindows {
    GLFWwindow* window = nullptr; ///< the main window
    GLFWwindow* loader = nullptr; ///< the hidden 64 x 64 loader window of the device road
    std::unique_ptr<rhi::Device> device;

    void destroyLoader();
    void destroyWindow();
};

/// The render-device road for "vulkan" and "dx12": a hidden loader window
/// with an OpenGL context, the main window without a client API and the
/// device. Any failure leaves nothing behind (the caller then takes the
/// OpenGL road); only the device's failure is logged.
void startRenderDevice(ClientWindows& windows, const std::string& backendName, const ClientOptions& options);

/// The OpenGL road: the main window with its context, the dark title bar and
/// the splash. False when the window or its functions cannot be made (the
/// window's failure is logged).
bool startOpenGlWindow(ClientWindows& windows, const ClientOptions& options, const std::string& gameFolder);

/// The window icon "assets/icons/kelmor_icon.png" of the game folder; the
/// default icon stays, silently, when the picture does not read.
void setWindowIcon(GLFWwindow* window, const std::string& gameFolder);

} // namespace App
