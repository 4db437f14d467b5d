#pragma once
/// The material runtime as the renderers see it: the record a graph material
/// holds through `Material::runtime` (its shader set, parameter values,
/// textures and plain-material preview), `resolve`, which every drawer calls
/// right before it draws a material, the pass programs of a shader set, built
/// from the renderer's templates on first request, the draw-time uniforms of a
/// graph program and the script access to parameters and collection values.
/// A runtime stays valid while a material holds it; pointers into the caches
/// (`globals`) stay valid until the program ends.
///
/// Main thread (the thread that owns the GL context); not locked. Runtimes are
/// shared by copies of a material; shader sets by every graph whose generated
/// code is the same.

#include "gpu/gl/Shader.h"
#include "assets/material/Material.h"
#include "assets/material/graph/MaterialCompiler.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace MaterialGraph {
struct MaterialInstance;
}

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

    /// The program of a pass (0..5), built from the templates on first
    /// request; null when the driver refused it, now or earlier (a refused
    /// pass is never tried again).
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
    /// The material's own parameters and texture sampler kinds, copied from
    /// its compile result by `fillParameters` for the script setters (graphs
    /// that differ only in parameter names share one shader set).
    std::vector<MaterialGraph::Parameter> parameters;
    std::vector<MaterialGraph::SamplerKind> samplers;
};

// ---- Runtime resolution and pass programs (MaterialRuntime.cpp, MaterialPasses.cpp) ----

/// One collection value shared by every runtime that reads it.
struct GlobalValue {
    glm::vec4 value{0.0f}; ///< a collection scalar in all four components
    bool overridden = false; ///< set by a script during play
};

/// One compiled graph, keyed by its normalised path.
struct CompiledEntry {
    uint64_t generation = 0; ///< asset generation of the compile; 0 in a new entry
    std::shared_ptr<ShaderSet> shaders; ///< empty when the compile failed or the graph is missing
    std::vector<MaterialGraph::CompileError> messages;
    MaterialGraph::CompiledMaterial compiled; ///< this graph's own compile result
};

/// The process-wide material caches. Hash-map and map nodes keep their
/// addresses while other entries come and go (runtimes point into them).
struct Caches {
    std::unordered_map<std::string, std::shared_ptr<ShaderSet>> shaderSets; ///< by compiled key
    std::unordered_map<std::string, CompiledEntry> compiledGraphs; ///< by normalised graph path
    std::map<std::string, GlobalValue> globalValues; ///< normalised collection path + '\n' + parameter name
    uint64_t globalsGeneration = 0;
    uint64_t purgedGeneration = 0; ///< asset generation of the last purge
    uint32_t whiteTexture = 0;
    uint32_t flatNormalTexture = 0;
    uint32_t programsBuilt = 0; ///< pass programs built so far
    std::vector<glm::vec4> globalScratch; ///< reused "uKGGlobal" upload buffer
};

/// The instances between a material and its graph: the material's own
/// instance first, the one whose parent is the graph last. Pointers into the
/// asset cache, valid for the resolve that made them.
using InstanceChain = std::vector<const MaterialGraph::MaterialInstance*>;

/// The longest chain of instances above a graph that resolves.
constexpr int kMaxInstanceDepth = 15;

/// The process-wide caches, made on first call.
Caches& caches();
/// Brings `material.runtime` and `material.translucent` up to date with the
/// material's `graph` and the asset generation. Failures end as messages in
/// the runtime; nothing throws for bad content. GL thread.
void resolve(Material& material);
/// The shared shader set of a successful compile (made on first use), or null.
std::shared_ptr<ShaderSet> shaderSetFor(const MaterialGraph::CompiledMaterial& compiled);
/// Drops compiled entries of older generations and the shader sets nobody
/// else holds, deleting their GL programs (the only place programs die).
void purgeStale();
uint32_t shaderSetCount();
uint32_t builtProgramCount();

/// Fills `parameterValues`, `textures` and `globals` of a runtime being built
/// from the material's own compile result and its instance chain.
void fillParameters(Runtime& runtime, const MaterialGraph::CompiledMaterial& compiled, const InstanceChain& chain);
/// Re-reads the collection values that no script overrode when the asset
/// generation moved.
void refreshGlobals();

/// The renderer's texts the pass programs are spliced into, handed over by
/// the renderer (which sits above this library) before it asks for a
/// program; they must live as long as the program. Until all are set, no
/// pass program can be built and `ShaderSet::program` gives null.
struct Templates {
    const char* meshVertex = nullptr; ///< the mesh vertex stage with its "//@KG_VERTEX@" line
    const char* surfaceFragment = nullptr; ///< the lit surface stage with its "//@KG_FRAGMENT@" line
    /// The libraries placed in front of the surface stage, in order: sky and
    /// atmosphere, clouds, shadows, GI probes, reflection captures, local lights.
    std::array<const char*, 6> modules{};
};
Templates& templates();

/// The "#define" lines that tell the templates which parts of a material to use.
std::string materialDefines(const ShaderSet& set);
/// The template with the first `marker` replaced by `code`, a line feed and
/// "//" (the rest of the marker's line stays a comment); unchanged without it.
std::string splice(const std::string& text, const std::string& marker, const std::string& code);
/// The vertex source of every pass of a set.
std::string vertexSource(const ShaderSet& set);
/// The fragment source of one pass (0..5) of a set.
std::string fragmentSource(const ShaderSet& set, int pass);

// ---- end of runtime resolution ----

/// Sets a graph program's draw-time uniforms: "uKGTime", "uKGCamera",
/// "uKGViewZ", the parameters "uKGParam", the globals "uKGGlobal" and the
/// textures "uKGTex0".. on their units. Nothing without a shader set. The
/// program must be current; the last texture unit bound stays active.
void setUniforms(Shader& shader, const Runtime& runtime, float time, const glm::vec3& camera, const glm::vec4& viewZ);

// ---- Parameter values, textures and collection values ---------------------
//
// Values are layered: the compiled graph's defaults, then the instances from
// the one nearest the graph to the material's own, then what scripts set on
// this material (`valueOverrides`, `textureOverrides`). Collection values
// ("uKGGlobal") are shared by every material through `Caches::globalValues`:
// a script's change reaches every material at its next draw.
// `fillParameters` and `refreshGlobals` (declared above) live with these in
// MaterialValues.cpp.

/// The GL texture of a material texture path ("surface:" preset [":" channel]
/// or a content path), never 0: the white texture, or the flat normal for a
/// Normal sampler, stands in for what cannot be loaded.
uint32_t textureFor(const std::string& path, MaterialGraph::SamplerKind sampler);
/// A new 1 x 1 RGBA8 texture (red, green, 255, 255) with nearest filtering,
/// bound on the active unit.
uint32_t solidTexture(uint8_t red, uint8_t green);

/// The shared value of a collection parameter ("Wind" finds the first
/// Wind.kmatcol of the content folder; a path with an extension is used as
/// it is), made on first lookup; null when the collection or the parameter
/// does not exist (nothing is entered then).
const glm::vec4* globalParameter(const std::string& collection, const std::string& name);
/// Start of play: forgets every script override and reads the files again.
void resetGlobals();
/// Script access to collection values. The setters are false when the value
/// does not exist.
std::optional<glm::vec4> collectionValue(const std::string& collection, const std::string& name);
bool setCollectionScalar(const std::string& collection, const std::string& name, float value);
bool setCollectionValue(const std::string& collection, const std::string& name, const glm::vec4& value);

/// The material's current value of a scalar or vector parameter; none
/// without a runtime, for an unknown name or a texture parameter. Reads the
/// runtime as it is: callers resolve first.
std::optional<glm::vec4> parameterValue(const Material& material, const std::string& name);
/// Resolves the material and gives it a runtime of its own when copies of
/// the material share it; null when the material has no compiled graph.
Runtime* ownRuntime(Material& material);
/// Script setters of one material's parameters: false, nothing changed, for
/// a name the graph lacks or of another kind. The value is drawn at the next
/// draw and survives rebuilds of the runtime.
bool setScalarParameter(Material& material, const std::string& name, float value);
bool setVectorParameter(Material& material, const std::string& name, const glm::vec4& value);
bool setTextureParameter(Material& material, const std::string& name, const std::string& path);

} // namespace MaterialSystem
