#pragma once
/// The material runtime as the renderers see it: the record a graph material
/// holds through `Material::runtime` (its shader set, parameter values,
/// textures and plain-material preview) and the draw-time uniforms of a graph
/// program. Building runtimes from graph files (`resolve`) and the pass
/// programs' sources belong to the material runtime's own code; this header
/// holds the records and the one call every drawer makes after making a graph
/// program current.
///
/// Main thread (the thread that owns the GL context); not locked. Runtimes are
/// shared by copies of a material; shader sets by every graph whose generated
/// code is the same.

#include "render/gl/Shader.h"
#include "render/material/Material.h"
#include "render/material/graph/MaterialCompiler.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace MaterialSystem {

/// The pass kinds a graph has programs for.
enum class Pass : uint8_t { Surface = 0, Prepass = 1, Shadow = 2, LampShadow = 3, Picking = 4, Outline = 5 };
constexpr int kPassCount = 6;

/// The texture units of the graph's textures "uKGTex0".."uKGTex9": the units the
/// classic maps and the landscape samplers leave free in a graph program.
constexpr std::array<int, 10> kGraphTextureUnits = {0, 14, 15, 17, 23, 24, 25, 26, 27, 28};

/// The programs of one compiled graph, one per pass kind.
struct ShaderSet {
    MaterialGraph::CompiledMaterial compiled; ///< the successful compile this set was made from
    std::array<Shader, kPassCount> programs; ///< empty until built
    std::array<int8_t, kPassCount> states{}; ///< 0 not built yet, 1 built, -1 refused by the driver
    /// Per pass: the renderer's shader-hook generation last applied to that
    /// program (0 = never). The renderer reads and writes these.
    std::array<int64_t, kPassCount> frameStamps{};
    std::string failure; ///< the text of the last refused program

    /// The program of a pass kind when it is built, else null (a refused
    /// program is not tried again). This build has no template builder, so a
    /// program that was never installed stays unavailable.
    Shader* program(int pass);
    /// True when the graph's programs also replace the renderer's depth
    /// programs (prepass, shadows, picking, outline): a world-position offset
    /// moves its vertices, or a mask cuts holes.
    bool replacesDepthPrograms() const { return compiled.hasWorldPositionOffset || compiled.masked; }
};

/// The runtime of one graph material, shared by copies of the material.
struct Runtime {
    std::string graph; ///< `Material::graph` when the runtime was built
    uint64_t generation = 0; ///< asset-cache generation at build time
    std::shared_ptr<ShaderSet> shaders; ///< empty when nothing compiled
    std::vector<glm::vec4> parameterValues; ///< one per "uKGParam" slot
    std::vector<uint32_t> textures; ///< one GL name per "uKGTex" index
    std::vector<const glm::vec4*> globals; ///< one per "uKGGlobal" slot; not owned
    Material preview; ///< the material as a plain material
    std::map<std::string, glm::vec4> valueOverrides;
    std::map<std::string, std::string> textureOverrides;
    std::vector<MaterialGraph::CompileError> messages;
};

/// Sets a graph program's draw-time uniforms: "uKGTime", "uKGCamera",
/// "uKGViewZ", the parameters "uKGParam", the globals "uKGGlobal" and the
/// textures "uKGTex0".. on their units. Nothing without a shader set. The
/// program must be current; the last texture unit bound stays active.
void setUniforms(Shader& shader, const Runtime& runtime, float time, const glm::vec3& camera, const glm::vec4& viewZ);

} // namespace MaterialSystem
