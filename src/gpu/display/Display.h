#pragma once
/// The display services between the game's settings and the GLFW window: the
/// display settings record, applying it to the window (monitor, window mode,
/// size, refresh rate, V-Sync), the monitor list with its refresh rates and
/// window sizes, the frame-rate cap and the limiter that paces the main loop
/// to it, mouse capture, and the game window's first frames.
///
/// Everything here runs on the main thread, which owns the window; the
/// functions keep no state of their own. The game owns the settings records.

#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace Display {

/// What the player chose for the window. The field names are the keys of the
/// "display" object of the game's settings file (see DisplayJson.h).
struct Settings {
    int32_t monitor = -1; ///< index into the monitor list; below 0: the monitor holding the window
    int32_t windowMode = 2; ///< 0 windowed, 1 windowed fullscreen, 2 fullscreen; other values: windowed
    int32_t width = 0; ///< pixels; 0 or less: the monitor's width
    int32_t height = 0; ///< pixels; 0 or less: the monitor's height
    int32_t refreshRate = 0; ///< Hz for fullscreen; 0 or less: automatic
    int32_t vsync = 0; ///< 0 off, 1 on, 2 adaptive (late frames tear instead of waiting)
    int32_t maxFps = 250; ///< frames per second; 0 no cap; below 0 follow the refresh rate
    float renderScale = 1.0f; ///< 3D picture size relative to the window (1 = 100 %); read by the renderer

    /// All integers equal and the two scales equal as floats.
    bool operator==(const Settings&) const = default;
};
static_assert(sizeof(Settings) == 32, "eight 32-bit fields");

/// One monitor of the system, as the settings screen lists it.
struct Monitor {
    std::string name; ///< GLFW's name, or "Monitor"
    int width = 0; ///< pixels, current video mode
    int height = 0; ///< pixels, current video mode
    int refreshRate = 0; ///< Hz, the highest of refreshRates
    std::vector<int> refreshRates; ///< Hz, ascending, unique: the modes of the current size
};

/// One window-size choice for a monitor.
struct Resolution {
    int width = 0; ///< pixels; 0 with height 0: the monitor's own size
    int height = 0; ///< pixels
    const char* label = nullptr; ///< static text, e.g. "1280 x 720  HD"
};

/// The frame limiter's state, one for the whole main loop. While it lives the
/// system timer period is held at 1 ms. Main thread.
class TimerResolution {
  public:
    TimerResolution();
    ~TimerResolution();
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;

    /// When the next frame may begin, seconds on the steady clock
    /// (std::chrono::steady_clock); 0: no deadline set.
    double nextDeadline = 0;
};

/// The index in the monitor list of the monitor holding the window: the one
/// it is fullscreen on, else the one it overlaps most; 0 when none qualifies.
int currentMonitor(GLFWwindow* window);

/// Applies the record to the window: monitor, mode, size, refresh rate and
/// swap interval (the window's context must be current), then logs one line
/// under "LogInit". Does nothing when there is no monitor to put it on.
void apply(GLFWwindow* window, const Settings& settings);

/// The monitors that have a video mode, in GLFW's order. Built anew per call.
std::vector<Monitor> monitors();

/// "Native" followed by the preset sizes that fit the monitor.
std::vector<Resolution> resolutionChoices(const Monitor& monitor);

/// Frames per second to cap the main loop at; 0 for no cap.
int frameRateCap(GLFWwindow* window, const Settings& settings);

/// Moves the limiter's deadline one frame on from `nowSeconds` (steady clock)
/// and returns it: one period after the previous deadline while the loop is
/// at most 0.25 s behind it, else one period after now. A cap below 1 clears
/// the deadline and returns 0.
double advanceDeadline(TimerResolution& timer, double nowSeconds, int cap);

/// Paces the main loop to `cap` frames per second: waits until the next
/// deadline, sleeping all but the last millisecond and yielding for the rest.
/// Called once per iteration, after the frame was presented.
void limitFrameRate(TimerResolution& timer, int cap);

/// Hides and locks the cursor to the window (captured) or frees it and puts
/// it in the window's centre (released). A mode already right is left alone.
void setCursorCaptured(GLFWwindow* window, bool captured);

/// Prepares the freshly made game window: a dark title bar, then, on an
/// OpenGL window (context current, functions loaded), two cleared frames,
/// dark grey and showing the window between them when `show` is set, else
/// black. A window without a context is just shown when `show` is set.
void useDarkTitleBar(GLFWwindow* window, bool show);

} // namespace Display
