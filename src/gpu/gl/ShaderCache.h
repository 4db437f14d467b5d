#pragma once
/// GLSL source preparation: the engine writes its shaders once, for desktop
/// OpenGL 4.x core, and this turns them into what the running context takes.
/// Desktop sources without a version line get one; OpenGL ES sources get the
/// ES version line, a precision block and the KELMOR_GLES define, and lose
/// their uniform initialisers, which GLSL ES refuses (the program builder
/// sets those values after linking). Pure text work: any thread.

#include <string>
#include <vector>

namespace GL {

/// One uniform initialiser taken out of an ES source.
struct UniformInit {
    std::string type; ///< first word of the declaration ("vec3")
    std::string name; ///< last word before the "="
    std::vector<float> values; ///< the numbers of the initialiser, in order
};

} // namespace GL

namespace ShaderCache {

/// The prepared source. On ES the initialisers moved out of the text replace
/// the contents of `inits` when it is given (else they are dropped); on
/// desktop `inits` is left untouched.
std::string adapt(const std::string& source, bool es, std::vector<GL::UniformInit>* inits);

} // namespace ShaderCache
