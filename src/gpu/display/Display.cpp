// Display services.
//
// Nothing here keeps state: the window, its monitor and its mode live in GLFW,
// the records live with the game, and every function asks GLFW afresh. The
// monitor for a record is always chosen the same way (the record's index, or
// the monitor that holds the window when the index is negative, clamped to
// the last monitor), so applying a record and working out its frame cap can
// never disagree about the monitor.
//
// Applying never fails loudly: sizes or rates the window system refuses come
// back through GLFW's error callback and leave the window as it was. The
// windowed road keeps the window at least 80 pixels narrower and 120 pixels
// lower than the monitor and centres it, so a title bar and a task bar never
// push it off the screen.
//
// The frame limiter keeps an absolute deadline on the steady clock. A loop on
// time advances it by exactly one period per frame, so single late or early
// frames do not shift the rhythm; a loop more than a quarter of a second
// behind starts afresh from now instead of running a burst of frames to catch
// up. The wait sleeps all but the last millisecond and yields for the rest,
// since a sleep may wake late but a yield returns at once.

#include "gpu/display/Display.h"

#include "core/Log.h"
#include "gpu/display/Splash.h"
#include "platform/DarkTitleBar.h"
#include "gpu/gl/ShaderStart.h"
#include "platform/TimerPeriod.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sched.h>

namespace Display {
namespace {

constexpr double kCatchUpLimit = 0.25; // seconds behind the deadline before starting afresh
constexpr double kSleepThreshold = 0.0015; // seconds; below this only yield
constexpr double kSleepMargin = 0.001; // seconds left to the yield loop

double steadySeconds() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) / 1e9;
}

/// Sleeps for `seconds` (above 0), resuming after interruptions.
void sleepFor(double seconds) {
    timespec wanted;
    wanted.tv_sec = time_t(seconds);
    wanted.tv_nsec = long((seconds - double(wanted.tv_sec)) * 1e9);
    timespec left;
    while (nanosleep(&wanted, &left) == -1 && errno == EINTR)
        wanted = left;
}

/// The monitor index a record refers to, clamped to the list (count above 0).
int chooseMonitor(GLFWwindow* window, const Settings& settings, int count) {
    int index = settings.monitor < 0 ? currentMonitor(window) : settings.monitor;
    return std::min(index, count - 1);
}

const char* modeName(int windowMode) {
    switch (windowMode) {
    case 2:
        return "fullscreen";
    case 1:
        return "windowed fullscreen";
    default:
        return "windowed";
    }
}

int swapIntervalFor(int vsync) {
    if (vsync == 1)
        return 1;
    if (vsync == 2) {
        bool tear =
            glfwExtensionSupported("WGL_EXT_swap_control_tear") || glfwExtensionSupported("GLX_EXT_swap_control_tear");
        return tear ? -1 : 1;
    }
    return 0;
}

} // namespace

TimerResolution::TimerResolution() {
    Platform::beginTimerPeriod(1);
}

TimerResolution::~TimerResolution() {
    Platform::endTimerPeriod(1);
}

int currentMonitor(GLFWwindow* window) {
    int count = 0;
    GLFWmonitor** list = glfwGetMonitors(&count);
    if (GLFWmonitor* fullscreen = glfwGetWindowMonitor(window)) {
        for (int i = 0; i < count; ++i)
            if (list[i] == fullscreen)
                return i;
    }
    int wx = 0, wy = 0, ww = 0, wh = 0;
    glfwGetWindowPos(window, &wx, &wy);
    glfwGetWindowSize(window, &ww, &wh);
    int64_t bestOverlap = -1;
    int best = 0;
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* mode = glfwGetVideoMode(list[i]);
        if (!mode)
            continue;
        int mx = 0, my = 0;
        glfwGetMonitorPos(list[i], &mx, &my);
        int64_t across = int64_t(std::min(wx + ww, mx + mode->width)) - std::max(wx, mx);
        int64_t down = int64_t(std::min(wy + wh, my + mode->height)) - std::max(wy, my);
        int64_t overlap = across < 0 || down < 0 ? 0 : across * down;
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = i;
        }
    }
    return best;
}

void apply(GLFWwindow* window, const Settings& settings) {
    int count = 0;
    GLFWmonitor** list = glfwGetMonitors(&count);
    if (count <= 0)
        return;
    GLFWmonitor* monitor = list[chooseMonitor(window, settings, count)];
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    if (!mode)
        return;

    int mw = mode->width, mh = mode->height;
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitor, &mx, &my);
    int width = settings.width <= 0 || settings.width > mw ? mw : settings.width;
    int height = settings.height <= 0 || settings.height > mh ? mh : settings.height;

    if (settings.windowMode == 1) {
        glfwSetWindowMonitor(window, nullptr, mx, my, mw, mh, GLFW_DONT_CARE);
        glfwSetWindowAttrib(window, GLFW_DECORATED, GLFW_FALSE);
        glfwSetWindowPos(window, mx, my);
        glfwSetWindowSize(window, mw, mh);
    } else if (settings.windowMode == 2) {
        int rate = settings.refreshRate > 0 ? settings.refreshRate : GLFW_DONT_CARE;
        glfwSetWindowMonitor(window, monitor, 0, 0, width, height, rate);
    } else {
        int w = std::min(width, mw - 80);
        int h = std::min(height, mh - 120);
        glfwSetWindowMonitor(window, nullptr, mx + (mw - w) / 2, my + (mh - h) / 2, w, h, GLFW_DONT_CARE);
        glfwSetWindowAttrib(window, GLFW_DECORATED, GLFW_TRUE);
    }
    glfwSwapInterval(swapIntervalFor(settings.vsync));
    Splash::refresh(window);

    char rate[16] = "auto";
    if (settings.refreshRate > 0)
        snprintf(rate, sizeof rate, "%d", int(settings.refreshRate));
    Log::print(0, "LogInit", "Display: %s, %d x %d @ %s, V-Sync %d, frame limit %d, 3D resolution %.0f %%",
               modeName(settings.windowMode), width, height, rate, int(settings.vsync), int(settings.maxFps),
               double(settings.renderScale) * 100.0);
}

std::vector<Monitor> monitors() {
    std::vector<Monitor> result;
    int count = 0;
    GLFWmonitor** list = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        const GLFWvidmode* current = glfwGetVideoMode(list[i]);
        if (!current)
            continue;
        Monitor monitor;
        const char* name = glfwGetMonitorName(list[i]);
        monitor.name = name ? name : "Monitor";
        monitor.width = current->width;
        monitor.height = current->height;
        int modeCount = 0;
        const GLFWvidmode* modes = glfwGetVideoModes(list[i], &modeCount);
        for (int m = 0; m < modeCount; ++m)
            if (modes[m].width == current->width && modes[m].height == current->height)
                monitor.refreshRates.push_back(modes[m].refreshRate);
        std::sort(monitor.refreshRates.begin(), monitor.refreshRates.end());
        monitor.refreshRates.erase(std::unique(monitor.refreshRates.begin(), monitor.refreshRates.end()),
                                   monitor.refreshRates.end());
        if (monitor.refreshRates.empty())
            monitor.refreshRates.push_back(current->refreshRate);
        monitor.refreshRate = monitor.refreshRates.back();
        result.push_back(std::move(monitor));
    }
    return result;
}

std::vector<Resolution> resolutionChoices(const Monitor& monitor) {
    static const Resolution kPresets[] = {
        {1280, 720, "1280 x 720  HD"},
        {1366, 768, "1366 x 768"},
        {1600, 900, "1600 x 900"},
        {1920, 1080, "1920 x 1080  Full HD"},
        {2560, 1080, "2560 x 1080  Ultrawide"},
        {2560, 1440, "2560 x 1440  2K QHD"},
        {3440, 1440, "3440 x 1440  Ultrawide 2K"},
        {3840, 2160, "3840 x 2160  4K UHD"},
    };
    std::vector<Resolution> choices{{0, 0, "Native"}};
    for (const Resolution& preset : kPresets)
        if (preset.width <= monitor.width && preset.height <= monitor.height)
            choices.push_back(preset);
    return choices;
}

int frameRateCap(GLFWwindow* window, const Settings& settings) {
    if (settings.maxFps >= 0)
        return settings.maxFps;
    if (settings.refreshRate > 0)
        return settings.refreshRate;
    int count = 0;
    GLFWmonitor** list = glfwGetMonitors(&count);
    if (count <= 0)
        return 60;
    const GLFWvidmode* mode = glfwGetVideoMode(list[chooseMonitor(window, settings, count)]);
    return mode ? mode->refreshRate : 60;
}

double advanceDeadline(TimerResolution& timer, double nowSeconds, int cap) {
    if (cap < 1) {
        timer.nextDeadline = 0;
        return 0;
    }
    double period = 1.0 / double(cap);
    bool onTime = timer.nextDeadline > 0 && nowSeconds - timer.nextDeadline <= kCatchUpLimit;
    timer.nextDeadline = (onTime ? timer.nextDeadline : nowSeconds) + period;
    return timer.nextDeadline;
}

void limitFrameRate(TimerResolution& timer, int cap) {
    double now = steadySeconds();
    double deadline = advanceDeadline(timer, now, cap);
    if (cap < 1)
        return;
    double remaining = deadline - now;
    if (remaining <= 0)
        return;
    if (remaining > kSleepThreshold)
        sleepFor(remaining - kSleepMargin);
    while (steadySeconds() < deadline)
        sched_yield();
}

void setCursorCaptured(GLFWwindow* window, bool captured) {
    if (!window)
        return;
    int mode = glfwGetInputMode(window, GLFW_CURSOR);
    if (captured) {
        if (mode != GLFW_CURSOR_DISABLED)
            glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_DISABLED);
        return;
    }
    if (mode == GLFW_CURSOR_NORMAL)
        return;
    glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    int width = 0, height = 0;
    glfwGetWindowSize(window, &width, &height);
    glfwSetCursorPos(window, double(width) / 2.0, double(height) / 2.0);
}

void useDarkTitleBar(GLFWwindow* window, bool show) {
    GL::startShaders();
    Platform::useDarkTitleBar(window);
    if (glfwGetWindowAttrib(window, GLFW_CLIENT_API) == GLFW_NO_API) {
        if (show)
            glfwShowWindow(window);
        return;
    }
    for (int frame = 0; frame < 2; ++frame) {
        if (show)
            glClearColor(0.055f, 0.057f, 0.063f, 1.0f);
        else
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glfwSwapBuffers(window);
        if (frame == 0 && show)
            glfwShowWindow(window);
    }
    glfwPollEvents();
}

} // namespace Display
