#pragma once
/// Building OpenGL programs from GLSL sources. Every function needs a current
/// OpenGL context with its entry points loaded and runs on the thread that
/// owns it. A returned program belongs to the caller.
///
/// This is the compile-and-link core of the program builder; the source
/// preparation for OpenGL ES, the program-binary cache and the start
/// statistics come with the shader services.

#include <string>

namespace GL {

/// Compiles one stage (`type` is the GL shader type enum). Returns the shader
/// name, or 0 after logging "%s (%s) failed to compile:\n%s" on "LogShader".
unsigned compileShader(unsigned type, const std::string& source, const std::string& name);

/// Compiles and links a graphics program from a vertex, a fragment and an
/// optional geometry source (empty for none). Returns the program name, or 0
/// when a stage does not compile or the program does not link (both logged on
/// "LogShader"). `fromCache`, when given, is set to whether the program came
/// from the program-binary cache.
unsigned buildProgram(const std::string& vertexSource, const std::string& fragmentSource, const std::string& name,
                      bool* fromCache = nullptr, const std::string& geometrySource = {});

} // namespace GL
