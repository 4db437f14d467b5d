// The start-up splash on the OpenGL window.
//
// The splash is the first picture the hidden main window ever shows: `show`
// paints it into both buffers before the window appears, so no frame of
// undefined content is ever presented, then notes the time. Display changes
// during the application's start repaint it (`refresh`); `holdUntilReady`
// keeps it up for a minimum time, polling events so the window stays
// responsive, and ends it. States: inactive -> show -> active -> hold ->
// inactive; a failed start never holds, which only allows repaints.
//
// Every painting is self-contained: it builds the program, the vertex array,
// the buffer and one texture per picture, draws, and deletes them all again,
// leaving blending off and the bindings at 0. The bitmaps are rebuilt (and the
// font file read) on every painting; the splash is painted a handful of times.

#include "gpu/display/Splash.h"

#include "gpu/gl/GLProgram.h"

#include <glad/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>

namespace Splash {
namespace {

const char* const kText = "Powered By Kelmor Engine";

const char* const kVertexSource = R"(#version 410 core
layout(location = 0) in vec4 aVertex;
out vec2 vUV;
void main() {
    vUV = aVertex.zw;
    gl_Position = vec4(aVertex.xy, 0.0, 1.0);
}
)";

const char* const kFragmentSource = R"(#version 410 core
in vec2 vUV;
uniform sampler2D uCoverage;
out vec4 oColor;
void main() {
    oColor = vec4(1.0, 1.0, 1.0, texture(uCoverage, vUV).r);
}
)";

struct State {
    GLFWwindow* window = nullptr;
    std::string fontPath;
    bool active = false;
    double shownAt = 0.0; ///< GLFW time, seconds
};

State& state() {
    static State instance;
    return instance;
}

// Draws one coverage bitmap as a quad whose top left corner is (left, top)
// pixels from the framebuffer's top left corner.
void drawPicture(const std::vector<unsigned char>& bitmap, int bitmapWidth, int bitmapHeight, float left, float top,
                 int framebufferWidth, int framebufferHeight) {
    const GLuint texture = uploadCoverage(bitmap, bitmapWidth, bitmapHeight);
    const float w = static_cast<float>(framebufferWidth);
    const float h = static_cast<float>(framebufferHeight);
    const float x0 = left / w * 2.0f - 1.0f;
    const float x1 = (left + static_cast<float>(bitmapWidth)) / w * 2.0f - 1.0f;
    const float y0 = 1.0f - top / h * 2.0f;
    const float y1 = 1.0f - (top + static_cast<float>(bitmapHeight)) / h * 2.0f;
    const float vertices[6][4] = {
        {x0, y0, 0.0f, 0.0f}, {x1, y0, 1.0f, 0.0f}, {x1, y1, 1.0f, 1.0f},
        {x0, y0, 0.0f, 0.0f}, {x1, y1, 1.0f, 1.0f}, {x0, y1, 0.0f, 1.0f},
    };
    static_assert(sizeof(vertices) == 96);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STREAM_DRAW);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDeleteTextures(1, &texture);
}

void paintAndSwapTwice(GLFWwindow* window) {
    for (int i = 0; i < 2; ++i) {
        draw(window);
        glfwSwapBuffers(window);
    }
}

void sleepMilliseconds(long milliseconds) {
    timespec left = {0, milliseconds * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

} // namespace

unsigned uploadCoverage(const std::vector<unsigned char>& bitmap, int width, int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, bitmap.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

void drawInto(int width, int height, const std::string& fontPath) {
    if (width <= 0 || height <= 0) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    const GLuint program = GL::buildProgram(kVertexSource, kFragmentSource, "Splash");
    if (program == 0) {
        return;
    }
    GLuint vertexArray = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &buffer);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "uCoverage"), 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    const int logoRequest = std::clamp(static_cast<int>(height * 0.17), 48, 512);
    int logoWidth = 0;
    int logoHeight = 0;
    const std::vector<unsigned char> logo = rasterizeLogo(logoRequest, logoWidth, logoHeight);
    const int pixelHeight = std::clamp(static_cast<int>(height * 0.034), 14, 96);
    int textWidth = 0;
    int textHeight = 0;
    const std::vector<unsigned char> text = rasterizeText(kText, fontPath, pixelHeight, textWidth, textHeight);

    const float gap = static_cast<float>(pixelHeight) * 1.1f;
    float blockHeight = static_cast<float>(logoHeight);
    if (textWidth >= 1) {
        blockHeight += static_cast<float>(textHeight) + gap;
    }
    const float logoTop = std::floor((static_cast<float>(height) - blockHeight) * 0.5f);
    const float logoLeft = std::floor(static_cast<float>(width - logoWidth) * 0.5f);
    drawPicture(logo, logoWidth, logoHeight, logoLeft, logoTop, width, height);
    if (textWidth >= 1) {
        const float textTop = logoTop + static_cast<float>(logoHeight) + gap;
        const float textLeft = std::floor(static_cast<float>(width - textWidth) * 0.5f);
        drawPicture(text, textWidth, textHeight, textLeft, textTop, width, height);
    }

    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &vertexArray);
    glDeleteProgram(program);
}

void draw(GLFWwindow* window) {
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    drawInto(width, height, state().fontPath);
}

void show(GLFWwindow* window, const std::string& fontPath) {
    if (!window) {
        return;
    }
    State& s = state();
    s.window = window;
    s.fontPath = fontPath;
    s.active = true;
    paintAndSwapTwice(window);
    glfwShowWindow(window);
    paintAndSwapTwice(window);
    glfwPollEvents();
    s.shownAt = glfwGetTime();
}

void refresh(GLFWwindow* window) {
    const State& s = state();
    if (s.active && window == s.window) {
        paintAndSwapTwice(window);
    }
}

void holdUntilReady(GLFWwindow* window, float minSeconds) {
    State& s = state();
    if (!s.active || window != s.window) {
        return;
    }
    while (minSeconds > glfwGetTime() - s.shownAt && !glfwWindowShouldClose(window)) {
        glfwPollEvents();
        sleepMilliseconds(10);
    }
    s.active = false;
}

} // namespace Splash
