// The lit programs on an OpenGL ES 3.2 context: the same stages compile as
// GLSL ES (no uniform initialisers, no implicit conversions) and their
// samplers fit the fragment stage's limit there too.

#include "render/renderer/Renderer.h"

#include "GLTestSupport.h"
#include "SamplerCount.h"
#include "gpu/gl/Shader.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

TEST_F(GLESTest, LitProgramsBuildOnESWithinTheFragmentSamplerLimit) {
    setenv("KELMOR_SHADER_CACHE_DIR", KELMOR_TEST_BINARY_DIR "/renderer-shader-cache", 0);
    auto renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer->init());
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &limit);
    for (const Shader* shader : {&renderer->lit, &renderer->grassLit}) {
        ASSERT_NE(shader->program, 0u) << shader->name;
        const int samplers = fragmentSamplerCount(shader->program);
        EXPECT_LE(samplers, limit) << shader->name;
        EXPECT_GE(samplers, 20) << shader->name;
    }
    renderer->releaseGpu();
}

} // namespace
