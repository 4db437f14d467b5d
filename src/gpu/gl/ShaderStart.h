#pragma once
/// The process-wide state of the shader machinery and the steps that frame a
/// start of the engine's programs: the shader settings (six environment
/// variables), the shader start-up (what the driver is and offers, logged in
/// one line), the start statistics, the warm-up of new programs on tiny
/// scratch targets, and the start report.
///
/// A start runs `beginShaderStart`, the program builds (GLProgram.h), then
/// `finishShaderStart`. Everything here runs on the thread that owns the GL
/// context; the state has no locks.

#include <cstdint>
#include <string>
#include <vector>

namespace GL {

/// The shader settings, read from the environment by the start-up.
struct ShaderSettings {
    bool cacheEnabled = true; ///< KELMOR_SHADER_CACHE
    bool serial = true; ///< KELMOR_GL_SERIAL: wait for every link and warm-up draw
    int warmup = 1; ///< KELMOR_GL_WARMUP, 0..2
    bool threadsDefault = false; ///< KELMOR_GL_COMPILER_THREADS is "default": leave the driver's count
    int threads = 0; ///< KELMOR_GL_COMPILER_THREADS, 0..64
    uint64_t maxBytes = 64ull << 20; ///< KELMOR_SHADER_CACHE_MAX_MB, bytes
    std::string dir; ///< KELMOR_SHADER_CACHE_DIR; empty = the default cache folder
};

/// Counts of one start (or of the whole process).
struct ShaderStats {
    int programs = 0; ///< programs built
    int fromCache = 0; ///< of these, loaded from the program-binary cache
    int compiled = 0; ///< of these, compiled and linked
    int saved = 0; ///< compiled programs whose binary was saved
    int refused = 0; ///< cache files refused and deleted
    int warmedUp = 0; ///< programs run by the warm-up
    double compileMs = 0; ///< milliseconds spent building programs
    double warmupMs = 0; ///< milliseconds spent in the warm-up
};

/// The start-up: reads the settings, learns the driver, applies the compiler
/// thread count and logs "Shader start on ...". Repeats all of it when called
/// again.
void startShaders();
/// The six variables, read now.
ShaderSettings readShaderSettings();
/// True for exactly "0", "no", "off", "OFF" or "false".
bool isOffText(const char* text);
/// Whether the context is OpenGL ES (runs the start-up if needed).
bool isGLES();
/// Runs the start-up if needed; zeroes the current start's statistics.
void beginShaderStart();
/// Warm-up and start report ("Shaders (%s): ..."); returns the report.
ShaderStats finishShaderStart(const char* label);
/// Runs each program of the warm-up lists once (when the settings ask for
/// it) and empties the lists; returns how many ran.
int warmUpPrograms();

/// Current values; these do not run the start-up.
const ShaderSettings& shaderSettings();
std::string compilerThreadsText();
bool programBinariesAvailable();
ShaderStats lastShaderStart();
ShaderStats shaderTotals();

namespace detail {

/// What the start-up learnt of the driver.
struct DriverFacts {
    std::string vendor;
    std::string renderer;
    std::string version;
    bool es = false;
    int binaryFormatCount = 0;
    std::string threadsText = "not asked yet";
    bool started = false;
};

inline constexpr size_t kGraphicsWarmupLimit = 1024;
inline constexpr size_t kComputeWarmupLimit = 256;

DriverFacts& driverFacts();
ShaderSettings& mutableSettings();
ShaderStats& currentStart();
ShaderStats& totals();
std::vector<unsigned>& graphicsWarmupList();
std::vector<unsigned>& computeWarmupList();
/// Runs the start-up when it has not run yet.
void ensureStarted();
/// The ES rule on a GL_VERSION text.
bool versionIsES(const std::string& version);
/// Up to 16 glGetError calls, stopping at the first that returns no error.
void clearErrors();
/// Adds to the current start and to the totals.
void countProgram();
void countFromCache();
void countCompiled();
void countSaved();
void countRefused();
void addCompileMs(double ms);

} // namespace detail
} // namespace GL
