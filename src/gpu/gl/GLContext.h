#pragma once
/// Which OpenGL context the engine asks for, and how an OpenGL ES context is
/// made usable by code written for desktop OpenGL 4.x core.
///
/// The free functions keep process-wide state (flags, the probed version, the
/// ES facts) and are called on the main thread only: GL and GLFW calls need the
/// thread that owns the context and the window system.
///
/// Order of calls for a window: `initWindowSystem` (or a plain GLFW start),
/// GLFW's default hints, `applyWindowHints`, the caller's own hints, window
/// creation, making the context current, then `loadFunctions` with GLFW's
/// procedure-address lookup.
///
/// `HeadlessContext` is the window-less road: an EGL pbuffer context on the
/// software driver for the dedicated server and for tests, where no display
/// exists to open a window on (the window system here has no null platform).

#include <cstdint>
#include <string>
#include <vector>

namespace GLContext {

/// An entry point as the loaders hand it out (GLFW's and EGL's lookups have
/// this shape).
using Proc = void (*)();
/// Looks up one entry point by name; null when the driver has none.
using Loader = Proc (*)(const char* name);

/// One row of the ES support table; the strings are static text.
struct EsSupportRow {
    const char* desktop; ///< the desktop feature
    const char* es; ///< what OpenGL ES offers in its place
    const char* engine; ///< what the engine does about it
};

/// The ES request flag (KELMOR_GLES, read on first use).
bool esRequested();
void setESRequested(bool requested);

/// The headless flag (KELMOR_HEADLESS, read on first use).
bool headless();
void setHeadless(bool on);

/// Starts GLFW; when headless, asks for GLFW's null platform where GLFW has
/// one and logs the headless notice once. Returns glfwInit's result (non-zero
/// on success).
int initWindowSystem();

/// Headless: the next window's context is made through EGL. Else nothing.
void applyHeadlessHint();

/// Sets the context hints for the next window (probing the desktop minor
/// version once per process). GLFW must be started. Resets hints set before
/// the first call: callers set theirs afterwards.
void applyWindowHints();

/// Loads the GL entry points through glad with `loader` and, on an ES context,
/// the ES entry points glad leaves empty plus the replacements of the
/// desktop-only calls. The context must be current. False when glad fails, or
/// when ES was requested and a desktop context came.
bool loadFunctions(Loader loader);

/// True after `loadFunctions` found an OpenGL ES context.
bool isES();

/// A handle of the OpenGL context current on this thread (EGL's context, else
/// the window system's), null when none is. Equal handles name one context;
/// records of GL names compare it before deleting them.
void* currentHandle();

/// The GL_VERSION text as `loadFunctions` read it (empty before).
std::string versionString();

/// On an ES context, whether the last texture read-back through the
/// glGetTexImage replacement succeeded; on a desktop context always true.
bool textureReadbackOk();

/// The 13 differences between the desktop and the ES road. Lives until exit.
const std::vector<EsSupportRow>& esSupportTable();

/// One line describing the ES road ("OpenGL ES context: ..." or
/// "OpenGL ES not in use: ...").
std::string esReport();

/// What a window-less context is made with.
struct HeadlessDesc {
    bool es = false; ///< OpenGL ES 3.2 instead of desktop core
    int majorVersion = 4; ///< desktop only
    int minorVersion = 5; ///< desktop only; the software driver stops at 4.5
    int width = 64; ///< default framebuffer width, pixels
    int height = 64; ///< default framebuffer height, pixels
};

/// A window-less OpenGL context: EGL on the surfaceless platform, drawing into
/// a pbuffer that serves as the default framebuffer (RGBA8 with depth and
/// stencil). Owned by its creator; make it current on the thread that draws.
class HeadlessContext {
  public:
    HeadlessContext() = default;
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    /// Creates the context and its pbuffer and makes them current. False with
    /// a message in `error` when EGL or the driver refuses.
    bool create(const HeadlessDesc& desc, std::string& error);
    /// Releases the context (and makes no context current when it was).
    void destroy();
    /// Makes the context current on the calling thread.
    bool makeCurrent();
    /// Replaces the pbuffer by one of the given size, pixels; keeps GL objects.
    bool resize(int width, int height, std::string& error);

    bool valid() const { return context_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }

    /// EGL's entry-point lookup, to hand to `loadFunctions`.
    static Proc procAddress(const char* name);

  private:
    void* display_ = nullptr; // EGLDisplay
    void* config_ = nullptr; // EGLConfig
    void* context_ = nullptr; // EGLContext
    void* surface_ = nullptr; // EGLSurface
    int width_ = 0;
    int height_ = 0;
};

namespace detail {

/// The flag rule: on when set to a non-empty value other than exactly "0".
bool flagValueOn(const char* value);
/// The minor version N that KELMOR_GL_VERSION forces ("4.N...", N 1..6), or 0.
int forcedMinorVersion(const char* value);
/// IEEE binary16 bits from a float (round half away from zero).
uint16_t floatToHalf(float value);

} // namespace detail

} // namespace GLContext
