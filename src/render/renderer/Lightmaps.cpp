// Lightmaps and baked probes at draw time.
//
// A level's built lighting is baked against one exact scene: each lightmap
// names its actor's uid, the key of the mesh whose second UV set it was laid
// out on, and the world matrix the actor had. At draw time a static mesh item
// takes its lightmap only while all three still hold; moving, re-meshing or
// re-seeding the actor makes it fall back to probe GI until the next bake,
// and moving it back restores the lightmap without uploading anything again.
// The matrix check allows each element (|element| + 1) x 0.001 of drift, so a
// millimetre near the origin counts and a metre a kilometre away does not.
//
// Everything is made lazily: a lightmap's textures and its lightmapped mesh
// on the first frame an item of that actor matches it, the probe atlases on
// the first frame with lightmaps on. They live in the built data's cache
// fields and go with `Lighting::BuiltData::releaseGpu`, which runs when the
// scene's built data changes and when the renderer is released.
//
// Binding per draw is cached twice. Each program remembers which lightmap its
// uniforms show, and the context remembers which lightmap texture units 11
// and 12 hold. The two are kept apart on purpose: the units are shared by
// every program, so after another program has bound its own lightmap, a
// program whose uniforms already match must still bind its textures again.
//
// A record that does not fit its GL textures is never uploaded: a lightmap
// whose texel or mask lists disagree with its sizes stays unlit by its map,
// and a probe grid whose distance atlas would pass GL_MAX_TEXTURE_SIZE (over
// 1,638 probes a layer on a 16,384-texel limit) is skipped, each logged once.

#include "render/renderer/Lightmaps.h"

#include "core/Log.h"
#include "gpu/gl/GLTextures.h"
#include "gpu/gl/Shader.h"
#include "render/lighting/BuiltLighting.h"
#include "render/lighting/LightmapUvs.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/Renderer.h"
#include "scene/Components.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kLightmapUnit = 11;
constexpr int kShadowMaskUnit = 12;

/// True when every element of `model` lies within (|element| + 1) x 0.001 of the baked matrix.
bool matchesBakedTransform(const glm::mat4& model, const glm::mat4& baked) {
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            const float m = model[column][row];
            if (!(std::fabs(m - baked[column][row]) <= (std::fabs(m) + 1.0f) * 0.001f)) {
                return false;
            }
        }
    }
    return true;
}

int maxTextureSide() {
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    return side > 0 ? side : 2048;
}

/// The lightmap's sizes agree with its lists and with the GL limit.
bool lightmapFitsTextures(const Lighting::Lightmap& lightmap) {
    const int limit = std::min(Lighting::kMaxLightmapSide, maxTextureSide());
    if (lightmap.width < 1 || lightmap.height < 1 || lightmap.width > limit || lightmap.height > limit) {
        return false;
    }
    const size_t texels = static_cast<size_t>(lightmap.width) * static_cast<size_t>(lightmap.height);
    return lightmap.texels.size() == texels * 3 && (lightmap.mask.empty() || lightmap.mask.size() == texels * 4);
}

uint32_t makeLinearTexture(int width, int height, GLenum internalFormat, GLenum format, GLenum type, const void* data) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return GL::createTexture(width, height, internalFormat, format, type, GL_LINEAR, GL_CLAMP_TO_EDGE, data);
}

/// Uploads both probe atlases of the built data, or refuses a grid the GL textures cannot hold.
void uploadProbeAtlases(LightmapState& state, Lighting::BuiltData& data) {
    const int64_t probes = data.probeCount();
    if (probes <= 0 || data.probeIrradianceTexture != 0 || data.probeIrradiance.empty()) {
        return;
    }
    const int64_t layer = int64_t(data.count[0]) * data.count[1];
    const int64_t limit = maxTextureSide();
    const bool fits =
        layer * Lighting::kDistanceTile <= limit && int64_t(data.count[2]) * Lighting::kDistanceTile <= limit;
    const bool whole = data.probeIrradiance.size() == Lighting::irradianceAtlasFloats(data.count) &&
                       data.probeDistance.size() == Lighting::distanceAtlasFloats(data.count);
    if (!fits || !whole) {
        if (state.refusedProbeGrid != &data) {
            state.refusedProbeGrid = &data;
            Log::print(1, "LogRender",
                       "Baked probes: a grid of %d x %d x %d does not fit the GPU's %lld-texel textures or its "
                       "atlases - the grid is not used",
                       data.count[0], data.count[1], data.count[2], static_cast<long long>(limit));
        }
        return;
    }
    // Irradiance widened from RGB to RGBA with alpha 1.
    const size_t texels = data.probeIrradiance.size() / 3;
    std::vector<float> rgba(texels * 4);
    for (size_t i = 0; i < texels; ++i) {
        rgba[i * 4 + 0] = data.probeIrradiance[i * 3 + 0];
        rgba[i * 4 + 1] = data.probeIrradiance[i * 3 + 1];
        rgba[i * 4 + 2] = data.probeIrradiance[i * 3 + 2];
        rgba[i * 4 + 3] = 1.0f;
    }
    const int row = static_cast<int>(layer);
    data.probeIrradianceTexture =
        makeLinearTexture(row * Lighting::kIrradianceTile, data.count[2] * Lighting::kIrradianceTile, GL_RGBA16F,
                          GL_RGBA, GL_FLOAT, rgba.data());
    data.probeDistanceTexture =
        makeLinearTexture(row * Lighting::kDistanceTile, data.count[2] * Lighting::kDistanceTile, GL_RG16F, GL_RG,
                          GL_FLOAT, data.probeDistance.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

/// Makes the lightmap's textures; false (logged once) when its record does not fit them.
bool uploadLightmapTextures(LightmapState& state, Lighting::Lightmap& lightmap, int32_t index) {
    if (!lightmapFitsTextures(lightmap)) {
        if (state.refusedLightmaps.insert(index).second) {
            Log::print(1, "LogRender", "Lightmap %016llx: %d x %d does not match its texels - not drawn",
                       static_cast<unsigned long long>(lightmap.uid), lightmap.width, lightmap.height);
        }
        return false;
    }
    glActiveTexture(GL_TEXTURE0 + kLightmapUnit);
    lightmap.texture =
        makeLinearTexture(lightmap.width, lightmap.height, GL_RGB16F, GL_RGB, GL_FLOAT, lightmap.texels.data());
    if (!lightmap.mask.empty()) {
        lightmap.maskTexture = makeLinearTexture(lightmap.width, lightmap.height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                                                 lightmap.mask.data());
    }
    glActiveTexture(GL_TEXTURE0);
    state.unitLightmap = LightmapState::kUnitsUnknown;
    return lightmap.texture != 0;
}

/// The 1 x 1 white texture, made on first need (it stands for a missing shadow mask: every channel lit).
uint32_t whiteTextureOf(LightmapState& state) {
    if (state.whiteTexture == 0) {
        static const uint8_t white[4] = {255, 255, 255, 255};
        glActiveTexture(GL_TEXTURE0 + kLightmapUnit);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        state.whiteTexture =
            GL::createTexture(1, 1, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST, GL_CLAMP_TO_EDGE, white);
        glActiveTexture(GL_TEXTURE0);
        state.unitLightmap = LightmapState::kUnitsUnknown;
    }
    return state.whiteTexture;
}

void bindLightmapUnits(uint32_t lightmap, uint32_t mask) {
    glActiveTexture(GL_TEXTURE0 + kLightmapUnit);
    glBindTexture(GL_TEXTURE_2D, lightmap);
    glBindSampler(kLightmapUnit, 0);
    glActiveTexture(GL_TEXTURE0 + kShadowMaskUnit);
    glBindTexture(GL_TEXTURE_2D, mask);
    glBindSampler(kShadowMaskUnit, 0);
    glActiveTexture(GL_TEXTURE0);
}

} // namespace

namespace RendererLighting {

void beginLightmapFrame(Renderer& renderer, Scene& scene) {
    if (!renderer.lightmapState) {
        renderer.lightmapState = std::make_shared<LightmapState>();
    }
    LightmapState& state = *renderer.lightmapState;
    state.lightmappedDraws = 0;
    // A new frame may follow anybody's use of units 11 and 12.
    state.unitLightmap = LightmapState::kUnitsUnknown;
    if (scene.builtLighting != state.builtData) {
        if (state.builtData) {
            state.builtData->releaseGpu();
        }
        state.builtData = scene.builtLighting;
        state.programLightmap.clear();
        state.uploadedLightmapMeshes.clear();
        state.refusedLightmaps.clear();
        state.refusedProbeGrid = nullptr;
    }
    if (!renderer.settings.lightmaps || !state.builtData) {
        state.sunBake = -1.0f;
        return;
    }
    Lighting::BuiltData& data = *state.builtData;
    // 1. How the sun's light was baked.
    const DirectionalLightComponent& sun = scene.sun();
    if (sun.mobility == MobilityStatic) {
        state.sunBake = 4.0f;
    } else if (sun.mobility == MobilityStationary) {
        const int32_t channel = data.stationaryChannel(0);
        state.sunBake = channel >= 0 && channel <= 3 ? static_cast<float>(channel) : -1.0f;
    } else {
        state.sunBake = -1.0f;
    }
    // 2. The ideal density: the average of the lightmaps.
    if (data.lightmaps.empty()) {
        state.lightmapIdealDensity = 4.0f;
    } else {
        double sum = 0.0;
        for (const Lighting::Lightmap& lightmap : data.lightmaps) {
            sum += lightmap.texelsPerMetre;
        }
        state.lightmapIdealDensity = static_cast<float>(sum / static_cast<double>(data.lightmaps.size()));
    }
    // 3. The baked probe atlases.
    uploadProbeAtlases(state, data);
}

void prepareLightmap(Renderer& renderer, Scene& scene, uint32_t entity, const StaticMeshComponent& component,
                     DrawItem& item) {
    // 1. Requirements.
    LightmapState* state = renderer.lightmapState.get();
    if (!state || !renderer.settings.lightmaps || !scene.builtLighting || !item.mesh) {
        return;
    }
    const auto handle = static_cast<entt::entity>(entity);
    const IdComponent* id = scene.registry.valid(handle) ? scene.registry.try_get<IdComponent>(handle) : nullptr;
    if (!id) {
        return;
    }
    Lighting::BuiltData& data = *scene.builtLighting;
    const auto found = data.lightmapIndex.find(id->uid);
    if (found == data.lightmapIndex.end() || found->second < 0 ||
        static_cast<size_t>(found->second) >= data.lightmaps.size()) {
        return;
    }
    const int32_t index = found->second;
    Lighting::Lightmap& lightmap = data.lightmaps[static_cast<size_t>(index)];
    // 2, 3. Still the baked mesh.
    const std::shared_ptr<Mesh> mesh = Scene::builtinStaticMesh(component.mesh, static_cast<int>(component.seed));
    if (!mesh || Lighting::lightmapUvKey(component, *mesh) != lightmap.mesh) {
        return;
    }
    // 4. Still in place.
    if (!matchesBakedTransform(item.model, lightmap.transform)) {
        return;
    }
    // 5. First use.
    if (lightmap.texture == 0) {
        if (!lightmap.lightmappedMesh) {
            lightmap.lightmappedMesh = Lighting::lightmapUvMesh(mesh, lightmap.mesh, lightmap.width);
            if (!lightmap.lightmappedMesh) {
                return;
            }
        }
        Mesh& lightmapped = *lightmap.lightmappedMesh;
        if (lightmapped.uv2.empty() || lightmapped.uv2.size() != lightmapped.vertices.size()) {
            return;
        }
        if (&lightmapped != mesh.get() && state->uploadedLightmapMeshes.insert(&lightmapped).second) {
            lightmapped.upload();
        }
        if (!uploadLightmapTextures(*state, lightmap, index)) {
            return;
        }
    }
    if (!lightmap.lightmappedMesh) {
        return;
    }
    // 6. The swap.
    const Mesh& lightmapped = *lightmap.lightmappedMesh;
    item.mesh = lightmap.lightmappedMesh.get();
    item.lightmapSlot = index;
    item.lod = std::min(item.lod, std::max(0, static_cast<int32_t>(lightmapped.lods.size()) - 1));
    ++state->lightmappedDraws;
}

void prepareLightmaps(Renderer& renderer, Scene& scene) {
    if (!renderer.lightmapState || !renderer.settings.lightmaps || !scene.builtLighting) {
        return;
    }
    for (DrawItem& item : renderer.drawItems) {
        if (!item.lightmapped) {
            continue;
        }
        const auto handle = static_cast<entt::entity>(item.entity);
        const StaticMeshComponent* component =
            scene.registry.valid(handle) ? scene.registry.try_get<StaticMeshComponent>(handle) : nullptr;
        if (component) {
            prepareLightmap(renderer, scene, item.entity, *component, item);
        }
    }
}

void setLightmapUniforms(Renderer& renderer, Shader& program) {
    LightmapState* state = renderer.lightmapState.get();
    if (!state) {
        return;
    }
    glUniform1i(program.uniform("uLightmap"), kLightmapUnit);
    glUniform1i(program.uniform("uShadowMask"), kShadowMaskUnit);
    glUniform1i(program.uniform("uLightmapped"), 0);
    state->programLightmap[program.program] = -1;
    glUniform1f(program.uniform("uLightmapIdeal"), state->lightmapIdealDensity);
    glUniform1f(program.uniform("uSunBake"), state->sunBake);
    glUniform1i(program.uniform("uLocalContact"), renderer.settings.shadowQuality > 1 ? 1 : 0);
    const uint32_t white = whiteTextureOf(*state);
    bindLightmapUnits(white, white);
    state->unitLightmap = LightmapState::kUnitsWhite;
    // The light functions' array is bound on its unit by the local lights' set-up.
    glUniform1i(program.uniform("uLightFunctions"), 30);
}

void bindLightmap(Renderer& renderer, Shader& program, const DrawItem& item) {
    LightmapState* state = renderer.lightmapState.get();
    if (!state) {
        return;
    }
    // 1. The item's lightmap; an index outside the list, or one without its texture, is none.
    int32_t index = state->builtData ? item.lightmapSlot : -1;
    if (index >= 0 && (static_cast<size_t>(index) >= state->builtData->lightmaps.size() ||
                       state->builtData->lightmaps[static_cast<size_t>(index)].texture == 0)) {
        index = -1;
    }
    // 2. The program's uniforms.
    const auto [entry, added] = state->programLightmap.try_emplace(program.program, LightmapState::kUnitsUnknown);
    const bool uniformsShown = !added && entry->second == index;
    entry->second = index;
    if (index < 0) {
        // 4. No lightmap: the program reads neither unit.
        if (!uniformsShown) {
            glUniform1i(program.uniform("uLightmapped"), 0);
        }
        return;
    }
    // 3. The lightmap's uniforms, and its textures on units 11 and 12 unless they are there already.
    const Lighting::Lightmap& lightmap = state->builtData->lightmaps[static_cast<size_t>(index)];
    if (!uniformsShown) {
        glUniform1i(program.uniform("uLightmapped"), 1);
        glUniform2f(program.uniform("uLightmapSize"), static_cast<float>(lightmap.width),
                    static_cast<float>(lightmap.height));
        glUniform1f(program.uniform("uLightmapDensity"), lightmap.texelsPerMetre);
    }
    if (state->unitLightmap != index) {
        bindLightmapUnits(lightmap.texture, lightmap.maskTexture != 0 ? lightmap.maskTexture : whiteTextureOf(*state));
        state->unitLightmap = index;
    }
}

void lightmapStatus(Scene& scene, int& upToDate, int& stale, int& missing) {
    upToDate = 0;
    stale = 0;
    missing = 0;
    const Lighting::BuiltData* data = scene.builtLighting.get();
    auto meshes = scene.registry.view<TransformComponent, StaticMeshComponent>();
    for (auto [entity, transform, component] : meshes.each()) {
        if (!component.visible || component.mobility == MobilityMovable) {
            continue;
        }
        const RigidBodyComponent* body = scene.registry.try_get<RigidBodyComponent>(entity);
        if (body && body->simulatePhysics) {
            continue;
        }
        const IdComponent* id = scene.registry.try_get<IdComponent>(entity);
        const Lighting::Lightmap* lightmap = id && data ? data->findLightmap(id->uid) : nullptr;
        if (!lightmap) {
            ++missing;
            continue;
        }
        const std::shared_ptr<Mesh> mesh = Scene::builtinStaticMesh(component.mesh, static_cast<int>(component.seed));
        const bool current = mesh && Lighting::lightmapUvKey(component, *mesh) == lightmap->mesh &&
                             matchesBakedTransform(transform.matrix(), lightmap->transform);
        ++(current ? upToDate : stale);
    }
}

void resetLightmapCaches(Renderer& renderer) {
    if (renderer.lightmapState) {
        renderer.lightmapState->programLightmap.clear();
        renderer.lightmapState->unitLightmap = LightmapState::kUnitsUnknown;
    }
}

void releaseLightmaps(Renderer& renderer) {
    if (!renderer.lightmapState) {
        return;
    }
    LightmapState& state = *renderer.lightmapState;
    if (state.builtData) {
        state.builtData->releaseGpu();
    }
    if (state.whiteTexture != 0) {
        glDeleteTextures(1, &state.whiteTexture);
        state.whiteTexture = 0;
    }
    renderer.lightmapState.reset();
}

} // namespace RendererLighting
