#pragma once
/// Program tests: shared sources and a fixture with a fresh shader start-up
/// and a cache folder of its own per test, on desktop GL and on ES.

#include "gpu/gl/GLProgram.h"
#include "gpu/gl/ProgramCache.h"
#include "gpu/gl/ShaderStart.h"

#include "GLTestSupport.h"
#include "TestSupport.h"
#include "core/Log.h"

#include <glad/gl.h>

#include <filesystem>

#include <array>

namespace ProgramTests {

inline const char* kVertex = R"(
out vec2 vUV;
void main() {
    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexID], 0.0, 1.0);
    vUV = corners[gl_VertexID];
})";

inline const char* kFragment = R"(
uniform vec3 uColor = vec3(0.25, 0.5, 1.0);
uniform float uScale = 1.0;
out vec4 oColor;
void main() { oColor = vec4(uColor * uScale, 1.0); })";

inline bool logged(const std::string& start) {
    for (const Log::Entry& e : Log::snapshot()) {
        if (e.message.compare(0, start.size(), start) == 0) {
            return true;
        }
    }
    return false;
}

// Each test gets a fresh start-up and its own cache folder.
template <class Base> class ProgramFixture : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        setenv("KELMOR_SHADER_CACHE_DIR", dir_.path().c_str(), 1);
        Log::clear();
        GL::startShaders();
    }
    void TearDown() override {
        unsetenv("KELMOR_SHADER_CACHE_DIR");
        Base::TearDown();
    }

public:
    // Draws the program over the whole framebuffer; returns the middle pixel.
    std::array<uint8_t, 4> drawWith(unsigned program) {
        GLuint vao = 0;
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glUseProgram(program);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glUseProgram(0);
        glDeleteVertexArrays(1, &vao);
        const TestSupport::Image image = TestSupport::readPixels(8, 8, 1, 1);
        return {image.rgba[0], image.rgba[1], image.rgba[2], image.rgba[3]};
    }

protected:
    TestSupport::TempDir dir_;
};

using DesktopProgramTest = ProgramFixture<GLTest>;
using EsProgramTest = ProgramFixture<GLESTest>;

} // namespace ProgramTests
