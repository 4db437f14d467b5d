// The OpenGL context.
//
// Desktop road: before the first window, the highest 4.x core minor version
// the driver accepts is found by creating tiny invisible windows (6, 5, 3,
// falling back to 1 without a try), once per process; every later window asks
// for the same version. ES road: the hints ask for OpenGL ES 3.2 and
// `loadFunctions` patches glad's entry-point table after loading: glad's
// desktop loader reads the ES version as "3.2" and loads only what desktop 3.2
// has, so the ES 3.2 entry points are loaded as well (glad's ES loader, then
// a list of calls by name), and
// the desktop-only calls the renderer makes (glDrawBuffer, glClearDepth,
// glGetDoublev, glPolygonMode, glGetTexImage, glGetQueryObjectui64v) are
// pointed at replacements built from ES calls. Code above this layer keeps
// calling desktop GL and never asks which road it is on, except where the
// picture itself differs (`isES`).
//
// The process-wide state is a handful of plain values read and written on the
// main thread; only the support table's first construction is guarded.
//
// Window-less road: the window system here (GLFW 3.3 on X11) has no null
// platform, so a context without a display comes from EGL on Mesa's
// surfaceless platform, drawing into a pbuffer (`HeadlessContext`). The EGL
// display is shared by every headless context of the process and terminated
// when the last one goes.

#include "gpu/gl/GLContext.h"

#include "core/Log.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLFW/glfw3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace GLContext {
namespace {

int gEsRequested = -1;
int gHeadless = -1;
int gProbedMinor = -1;
bool gIsES = false;
std::string gVersion;
bool gReadbackOk = true;
bool gHeadlessNoticeShown = false;
PFNGLGETQUERYOBJECTUI64VEXTPROC gTimerQuery = nullptr;

int readFlag(const char* variable) {
    return detail::flagValueOn(std::getenv(variable)) ? 1 : 0;
}

bool hasExtension(const char* name) {
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension && std::strcmp(extension, name) == 0) {
            return true;
        }
    }
    return false;
}

// --- Replacements of desktop-only calls on an ES context -------------------

void GLAD_API_PTR esDrawBuffer(GLenum mode) {
    GLenum buffers[8];
    GLsizei count = 1;
    if (mode >= GL_COLOR_ATTACHMENT0 && mode <= GL_COLOR_ATTACHMENT0 + 7) {
        count = static_cast<GLsizei>(mode - GL_COLOR_ATTACHMENT0) + 1;
        for (GLsizei i = 0; i + 1 < count; ++i) {
            buffers[i] = GL_NONE;
        }
    }
    buffers[count - 1] = mode;
    glDrawBuffers(count, buffers);
}

void GLAD_API_PTR esClearDepth(GLdouble depth) {
    glClearDepthf(static_cast<GLfloat>(depth));
}

void GLAD_API_PTR esGetDoublev(GLenum name, GLdouble* out) {
    GLfloat scratch[16] = {};
    glGetFloatv(name, scratch);
    int count = 1;
    switch (name) {
    case GL_DEPTH_RANGE:
        count = 2;
        break;
    case GL_VIEWPORT:
    case GL_COLOR_CLEAR_VALUE:
    case GL_BLEND_COLOR:
    case GL_SCISSOR_BOX:
        count = 4;
        break;
    default:
        break;
    }
    for (int i = 0; i < count; ++i) {
        out[i] = scratch[i];
    }
}

void GLAD_API_PTR esPolygonMode(GLenum, GLenum) {}

void GLAD_API_PTR esGetQueryObjectui64v(GLuint id, GLenum name, GLuint64* out) {
    if (gTimerQuery) {
        gTimerQuery(id, name, out);
    } else if (out) {
        *out = 0;
    }
}

// glGetTexImage through a framebuffer of its own: each layer of the level is
// attached, read as RGBA (bytes, or floats for float and half types) and
// narrowed to the caller's channel count and type.
void GLAD_API_PTR esGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, void* pixels) {
    gReadbackOk = false;
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
    const bool layered = target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY;
    GLint layers = 1;
    if (layered) {
        glGetTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &layers);
    }
    const int channels = format == GL_RGBA ? 4 : format == GL_RGB ? 3 : format == GL_RG ? 2 : 1;
    const int channelBytes = type == GL_FLOAT ? 4 : type == GL_HALF_FLOAT ? 2 : 1;
    if (width <= 0 || height <= 0 || !pixels || layers < 1) {
        return;
    }
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    const size_t layerBytes = pixelCount * static_cast<size_t>(channels * channelBytes);
    auto* destination = static_cast<uint8_t*>(pixels);
    std::memset(destination, 0, layerBytes * static_cast<size_t>(layers));

    const GLenum bindingQuery = target == GL_TEXTURE_3D         ? GL_TEXTURE_BINDING_3D
                                : target == GL_TEXTURE_2D_ARRAY ? GL_TEXTURE_BINDING_2D_ARRAY
                                : target == GL_TEXTURE_2D       ? GL_TEXTURE_BINDING_2D
                                                                : GL_TEXTURE_BINDING_CUBE_MAP;
    GLint texture = 0;
    glGetIntegerv(bindingQuery, &texture);
    GLint savedReadFramebuffer = 0;
    GLint savedPackAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &savedReadFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &savedPackAlignment);
    // Drain pending errors so that the check after the read sees only its own.
    // A lost context keeps answering, so the drain is bounded.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const bool readFloats = type == GL_FLOAT || type == GL_HALF_FLOAT;
    const size_t scratchPixelBytes = readFloats ? 16 : 4;
    std::vector<uint8_t> scratch(pixelCount * scratchPixelBytes);

    bool complete = true;
    for (GLint layer = 0; layer < layers; ++layer) {
        if (layered) {
            glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, static_cast<GLuint>(texture), level,
                                      layer);
        } else {
            glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target, static_cast<GLuint>(texture),
                                   level);
        }
        if (glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            complete = false;
            break;
        }
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, width, height, GL_RGBA, readFloats ? GL_FLOAT : GL_UNSIGNED_BYTE, scratch.data());
        if (glGetError() != GL_NO_ERROR) {
            complete = false;
            break;
        }
        uint8_t* out = destination + layerBytes * static_cast<size_t>(layer);
        for (size_t p = 0; p < pixelCount; ++p) {
            const uint8_t* source = scratch.data() + p * scratchPixelBytes;
            if (type == GL_HALF_FLOAT) {
                for (int c = 0; c < channels; ++c) {
                    float value;
                    std::memcpy(&value, source + c * 4, 4);
                    const uint16_t half = detail::floatToHalf(value);
                    std::memcpy(out + (p * channels + c) * 2, &half, 2);
                }
            } else {
                const size_t bytes = static_cast<size_t>(channels * channelBytes);
                std::memcpy(out + p * bytes, source, bytes);
            }
        }
    }
    if (complete) {
        gReadbackOk = true;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, savedPackAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(savedReadFramebuffer));
    glDeleteFramebuffers(1, &framebuffer);
}

// --- The desktop minor-version probe ---------------------------------------

void setCreationApiWhenHeadless() {
    if (headless()) {
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
    }
}

void probeMinorVersion() {
    std::vector<int> candidates = {6, 5, 3, 1};
    const int forced = detail::forcedMinorVersion(std::getenv("KELMOR_GL_VERSION"));
    if (forced != 0) {
        candidates = {forced};
    }
    gProbedMinor = 1;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int candidate = candidates[i];
        // In the full list, 4.1 is the fallback and is not tried.
        if (candidates.size() > 1 && candidate == 1) {
            break;
        }
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, candidate);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        setCreationApiWhenHeadless();
        GLFWerrorfun previous = glfwSetErrorCallback(nullptr);
        GLFWwindow* window = glfwCreateWindow(16, 16, "", nullptr, nullptr);
        glfwSetErrorCallback(previous);
        if (window) {
            glfwDestroyWindow(window);
            gProbedMinor = candidate;
            break;
        }
    }
    glfwDefaultWindowHints();
    Log::print(0, "LogInit", "OpenGL: asking for 4.%d core", gProbedMinor);
}

// --- EGL display shared by the headless contexts ---------------------------

int gHeadlessDisplayUsers = 0;

} // namespace

bool detail::flagValueOn(const char* value) {
    return value && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

int detail::forcedMinorVersion(const char* value) {
    if (!value || value[0] != '4' || value[1] != '.' || value[2] < '1' || value[2] > '6') {
        return 0;
    }
    return value[2] - '0';
}

uint16_t detail::floatToHalf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = static_cast<uint16_t>((bits >> 16) & 0x8000u);
    const uint32_t exponent = (bits >> 23) & 0xffu;
    const uint32_t mantissa = bits & 0x7fffffu;
    if (exponent == 255) {
        return static_cast<uint16_t>(sign | (mantissa ? 0x7e00u : 0x7c00u));
    }
    if (exponent > 142) {
        return static_cast<uint16_t>(sign | 0x7c00u);
    }
    if (exponent >= 113) {
        uint32_t half = ((exponent - 112) << 10) | (mantissa >> 13);
        half += (mantissa >> 12) & 1u; // a carry moves into the exponent
        return static_cast<uint16_t>(sign | half);
    }
    if (exponent >= 102) {
        const uint32_t full = mantissa | 0x800000u;
        const uint32_t shift = 126 - exponent;
        uint32_t half = full >> shift;
        half += (full >> (shift - 1)) & 1u;
        return static_cast<uint16_t>(sign | half);
    }
    return sign;
}

bool esRequested() {
    if (gEsRequested < 0) {
        gEsRequested = readFlag("KELMOR_GLES");
    }
    return gEsRequested == 1;
}

void setESRequested(bool requested) {
    gEsRequested = requested ? 1 : 0;
}

bool headless() {
    if (gHeadless < 0) {
        gHeadless = readFlag("KELMOR_HEADLESS");
    }
    return gHeadless == 1;
}

void setHeadless(bool on) {
    gHeadless = on ? 1 : 0;
}

int initWindowSystem() {
    if (headless()) {
#ifdef GLFW_PLATFORM_NULL
        glfwInitHint(GLFW_PLATFORM, GLFW_PLATFORM_NULL);
#endif
        if (!gHeadlessNoticeShown) {
            gHeadlessNoticeShown = true;
            Log::print(0, "LogInit",
                       "No screen: drawing into an EGL pbuffer (headless; KELMOR_HEADLESS=0 turns it off)");
        }
    }
    return glfwInit();
}

void applyHeadlessHint() {
    setCreationApiWhenHeadless();
}

void applyWindowHints() {
    if (esRequested()) {
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 2);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_ANY_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_FALSE);
        const char* egl = std::getenv("KELMOR_GLES_EGL");
        if (egl && std::strcmp(egl, "1") == 0) {
            glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
        }
    } else {
        if (gProbedMinor < 0) {
            probeMinorVersion();
        }
        glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, gProbedMinor);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    }
    setCreationApiWhenHeadless();
}

bool loadFunctions(Loader loader) {
    if (!loader || !gladLoadGL(loader)) {
        return false;
    }
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    gVersion = version ? version : "";
    const bool es = gVersion.size() >= 9 && gVersion.compare(0, 9, "OpenGL ES") == 0;
    if (!es) {
        gIsES = false;
        return !esRequested();
    }
    gIsES = true;

    // glad's desktop loader stops at desktop 3.2 here, which leaves empty not
    // only the names below but every ES 3.x call that desktop GL gained later
    // (glTexStorage2D, glDispatchCompute, glInvalidateFramebuffer, ...): a
    // call through one of them would jump to null. glad's ES loader fills
    // them all, under the same names.
    gladLoadGLES2(loader);

#define KELMOR_LOAD_IF_EMPTY(name)                                                                                     \
    if (!glad_##name) {                                                                                                \
        glad_##name = reinterpret_cast<decltype(glad_##name)>(loader(#name));                                          \
    }
    KELMOR_LOAD_IF_EMPTY(glVertexAttribDivisor)
    KELMOR_LOAD_IF_EMPTY(glGenSamplers)
    KELMOR_LOAD_IF_EMPTY(glDeleteSamplers)
    KELMOR_LOAD_IF_EMPTY(glIsSampler)
    KELMOR_LOAD_IF_EMPTY(glBindSampler)
    KELMOR_LOAD_IF_EMPTY(glSamplerParameteri)
    KELMOR_LOAD_IF_EMPTY(glSamplerParameteriv)
    KELMOR_LOAD_IF_EMPTY(glSamplerParameterf)
    KELMOR_LOAD_IF_EMPTY(glSamplerParameterfv)
    KELMOR_LOAD_IF_EMPTY(glGetSamplerParameteriv)
    KELMOR_LOAD_IF_EMPTY(glGetSamplerParameterfv)
    KELMOR_LOAD_IF_EMPTY(glProgramBinary)
    KELMOR_LOAD_IF_EMPTY(glGetProgramBinary)
    KELMOR_LOAD_IF_EMPTY(glProgramParameteri)
    KELMOR_LOAD_IF_EMPTY(glClearDepthf)
    KELMOR_LOAD_IF_EMPTY(glDepthRangef)
    KELMOR_LOAD_IF_EMPTY(glMinSampleShading)
    KELMOR_LOAD_IF_EMPTY(glBlendEquationi)
    KELMOR_LOAD_IF_EMPTY(glBlendEquationSeparatei)
    KELMOR_LOAD_IF_EMPTY(glBlendFunci)
    KELMOR_LOAD_IF_EMPTY(glBlendFuncSeparatei)
    KELMOR_LOAD_IF_EMPTY(glDrawArraysIndirect)
    KELMOR_LOAD_IF_EMPTY(glDrawElementsIndirect)
    KELMOR_LOAD_IF_EMPTY(glPatchParameteri)
    KELMOR_LOAD_IF_EMPTY(glGenTransformFeedbacks)
    KELMOR_LOAD_IF_EMPTY(glBindTransformFeedback)
    KELMOR_LOAD_IF_EMPTY(glDeleteTransformFeedbacks)
    KELMOR_LOAD_IF_EMPTY(glPauseTransformFeedback)
    KELMOR_LOAD_IF_EMPTY(glResumeTransformFeedback)
    KELMOR_LOAD_IF_EMPTY(glGetShaderPrecisionFormat)
    KELMOR_LOAD_IF_EMPTY(glReleaseShaderCompiler)
#undef KELMOR_LOAD_IF_EMPTY

    glad_glDrawBuffer = esDrawBuffer;
    if (glad_glClearDepthf) {
        glad_glClearDepth = esClearDepth;
    }
    glad_glGetDoublev = esGetDoublev;
    glad_glPolygonMode = esPolygonMode;
    glad_glGetTexImage = esGetTexImage;

    gTimerQuery = nullptr;
    if (hasExtension("GL_EXT_disjoint_timer_query")) {
        gTimerQuery = reinterpret_cast<PFNGLGETQUERYOBJECTUI64VEXTPROC>(loader("glGetQueryObjectui64vEXT"));
    }
    glad_glGetQueryObjectui64v = esGetQueryObjectui64v;
    return true;
}

bool isES() {
    return gIsES;
}

std::string versionString() {
    return gVersion;
}

void* currentHandle() {
    if (EGLContext context = eglGetCurrentContext(); context != EGL_NO_CONTEXT) {
        return context;
    }
    // A window system context made without EGL; quiet when GLFW is not started.
    GLFWerrorfun previous = glfwSetErrorCallback(nullptr);
    GLFWwindow* window = glfwGetCurrentContext();
    glfwSetErrorCallback(previous);
    return window;
}

bool textureReadbackOk() {
    return gIsES ? gReadbackOk : true;
}

const std::vector<EsSupportRow>& esSupportTable() {
    static const std::vector<EsSupportRow> table = {
        {"GLSL 4.10 core shaders",
         "GLSL ES 3.20: no implicit int-to-float conversions, precision qualifiers, no double, no noperspective",
         "every shader is given \"#version 320 es\", highp precision for every type and KELMOR_GLES 1 "
         "(ShaderCache::adapt); a shader that does not compile as ES is said in the log by name"},
        {"glDrawBuffer", "glDrawBuffers only", "a colour attachment is put in its own slot of glDrawBuffers"},
        {"glClearDepth (double)", "glClearDepthf", "glClearDepthf"},
        {"glGetDoublev", "glGetFloatv", "read as floats"},
        {"glGetTexImage", "none: a texture is read through a framebuffer",
         "read with glReadPixels from a framebuffer of its own (RGBA8 and float targets)"},
        {"glPolygonMode (wireframe)", "none (GL_NV_polygon_mode on some drivers)",
         "Wireframe view shows filled triangles"},
        {"GL_TIME_ELAPSED queries", "GL_EXT_disjoint_timer_query, often missing",
         "the GPU profiler shows 0 ms where the driver has no timer"},
        {"GL_TEXTURE_CUBE_MAP_SEAMLESS", "always seamless", "not asked for"},
        {"glDrawElementsInstancedBaseInstance (GL_ARB_base_instance)", "GL_EXT_base_instance, often missing",
         "the instanced draws take their slower path (one buffer offset per draw)"},
        {"RGB16F / RGB32F render targets", "not colour-renderable (RGBA16F, R11F_G11F_B10F are)",
         "Mobile path: lighting targets stay RGBA16F; screen-space GI and reflections are off"},
        {"Volumetric clouds, screen-space GI and reflections, GTAO, TAA, motion blur",
         "possible, too costly on a phone", "Mobile path: off (the Low preset with no effects)"},
        {"Program binaries in the shader cache", "glProgramBinary exists; the formats differ per driver",
         "cached per driver as on the desktop"},
        {"GPU driver crash reports, GL debug output", "GL_KHR_debug (ES 3.2 core)", "the same"},
    };
    return table;
}

std::string esReport() {
    std::string report = "OpenGL ES ";
    report += gIsES ? "context: " : "not in use: ";
    report += gVersion.empty() ? "(no context yet)" : gVersion;
    if (!gIsES) {
        return report;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    report += " / ";
    report += renderer ? renderer : "";
    report += "; timer queries: ";
    report += gTimerQuery ? "yes" : "no";
    report += "; base instance: ";
    report += hasExtension("GL_EXT_base_instance") ? "yes" : "no";
    const bool floatTargets = hasExtension("GL_EXT_color_buffer_float") ||
                              (gVersion.size() > 12 && gVersion.compare(0, 13, "OpenGL ES 3.2") == 0);
    report += "; float targets: ";
    report += floatTargets ? "yes" : "no";
    report += "; " + std::to_string(esSupportTable().size()) +
              " differences from the desktop path worked round (Docs/Platforms.md)";
    return report;
}

// --- HeadlessContext --------------------------------------------------------

namespace {

std::string eglErrorText(const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (EGL error 0x%04x)", what, static_cast<unsigned>(eglGetError()));
    return text;
}

} // namespace

HeadlessContext::~HeadlessContext() {
    destroy();
}

bool HeadlessContext::create(const HeadlessDesc& desc, std::string& error) {
    destroy();
    if (desc.width < 1 || desc.height < 1) {
        error = "headless context: the framebuffer size must be positive";
        return false;
    }
    EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) {
        error = eglErrorText("eglGetPlatformDisplay (surfaceless)");
        return false;
    }
    if (!eglInitialize(display, nullptr, nullptr)) {
        error = eglErrorText("eglInitialize");
        return false;
    }
    ++gHeadlessDisplayUsers;
    display_ = display;

    if (!eglBindAPI(desc.es ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) {
        error = eglErrorText("eglBindAPI");
        destroy();
        return false;
    }
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_STENCIL_SIZE,
                                       8,
                                       EGL_RENDERABLE_TYPE,
                                       desc.es ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &configCount) || configCount < 1) {
        error = eglErrorText("eglChooseConfig");
        destroy();
        return false;
    }
    config_ = config;

    std::vector<EGLint> contextAttributes;
    if (desc.es) {
        contextAttributes = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 2, EGL_NONE};
    } else {
        contextAttributes = {EGL_CONTEXT_MAJOR_VERSION,
                             desc.majorVersion,
                             EGL_CONTEXT_MINOR_VERSION,
                             desc.minorVersion,
                             EGL_CONTEXT_OPENGL_PROFILE_MASK,
                             EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                             EGL_CONTEXT_OPENGL_FORWARD_COMPATIBLE,
                             EGL_TRUE,
                             EGL_NONE};
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes.data());
    if (context == EGL_NO_CONTEXT) {
        error = eglErrorText("eglCreateContext");
        destroy();
        return false;
    }
    context_ = context;
    if (!resize(desc.width, desc.height, error)) {
        destroy();
        return false;
    }
    return true;
}

bool HeadlessContext::resize(int width, int height, std::string& error) {
    if (!context_) {
        error = "headless context: not created";
        return false;
    }
    if (width < 1 || height < 1) {
        error = "headless context: the framebuffer size must be positive";
        return false;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display_, config_, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        error = eglErrorText("eglCreatePbufferSurface");
        return false;
    }
    if (!eglMakeCurrent(display_, surface, surface, context_)) {
        error = eglErrorText("eglMakeCurrent");
        eglDestroySurface(display_, surface);
        return false;
    }
    if (surface_) {
        eglDestroySurface(display_, surface_);
    }
    surface_ = surface;
    width_ = width;
    height_ = height;
    return true;
}

bool HeadlessContext::makeCurrent() {
    return context_ && eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

void HeadlessContext::destroy() {
    if (!display_) {
        return;
    }
    if (eglGetCurrentContext() == context_ && context_) {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (surface_) {
        eglDestroySurface(display_, surface_);
    }
    if (context_) {
        eglDestroyContext(display_, context_);
    }
    if (--gHeadlessDisplayUsers == 0) {
        eglTerminate(display_);
        eglReleaseThread();
    }
    display_ = config_ = context_ = surface_ = nullptr;
    width_ = height_ = 0;
}

Proc HeadlessContext::procAddress(const char* name) {
    return reinterpret_cast<Proc>(eglGetProcAddress(name));
}

} // namespace GLContext
