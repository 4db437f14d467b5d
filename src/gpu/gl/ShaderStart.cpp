// Shader start-up, statistics and warm-up.
//
// The start-up runs once the GL context exists (and again whenever it is
// asked to): it reads the six shader variables, learns the driver's strings,
// whether it is OpenGL ES and how many program-binary formats it lists, and
// sets the shader compiler's thread count where the driver offers one of the
// parallel-compile extensions. The program builder and the program-binary
// cache read these facts; a driver without binary formats turns the cache off
// for the process.
//
// A start of the engine's programs is framed by beginShaderStart and
// finishShaderStart. The builds in between count themselves into the current
// start and into the process totals, and put new programs on the warm-up
// lists. The warm-up then runs each listed program once into tiny scratch
// targets, so that a driver that finishes its compile on first use does so
// here and not in the first frame; the lists are emptied either way.

#include "gpu/gl/ShaderStart.h"

#include "core/Log.h"
#include "gpu/gl/ProgramCache.h"

#include <glad/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace GL {
namespace {

ShaderSettings gSettings;
detail::DriverFacts gFacts;
ShaderStats gCurrent;
ShaderStats gTotals;
ShaderStats gLast;
std::vector<unsigned> gGraphicsWarmup;
std::vector<unsigned> gComputeWarmup;

// The variable's text when it is set and not empty, else null.
const char* variable(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] != '\0' ? value : nullptr;
}

std::string glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

bool offeredExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* text = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (text && std::strcmp(reinterpret_cast<const char*>(text), name) == 0) {
            return true;
        }
    }
    return false;
}

int readBinaryFormatCount() {
    if (!glGetProgramBinary || !glProgramBinary || !glProgramParameteri) {
        return 0;
    }
    GLint count = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &count);
    if (glGetError() != GL_NO_ERROR) {
        return 0;
    }
    return std::max(count, 0);
}

std::string applyCompilerThreads() {
    const char* extension = nullptr;
    void(GLAD_API_PTR * setThreads)(GLuint) = nullptr;
    if (offeredExtension("GL_KHR_parallel_shader_compile") && glMaxShaderCompilerThreadsKHR) {
        extension = "KHR";
        setThreads = glMaxShaderCompilerThreadsKHR;
    } else if (offeredExtension("GL_ARB_parallel_shader_compile") && glMaxShaderCompilerThreadsARB) {
        extension = "ARB";
        setThreads = glMaxShaderCompilerThreadsARB;
    }
    char text[160];
    if (!extension) {
        return "not offered by the driver (no GL_KHR/ARB_parallel_shader_compile)";
    }
    if (gSettings.threadsDefault) {
        std::snprintf(text, sizeof text, "left as the driver has them (GL_%s_parallel_shader_compile is offered)",
                      extension);
        return text;
    }
    setThreads(static_cast<GLuint>(gSettings.threads));
    const bool refused = glGetError() != GL_NO_ERROR;
    std::snprintf(text, sizeof text, "%u (GL_%s_parallel_shader_compile%s)", static_cast<unsigned>(gSettings.threads),
                  extension, refused ? ", REFUSED by the driver" : "");
    detail::clearErrors();
    return text;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// Whether `name` is a program that linked: only those are made current to warm up.
bool isLinkedProgram(unsigned name) {
    if (!glIsProgram(name)) {
        return false;
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    return linked != GL_FALSE;
}

int warmUpCompute(std::vector<unsigned>& list) {
    GLint program = 0, activeTexture = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeTexture);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_3D, texture);
    const uint16_t zeros[2 * 2 * 2 * 4] = {};
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA16F, 2, 2, 2, 0, GL_RGBA, GL_HALF_FLOAT, zeros);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLuint unit = 0; unit < 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_3D, texture);
        glBindImageTexture(unit, texture, 0, GL_TRUE, 0, GL_READ_WRITE, GL_RGBA16F);
    }
    int count = 0;
    for (unsigned name : list) {
        if (!isLinkedProgram(name)) {
            continue;
        }
        glUseProgram(name);
        glDispatchCompute(1, 1, 1);
        glMemoryBarrier(GL_ALL_BARRIER_BITS);
        if (gSettings.serial) {
            glFinish();
        }
        ++count;
    }
    glFinish();
    for (GLuint unit = 0; unit < 4; ++unit) {
        glBindImageTexture(unit, 0, 0, GL_TRUE, 0, GL_READ_WRITE, GL_RGBA16F);
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_3D, 0);
    }
    glActiveTexture(static_cast<GLenum>(activeTexture));
    glDeleteTextures(1, &texture);
    glUseProgram(static_cast<GLuint>(program));
    detail::clearErrors();
    return count;
}

int warmUpGraphics(std::vector<unsigned>& list) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    GLint drawFramebuffer = 0, readFramebuffer = 0, program = 0, vertexArray = 0, texture2D = 0;
    GLint viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertexArray);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture2D);
    glGetIntegerv(GL_VIEWPORT, viewport);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture2D));
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

    int count = 0;
    GLuint emptyArray = 0;
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glViewport(0, 0, 8, 8);
        glGenVertexArrays(1, &emptyArray);
        glBindVertexArray(emptyArray);
        for (unsigned name : list) {
            if (!isLinkedProgram(name)) {
                continue;
            }
            glUseProgram(name);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            if (gSettings.serial) {
                glFinish();
            }
            ++count;
        }
        glFinish();
    }
    detail::clearErrors();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
    glUseProgram(static_cast<GLuint>(program));
    glBindVertexArray(static_cast<GLuint>(vertexArray));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    if (emptyArray != 0) {
        glDeleteVertexArrays(1, &emptyArray);
    }
    return count;
}

/// Counts one event in the current start's figures and in the run's totals.
void countEvent(int ShaderStats::*field) {
    ++(gCurrent.*field);
    ++(gTotals.*field);
}

} // namespace

bool isOffText(const char* text) {
    if (!text) {
        return false;
    }
    for (const char* word : {"0", "no", "off", "OFF", "false"}) {
        if (std::strcmp(text, word) == 0) {
            return true;
        }
    }
    return false;
}

ShaderSettings readShaderSettings() {
    ShaderSettings settings;
    if (const char* value = variable("KELMOR_SHADER_CACHE")) {
        settings.cacheEnabled = !isOffText(value);
    }
    if (const char* value = variable("KELMOR_GL_SERIAL")) {
        settings.serial = !isOffText(value);
    }
    if (const char* value = variable("KELMOR_GL_WARMUP")) {
        settings.warmup = std::clamp(std::atoi(value), 0, 2);
    }
    if (const char* value = variable("KELMOR_GL_COMPILER_THREADS")) {
        if (std::strcmp(value, "default") == 0 || std::strcmp(value, "DEFAULT") == 0 ||
            std::strcmp(value, "Default") == 0) {
            settings.threadsDefault = true;
        } else {
            settings.threads = std::clamp(std::atoi(value), 0, 64);
        }
    }
    if (const char* value = variable("KELMOR_SHADER_CACHE_MAX_MB")) {
        const int megabytes = std::clamp(std::atoi(value), 1, 4096);
        settings.maxBytes = static_cast<uint64_t>(megabytes) * 1048576u;
    }
    if (const char* value = variable("KELMOR_SHADER_CACHE_DIR")) {
        settings.dir = value;
    }
    return settings;
}

void startShaders() {
    gFacts.started = true;
    gSettings = readShaderSettings();
    gGraphicsWarmup.clear();
    gComputeWarmup.clear();
    ProgramCache::detail::forgetFolderSize();
    gFacts.vendor = glText(GL_VENDOR);
    gFacts.renderer = glText(GL_RENDERER);
    gFacts.version = glText(GL_VERSION);
    gFacts.es = detail::versionIsES(gFacts.version);
    detail::clearErrors();
    gFacts.binaryFormatCount = readBinaryFormatCount();
    gFacts.threadsText = applyCompilerThreads();

    const bool cacheOn = gSettings.cacheEnabled && gFacts.binaryFormatCount > 0;
    std::string cacheDetail;
    if (!gSettings.cacheEnabled) {
        cacheDetail = "KELMOR_SHADER_CACHE=0";
    } else if (gFacts.binaryFormatCount > 0) {
        cacheDetail = ProgramCache::folderText();
    } else {
        cacheDetail = "this driver gives no program binaries";
    }
    Log::print(0, "LogShader",
               "Shader start on %s (%s): compiler threads %s; program cache %s (%s); serial %s, warm-up %d",
               gFacts.renderer.c_str(), gFacts.version.c_str(), gFacts.threadsText.c_str(), cacheOn ? "on" : "off",
               cacheDetail.c_str(), gSettings.serial ? "on" : "off", gSettings.warmup);
}

bool isGLES() {
    detail::ensureStarted();
    return gFacts.es;
}

void beginShaderStart() {
    detail::ensureStarted();
    gCurrent = ShaderStats{};
}

ShaderStats finishShaderStart(const char* label) {
    const auto start = std::chrono::steady_clock::now();
    const int warmed = warmUpPrograms();
    const double ms = millisecondsSince(start);
    gCurrent.warmedUp = warmed;
    gCurrent.warmupMs = ms;
    gTotals.warmedUp += warmed;
    gTotals.warmupMs += ms;
    gLast = gCurrent;
    char refusals[48] = "";
    if (gCurrent.refused != 0) {
        std::snprintf(refusals, sizeof refusals, ", %d cache files refused", gCurrent.refused);
    }
    Log::print(0, "LogShader",
               "Shaders (%s): %s start - %d programs: %d from the cache, %d compiled (%d saved%s) in %.0f ms; warm-up "
               "of %d in %.0f ms",
               label ? label : "", gCurrent.compiled > 0 ? "COLD" : "warm", gCurrent.programs, gCurrent.fromCache,
               gCurrent.compiled, gCurrent.saved, refusals, gCurrent.compileMs, gCurrent.warmedUp, gCurrent.warmupMs);
    return gLast;
}

int warmUpPrograms() {
    std::vector<unsigned> compute;
    std::vector<unsigned> graphics;
    compute.swap(gComputeWarmup);
    graphics.swap(gGraphicsWarmup);
    const bool run = gSettings.warmup == 2 || (gSettings.warmup == 1 && gSettings.serial);
    if (!run) {
        return 0;
    }
    int count = 0;
    if (!compute.empty() && glDispatchCompute) {
        count += warmUpCompute(compute);
    }
    if (!graphics.empty()) {
        count += warmUpGraphics(graphics);
    }
    return count;
}

const ShaderSettings& shaderSettings() {
    return gSettings;
}
std::string compilerThreadsText() {
    return gFacts.threadsText;
}
bool programBinariesAvailable() {
    return gFacts.binaryFormatCount > 0;
}
ShaderStats lastShaderStart() {
    return gLast;
}
ShaderStats shaderTotals() {
    return gTotals;
}

namespace detail {

DriverFacts& driverFacts() {
    return gFacts;
}
ShaderSettings& mutableSettings() {
    return gSettings;
}
ShaderStats& currentStart() {
    return gCurrent;
}
ShaderStats& totals() {
    return gTotals;
}
std::vector<unsigned>& graphicsWarmupList() {
    return gGraphicsWarmup;
}
std::vector<unsigned>& computeWarmupList() {
    return gComputeWarmup;
}

void ensureStarted() {
    if (!gFacts.started) {
        startShaders();
    }
}

bool versionIsES(const std::string& version) {
    return version.size() > 8 && version.compare(0, 9, "OpenGL ES") == 0;
}

void clearErrors() {
    for (int i = 0; i < 16; ++i) {
        if (glGetError() == GL_NO_ERROR) {
            return;
        }
    }
}

void countProgram() {
    countEvent(&ShaderStats::programs);
}
void countFromCache() {
    countEvent(&ShaderStats::fromCache);
}
void countCompiled() {
    countEvent(&ShaderStats::compiled);
}
void countSaved() {
    countEvent(&ShaderStats::saved);
}
void countRefused() {
    countEvent(&ShaderStats::refused);
}
void addCompileMs(double ms) {
    gCurrent.compileMs += ms;
    gTotals.compileMs += ms;
}

} // namespace detail
} // namespace GL
