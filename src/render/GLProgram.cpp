// Program building.
//
// A program is made from its stages in the order vertex, fragment, geometry;
// the shader objects are deleted right after linking, so a linked program
// holds nothing else, and a failed build leaves nothing behind. Driver
// messages are read into a zero-filled 4096-byte buffer and logged under the
// program's name.

#include "render/GLProgram.h"

#include "core/Log.h"

#include <glad/gl.h>

namespace GL {
namespace {

constexpr GLsizei kInfoLogBytes = 4096;

const char* stageWord(GLenum type) {
    switch (type) {
    case GL_VERTEX_SHADER:
        return "vertex";
    case GL_FRAGMENT_SHADER:
        return "fragment";
    case GL_GEOMETRY_SHADER:
        return "geometry";
    case GL_COMPUTE_SHADER:
        return "compute";
    default:
        return "unknown";
    }
}

} // namespace

unsigned compileShader(unsigned type, const std::string& source, const std::string& name) {
    const GLuint shader = glCreateShader(type);
    if (shader == 0) {
        return 0;
    }
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) {
        return shader;
    }
    char log[kInfoLogBytes] = {};
    glGetShaderInfoLog(shader, kInfoLogBytes, nullptr, log);
    Log::print(2, "LogShader", "%s (%s) failed to compile:\n%s", name.c_str(), stageWord(type), log);
    glDeleteShader(shader);
    return 0;
}

unsigned buildProgram(const std::string& vertexSource, const std::string& fragmentSource, const std::string& name,
                      bool* fromCache, const std::string& geometrySource) {
    if (fromCache) {
        *fromCache = false;
    }
    struct Stage {
        GLenum type;
        const std::string* source;
    };
    Stage stages[3] = {{GL_VERTEX_SHADER, &vertexSource}, {GL_FRAGMENT_SHADER, &fragmentSource}};
    const int stageCount = geometrySource.empty() ? 2 : 3;
    if (stageCount == 3) {
        stages[2] = {GL_GEOMETRY_SHADER, &geometrySource};
    }

    const GLuint program = glCreateProgram();
    if (program == 0) {
        return 0;
    }
    GLuint shaders[3] = {};
    for (int i = 0; i < stageCount; ++i) {
        shaders[i] = compileShader(stages[i].type, *stages[i].source, name);
        if (shaders[i] == 0) {
            for (int j = 0; j < i; ++j) {
                glDeleteShader(shaders[j]);
            }
            glDeleteProgram(program);
            return 0;
        }
    }
    for (int i = 0; i < stageCount; ++i) {
        glAttachShader(program, shaders[i]);
    }
    glLinkProgram(program);
    for (int i = 0; i < stageCount; ++i) {
        glDetachShader(program, shaders[i]);
        glDeleteShader(shaders[i]);
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        char log[kInfoLogBytes] = {};
        glGetProgramInfoLog(program, kInfoLogBytes, nullptr, log);
        Log::print(2, "LogShader", "%s failed to link:\n%s", name.c_str(), log);
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

} // namespace GL
