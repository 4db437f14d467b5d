// The pass programs of a shader set, built from the renderer's own templates.
//
// A shader set holds the GLSL the graph compiler made: a fragment piece with
// materialGraph() and materialMask(), and a vertex piece with materialWPO().
// Each pass program is assembled the first time a drawer asks for it. The
// vertex stage of every pass, and the fragment stage of the surface pass, are
// the renderer's mesh shaders with the material code spliced in at their
// marker lines; the other passes' fragment stages are small programs of our
// own around the same code, so a mask cuts the same holes and an offset moves
// the same vertices in the prepass, the shadows, picking and the outline as in
// the lit picture. A fixed prelude gives the generated code its vocabulary
// (the KG_ macros, the material uniforms, a normal-map helper) and a block of
// defines tells the templates which parts of the material to use.
//
// The templates belong to the renderer, which sits above this library: it
// hands them over through `templates()` before it asks for any program. A
// pass asked for before that has no program (and is not marked refused).
//
// Main thread only (the thread that owns the GL context).

#include "assets/material/MaterialSystem.h"

#include <charconv>
#include <cstring>

namespace MaterialSystem {

namespace {

constexpr const char* kVersionLine = "#version 410 core\n";
constexpr const char* kVertexMarker = "//@KG_VERTEX@";
constexpr const char* kFragmentMarker = "//@KG_FRAGMENT@";

constexpr const char* kMaterialUniforms = "uniform float uKGTime;\n"
                                          "uniform vec3 uKGCamera;\n"
                                          "uniform vec4 uKGViewZ;\n";

constexpr const char* kNormalMapFunction = "// Normal maps: a two-channel map (BC5) stores no blue, so z is rebuilt.\n"
                                           "vec4 kgNormalMap(vec4 texel) {\n"
                                           "    vec3 n = texel.rgb * 2.0 - 1.0;\n"
                                           "    if (texel.b < 0.002) {\n"
                                           "        n.z = sqrt(max(1.0 - dot(n.xy, n.xy), 0.0));\n"
                                           "    }\n"
                                           "    return vec4(n, 1.0);\n"
                                           "}\n";

constexpr const char* kVertexPrelude = "\nflat out vec3 vKGObjPos;\n"
                                       "#define KG_UV0 vUV\n"
                                       "#define KG_UV1 vUV1\n"
                                       "#define KG_TIME uKGTime\n"
                                       "#define KG_WORLDPOS vWorldPos\n"
                                       "#define KG_NORMAL vNormal\n"
                                       "#define KG_CAMPOS uKGCamera\n"
                                       "#define KG_CAMVEC normalize(uKGCamera - vWorldPos)\n"
                                       "#define KG_VCOLOR vColor\n"
                                       "#define KG_OBJPOS vKGObjPos\n"
                                       "#define KG_PIXELDEPTH (-(dot(uKGViewZ.xyz, vWorldPos) + uKGViewZ.w))\n"
                                       "#define KG_SCENEDEPTH KG_PIXELDEPTH\n"
                                       "#define KG_SAMPLE(t, uv) textureLod(t, uv, 0.0)\n";

constexpr const char* kFragmentPrelude =
    "\nflat in vec3 vKGObjPos;\n"
    "#define KG_UV0 vUV\n"
    "#define KG_UV1 vUV1\n"
    "#define KG_TIME uKGTime\n"
    "#define KG_WORLDPOS vWorldPos\n"
    "#define KG_NORMAL (gl_FrontFacing ? normalize(vNormal) : -normalize(vNormal))\n"
    "#define KG_CAMPOS uKGCamera\n"
    "#define KG_CAMVEC normalize(uKGCamera - vWorldPos)\n"
    "#define KG_VCOLOR vColor\n"
    "#define KG_OBJPOS vKGObjPos\n"
    "#define KG_PIXELDEPTH (-(dot(uKGViewZ.xyz, vWorldPos) + uKGViewZ.w))\n"
    "#define KG_SAMPLE(t, uv) texture(t, uv)\n";

// The linear depth of the opaque scene behind the pixel; the surface shader
// declares uSceneDepth, uScreenSize and uNearFar before its marker. A negative
// near plane marks an orthographic depth, linear in d.
constexpr const char* kSceneDepthFunction = "float kgSceneDepth() {\n"
                                            "    float d = texture(uSceneDepth, gl_FragCoord.xy / uScreenSize).r;\n"
                                            "    float n = uNearFar.x;\n"
                                            "    float f = uNearFar.y;\n"
                                            "    if (n < 0.0) {\n"
                                            "        return mix(-n, f, d);\n"
                                            "    }\n"
                                            "    return 2.0 * n * f / (f + n - (2.0 * d - 1.0) * (f - n));\n"
                                            "}\n"
                                            "#define KG_SCENEDEPTH kgSceneDepth()\n";

constexpr const char* kPassVaryings = "\nin vec3 vWorldPos;\n"
                                      "in vec3 vNormal;\n"
                                      "in vec2 vUV;\n"
                                      "in vec2 vUV1;\n"
                                      "in vec4 vColor;\n";

constexpr const char* kPassDepthLine = "#define KG_SCENEDEPTH KG_PIXELDEPTH\n";

// The prepass writes "no motion data" at location 1 (the graph's vertex stage
// carries no previous position) and marks dynamic and moving objects as the
// renderer's own prepass does.
constexpr const char* kPassBody = R"(
#if KG_PASS == 1
layout(location = 0) out vec4 oNormal;
layout(location = 1) out vec2 oVelocity;
uniform mat4 uView;
uniform bool uDynamic;
uniform bool uMoving;
#elif KG_PASS == 3
uniform vec3 uLightPos;
uniform float uRadius;
#elif KG_PASS == 4
out uint oId;
uniform uint uId;
#elif KG_PASS == 5
out vec4 oMask;
#endif
void main() {
#ifdef MATERIAL_MASKED
    if (materialMask() < KG_CUTOFF) {
        discard;
    }
#endif
#if KG_PASS == 1
    vec3 N = normalize(vNormal);
    if (!gl_FrontFacing) {
        N = -N;
    }
    oNormal = vec4(normalize(mat3(uView) * N) * 0.5 + 0.5, (uDynamic || uMoving) ? 0.75 : 1.0);
    oVelocity = vec2(9999.0);
#elif KG_PASS == 3
    gl_FragDepth = length(vWorldPos - uLightPos) / uRadius;
#elif KG_PASS == 4
    oId = uId;
#elif KG_PASS == 5
    oMask = vec4(1.0);
#endif
}
)";

constexpr const char* kPassSuffixes[kPassCount] = {" (surface)",     " (prepass)", " (shadow)",
                                                   " (lamp shadow)", " (picking)", " (outline)"};

/// The cutoff clamped to [0, 1] with six decimals, whatever the locale.
std::string cutoffText(float cutoff) {
    const float clamped = cutoff > 1.0f ? 1.0f : (cutoff >= 0.0f ? cutoff : 0.0f); // NaN gives 0
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, clamped, std::chars_format::fixed, 6);
    return std::string(buffer, result.ptr);
}

bool templatesReady() {
    const Templates& t = templates();
    if (!t.meshVertex || !t.surfaceFragment) {
        return false;
    }
    for (const char* module : t.modules) {
        if (!module) {
            return false;
        }
    }
    return true;
}

} // namespace

Templates& templates() {
    static Templates instance;
    return instance;
}

Shader* ShaderSet::program(int pass) {
    if (pass < 0 || pass >= kPassCount) {
        return nullptr;
    }
    const size_t index = static_cast<size_t>(pass);
    if (states[index] == 1) {
        return &programs[index];
    }
    if (states[index] < 0 || !templatesReady()) {
        return nullptr;
    }
    const std::string name = "Material " + compiled.key.substr(0, 8) + kPassSuffixes[index];
    const std::string fragment = fragmentSource(*this, pass);
    const std::string vertex = vertexSource(*this);
    if (!programs[index].load(vertex, fragment, name)) {
        states[index] = -1;
        failure = "The graphics card refused the program " + name + " (see the Output Log)";
        return nullptr;
    }
    states[index] = 1;
    ++caches().programsBuilt;
    return &programs[index];
}

std::string materialDefines(const ShaderSet& set) {
    const MaterialGraph::CompiledMaterial& c = set.compiled;
    std::string defines = "#define MATERIAL_GRAPH 1\n";
    if (c.hasWorldPositionOffset) {
        defines += "#define MATERIAL_GRAPH_WPO 1\n";
    }
    if (c.masked) {
        defines += "#define MATERIAL_MASKED 1\n#define KG_CUTOFF " + cutoffText(c.cutoff) + "\n";
    }
    if (c.hasNormal) {
        defines += "#define MATERIAL_NORMAL 1\n";
    }
    if (c.shading == MaterialGraph::ShadingModel::Unlit) {
        defines += "#define MATERIAL_UNLIT 1\n";
    }
    return defines;
}

std::string splice(const std::string& text, const std::string& marker, const std::string& code) {
    std::string result = text;
    const size_t at = marker.empty() ? std::string::npos : result.find(marker);
    if (at != std::string::npos) {
        result.replace(at, marker.size(), code + "\n//");
    }
    return result;
}

std::string vertexSource(const ShaderSet& set) {
    std::string code = std::string(kMaterialUniforms) + kVertexPrelude + kNormalMapFunction;
    if (set.compiled.hasWorldPositionOffset) {
        code += set.compiled.vertexCode;
    }
    const char* mesh = templates().meshVertex;
    return kVersionLine + materialDefines(set) + splice(mesh ? mesh : "", kVertexMarker, code);
}

std::string fragmentSource(const ShaderSet& set, int pass) {
    std::string source = kVersionLine + materialDefines(set);
    if (pass == static_cast<int>(Pass::Surface)) {
        for (const char* module : templates().modules) {
            source += module ? module : "";
        }
        const std::string code = std::string(kMaterialUniforms) + kFragmentPrelude + kNormalMapFunction +
                                 kSceneDepthFunction + set.compiled.fragmentCode;
        const char* surface = templates().surfaceFragment;
        source += splice(surface ? surface : "", kFragmentMarker, code);
        return source;
    }
    source += "#define KG_PASS " + std::to_string(pass) + "\n";
    source += kPassVaryings;
    source += kMaterialUniforms;
    source += kFragmentPrelude;
    source += kNormalMapFunction;
    source += kPassDepthLine;
    source += set.compiled.fragmentCode;
    source += kPassBody;
    return source;
}

} // namespace MaterialSystem
