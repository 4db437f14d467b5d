#include "GLTestSupport.h"

#include <glad/gl.h>

#include <cstring>

namespace {

// Draws one triangle covering the left half of the framebuffer in `color`,
// with the shading language of the context.
void drawLeftTriangle(bool es, const float color[3]) {
    const std::string header = es ? "#version 320 es\nprecision highp float;\n" : "#version 410 core\n";
    const std::string vertex = header + R"(
        void main() {
            vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(0.0, -1.0), vec2(-1.0, 3.0));
            gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
        })";
    const std::string fragment = header + R"(
        uniform vec3 uColor;
        out vec4 oColor;
        void main() { oColor = vec4(uColor, 1.0); })";
    GLuint program = TestSupport::buildTestProgram(vertex, fragment);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glUseProgram(program);
    glUniform3fv(glGetUniformLocation(program, "uColor"), 1, color);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
}

void expectPixel(const TestSupport::Image& image, int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t* p = image.at(x, y);
    EXPECT_EQ(p[0], r) << x << "," << y;
    EXPECT_EQ(p[1], g) << x << "," << y;
    EXPECT_EQ(p[2], b) << x << "," << y;
}

TEST_F(GLTest, DesktopCoreContextDrawsAndReadsBack) {
    EXPECT_EQ(GLContext::versionString().rfind("4.5", 0), 0u) << GLContext::versionString();
    EXPECT_EQ(GLContext::esReport(), "OpenGL ES not in use: " + GLContext::versionString());
    EXPECT_TRUE(GLContext::textureReadbackOk());
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const float red[3] = {1.0f, 0.0f, 0.0f};
    drawLeftTriangle(false, red);
    const TestSupport::Image image = readFramebuffer();
    ASSERT_EQ(image.width, 256);
    expectPixel(image, 10, 128, 255, 0, 0); // left half
    expectPixel(image, 200, 128, 0, 0, 255); // right half keeps the clear colour
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(GLESTest, EsContextDrawsAndReadsBack) {
    EXPECT_EQ(GLContext::versionString().rfind("OpenGL ES 3.2", 0), 0u) << GLContext::versionString();
    const std::string report = GLContext::esReport();
    EXPECT_EQ(report.rfind("OpenGL ES context: " + GLContext::versionString() + " / ", 0), 0u) << report;
    EXPECT_NE(report.find("; float targets: yes; 13 differences from the desktop path worked round "
                          "(Docs/Platforms.md)"),
              std::string::npos)
        << report;
    resizeFramebuffer(64, 32);
    glViewport(0, 0, 64, 32);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const float white[3] = {1.0f, 1.0f, 1.0f};
    drawLeftTriangle(true, white);
    const TestSupport::Image image = readFramebuffer();
    ASSERT_EQ(image.width, 64);
    ASSERT_EQ(image.height, 32);
    expectPixel(image, 2, 16, 255, 255, 255);
    expectPixel(image, 60, 16, 0, 255, 0);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(GLESTest, EsEntryPointsGladLeavesEmptyAreLoaded) {
    EXPECT_NE(glad_glVertexAttribDivisor, nullptr);
    EXPECT_NE(glad_glGenSamplers, nullptr);
    EXPECT_NE(glad_glProgramBinary, nullptr);
    EXPECT_NE(glad_glClearDepthf, nullptr);
    EXPECT_NE(glad_glBlendFunci, nullptr);
    EXPECT_NE(glad_glDrawElementsIndirect, nullptr);
    // ES 3.x calls that desktop GL only gained after 3.2.
    EXPECT_NE(glad_glTexStorage2D, nullptr);
    EXPECT_NE(glad_glDispatchCompute, nullptr);
    EXPECT_NE(glad_glInvalidateFramebuffer, nullptr);
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    EXPECT_TRUE(glIsSampler(sampler));
    glDeleteSamplers(1, &sampler);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(GLESTest, DrawBufferPutsTheAttachmentInItsOwnSlot) {
    GLuint framebuffer = 0;
    GLuint textures[3] = {};
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenTextures(3, textures);
    for (int i = 0; i < 3; ++i) {
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + i, GL_TEXTURE_2D, textures[i], 0);
    }
    glDrawBuffer(GL_COLOR_ATTACHMENT2);
    GLint buffers[3] = {};
    for (int i = 0; i < 3; ++i) {
        glGetIntegerv(GL_DRAW_BUFFER0 + i, &buffers[i]);
    }
    EXPECT_EQ(buffers[0], GL_NONE);
    EXPECT_EQ(buffers[1], GL_NONE);
    EXPECT_EQ(buffers[2], GL_COLOR_ATTACHMENT2);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDrawBuffer(GL_BACK);
    GLint back = 0;
    glGetIntegerv(GL_DRAW_BUFFER0, &back);
    EXPECT_EQ(back, GL_BACK);
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(3, textures);
}

TEST_F(GLESTest, DoubleQueriesAndDepthClearGoThroughFloats) {
    glViewport(1, 2, 30, 40);
    double values[5] = {-1, -1, -1, -1, -1};
    glGetDoublev(GL_VIEWPORT, values);
    EXPECT_EQ(values[0], 1.0);
    EXPECT_EQ(values[3], 40.0);
    EXPECT_EQ(values[4], -1.0);
    double range[3] = {-1, -1, -1};
    glDepthRangef(0.25f, 0.75f);
    glGetDoublev(GL_DEPTH_RANGE, range);
    EXPECT_EQ(range[0], 0.25);
    EXPECT_EQ(range[1], 0.75);
    EXPECT_EQ(range[2], -1.0);
    double lineWidth[2] = {-1, -1};
    glGetDoublev(GL_LINE_WIDTH, lineWidth);
    EXPECT_EQ(lineWidth[0], 1.0);
    EXPECT_EQ(lineWidth[1], -1.0);

    glClearDepth(0.5);
    float clearDepth = 0;
    glGetFloatv(GL_DEPTH_CLEAR_VALUE, &clearDepth);
    EXPECT_EQ(clearDepth, 0.5f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); // no such call on ES: nothing happens
    GLuint64 elapsed = 7;
    glGetQueryObjectui64v(0, GL_QUERY_RESULT, &elapsed); // without the extension: 0
    if (GLContext::esReport().find("timer queries: no") != std::string::npos) {
        EXPECT_EQ(elapsed, 0u);
    }
    glGetError(); // a forwarded query on id 0 may raise an error; nothing else should
    EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

GLuint makeTexture(GLenum target, GLenum internalFormat, int width, int height, int depth, GLenum format, GLenum type,
                   const void* data) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(target, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (target == GL_TEXTURE_2D) {
        glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, data);
    } else {
        glTexImage3D(target, 0, internalFormat, width, height, depth, 0, format, type, data);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

TEST_F(GLESTest, TextureReadBackThroughAFramebuffer) {
    // RGB bytes: three bytes a pixel, nothing written past the level.
    const uint8_t rgba[2 * 2 * 4] = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255};
    GLuint rgbaTexture = makeTexture(GL_TEXTURE_2D, GL_RGBA8, 2, 2, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    uint8_t rgb[2 * 2 * 3 + 1];
    std::memset(rgb, 0xEE, sizeof rgb);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    EXPECT_TRUE(GLContext::textureReadbackOk());
    const uint8_t expectedRgb[12] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    EXPECT_EQ(std::memcmp(rgb, expectedRgb, 12), 0);
    EXPECT_EQ(rgb[12], 0xEE);

    // Floats read as RG halves: two halves a pixel.
    const float values[2 * 4] = {1.0f, 65504.0f, 0.0f, 1.0f, 65520.0f, -2.0f, 0.0f, 1.0f};
    GLuint floatTexture = makeTexture(GL_TEXTURE_2D, GL_RGBA32F, 2, 1, 1, GL_RGBA, GL_FLOAT, values);
    uint16_t halves[2 * 2 + 1];
    std::memset(halves, 0xEE, sizeof halves);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RG, GL_HALF_FLOAT, halves);
    EXPECT_TRUE(GLContext::textureReadbackOk());
    EXPECT_EQ(halves[0], 0x3C00);
    EXPECT_EQ(halves[1], 0x7BFF);
    EXPECT_EQ(halves[2], 0x7C00);
    EXPECT_EQ(halves[3], 0xC000);
    EXPECT_EQ(halves[4], 0xEEEE);

    // Every layer of an array texture, one after the other.
    const uint8_t layers[2 * 1 * 1 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
    GLuint arrayTexture = makeTexture(GL_TEXTURE_2D_ARRAY, GL_RGBA8, 1, 1, 2, GL_RGBA, GL_UNSIGNED_BYTE, layers);
    uint8_t layerBytes[8] = {};
    glGetTexImage(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA, GL_UNSIGNED_BYTE, layerBytes);
    EXPECT_TRUE(GLContext::textureReadbackOk());
    EXPECT_EQ(std::memcmp(layerBytes, layers, 8), 0);

    // A depth texture cannot be a colour attachment: zeroed, and reported.
    GLuint depthTexture =
        makeTexture(GL_TEXTURE_2D, GL_DEPTH_COMPONENT32F, 2, 2, 1, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    float depth[4] = {9, 9, 9, 9};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth);
    EXPECT_FALSE(GLContext::textureReadbackOk());
    EXPECT_EQ(depth[0], 0.0f);
    EXPECT_EQ(depth[3], 0.0f);

    // The read-back leaves the read framebuffer and the pack alignment alone.
    GLint readFramebuffer = -1;
    GLint packAlignment = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    EXPECT_EQ(readFramebuffer, 0);
    EXPECT_EQ(packAlignment, 4);

    glBindTexture(GL_TEXTURE_2D, rgbaTexture);
    uint8_t again[2 * 2 * 4] = {};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, again);
    EXPECT_EQ(std::memcmp(again, rgba, sizeof again), 0);
    EXPECT_TRUE(GLContext::textureReadbackOk());
    GLuint textures[4] = {rgbaTexture, floatTexture, arrayTexture, depthTexture};
    glDeleteTextures(4, textures);
}

} // namespace
