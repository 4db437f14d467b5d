#include "app/ClientStart.h"

#include "gpu/display/Display.h"
#include "core/Log.h"
#include "files/media/Picture.h"
#include "gpu/display/Splash.h"
#include "gpu/gl/GLContext.h"

#include <glad/gl.h>

#include <GLFW/glfw3.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace App {

namespace {

constexpr const char* kWindowTitle = "Kelmor Tavrok";

} // namespace

void onGlfwError(int code, const char* description) {
    Log::print(2, "LogInit", "GLFW error %d: %s", code, description ? description : "");
}

void ClientWindows::destroyLoader() {
    if (loader)
        glfwDestroyWindow(loader);
    loader = nullptr;
}

void ClientWindows::destroyWindow() {
    if (window)
        glfwDestroyWindow(window);
    window = nullptr;
}

void startRenderDevice(ClientWindows& windows, const std::string& backendName, const ClientOptions& options) {
    glfwDefaultWindowHints();
    GLContext::applyWindowHints();
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    windows.loader = glfwCreateWindow(64, 64, "Kelmor Tavrok loader", nullptr, nullptr);
    if (!windows.loader)
        return;
    glfwMakeContextCurrent(windows.loader);
    if (!gladLoadGL(glfwGetProcAddress)) {
        windows.destroyLoader();
        return;
    }

    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_MAXIMIZED, GLFW_FALSE);
    windows.window = glfwCreateWindow(options.width, options.height, kWindowTitle, nullptr, nullptr);
    if (!windows.window) {
        windows.destroyLoader();
        return;
    }

    rhi::DeviceDesc desc;
    desc.backend = backendName == "dx12" ? rhi::Backend::D3D12 : rhi::Backend::Vulkan;
    desc.window = windows.window;
    desc.vsync = false;
    desc.validation = std::getenv("KELMOR_RHI_DEBUG") != nullptr;
    std::string error;
    windows.device = rhi::createDevice(desc, &error);
    if (windows.device) {
        Log::print(0, "LogInit", "Graphics: %s on %s", rhi::backendName(windows.device->backend()),
                   windows.device->deviceName().c_str());
        return;
    }
    Log::print(2, "LogInit", "%s could not start (%s): the game runs on OpenGL",
               backendName == "dx12" ? "DirectX 12" : "Vulkan", error.c_str());
    windows.destroyWindow();
    windows.destroyLoader();
}

bool startOpenGlWindow(ClientWindows& windows, const ClientOptions& options, const std::string& gameFolder) {
    glfwDefaultWindowHints();
    GLContext::applyWindowHints();
    glfwWindowHint(GLFW_MAXIMIZED, GLFW_FALSE);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    windows.window = glfwCreateWindow(options.width, options.height, kWindowTitle, nullptr, nullptr);
    if (!windows.window) {
        Log::print(2, "LogInit", "Could not create an OpenGL 4.1 (or newer) window. Please update your graphics driver.");
        return false;
    }
    glfwMakeContextCurrent(windows.window);
    if (!gladLoadGL(glfwGetProcAddress))
        return false;
    Display::useDarkTitleBar(windows.window, false);
    Splash::show(windows.window, (fs::path(gameFolder) / "assets/fonts/Roboto-Medium.ttf").string());
    glfwSwapInterval(0);
    return true;
}

void setWindowIcon(GLFWwindow* window, const std::string& gameFolder) {
    GLFWimage icon{};
    unsigned char* pixels =
        Picture::load((fs::path(gameFolder) / "assets/icons/kelmor_icon.png").string(), &icon.width, &icon.height, 4);
    if (!pixels)
        return;
    icon.pixels = pixels;
    glfwSetWindowIcon(window, 1, &icon);
    Picture::free(pixels);
}

} // namespace App
