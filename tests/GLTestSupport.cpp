#include "GLTestSupport.h"

#include <glad/gl.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace TestSupport {

uint32_t buildTestProgram(const std::string& vertex, const std::string& fragment) {
    auto compile = [](GLenum type, const std::string& source) {
        GLuint shader = glCreateShader(type);
        const char* text = source.c_str();
        glShaderSource(shader, 1, &text, nullptr);
        glCompileShader(shader);
        GLint ok = 0;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        EXPECT_TRUE(ok) << source;
        return shader;
    };
    GLuint program = glCreateProgram();
    GLuint vs = compile(GL_VERTEX_SHADER, vertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    return program;
}

Image readPixels(int x, int y, int width, int height) {
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(static_cast<size_t>(width) * height * 4);
    std::vector<uint8_t> rows(image.rgba.size());
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int row = 0; row < height; ++row) {
        std::memcpy(image.rgba.data() + row * stride, rows.data() + (height - 1 - row) * stride, stride);
    }
    return image;
}

bool loadPng(const std::string& path, Image& image) {
    int channels = 0;
    unsigned char* pixels = stbi_load(path.c_str(), &image.width, &image.height, &channels, 4);
    if (!pixels) {
        return false;
    }
    image.rgba.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height * 4);
    stbi_image_free(pixels);
    return true;
}

bool savePng(const std::string& path, const Image& image) {
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}

::testing::AssertionResult matchesReference(const Image& image, const std::string& area, const std::string& name,
                                            int tolerance) {
    const std::string path = std::string(KELMOR_SOURCE_DIR) + "/tests/" + area + "/data/" + name;
    const char* update = std::getenv("KELMOR_UPDATE_REFERENCES");
    if (update && std::strcmp(update, "1") == 0) {
        if (!savePng(path, image)) {
            return ::testing::AssertionFailure() << "could not write the reference " << path;
        }
        return ::testing::AssertionSuccess() << "wrote " << path;
    }
    Image reference;
    if (!loadPng(path, reference)) {
        savePng(name + ".actual.png", image);
        return ::testing::AssertionFailure() << "no reference " << path << " (KELMOR_UPDATE_REFERENCES=1 writes it)";
    }
    if (reference.width != image.width || reference.height != image.height) {
        savePng(name + ".actual.png", image);
        return ::testing::AssertionFailure() << name << ": got " << image.width << "x" << image.height
                                             << ", the reference is " << reference.width << "x" << reference.height;
    }
    int bad = 0;
    int firstX = -1;
    int firstY = -1;
    int worst = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            int difference = 0;
            for (int c = 0; c < 4; ++c) {
                difference = std::max(difference, std::abs(int(image.at(x, y)[c]) - int(reference.at(x, y)[c])));
            }
            if (difference > tolerance) {
                if (bad++ == 0) {
                    firstX = x;
                    firstY = y;
                }
                worst = std::max(worst, difference);
            }
        }
    }
    if (bad > 0) {
        savePng(name + ".actual.png", image);
        return ::testing::AssertionFailure()
               << name << ": " << bad << " pixels differ by more than " << tolerance << " (worst " << worst
               << ", first at " << firstX << "," << firstY << "); wrote " << name << ".actual.png";
    }
    return ::testing::AssertionSuccess();
}

} // namespace TestSupport

namespace {

// The GL driver stays loaded for the whole test program: ending the last EGL
// display unloads it, and its thread-local storage then leaves a stale entry
// that crashes the leak checker. A one-pixel context that is never destroyed
// keeps the display alive; the test main runs the leak check before exit.
// (volatile: the pointer must stay in memory, where the leak checker finds it)
void keepDriverLoaded() {
    static GLContext::HeadlessContext* volatile keeper = [] {
        auto* context = new GLContext::HeadlessContext;
        GLContext::HeadlessDesc desc;
        desc.width = 1;
        desc.height = 1;
        std::string error;
        context->create(desc, error); // a failure shows again in the test's own create
        return context;
    }();
    (void)keeper;
}

} // namespace

void GLTest::SetUp() {
    keepDriverLoaded();
    GLContext::HeadlessDesc desc;
    desc.es = es_;
    desc.width = width_;
    desc.height = height_;
    std::string error;
    ASSERT_TRUE(context_.create(desc, error)) << error;
    GLContext::setESRequested(es_);
    ASSERT_TRUE(GLContext::loadFunctions(GLContext::HeadlessContext::procAddress));
    ASSERT_EQ(GLContext::isES(), es_);
    glViewport(0, 0, width_, height_);
}

void GLTest::TearDown() {
    context_.destroy();
}

TestSupport::Image GLTest::readFramebuffer() {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return TestSupport::readPixels(0, 0, context_.width(), context_.height());
}

void GLTest::resizeFramebuffer(int width, int height) {
    std::string error;
    ASSERT_TRUE(context_.resize(width, height, error)) << error;
}
