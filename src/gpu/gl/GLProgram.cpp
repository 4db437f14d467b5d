// Program building.
//
// A build prepares each stage's source for the context, then asks the
// program-binary cache for a program linked from exactly these prepared
// sources on exactly this driver; only on a miss are the stages compiled (in
// the order vertex, fragment, geometry) and linked, and the new binary saved.
// The shader objects are deleted right after linking, so a linked program
// holds nothing else, and a failed build leaves nothing behind. Driver
// messages are read into a zero-filled 4096-byte buffer and logged under the
// program's name. Uniform initialisers cut out of ES sources are set after
// every build, from the cache or not, since a binary carries no values set by
// calls.

#include "gpu/gl/GLProgram.h"

#include "core/Log.h"
#include "gpu/gl/ProgramCache.h"
#include "gpu/gl/ShaderStart.h"

#include <glad/gl.h>

#include <algorithm>
#include <chrono>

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

bool cacheInUse() {
    return shaderSettings().cacheEnabled && detail::driverFacts().binaryFormatCount > 0;
}

// Tries the cache for `key`; on a hit `program` is the loaded program.
bool loadFromCache(const std::string& key, GLuint& program) {
    program = glCreateProgram();
    if (ProgramCache::load(program, key)) {
        return true;
    }
    glDeleteProgram(program);
    program = glCreateProgram();
    return false;
}

// Compiles `stages` into `program`, links and reads the status. On failure
// the program is deleted and 0 returned.
GLuint compileAndLink(GLuint program, const ProgramCache::StageList& stages, const std::string& name, bool cache) {
    GLuint shaders[3] = {};
    const size_t count = std::min<size_t>(stages.size(), 3);
    for (size_t i = 0; i < count; ++i) {
        shaders[i] = compileShader(stages[i].type, stages[i].source, name);
        if (shaders[i] == 0) {
            for (size_t j = 0; j < i; ++j) {
                glDeleteShader(shaders[j]);
            }
            glDeleteProgram(program);
            return 0;
        }
    }
    if (cache) {
        glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    }
    for (size_t i = 0; i < count; ++i) {
        glAttachShader(program, shaders[i]);
    }
    glLinkProgram(program);
    for (size_t i = 0; i < count; ++i) {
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

// The common road of graphics and compute builds, from the clock on.
GLuint build(const ProgramCache::StageList& stages, const std::vector<UniformInit>& inits, const std::string& name,
             bool* fromCache, std::vector<unsigned>& warmupList, size_t warmupLimit) {
    const auto start = std::chrono::steady_clock::now();
    detail::countProgram();
    const bool cache = cacheInUse();
    const detail::DriverFacts& facts = detail::driverFacts();
    GLuint program = 0;
    std::string key;
    if (cache) {
        key = ProgramCache::key(stages, facts.vendor, facts.renderer, facts.version);
        if (loadFromCache(key, program)) {
            detail::countFromCache();
            if (fromCache) {
                *fromCache = true;
            }
            if (shaderSettings().warmup == 2 && warmupList.size() < warmupLimit) {
                warmupList.push_back(program);
            }
            applyUniformInits(program, inits);
            detail::addCompileMs(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            return program;
        }
    } else {
        program = glCreateProgram();
    }
    program = compileAndLink(program, stages, name, cache);
    if (program != 0) {
        detail::countCompiled();
        if (cache && ProgramCache::save(program, key)) {
            detail::countSaved();
        }
        if (shaderSettings().serial) {
            glFinish();
        }
        if (warmupList.size() < warmupLimit) {
            warmupList.push_back(program);
        }
        applyUniformInits(program, inits);
    }
    detail::addCompileMs(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    return program;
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
    detail::ensureStarted();
    const bool es = detail::driverFacts().es;
    std::vector<UniformInit> inits, more;
    ProgramCache::StageList stages;
    stages.push_back({GL_VERTEX_SHADER, ShaderCache::adapt(vertexSource, es, &inits)});
    stages.push_back({GL_FRAGMENT_SHADER, ShaderCache::adapt(fragmentSource, es, &more)});
    inits.insert(inits.end(), more.begin(), more.end());
    if (!geometrySource.empty()) {
        more.clear();
        stages.push_back({GL_GEOMETRY_SHADER, ShaderCache::adapt(geometrySource, es, &more)});
        inits.insert(inits.end(), more.begin(), more.end());
    }
    if (fromCache) {
        *fromCache = false;
    }
    return build(stages, inits, name, fromCache, detail::graphicsWarmupList(), detail::kGraphicsWarmupLimit);
}

unsigned buildComputeProgram(const std::string& source, const std::string& name, bool* fromCache) {
    detail::ensureStarted();
    if (fromCache) {
        *fromCache = false;
    }
    if (!computeSupported()) {
        return 0;
    }
    std::vector<UniformInit> inits;
    ProgramCache::StageList stages;
    stages.push_back({GL_COMPUTE_SHADER, ShaderCache::adapt(source, detail::driverFacts().es, &inits)});
    return build(stages, inits, name, fromCache, detail::computeWarmupList(), detail::kComputeWarmupLimit);
}

void applyUniformInits(unsigned program, const std::vector<UniformInit>& inits) {
    if (inits.empty() || program == 0) {
        return;
    }
    GLint previous = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program);
    for (const UniformInit& init : inits) {
        const GLint location = glGetUniformLocation(program, init.name.c_str());
        if (location < 0 || init.values.empty()) {
            continue;
        }
        int components = 1;
        if (init.type.size() >= 4 && init.type.back() >= '0' && init.type.back() <= '9') {
            components = init.type.back() - '0';
        }
        float vector[4];
        std::fill(vector, vector + 4, init.values.back());
        std::copy_n(init.values.begin(), std::min<size_t>(init.values.size(), 4), vector);
        if (init.type == "int" || init.type == "bool") {
            glUniform1i(location, static_cast<GLint>(init.values[0]));
        } else if (init.type == "uint") {
            glUniform1ui(location, static_cast<GLuint>(static_cast<int64_t>(init.values[0])));
        } else if (components == 2) {
            glUniform2fv(location, 1, vector);
        } else if (components == 3) {
            glUniform3fv(location, 1, vector);
        } else if (components == 4) {
            glUniform4fv(location, 1, vector);
        } else {
            glUniform1f(location, init.values[0]);
        }
    }
    glUseProgram(static_cast<GLuint>(previous));
}

bool computeSupported() {
    detail::ensureStarted();
    if (!glDispatchCompute || !glBindImageTexture || !glMemoryBarrier) {
        return false;
    }
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    detail::clearErrors();
    if (detail::driverFacts().es) {
        return major > 3 || (major == 3 && minor >= 1);
    }
    return major > 4 || (major == 4 && minor >= 3);
}

} // namespace GL
