#include "TextureGLTestSupport.h"

#include "core/Log.h"
#include "files/media/Picture.h"
#include "assets/Assets.h"
#include "gpu/gl/GLTextures.h"
#include "assets/texture/TextureStreaming.h"

#include <glad/gl.h>

#include <string>
#include <vector>

namespace TextureTest {

void release(uint32_t texture) {
    TextureStreaming::forget(texture);
    GL::forgetTexture(texture);
    glDeleteTextures(1, &texture);
}

TestSupport::Image drawTextured(uint32_t texture, int size) {
    static const char* vertex = R"(#version 410 core
        out vec2 uv;
        void main() {
            vec2 corners[4] = vec2[4](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 1.0));
            uv = corners[gl_VertexID];
            gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
        })";
    static const char* fragment = R"(#version 410 core
        uniform sampler2D picture;
        in vec2 uv;
        out vec4 colour;
        void main() { colour = texture(picture, uv); })";
    GLuint program = TestSupport::buildTestProgram(vertex, fragment);
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUniform1i(glGetUniformLocation(program, "picture"), 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, size, size);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    glDeleteProgram(program);
    return TestSupport::readPixels(0, 0, size, size);
}

void ContentRootTest::SetUp() {
    GLTest::SetUp();
    previousRoot_ = Assets::contentRoot();
    Assets::setContentRoot(dir_.path().string());
    Log::clear();
}

void ContentRootTest::TearDown() {
    Assets::setContentRoot(previousRoot_);
    GLTest::TearDown();
}

void ContentRootTest::writePicture(const std::string& name, uint8_t r, uint8_t g, uint8_t b, uint8_t a, int width,
                                   int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    const std::filesystem::path path = dir_.path() / name;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(Picture::writePng(path.string(), width, height, 4, pixels.data(), false));
}

int ContentRootTest::logged(const std::string& message) {
    int count = 0;
    for (const Log::Entry& entry : Log::snapshot())
        count += entry.message == message ? 1 : 0;
    return count;
}

} // namespace TextureTest
