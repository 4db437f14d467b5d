#pragma once
/// The sampler units a linked program's fragment stage takes, for the checks that programs fit the driver's limit
/// (desktop GL and GL ES alike).

#include <glad/gl.h>

#include <algorithm>
#include <iterator>

/// Counts the sampler uniforms a program's fragment stage uses (array elements included).
inline int fragmentSamplerCount(unsigned program) {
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
                                           GL_UNSIGNED_INT_SAMPLER_2D,
                                           GL_SAMPLER_2D_MULTISAMPLE};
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
