#pragma once
/// Building OpenGL programs from GLSL sources. Sources are prepared for the
/// running context (ShaderCache::adapt), then the linked program is loaded
/// from the program-binary cache or compiled, linked and saved there. Every
/// build counts itself in the start statistics and may go on a warm-up list
/// (ShaderStart.h).
///
/// Every function needs a current OpenGL context with its entry points loaded
/// and runs on the thread that owns it. A returned program belongs to the
/// caller; it holds no separate shader objects.

#include "gpu/gl/ShaderCache.h"

#include <string>
#include <vector>

namespace GL {

/// Compiles one prepared stage (`type` is the GL shader type enum). Returns
/// the shader name, or 0 after logging "%s (%s) failed to compile:\n%s" on
/// "LogShader".
unsigned compileShader(unsigned type, const std::string& source, const std::string& name);

/// Builds a graphics program from a vertex, a fragment and an optional
/// geometry source (empty for none). Returns the program name, or 0 when a
/// stage does not compile or the program does not link (both logged on
/// "LogShader"). `fromCache`, when given, is set to whether the program came
/// from the program-binary cache. `name` is used in log lines only.
unsigned buildProgram(const std::string& vertexSource, const std::string& fragmentSource, const std::string& name,
                      bool* fromCache = nullptr, const std::string& geometrySource = {});

/// Builds a compute program; 0 without a log line when the context has no
/// compute shaders (see computeSupported).
unsigned buildComputeProgram(const std::string& source, const std::string& name, bool* fromCache = nullptr);

/// Sets the initialisers taken out of ES sources on a linked program.
void applyUniformInits(unsigned program, const std::vector<UniformInit>& inits);

/// Compute shaders: desktop 4.3 or ES 3.1, with their entry points loaded.
bool computeSupported();

} // namespace GL
