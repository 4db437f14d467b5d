// Shader programs and uniform locations.
//
// Locations belong to one link of a program, so every (re)load forgets all of
// them, -1 answers included, before building. The front cache is indexed by
// the address of the name text: the passes use string literals, so the same
// call site always hits the same slot. The slot keeps a copy of the text as
// well, since a different name may later occupy the same address (a reused
// buffer); a miss falls back to the map by text, and only a name never asked
// since the last load reaches the driver.
//
// After a load, every sampler uniform is pointed at a texture unit reserved
// for its sampler type (units 40 to 49), so that two samplers a pass left
// unset never share a unit with conflicting types.

#include "gpu/gl/Shader.h"

#include "core/crash/Crash.h"
#include "gpu/gl/GLProgram.h"

#include <glad/gl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The default unit of a sampler type; -1 for types that keep unit 0.
int defaultUnit(GLenum type) {
    switch (type) {
    case GL_SAMPLER_2D:
        return 40;
    case GL_SAMPLER_2D_ARRAY:
        return 41;
    case GL_SAMPLER_CUBE:
        return 42;
    case GL_SAMPLER_3D:
        return 43;
    case GL_SAMPLER_CUBE_MAP_ARRAY:
        return 44;
    case GL_SAMPLER_2D_SHADOW:
        return 45;
    case GL_SAMPLER_2D_ARRAY_SHADOW:
        return 46;
    case GL_SAMPLER_CUBE_SHADOW:
        return 47;
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return 48;
    case GL_SAMPLER_1D:
        return 49;
    // Not in the table the passes were written against, but left on unit 0 a
    // shadow cube array shares that unit with the first 2D map of any pass that
    // does not set it, and every draw of such a program fails validation.
    case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW:
        return 50;
    default:
        return -1;
    }
}

void pointSamplersAtDefaultUnits(GLuint program) {
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program);
    GLint count = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
    std::vector<GLint> units;
    for (GLint i = 0; i < count; ++i) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, static_cast<GLuint>(i), sizeof name, nullptr, &size, &type, name);
        const int unit = defaultUnit(type);
        if (unit < 0) {
            continue;
        }
        const GLint location = glGetUniformLocation(program, name);
        if (location < 0) {
            continue;
        }
        units.assign(static_cast<size_t>(size > 1 ? size : 1), unit);
        glUniform1iv(location, static_cast<GLsizei>(units.size()), units.data());
    }
    // A program deleted while in use lived only as long as it stayed current.
    glUseProgram(glIsProgram(static_cast<GLuint>(previous)) ? static_cast<GLuint>(previous) : 0);
}

} // namespace

void Shader::forgetLocations(const std::string& newName) {
    name = newName;
    locations.clear();
    for (CacheEntry& slot : cache) {
        slot.key = nullptr;
        slot.name.clear();
        slot.location = -1;
    }
    uvTransformSet = false;
    // A relinked program starts with uPattern 0, so the remembered value is
    // reset too: the next draw that wants another pattern must send it.
    lastPattern = 0;
    lastDynamic = 255;
}

void Shader::install(unsigned built) {
    const unsigned old = program;
    program = built;
    if (old != 0 && old != built && glIsProgram(old)) {
        glDeleteProgram(old);
    }
}

bool Shader::load(const std::string& vertexSource, const std::string& fragmentSource, const std::string& newName) {
    forgetLocations(newName);
    const Crash::Activity activity("compiling the shader program " + newName);
    const unsigned program = GL::buildProgram(vertexSource, fragmentSource, name, nullptr, {});
    if (program == 0) {
        return false;
    }
    install(program);
    if (!std::getenv("KELMOR_NO_UNIT_DEFAULTS")) {
        pointSamplersAtDefaultUnits(program);
    }
    return true;
}

bool Shader::loadCompute(const std::string& source, const std::string& newName) {
    forgetLocations(newName);
    const Crash::Activity activity("compiling the compute program " + newName);
    const unsigned program = GL::buildComputeProgram(source, name, nullptr);
    if (program == 0) {
        return false;
    }
    install(program);
    return true;
}

int Shader::uniform(const char* uniformName) {
    const uint64_t address = reinterpret_cast<uintptr_t>(uniformName);
    CacheEntry& slot = cache[((address >> 3) ^ (address >> 11)) & 255];
    const size_t length = std::strlen(uniformName);
    if (slot.key == uniformName && slot.name.size() == length &&
        std::memcmp(slot.name.data(), uniformName, length) == 0) {
        return slot.location;
    }
    std::string text(uniformName, length);
    int location;
    auto found = locations.find(text);
    if (found != locations.end()) {
        location = found->second;
    } else {
        location = glGetUniformLocation(program, uniformName);
        locations.emplace(text, location);
    }
    slot.key = uniformName;
    slot.name = std::move(text);
    slot.location = location;
    return location;
}

void Shader::setMat4(const char* uniformName, const float* matrix) {
    glUniformMatrix4fv(uniform(uniformName), 1, GL_FALSE, matrix);
}
