// The lit programs on an OpenGL ES 3.2 context: the same stages compile as
// GLSL ES (no uniform initialisers, no implicit conversions) and their
// samplers fit the fragment stage's limit there too.

#include "render/renderer/Renderer.h"

#include "GLTestSupport.h"
#include "render/gl/Shader.h"

#include <glad/gl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

/// Sampler uniforms the fragment stage of a program uses, array elements included.
int esFragmentSamplerCount(unsigned program) {
    static const GLenum kSamplerTypes[] = {GL_SAMPLER_2D,
                                           GL_SAMPLER_3D,
                                           GL_SAMPLER_CUBE,
                                           GL_SAMPLER_2D_SHADOW,
                                           GL_SAMPLER_2D_ARRAY,
                                           GL_SAMPLER_2D_ARRAY_SHADOW,
                                           GL_SAMPLER_CUBE_SHADOW,
                                           GL_SAMPLER_CUBE_MAP_ARRAY,
                                           GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW,
                                           GL_INT_SAMPLER_2D,
                                           GL_UNSIGNED_INT_SAMPLER_2D};
    GLint count = 0;
    glGetProgramInterfaceiv(program, GL_UNIFORM, GL_ACTIVE_RESOURCES, &count);
    int samplers = 0;
    for (GLint i = 0; i < count; ++i) {
        const GLenum props[] = {GL_TYPE, GL_ARRAY_SIZE, GL_REFERENCED_BY_FRAGMENT_SHADER};
        GLint values[3] = {};
        glGetProgramResourceiv(program, GL_UNIFORM, static_cast<GLuint>(i), 3, props, 3, nullptr, values);
        const bool sampler = std::find(std::begin(kSamplerTypes), std::end(kSamplerTypes),
                                       static_cast<GLenum>(values[0])) != std::end(kSamplerTypes);
        if (sampler && values[2] != 0) {
            samplers += std::max(values[1], 1);
        }
    }
    return samplers;
}

TEST_F(GLESTest, LitProgramsBuildOnESWithinTheFragmentSamplerLimit) {
    setenv("KELMOR_SHADER_CACHE_DIR", KELMOR_TEST_BINARY_DIR "/renderer-shader-cache", 0);
    auto renderer = std::make_unique<Renderer>();
    ASSERT_TRUE(renderer->init());
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &limit);
    for (const Shader* shader : {&renderer->lit, &renderer->grassLit}) {
        ASSERT_NE(shader->program, 0u) << shader->name;
        const int samplers = esFragmentSamplerCount(shader->program);
        EXPECT_LE(samplers, limit) << shader->name;
        EXPECT_GE(samplers, 20) << shader->name;
    }
    renderer->releaseGpu();
}

} // namespace
