#pragma once
/// A small stand-in for the material runtime's shader templates, for tests,
/// the fuzz target and the benchmark: it defines the KG_ names the generated
/// code relies on (fixed values, so pictures are predictable), calls the three
/// generated functions and writes the emissive colour out. Sources come
/// without a version line (ShaderCache::adapt, or the caller, adds one).
/// Plus the reference GLSL front end's parse, in process.
///
/// Header-only; the parse initialises the front end once per process.

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>

#include <string>

namespace MaterialShaderCheck {

/// The fixed values of the built-in names.
inline const char* builtins() {
    return "#define KG_UV1 KG_UV0\n"
           "#define KG_TIME 0.5\n"
           "#define KG_NORMAL vec3(0.0, 0.0, 1.0)\n"
           "#define KG_WORLDPOS vec3(0.25, 0.5, 0.75)\n"
           "#define KG_OBJPOS vec3(0.1, 0.2, 0.3)\n"
           "#define KG_VCOLOR vec4(0.9, 0.8, 0.7, 1.0)\n"
           "#define KG_CAMVEC vec3(0.0, 0.6, 0.8)\n"
           "#define KG_CAMPOS vec3(0.4, 0.3, 0.2)\n"
           "#define KG_PIXELDEPTH 0.6\n"
           "#define KG_SCENEDEPTH 0.7\n"
           "#define KG_SAMPLE(s, uv) texture(s, uv)\n"
           "vec4 kgNormalMap(vec4 c) { return vec4(c.xyz * 2.0 - 1.0, c.w); }\n";
}

/// A fragment shader around a material's fragment code: the output is the
/// emissive colour, the pixel discarded where the mask is below zero.
inline std::string fragmentShader(const std::string& fragmentCode) {
    return std::string("in vec2 vUV;\nout vec4 fragColor;\n#define KG_UV0 vUV\n") + builtins() + fragmentCode +
           "void main() {\n    KGOut o = materialGraph();\n    if (materialMask() < 0.0) {\n        discard;\n    }\n"
           "    fragColor = vec4(o.emissive, 1.0);\n}\n";
}

/// A vertex shader around a material's vertex code: a full-screen triangle
/// strip from positions in -1..1 (location 0), UVs 0..1; the offset is
/// computed and weighted by zero.
inline std::string vertexShader(const std::string& vertexCode) {
    return std::string("layout(location = 0) in vec2 aPos;\nout vec2 vUV;\n#define KG_UV0 (aPos * 0.5 + 0.5)\n") +
           builtins() + vertexCode +
           "void main() {\n    vec3 offset = materialWPO();\n    vUV = aPos * 0.5 + 0.5;\n"
           "    gl_Position = vec4(aPos + offset.xy * 0.0, offset.z * 0.0, 1.0);\n}\n";
}

/// Whether the reference front end parses a complete source (with its
/// version line) for the vertex (false) or fragment (true) stage; the log
/// when it does not.
inline bool parses(const std::string& source, bool fragment, std::string* log = nullptr) {
    static const bool initialised = glslang::InitializeProcess();
    (void)initialised;
    glslang::TShader shader(fragment ? EShLangFragment : EShLangVertex);
    const char* text = source.c_str();
    shader.setStrings(&text, 1);
    const bool ok = shader.parse(GetDefaultResources(), 100, false, EShMsgDefault);
    if (!ok && log) {
        *log = shader.getInfoLog();
    }
    return ok;
}

} // namespace MaterialShaderCheck
