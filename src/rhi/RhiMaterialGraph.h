#pragma once
/// Material graphs on the render hardware interface: the GLSL that the graph
/// compiler writes for the OpenGL renderer, turned into HLSL and set into the
/// scene renderer's mesh source ("Scene.hlsl") behind the defines the
/// material needs, and one entry point of such a variant compiled to SPIR-V
/// for the Vulkan back end.
///
/// Owned by the scene renderer on the render hardware interface, which asks
/// for one variant per compiled material and keeps the pipelines itself.
/// Called on the main thread; nothing here keeps state between calls except
/// two text patterns and the SPIR-V compiler's one-time start, both safe to
/// create from any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace MaterialGraph {
struct CompiledMaterial;
}

namespace RhiMaterialGraph {

/// The text with GLSL's vector type words and the functions whose names
/// differ (mix, fract, inversesqrt) in their HLSL form; a vector constructor
/// with a single argument becomes a cast, which spreads a scalar over every
/// component. Bytes outside words pass unchanged.
std::string convertWords(std::string_view glsl);

/// A material's GLSL as HLSL: the uniform declaration lines dropped (the
/// template declares its own), parameter and collection array elements with a
/// literal index read through kgParam / kgGlobal, words converted. Every line
/// ends with a line feed.
std::string glslToHlsl(std::string_view glsl);

/// The material's HLSL functions: the converted fragment code and, with a
/// world position offset, its converted materialWPO() whose texture reads
/// use mip level 0.
std::string materialCode(const MaterialGraph::CompiledMaterial& material);

/// The whole HLSL source of the material's variant of `templateText`: the
/// defines, then the template with its first "//@KG_CODE@" replaced by the
/// material's code. Empty when the template has no marker.
std::string shaderSource(const MaterialGraph::CompiledMaterial& material, std::string_view templateText);
/// The same on the scene renderer's own source.
std::string shaderSource(const MaterialGraph::CompiledMaterial& material);

/// Stage arguments of compileSpirv; any other value compiles a compute
/// entry point.
constexpr uint8_t kStageVertex = 0;
constexpr uint8_t kStagePixel = 1;

/// Compiles one entry point of an HLSL source for Vulkan. On success `spirv`
/// holds the module, with the binding and set decorations of push-constant
/// blocks removed; on failure it is empty and `error` (when given) says why.
bool compileSpirv(std::string_view hlsl, uint8_t stage, const std::string& entryPoint, std::vector<uint32_t>& spirv,
                  std::string* error);

} // namespace RhiMaterialGraph
