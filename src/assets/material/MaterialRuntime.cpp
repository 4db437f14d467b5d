// The material runtime: from a material's graph path to shared pass programs.
//
// A `Material` that names a graph (.kmat) or an instance (.kmatinst) is turned
// into a `Runtime` by `resolve`, which every drawer calls right before it draws.
// Three caches stand behind it. The runtime of one material is shared by the
// copies of that material. The compiled entry of one graph path holds that
// graph's own compile result and is shared by every material that reaches the
// graph, directly or through instances. The shader set of one compiled key
// holds the pass programs and is shared by every graph whose generated code
// and render state are the same, so graphs that differ only in values, texture
// paths or parameter names link their programs once.
//
// Everything follows the asset cache's generation. A runtime is current when
// it was built at the current generation for the material's graph text, which
// costs one integer read and one string comparison, with no hashing and no
// allocation. Any other runtime is built again from the caches; a compiled
// entry recompiles at most once per generation, and the first resolve of a new
// generation purges the entries of older ones and the shader sets that nobody
// holds any more. That purge is the only place that deletes GL programs: a
// stale runtime may still draw with a set's programs until it is rebuilt.
//
// A runtime's parameter values, textures, global values and preview are filled
// from the compile result of its own graph, not from the one the shared shader
// set was made from: two graphs sharing a set may name their parameters,
// textures and collections differently.
//
// Faults in material content never reach callers: a missing graph, a broken
// instance chain or compile errors end as messages kept with the runtime (the
// first compile message of a graph is logged once per generation) and the
// material has no programs; drawers then draw its plain preview.
//
// Main thread only (the thread that owns the GL context); nothing is locked.

#include "assets/material/MaterialSystem.h"

#include "core/Log.h"
#include "assets/material/MaterialGraphCache.h"

#include <glad/gl.h>

#include <algorithm>

namespace MaterialSystem {

namespace {

/// True when the file-name extension of a normalised path is exactly
/// ".kmatinst" (an upper-case extension is no instance).
bool isInstancePath(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A name that starts with its only dot (".kmatinst") has no extension.
    if (dot == std::string::npos || dot <= nameStart) {
        return false;
    }
    return path.compare(dot, std::string::npos, ".kmatinst") == 0;
}

/// Follows instances from a normalised path down to a graph. Empty when an
/// instance is missing or the chain is deeper than `kMaxInstanceDepth`.
std::string followInstances(std::string path, InstanceChain& chain) {
    while (isInstancePath(path)) {
        const MaterialGraph::MaterialInstance* instance = MaterialGraph::cachedInstance(path);
        if (!instance) {
            return {};
        }
        chain.push_back(instance);
        if (chain.size() > static_cast<size_t>(kMaxInstanceDepth)) {
            return {};
        }
        path = MaterialGraph::normalisePath(instance->parent);
    }
    return path;
}

/// Compiles an entry again for generation `generation`.
void rebuildEntry(CompiledEntry& entry, const std::string& graphPath, uint64_t generation) {
    entry.generation = generation;
    entry.shaders.reset();
    entry.messages.clear();
    const MaterialGraph::Graph* graph = MaterialGraph::cachedGraph(graphPath);
    if (!graph) {
        entry.messages.push_back({0, "Material not found: " + graphPath});
        entry.compiled = MaterialGraph::CompiledMaterial{};
        return;
    }
    entry.compiled = MaterialGraph::compileGlsl(*graph, MaterialGraph::fileEnv());
    entry.messages = entry.compiled.errors;
    if (entry.compiled.ok) {
        entry.shaders = shaderSetFor(entry.compiled);
    } else if (!entry.messages.empty()) {
        Log::print(0, "LogMaterial", "%s: %s", graphPath.c_str(), entry.messages.front().message.c_str());
    }
}

float clamp01(float value) {
    return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
}

/// The graph's constant surface values as a plain material.
void fillPreview(Material& preview, const MaterialGraph::CompiledMaterial& compiled) {
    preview.worldGrid = false;
    preview.baseColor =
        glm::vec4(clamp01(compiled.baseColor[0]), clamp01(compiled.baseColor[1]), clamp01(compiled.baseColor[2]), 1.0f);
    preview.metallic = compiled.metallic;
    preview.roughness = compiled.roughness;
    preview.emissive = glm::vec3(compiled.emissive[0], compiled.emissive[1], compiled.emissive[2]);
}

/// A deleted program that stays current lives on until another is made
/// current, and code that saves and restores the current program would then
/// restore a name that no longer exists: the purge leaves none current.
void unbindIfCurrent(GLuint program) {
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    if (static_cast<GLuint>(current) == program) {
        glUseProgram(0);
    }
}

} // namespace

Caches& caches() {
    static Caches instance;
    return instance;
}

void resolve(Material& material) {
    // 1. A plain material holds no runtime.
    if (material.graph.empty()) {
        if (material.runtime) {
            material.runtime.reset();
            material.translucent = false;
        }
        return;
    }
    // 2. The hot road: a current runtime.
    const uint64_t generation = MaterialGraph::cacheGeneration();
    if (material.runtime && material.runtime->generation == generation && material.runtime->graph == material.graph) {
        return;
    }
    // 3, 4.
    Caches& c = caches();
    if (c.purgedGeneration != generation) {
        c.purgedGeneration = generation;
        purgeStale();
    }
    refreshGlobals();

    // 5, 6.
    auto runtime = std::make_shared<Runtime>();
    runtime->graph = material.graph;
    runtime->generation = generation;
    if (material.runtime && material.runtime->graph == material.graph) {
        runtime->valueOverrides = material.runtime->valueOverrides;
        runtime->textureOverrides = material.runtime->textureOverrides;
    }

    // 7, 8.
    InstanceChain chain;
    const std::string graphPath = followInstances(MaterialGraph::normalisePath(material.graph), chain);
    CompiledEntry* entry = nullptr;
    if (graphPath.empty()) {
        runtime->messages.push_back({0, "Material not found: " + material.graph});
    } else {
        // 9 to 11.
        entry = &c.compiledGraphs[graphPath];
        if (entry->generation != generation) {
            rebuildEntry(*entry, graphPath, generation);
        }
        runtime->messages = entry->messages;
    }

    // 12, 13.
    runtime->preview.worldGrid = true;
    if (entry && entry->shaders) {
        runtime->shaders = entry->shaders;
        fillParameters(*runtime, entry->compiled, chain);
        fillPreview(runtime->preview, entry->compiled);
        const MaterialGraph::BlendMode blend = entry->compiled.blend;
        material.translucent =
            blend == MaterialGraph::BlendMode::Translucent || blend == MaterialGraph::BlendMode::Additive;
    } else {
        material.translucent = false;
    }
    // 14.
    material.runtime = std::move(runtime);
}

std::shared_ptr<ShaderSet> shaderSetFor(const MaterialGraph::CompiledMaterial& compiled) {
    if (!compiled.ok) {
        return nullptr;
    }
    std::shared_ptr<ShaderSet>& slot = caches().shaderSets[compiled.key];
    if (!slot) {
        slot = std::make_shared<ShaderSet>();
        slot->compiled = compiled;
    }
    return slot;
}

void purgeStale() {
    Caches& c = caches();
    const uint64_t generation = MaterialGraph::cacheGeneration();
    for (auto it = c.compiledGraphs.begin(); it != c.compiledGraphs.end();) {
        it = it->second.generation != generation ? c.compiledGraphs.erase(it) : std::next(it);
    }
    for (auto it = c.shaderSets.begin(); it != c.shaderSets.end();) {
        ShaderSet* set = it->second.get();
        if (set && it->second.use_count() > 1) {
            ++it;
            continue;
        }
        if (set) {
            for (size_t pass = 0; pass < set->programs.size(); ++pass) {
                Shader& program = set->programs[pass];
                if (set->states[pass] > 0 && program.program != 0) {
                    unbindIfCurrent(program.program);
                    glDeleteProgram(program.program);
                    program.program = 0;
                }
            }
        }
        it = c.shaderSets.erase(it);
    }
}

uint32_t shaderSetCount() {
    return static_cast<uint32_t>(caches().shaderSets.size());
}

uint32_t builtProgramCount() {
    return caches().programsBuilt;
}

} // namespace MaterialSystem
