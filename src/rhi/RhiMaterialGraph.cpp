// Material graphs on the render hardware interface. The graph compiler writes
// GLSL for the OpenGL renderer; the Vulkan and DirectX 12 scene renderer
// draws meshes with one HLSL source of its own. Rather than a second code
// generator, the GLSL is carried across: the compiler's output is a narrow
// dialect (vector types, a few built-in functions that are named differently,
// parameter arrays indexed by literals, no matrices, no GLSL-only syntax), so
// a word-by-word rewrite and two patterns turn it into HLSL. A GLSL vector
// constructor with one argument spreads it over all components, which HLSL's
// constructor does not: those become casts. What the rewrite does not know
// passes through unchanged and the back end's HLSL compiler reports it.
//
// The converted code goes into the scene source at its marker, inside the
// block that the MATERIAL_GRAPH define switches on, behind defines for what
// the material needs (offset, mask and cut-off, normal, shading model). The
// variant is built fresh on each call; the scene renderer keeps the result.
//
// For Vulkan each entry point is compiled here through glslang's HLSL front
// end. Its SPIR-V puts binding and set decorations on push-constant blocks
// that carry a register, which Vulkan's rules forbid, so those two
// decorations are taken out of the finished module.

#include "rhi/RhiMaterialGraph.h"

#include "assets/material/graph/MaterialCompiler.h"
#include "rhi/SceneHlsl.h"

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <regex>
#include <unordered_set>

namespace RhiMaterialGraph {

namespace {

bool isWordByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// The HLSL name of a float vector word, or null.
const char* floatVectorName(std::string_view word) {
    if (word == "vec2") {
        return "float2";
    }
    if (word == "vec3") {
        return "float3";
    }
    if (word == "vec4") {
        return "float4";
    }
    return nullptr;
}

/// The replacement of any other word that changes, or null.
const char* plainReplacement(std::string_view word) {
    static const std::pair<std::string_view, const char*> table[] = {
        {"ivec2", "int2"}, {"ivec3", "int3"}, {"ivec4", "int4"},
        {"mix", "lerp"},   {"fract", "frac"}, {"inversesqrt", "rsqrt"},
    };
    for (const auto& [from, to] : table) {
        if (word == from) {
            return to;
        }
    }
    return nullptr;
}

/// Writes the constructor whose "(" sits at `open`; returns where scanning
/// resumes.
size_t writeConstructor(std::string_view text, size_t open, const char* type, std::string& out) {
    int depth = 0;
    int commas = 0;
    size_t close = text.size();
    for (size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                close = i;
                break;
            }
        } else if (c == ',' && depth == 1) {
            ++commas;
        }
    }
    const std::string arguments = convertWords(text.substr(open + 1, close - open - 1));
    if (commas > 0) {
        out.append(type).append("(").append(arguments).append(")");
    } else {
        out.append("((").append(type).append(")(").append(arguments).append("))");
    }
    return close < text.size() ? close + 1 : text.size();
}

const std::regex& parameterPattern() {
    static const std::regex pattern(R"(uKGParam\[(\d+)\])", std::regex::ECMAScript);
    return pattern;
}

const std::regex& globalPattern() {
    static const std::regex pattern(R"(uKGGlobal\[(\d+)\])", std::regex::ECMAScript);
    return pattern;
}

constexpr uint32_t kSpirvHeaderWords = 5;
constexpr uint32_t kOpVariable = 59;
constexpr uint32_t kOpDecorate = 71;
constexpr uint32_t kStoragePushConstant = 9;
constexpr uint32_t kDecorationBinding = 33;
constexpr uint32_t kDecorationDescriptorSet = 34;

uint32_t instructionWords(uint32_t first) {
    const uint32_t count = first >> 16;
    return count == 0 ? 1 : count;
}

/// The module without Binding and DescriptorSet decorations on push-constant
/// variables.
std::vector<uint32_t> withoutPushConstantBindings(const std::vector<uint32_t>& module) {
    const size_t size = module.size();
    std::unordered_set<uint32_t> pushConstants;
    for (size_t at = kSpirvHeaderWords; at < size; at += instructionWords(module[at])) {
        if ((module[at] & 0xffffu) == kOpVariable && at + 3 < size && module[at + 3] == kStoragePushConstant) {
            pushConstants.insert(module[at + 2]);
        }
    }
    std::vector<uint32_t> out(module.begin(), module.begin() + static_cast<std::ptrdiff_t>(kSpirvHeaderWords));
    out.reserve(size);
    for (size_t at = kSpirvHeaderWords; at < size;) {
        const size_t end = std::min(size, at + instructionWords(module[at]));
        const bool drop = (module[at] & 0xffffu) == kOpDecorate && at + 2 < size &&
                          pushConstants.count(module[at + 1]) != 0 &&
                          (module[at + 2] == kDecorationBinding || module[at + 2] == kDecorationDescriptorSet);
        if (!drop) {
            out.insert(out.end(), module.begin() + static_cast<std::ptrdiff_t>(at),
                       module.begin() + static_cast<std::ptrdiff_t>(end));
        }
        at = end;
    }
    return out;
}

void setError(std::string* error, std::string text) {
    if (error) {
        *error = std::move(text);
    }
}

} // namespace

std::string convertWords(std::string_view glsl) {
    std::string out;
    out.reserve(glsl.size() + glsl.size() / 8);
    size_t at = 0;
    while (at < glsl.size()) {
        if (!isWordByte(glsl[at])) {
            out.push_back(glsl[at++]);
            continue;
        }
        size_t end = at;
        while (end < glsl.size() && isWordByte(glsl[end])) {
            ++end;
        }
        const std::string_view word = glsl.substr(at, end - at);
        if (const char* vector = floatVectorName(word)) {
            if (end < glsl.size() && glsl[end] == '(') {
                at = writeConstructor(glsl, end, vector, out);
                continue;
            }
            out.append(vector);
        } else if (const char* other = plainReplacement(word)) {
            out.append(other);
        } else {
            out.append(word);
        }
        at = end;
    }
    return out;
}

std::string glslToHlsl(std::string_view glsl) {
    std::string kept;
    kept.reserve(glsl.size() + 1);
    // Lines as a line reader sees them: a final line feed ends the last line
    // rather than opening an empty one.
    for (size_t start = 0; start < glsl.size();) {
        size_t end = glsl.find('\n', start);
        if (end == std::string_view::npos) {
            end = glsl.size();
        }
        const std::string_view line = glsl.substr(start, end - start);
        if (line.substr(0, 8) != "uniform ") {
            kept.append(line).push_back('\n');
        }
        start = end + 1;
    }
    kept = std::regex_replace(kept, parameterPattern(), "kgParam($1)");
    kept = std::regex_replace(kept, globalPattern(), "kgGlobal($1)");
    return convertWords(kept);
}

std::string materialCode(const MaterialGraph::CompiledMaterial& material) {
    std::string result = glslToHlsl(material.fragmentCode);
    if (!material.hasWorldPositionOffset || material.vertexCode.empty()) {
        return result;
    }
    const size_t start = material.vertexCode.find("vec3 materialWPO()");
    if (start == std::string::npos) {
        return result;
    }
    std::string offset = material.vertexCode.substr(start);
    static constexpr std::string_view kSample = "KG_SAMPLE(";
    static constexpr std::string_view kSampleLod = "KG_SAMPLE_LOD(";
    for (size_t at = offset.find(kSample); at != std::string::npos; at = offset.find(kSample, at)) {
        offset.replace(at, kSample.size(), kSampleLod);
        at += kSampleLod.size();
    }
    return result + glslToHlsl(offset);
}

std::string shaderSource(const MaterialGraph::CompiledMaterial& material, std::string_view templateText) {
    static constexpr std::string_view kMarker = "//@KG_CODE@";
    const size_t marker = templateText.find(kMarker);
    if (marker == std::string_view::npos) {
        return {};
    }
    std::string defines = "#define MATERIAL_GRAPH 1\n";
    if (material.hasWorldPositionOffset) {
        defines += "#define MATERIAL_GRAPH_WPO 1\n";
    }
    if (material.masked) {
        // The cut-off is written as the C locale writes it whatever the
        // process locale: snprintf would follow LC_NUMERIC.
        const float cutoff = std::clamp(material.cutoff, 0.0f, 1.0f);
        const bool valid = cutoff == cutoff;
        const long micro = valid ? std::lround(static_cast<double>(cutoff) * 1e6) : 0;
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "#define KG_CUTOFF %ld.%06ld\n", micro / 1000000, micro % 1000000);
        defines += "#define MATERIAL_MASKED 1\n";
        defines += buffer;
    }
    if (material.hasNormal) {
        defines += "#define MATERIAL_NORMAL 1\n";
    }
    if (material.shading == MaterialGraph::ShadingModel::Unlit) {
        defines += "#define MATERIAL_UNLIT 1\n";
    } else if (material.shading == MaterialGraph::ShadingModel::TwoSidedFoliage) {
        defines += "#define MATERIAL_FOLIAGE 1\n";
    }
    std::string source;
    const std::string code = materialCode(material);
    source.reserve(defines.size() + templateText.size() + code.size());
    source.append(defines).append(templateText.substr(0, marker)).append(code);
    source.append(templateText.substr(marker + kMarker.size()));
    return source;
}

std::string shaderSource(const MaterialGraph::CompiledMaterial& material) {
    return shaderSource(material, SceneHlsl::text());
}

bool compileSpirv(std::string_view hlsl, uint8_t stage, const std::string& entryPoint, std::vector<uint32_t>& spirv,
                  std::string* error) {
    spirv.clear();
    static std::once_flag started;
    std::call_once(started, [] { glslang::InitializeProcess(); });

    const EShLanguage language = stage == kStageVertex  ? EShLangVertex
                                 : stage == kStagePixel ? EShLangFragment
                                                        : EShLangCompute;
    glslang::TShader shader(language);
    const char* text = hlsl.data();
    const int length = static_cast<int>(std::min<size_t>(hlsl.size(), INT32_MAX));
    shader.setStringsWithLengths(&text, &length, 1);
    shader.setEntryPoint(entryPoint.c_str());
    shader.setSourceEntryPoint(entryPoint.c_str());
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setPreamble("#ifndef VULKAN\n#define VULKAN 100\n#endif\n");
    const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl);
    glslang::TShader::ForbidIncluder includer;
    if (!shader.parse(GetDefaultResources(), 100, ENoProfile, false, false, messages, includer)) {
        setError(error, std::string("HLSL: ") + shader.getInfoLog());
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    // A missing entry function is only a warning to the linker, which then
    // makes an empty one of that name: refuse it here.
    if (!program.link(messages) || program.getIntermediate(language)->getNumEntryPoints() == 0) {
        setError(error, std::string("link: ") + program.getInfoLog());
        return false;
    }
    std::vector<unsigned int> module;
    glslang::SpvOptions options;
    glslang::GlslangToSpv(*program.getIntermediate(language), module, &options);
    if (module.size() <= 4) {
        setError(error, "no SPIR-V was made");
        return false;
    }
    spirv = withoutPushConstantBindings(std::vector<uint32_t>(module.begin(), module.end()));
    return true;
}

} // namespace RhiMaterialGraph
