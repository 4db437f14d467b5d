// The renderer's lighting state.
//
// A renderer holds one `RendererLightingState` through a shared pointer. The
// record is made on the renderer's context by `RendererLighting::init` and
// carries everything the lighting keeps between frames: the probe and voxel
// GI state, the records of the static shadow casters, the cached far sun
// cascade, the static-caster cubes of the local lights, the GPU copies of the
// built lighting and the lighting clock.
//
// Static casters are tracked by identity, the (entity, mesh) pair of a draw
// item or the id of an instance batch, with a hash of what makes their shadow
// (transform, mesh, material colours, shadow casting). Every frame the places
// where that world changed (old and new bounding spheres of changed, new and
// gone casters) are collected in `changedSpheres`; the far cascade and the
// probe GI redraw from them.
//
// GL names of the record belong to the context that was current when it was
// made. `GLContext::currentHandle` identifies that context by its handle (a
// window's, or an EGL context without a window); a record destroyed while
// another context is current, or none, frees its CPU side only.

#include "render/renderer/RendererLighting.h"

#include "gpu/gl/GLContext.h"
#include "gpu/gl/GLTextures.h"
#include "render/lighting/BuiltLighting.h"
#include "render/lighting/LightingShared.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/SunSky.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

void deleteLightingTexture(uint32_t& name) {
    if (name != 0) {
        glDeleteTextures(1, &name);
        name = 0;
    }
}

void deleteLightingFramebuffer(uint32_t& name) {
    if (name != 0) {
        glDeleteFramebuffers(1, &name);
        name = 0;
    }
}

void deleteLightingProgram(Shader& shader) {
    if (shader.program != 0) {
        glDeleteProgram(shader.program);
        shader.program = 0;
    }
}

template <typename T> uint64_t hashValue(uint64_t hash, const T& value) {
    return RendererLighting::hashBytes(hash, &value, sizeof value);
}

/// The sphere round a cache's clusters: the box around them, its middle and half its diagonal.
glm::vec4 clusterBounds(const std::vector<InstanceCluster>& clusters) {
    glm::vec3 low(INFINITY), high(-INFINITY);
    for (const InstanceCluster& c : clusters) {
        low = glm::min(low, c.centre - c.radius);
        high = glm::max(high, c.centre + c.radius);
    }
    return glm::vec4((low + high) * 0.5f, glm::length(high - low) * 0.5f);
}

} // namespace

size_t CasterKeyHash::operator()(const CasterKey& key) const noexcept {
    uint64_t h = RendererLighting::hashBytes(RendererLighting::kHashSeed, &key.first, sizeof key.first);
    return static_cast<size_t>(RendererLighting::hashBytes(h, &key.second, sizeof key.second));
}

// --- record life -------------------------------------------------------------------------------------------------

RendererLightingState::RendererLightingState() {
    casters.max_load_factor(1.0f);
    uploadedLightmapMeshes.max_load_factor(1.0f);
}

RendererLightingState::~RendererLightingState() {
    if (glContext == nullptr || glContext != GLContext::currentHandle()) {
        return; // another context (or none) is current: the CPU side only
    }
    // Only while its renderer is being destroyed can a renderer still hold a record that is dying; that
    // renderer's members are partly gone, so nothing calls back into it. The renderer frees CPU memory
    // only on destruction; the record frees its own GL names.
    disposing = true;
    releaseGpu();
}

void RendererLightingState::releaseGpu() {
    voxelGI.reset();
    for (Shader* program :
         {&probeGBufferProgram, &relightProgram, &integrateProgram, &distancesProgram, &probeViewProgram}) {
        deleteLightingProgram(*program);
    }
    for (Framebuffer* target : {&captureTarget, &radianceTarget, &irradianceTarget, &distanceTarget}) {
        target->release();
    }
    tileRows = 0;
    deleteLightingTexture(localCacheCubes);
    deleteLightingFramebuffer(localCacheFbo);
    deleteLightingFramebuffer(localLiveFbo);
    deleteLightingTexture(whiteTexture);
    deleteLightingTexture(lightFunctionArray);
    if (probeInstanceBuffer != 0) {
        glDeleteBuffers(1, &probeInstanceBuffer);
        probeInstanceBuffer = 0;
    }
    probeInstanceCapacity = 0;
    for (LocalShadowCacheEntry& entry : localCache) {
        entry = LocalShadowCacheEntry{};
    }
    if (builtData) {
        builtData->releaseGpu();
        builtData.reset();
    }
    uploadedLightmapMeshes.clear();
    programLightmap.clear();
    probeMesh.reset();
    glContext = nullptr;
}

namespace RendererLighting {

uint64_t hashBytes(uint64_t hash, const void* bytes, size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        hash ^= p[i];
        hash *= kHashPrime;
    }
    return hash;
}

bool init(Renderer& renderer) {
    if (!renderer.lighting) {
        renderer.lighting = std::make_shared<RendererLightingState>();
    }
    RendererLightingState& state = *renderer.lighting;
    if (state.glContext == nullptr) {
        state.glContext = GLContext::currentHandle();
    }
    state.renderer = &renderer;
    return true;
}

std::shared_ptr<VoxelGIState>& voxelGIState(Renderer& renderer) {
    if (renderer.lighting) {
        return renderer.lighting->voxelGI;
    }
    static std::shared_ptr<VoxelGIState> none;
    none.reset();
    return none;
}

void resetCaches(Renderer& renderer) {
    if (!renderer.lighting) {
        return;
    }
    RendererLightingState& state = *renderer.lighting;
    state.probesDirty = true;
    state.casters.clear();
    state.farValid = false;
    for (LocalShadowCacheEntry& entry : state.localCache) {
        entry = LocalShadowCacheEntry{};
    }
    state.programLightmap.clear();
}

void release(Renderer& renderer) {
    if (!renderer.lighting || renderer.lighting->disposing) {
        return;
    }
    renderer.lighting->releaseGpu();
    renderer.lighting.reset();
}

// --- frame start -------------------------------------------------------------------------------------------------

namespace {

/// The sun array grows to six layers once a far cascade is wanted (layers 4 and 5 take turns).
void growFarLayers(Renderer& renderer, RendererLightingState& state, const DirectionalLightComponent& sun) {
    if (state.farLayersAllocated || !renderer.settings.farShadows || renderer.settings.shadowQuality <= 0 ||
        !(sun.farShadowDistance > 1.2f * sun.shadowDistance) || renderer.shadowArray == 0) {
        return;
    }
    glBindTexture(GL_TEXTURE_2D_ARRAY, renderer.shadowArray);
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT32F, renderer.cascadeSize, renderer.cascadeSize, 6, 0,
                 GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    GL::clearTexture(renderer.shadowArray, 1, GL_DEPTH_COMPONENT);
    if (renderer.sunSky) {
        renderer.sunSky->cascadesCleared = false; // the sun pass draws its cascades into the new array
    }
    state.farLayersAllocated = true;
}

} // namespace

void beginFrame(Renderer& renderer, Scene& scene, const Camera& camera) {
    (void)camera;
    if (!renderer.lighting) {
        return;
    }
    RendererLightingState& state = *renderer.lighting;
    state.frameNumber += 1;
    state.clockSeconds += static_cast<double>(renderer.clampedFrameTime);
    state.scene = &scene;
    if (scene.builtLighting != state.builtData) {
        if (state.builtData) {
            state.builtData->releaseGpu();
        }
        state.builtData = scene.builtLighting;
        state.programLightmap.clear();
    }
    // The baked sun and the probes' GPU copies are prepared by the built-lighting draw set-up.
    if (!(renderer.settings.lightmaps && state.builtData)) {
        state.sunBake = -1.0f;
    }
    state.changedSpheres.clear();
    state.shadowStats.farOn = false;
    state.shadowStats.farDrawn = false;
    state.shadowStats.shadowDraws = 0;
    growFarLayers(renderer, state, scene.sun());
}

// --- static casters ----------------------------------------------------------------------------------------------

namespace {

void recordCaster(RendererLightingState& state, const CasterKey& key, uint64_t hash, const glm::vec4& sphere) {
    auto [it, added] = state.casters.try_emplace(key);
    CasterRecord& record = it->second;
    if (added) {
        state.changedSpheres.push_back(sphere);
    } else if (record.hash != hash) {
        state.changedSpheres.push_back(record.sphere);
        state.changedSpheres.push_back(sphere);
    }
    record.hash = hash;
    record.sphere = sphere;
    record.frame = state.frameNumber;
}

} // namespace

void trackCasters(Renderer& renderer, RendererLightingState& state) {
    const int h = state.frameNumber;
    for (const DrawItem& item : renderer.drawItems) {
        if (!item.lightmapped || item.moved || item.skinPalette >= 0) {
            continue;
        }
        const CasterKey key{item.entity, reinterpret_cast<uintptr_t>(item.mesh)};
        uint64_t hash = hashValue(kHashSeed, item.model);
        hash = hashValue(hash, key.second);
        if (item.material != nullptr) {
            hash = hashValue(hash, item.material->baseColor);
            hash = hashValue(hash, item.material->emissive);
            hash = hashValue(hash, item.material->emissiveStrength);
        }
        hash = hashValue(hash, static_cast<unsigned char>(item.castShadows ? 1 : 0));
        recordCaster(state, key, hash, glm::vec4(item.centre, item.radius));
    }
    // Instanced meshes, one caster per entity: its build revision, world matrix and shadow casting.
    if (renderer.instancing) {
        for (const auto& [entity, cache] : renderer.instancing->instancedCaches) {
            if (!cache.seen || cache.instanceCount == 0 || cache.clusters.empty()) {
                continue;
            }
            const CasterKey key{entity, uint64_t{1} << 63};
            uint64_t hash = hashValue(kHashSeed, cache.revision);
            hash = hashValue(hash, cache.world);
            hash = hashValue(hash, static_cast<unsigned char>(cache.castShadows ? 1 : 0));
            recordCaster(state, key, hash, clusterBounds(cache.clusters));
        }
    }
    for (auto it = state.casters.begin(); it != state.casters.end();) {
        if (it->second.frame != h) {
            state.changedSpheres.push_back(it->second.sphere);
            it = state.casters.erase(it);
        } else {
            ++it;
        }
    }
    if (!state.changedSpheres.empty()) {
        state.castersChanged = true;
        state.castersChangedAt = state.clockSeconds * 1000.0;
    }
}

// --- texts and environment ---------------------------------------------------------------------------------------

float farShadowDistance(Renderer& renderer) {
    if (!renderer.lighting || renderer.lighting->scene == nullptr) {
        return 0.0f;
    }
    return renderer.lighting->scene->sun().farShadowDistance;
}

std::string shadowStatsText(const Renderer& renderer) {
    static const ShadowFrameStats kNone{};
    ShadowFrameStats s = renderer.lighting ? renderer.lighting->shadowStats : kNone;
    if (renderer.sunSky) {
        s.shadowDraws += renderer.sunSky->shadowDraws;
        s.virtualSun = s.virtualSun || renderer.sunSky->virtualShadowsTakeSun;
    }
    char text[640];
    if (s.virtualSun) {
        std::snprintf(text, sizeof text,
                      "Shadows: Virtual Shadow Maps | %d levels | pages needed %d: drawn %d, cached %d, missing %d | "
                      "moving casters over %d | pool %d / %d (%.0f MB) | %.2f ms CPU | local lights with shadows %d: "
                      "cube faces drawn %d, from the cache %d | shadow draws %d",
                      s.vsmLevels, s.vsmPagesNeeded, s.vsmPagesDrawn, s.vsmPagesCached, s.vsmPagesMissing,
                      s.vsmMovingOver, s.vsmPoolUsed, s.vsmPoolPages, static_cast<double>(s.vsmPoolMegabytes),
                      static_cast<double>(s.vsmMilliseconds), s.localLights, s.facesDrawn, s.facesFromCache,
                      s.shadowDraws);
    } else {
        std::snprintf(text, sizeof text,
                      "Shadows: quality %d | far cascade %s%s | local lights with shadows %d: cube faces drawn %d, "
                      "from the cache %d | shadow draws %d",
                      renderer.settings.shadowQuality, s.farOn ? "on" : "off", s.farDrawn ? " (drawn this frame)" : "",
                      s.localLights, s.facesDrawn, s.facesFromCache, s.shadowDraws);
    }
    return text;
}

std::string giStatsText(const Renderer& renderer) {
    if (!renderer.lighting || !renderer.lighting->probeProgramsReady) {
        return "GI: the probes' programs are not built (sky light only)";
    }
    // The probe GI fills in its figures; until it runs they read as off.
    const RendererLightingState& state = *renderer.lighting;
    char text[400];
    std::snprintf(text, sizeof text,
                  "GI: %s | probes %d (%d buried) | captured %d, relit %d this frame | CPU %.2f ms%s | lightmapped "
                  "draws %d",
                  state.probesRanThisFrame ? "Probes" : "off", 0, state.buriedCount, 0, 0, 0.0, "", 0);
    return text;
}

Lighting::Environment environment(const Renderer& renderer) {
    Lighting::Environment e;
    e.zenith = renderer.sky.skyZenith;
    e.horizon = renderer.sky.skyHorizon;
    e.ground = renderer.sky.groundColor;
    e.sunDirection = renderer.sky.sunDirection;
    e.sunRadiance = renderer.sky.sunColor;
    e.skyScale = renderer.sky.skyLightIntensity;
    e.skyTint = renderer.sky.skyLightColor;
    return e;
}

} // namespace RendererLighting
