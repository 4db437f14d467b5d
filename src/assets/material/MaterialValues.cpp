// Parameter values, textures and collection values of graph materials.
//
// A runtime's values are layered when it is built: the compiled graph's
// defaults, then each instance from the one nearest the graph to the
// material's own (each instance's scalars, vectors and textures in name
// order), then the values scripts set on this material, which the runtime
// keeps in its override maps so that they survive a rebuild. Names the
// compiled graph does not know, kinds that do not fit and slots outside the
// arrays are skipped, so every slot a runtime uploads is one its program
// declares.
//
// Collection values are shared. Each (collection path, parameter name) has
// one `GlobalValue` in the caches' ordered map, made on first lookup and never
// erased, so runtimes hold plain pointers to the values and a script's change
// reaches every material at its next draw without a rebuild. Values no
// script overrode are read again from their files when the asset generation
// moves; `resetGlobals` (start of play) drops every override.
//
// Textures never come back as 0: a path that does not load stands in as a
// 1 x 1 white texture, or a flat normal for a normal map, made on first need
// and made again if something deleted them.
//
// GL thread only, unlocked.

#include "assets/Assets.h"
#include "gpu/gl/GLTextures.h"
#include "assets/material/MaterialGraphCache.h"
#include "assets/material/MaterialSystem.h"
#include "assets/material/Materials.h"
#include "assets/texture/TextureFileLoad.h"

#include <glad/gl.h>

#include <filesystem>

namespace MaterialSystem {
namespace {

using MaterialGraph::ParameterKind;

// The constant a global slot points at when its value does not exist.
const glm::vec4 kNoGlobal{0.0f};

glm::vec4 toVec4(const MaterialGraph::Vec4& value) {
    return {value[0], value[1], value[2], value[3]};
}

const MaterialGraph::Parameter* findIn(const std::vector<MaterialGraph::Parameter>& parameters,
                                       const std::string& name) {
    for (const MaterialGraph::Parameter& parameter : parameters) {
        if (parameter.name == name) {
            return &parameter;
        }
    }
    return nullptr;
}

// The "uKGParam" entry of a scalar or vector parameter, or null when the slot
// lies outside the runtime's values.
glm::vec4* valueSlot(Runtime& runtime, const MaterialGraph::Parameter& parameter) {
    if (parameter.kind == ParameterKind::Texture || parameter.slot < 0 ||
        static_cast<size_t>(parameter.slot) >= runtime.parameterValues.size()) {
        return nullptr;
    }
    return &runtime.parameterValues[static_cast<size_t>(parameter.slot)];
}

// Sets the texture of a texture parameter from a path; false when the name is
// no texture parameter with a slot in the runtime's list.
bool applyTexture(Runtime& runtime, const MaterialGraph::Parameter* parameter, const std::string& path) {
    if (!parameter || parameter->kind != ParameterKind::Texture || parameter->slot < 0) {
        return false;
    }
    const size_t slot = static_cast<size_t>(parameter->slot);
    if (slot >= runtime.textures.size() || slot >= runtime.samplers.size()) {
        return false;
    }
    runtime.textures[slot] = textureFor(path, runtime.samplers[slot]);
    return true;
}

// A collection's value of one name: its last vector of the name, else its
// last scalar in all four components; false when it has neither.
bool readCollectionValue(const MaterialGraph::ParameterCollection& collection, const std::string& name,
                         glm::vec4& value) {
    bool found = false;
    for (const MaterialGraph::CollectionVector& vector : collection.vectors) {
        if (vector.name == name) {
            value = toVec4(vector.value);
            found = true;
        }
    }
    if (found) {
        return true;
    }
    for (const MaterialGraph::CollectionScalar& scalar : collection.scalars) {
        if (scalar.name == name) {
            value = glm::vec4(scalar.value);
            found = true;
        }
    }
    return found;
}

// The collection file a reference names: itself when it has an extension,
// else the first file of that name (without ".kmatcol") under the content
// folder, else the name + ".kmatcol".
std::string collectionPath(const std::string& reference) {
    if (std::filesystem::path(reference).has_extension()) {
        return reference;
    }
    static std::vector<std::string> listed;
    static uint64_t listedGeneration = 0;
    const uint64_t generation = MaterialGraph::cacheGeneration();
    if (listed.empty() || listedGeneration != generation) {
        listed = MaterialGraph::listAssetFiles(Assets::contentRoot(), ".kmatcol");
        listedGeneration = generation;
    }
    for (const std::string& path : listed) {
        if (std::filesystem::path(path).stem().string() == reference) {
            return path;
        }
    }
    return reference + ".kmatcol";
}

GlobalValue* findGlobal(const std::string& reference, const std::string& name) {
    const std::string path = collectionPath(reference);
    const std::string key = MaterialGraph::normalisePath(path) + '\n' + name;
    Caches& cache = caches();
    const auto found = cache.globalValues.find(key);
    if (found != cache.globalValues.end()) {
        return &found->second;
    }
    const MaterialGraph::ParameterCollection* collection = MaterialGraph::cachedCollection(path);
    glm::vec4 value{0.0f};
    if (!collection || collection->kindOf(name) == 0 || !readCollectionValue(*collection, name, value)) {
        return nullptr;
    }
    return &cache.globalValues.emplace(key, GlobalValue{value, false}).first->second;
}

bool setGlobal(const std::string& reference, const std::string& name, const glm::vec4& value) {
    GlobalValue* global = findGlobal(reference, name);
    if (!global) {
        return false;
    }
    global->overridden = true;
    global->value = value;
    return true;
}

// The parameter `name` of the material's own runtime when it has `kind`.
const MaterialGraph::Parameter* ownParameter(Material& material, const std::string& name, ParameterKind kind,
                                             Runtime*& runtime) {
    runtime = ownRuntime(material);
    if (!runtime) {
        return nullptr;
    }
    const MaterialGraph::Parameter* parameter = findIn(runtime->parameters, name);
    return parameter && parameter->kind == kind ? parameter : nullptr;
}

} // namespace

void fillParameters(Runtime& runtime, const MaterialGraph::CompiledMaterial& compiled, const InstanceChain& chain) {
    runtime.parameters = compiled.parameters;
    runtime.samplers.clear();
    runtime.textures.clear();
    for (const MaterialGraph::TextureSlot& slot : compiled.textures) {
        runtime.samplers.push_back(slot.sampler);
        runtime.textures.push_back(textureFor(slot.path, slot.sampler));
    }
    runtime.parameterValues.assign(static_cast<size_t>(std::max(compiled.parameterSlots, 1)), glm::vec4(0.0f));
    for (const MaterialGraph::Parameter& parameter : compiled.parameters) {
        if (glm::vec4* slot = valueSlot(runtime, parameter)) {
            *slot = toVec4(parameter.value);
        }
    }
    for (auto instance = chain.rbegin(); instance != chain.rend(); ++instance) {
        if (!*instance) {
            continue;
        }
        for (const auto& [name, value] : (*instance)->scalars) {
            const MaterialGraph::Parameter* parameter = findIn(compiled.parameters, name);
            if (glm::vec4* slot = parameter ? valueSlot(runtime, *parameter) : nullptr) {
                *slot = glm::vec4(value);
            }
        }
        for (const auto& [name, value] : (*instance)->vectors) {
            const MaterialGraph::Parameter* parameter = findIn(compiled.parameters, name);
            if (glm::vec4* slot = parameter ? valueSlot(runtime, *parameter) : nullptr) {
                *slot = parameter->kind == ParameterKind::Scalar ? glm::vec4(value[0]) : toVec4(value);
            }
        }
        for (const auto& [name, path] : (*instance)->textures) {
            applyTexture(runtime, findIn(compiled.parameters, name), path);
        }
    }
    for (const auto& [name, value] : runtime.valueOverrides) {
        const MaterialGraph::Parameter* parameter = findIn(compiled.parameters, name);
        if (glm::vec4* slot = parameter ? valueSlot(runtime, *parameter) : nullptr) {
            *slot = parameter->kind == ParameterKind::Scalar ? glm::vec4(value.x) : value;
        }
    }
    for (const auto& [name, path] : runtime.textureOverrides) {
        applyTexture(runtime, findIn(compiled.parameters, name), path);
    }
    runtime.globals.clear();
    for (const MaterialGraph::CollectionSlot& slot : compiled.collectionParameters) {
        const glm::vec4* value = globalParameter(slot.collection, slot.parameter);
        runtime.globals.push_back(value ? value : &kNoGlobal);
    }
}

uint32_t solidTexture(uint8_t red, uint8_t green) {
    const uint8_t texel[4] = {red, green, 255, 255};
    return GL::createTexture(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, GL_REPEAT, texel);
}

uint32_t textureFor(const std::string& path, MaterialGraph::SamplerKind sampler) {
    static const std::string kSurface = "surface:";
    uint32_t texture = 0;
    if (path.compare(0, kSurface.size(), kSurface) == 0) {
        const size_t colon = path.rfind(':');
        std::string preset = path.substr(kSurface.size());
        std::string channel = "albedo";
        if (colon != std::string::npos && colon >= kSurface.size()) {
            preset = path.substr(kSurface.size(), colon - kSurface.size());
            channel = path.substr(colon + 1);
        }
        if (const Materials::SurfaceTextures* surface = Materials::surface(preset)) {
            texture = channel == "normal" ? surface->normal : channel == "orm" ? surface->orm : surface->albedo;
        }
    } else if (!path.empty()) {
        texture = Textures::loadFile(path, sampler == MaterialGraph::SamplerKind::Color, false, 0.5f);
    }
    if (texture != 0) {
        return texture;
    }
    Caches& cache = caches();
    if (cache.whiteTexture == 0 || glIsTexture(cache.whiteTexture) == GL_FALSE) {
        cache.whiteTexture = solidTexture(255, 255);
        cache.flatNormalTexture = solidTexture(128, 128);
    }
    return sampler == MaterialGraph::SamplerKind::Normal ? cache.flatNormalTexture : cache.whiteTexture;
}

const glm::vec4* globalParameter(const std::string& collection, const std::string& name) {
    const GlobalValue* global = findGlobal(collection, name);
    return global ? &global->value : nullptr;
}

void refreshGlobals() {
    Caches& cache = caches();
    const uint64_t generation = MaterialGraph::cacheGeneration();
    if (cache.globalsGeneration == generation) {
        return;
    }
    cache.globalsGeneration = generation;
    for (auto& [key, global] : cache.globalValues) {
        if (global.overridden) {
            continue;
        }
        const size_t split = key.find('\n');
        const MaterialGraph::ParameterCollection* collection = MaterialGraph::cachedCollection(key.substr(0, split));
        if (collection) {
            readCollectionValue(*collection, key.substr(split + 1), global.value);
        }
    }
}

void resetGlobals() {
    Caches& cache = caches();
    for (auto& entry : cache.globalValues) {
        entry.second.overridden = false;
    }
    cache.globalsGeneration = 0;
    refreshGlobals();
}

std::optional<glm::vec4> collectionValue(const std::string& collection, const std::string& name) {
    refreshGlobals();
    if (const glm::vec4* value = globalParameter(collection, name)) {
        return *value;
    }
    return std::nullopt;
}

bool setCollectionScalar(const std::string& collection, const std::string& name, float value) {
    return setGlobal(collection, name, glm::vec4(value));
}

bool setCollectionValue(const std::string& collection, const std::string& name, const glm::vec4& value) {
    return setGlobal(collection, name, value);
}

std::optional<glm::vec4> parameterValue(const Material& material, const std::string& name) {
    if (!material.runtime || !material.runtime->shaders) {
        return std::nullopt;
    }
    Runtime& runtime = *material.runtime;
    const MaterialGraph::Parameter* parameter = findIn(runtime.parameters, name);
    const glm::vec4* slot = parameter ? valueSlot(runtime, *parameter) : nullptr;
    if (!slot) {
        return std::nullopt;
    }
    return *slot;
}

Runtime* ownRuntime(Material& material) {
    resolve(material);
    if (!material.runtime || !material.runtime->shaders) {
        return nullptr;
    }
    if (material.runtime.use_count() > 1) {
        material.runtime = std::make_shared<Runtime>(*material.runtime);
    }
    return material.runtime.get();
}

bool setScalarParameter(Material& material, const std::string& name, float value) {
    Runtime* runtime = nullptr;
    const MaterialGraph::Parameter* parameter = ownParameter(material, name, ParameterKind::Scalar, runtime);
    glm::vec4* slot = parameter ? valueSlot(*runtime, *parameter) : nullptr;
    if (!slot) {
        return false;
    }
    runtime->valueOverrides[name] = glm::vec4(value);
    *slot = glm::vec4(value);
    return true;
}

bool setVectorParameter(Material& material, const std::string& name, const glm::vec4& value) {
    Runtime* runtime = nullptr;
    const MaterialGraph::Parameter* parameter = ownParameter(material, name, ParameterKind::Vector, runtime);
    glm::vec4* slot = parameter ? valueSlot(*runtime, *parameter) : nullptr;
    if (!slot) {
        return false;
    }
    runtime->valueOverrides[name] = value;
    *slot = value;
    return true;
}

bool setTextureParameter(Material& material, const std::string& name, const std::string& path) {
    Runtime* runtime = nullptr;
    const MaterialGraph::Parameter* parameter = ownParameter(material, name, ParameterKind::Texture, runtime);
    if (!parameter || !applyTexture(*runtime, parameter, path)) {
        return false;
    }
    runtime->textureOverrides[name] = path;
    return true;
}

} // namespace MaterialSystem
