// The two cached shadow passes of the lighting state.
//
// The far cascade is one orthographic shadow map reaching past the sun
// cascades. It is expensive (a box of twice the far distance) and mostly
// still, so it is drawn again only when its snapped centre moves (every eighth
// of its reach across, every 50 m up or down), when its reach changes, when
// the sun turned (at most every 300 ms) or when the static world changed (at
// most every 500 ms after the last drawing, judged by the change's time so that
// a change seen shortly after a drawing is not lost). Layers 4 and 5 of the
// sun array take turns, so the shaders can fade the old drawing out over
// 300 ms.
//
// Local lights keep two cube-map arrays: a cache per shadow slot holding the
// static casters alone, drawn when a light's position, range, culled faces or
// the hash of its static casters change, and the live array the lit programs
// read. Each frame a live face is refreshed (copied from the cache, then the
// moving casters drawn on top) only when a mover touches it now or did in the
// light's last update; every other face stays as it was.

#include "gpu/gl/GLTextures.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/RendererLighting.h"
#include "render/renderer/SunSky.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace RendererLighting {

namespace {

constexpr double kSunTurnMs = 300.0;
constexpr double kWorldChangeMs = 500.0;

/// Sets the pass's uniforms on the program in use and on every program the mesh drawing switches to.
void setShadowHook(Renderer& renderer, Shader& program, const glm::mat4& viewProj, const glm::vec3* lightPos,
                   float radius) {
    const glm::vec3 position = lightPos ? *lightPos : glm::vec3(0.0f);
    const bool local = lightPos != nullptr;
    renderer.setShaderHook([viewProj, position, radius, local](Shader& p) {
        glUseProgram(p.program);
        p.setMat4("uViewProj", &viewProj[0][0]);
        if (local) {
            glUniform3f(p.uniform("uLightPos"), position.x, position.y, position.z);
            glUniform1f(p.uniform("uRadius"), radius);
        }
    });
    renderer.shaderHook(program);
}

int lastLod(const Mesh& mesh) {
    return std::max(0, static_cast<int>(mesh.lods.size()) - 1);
}

} // namespace

// --- far cascade -------------------------------------------------------------------------------------------------

glm::vec3 farCenterFor(const glm::vec3& position, float reach) {
    const float step = reach / 8.0f;
    if (!(step > 0.0f) || !std::isfinite(step)) {
        return glm::vec3(0.0f, std::round(position.y / 50.0f) * 50.0f, 0.0f);
    }
    return glm::vec3(std::round(position.x / step) * step, std::round(position.y / 50.0f) * 50.0f,
                     std::round(position.z / step) * step);
}

void farShadowPass(Renderer& renderer, const Camera& camera) {
    if (!renderer.lighting) {
        return;
    }
    RendererLightingState& state = *renderer.lighting;
    state.farDrawnThisFrame = false;
    const float b = farShadowDistance(renderer);
    const float sunDistance = state.scene ? state.scene->sun().shadowDistance : 0.0f;
    const glm::vec3 sunColor = renderer.sky.sunColor;
    // 1. Conditions.
    if (!state.farLayersAllocated || !renderer.settings.farShadows || renderer.settings.shadowQuality <= 0 ||
        !(glm::dot(sunColor, sunColor) > 1e-6f) || !(b > 1.2f * sunDistance) || !std::isfinite(b) ||
        camera.orthographic || state.shadowStats.virtualSun ||
        (renderer.sunSky && renderer.sunSky->virtualShadowsTakeSun)) {
        state.farActive = false;
        state.shadowStats.farOn = false;
        state.farValid = false;
        return;
    }
    state.farActive = true;
    state.shadowStats.farOn = true;
    // 2, 3. Centre, and whether the drawing stays.
    const glm::vec3 centre = farCenterFor(camera.position, b);
    const double now = state.clockSeconds * 1000.0;
    const glm::vec3 sun = renderer.sky.sunDirection;
    if (state.farValid && centre == state.farCenter && !(std::abs(b - state.farReach) > 0.5f)) {
        const bool sunTurned = glm::dot(sun, state.farSunDirection) < 0.9999905f && now - state.farDrawnAt > kSunTurnMs;
        const bool worldChanged = state.castersChangedAt > state.farDrawnAt && now - state.farDrawnAt > kWorldChangeMs;
        if (!sunTurned && !worldChanged) {
            return;
        }
    }
    // 4. Light view, its origin snapped to whole texels across the sun direction.
    const glm::vec3 eye = centre + sun * (b + 600.0f);
    const glm::vec3 up = std::abs(sun.y) > 0.98f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    glm::mat4 view = glm::lookAt(eye, centre, up);
    const float texel = 2.0f * b / static_cast<float>(std::max(renderer.cascadeSize, 1));
    view[3][0] = std::round(view[3][0] / texel) * texel;
    view[3][1] = std::round(view[3][1] / texel) * texel;
    // 5. Projection.
    const glm::mat4 projection = glm::ortho(-b, b, -b, b, 1.0f, 650.0f + 2.0f * b);
    // 6. Bookkeeping: the current drawing becomes the previous one, in the other layer.
    if (state.farValid) {
        state.farPrevViewProj = state.farViewProj;
        state.farPrevCenter = state.farCenter;
        state.farPrevReach = state.farReach;
        state.farPrevDepthRange = state.farDepthRange;
        state.farPrevTexel = state.farTexel;
        state.farLayer = state.farLayer == 4 ? 5 : 4;
    }
    state.farPrevValid = state.farValid;
    state.farViewProj = projection * view;
    state.farCenter = centre;
    state.farTexel = texel;
    state.farReach = b;
    state.farDepthRange = 649.0f + 2.0f * b;
    state.farSunDirection = sun;
    state.farDrawnAt = now;
    state.farValid = true;
    state.farDrawnThisFrame = true;
    state.shadowStats.farDrawn = true;
    // 7. Drawing.
    glBindFramebuffer(GL_FRAMEBUFFER, renderer.shadowFbo);
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, renderer.shadowArray, 0, state.farLayer);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glViewport(0, 0, renderer.cascadeSize, renderer.cascadeSize);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    if (renderer.shadowDepth.program != 0) {
        glUseProgram(renderer.shadowDepth.program);
        setShadowHook(renderer, renderer.shadowDepth, state.farViewProj, nullptr, 0.0f);
        const glm::vec4 row0(view[0][0], view[1][0], view[2][0], view[3][0]);
        const glm::vec4 row1(view[0][1], view[1][1], view[2][1], view[3][1]);
        for (const DrawItem& item : renderer.drawItems) {
            if (!item.mesh || !item.castShadows || !item.lightmapped || item.skinPalette >= 0 || item.drawnByClusters) {
                continue;
            }
            const glm::vec4 c(item.centre, 1.0f);
            if (std::abs(glm::dot(row0, c)) > item.radius + b || std::abs(glm::dot(row1, c)) > item.radius + b) {
                continue;
            }
            DrawItem coarse = item;
            coarse.lod = std::max(item.lod, std::min(2, lastLod(*item.mesh)));
            renderer.setModelUniforms(renderer.shadowDepth, coarse, 0);
            ++state.shadowStats.shadowDraws;
        }
        // Instanced meshes at LOD 2 or coarser; no trees and no skinned meshes this far out.
        if (renderer.instancing) {
            const std::vector<InstanceBatch>& clusters = Instancing::collectShadowBatches(
                renderer,
                [&](const glm::vec3& centre, float radius) {
                    const glm::vec4 c(centre, 1.0f);
                    return std::abs(glm::dot(row0, c)) <= radius + b && std::abs(glm::dot(row1, c)) <= radius + b;
                },
                2, false);
            renderer.drawInstanceBatches(renderer.shadowDepth, clusters, false, false, false);
            state.shadowStats.shadowDraws += static_cast<int>(clusters.size());
        }
    }
    // 8.
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

float farFadeWeight(Renderer& renderer) {
    if (!renderer.lighting || !renderer.lighting->farPrevValid) {
        return 0.0f;
    }
    const RendererLightingState& state = *renderer.lighting;
    const double t = (state.clockSeconds * 1000.0 - state.farDrawnAt) / kSunTurnMs;
    if (t < 0.0) {
        return 1.0f;
    }
    if (t > 1.0) {
        return 0.0f;
    }
    return static_cast<float>(1.0 - t * t * (3.0 - 2.0 * t));
}

void setFarShadowUniforms(Renderer& renderer, Shader& program) {
    const RendererLightingState* state = renderer.lighting.get();
    if (!state || !state->farActive || !state->farValid) {
        glUniform4f(program.uniform("uFarShadow"), 0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    glUniform4f(program.uniform("uFarShadow"), 1.0f, 0.97f * state->farReach, state->farTexel, state->farDepthRange);
    program.setMat4("uFarViewProj", &state->farViewProj[0][0]);
    glUniform3f(program.uniform("uFarCenter"), state->farCenter.x, state->farCenter.y, state->farCenter.z);
    glUniform2f(program.uniform("uFarLayers"), static_cast<float>(state->farLayer), state->farLayer == 4 ? 5.0f : 4.0f);
    const float w = farFadeWeight(renderer);
    glUniform4f(program.uniform("uFarPrev"), w, 0.97f * state->farPrevReach, state->farPrevTexel,
                state->farPrevDepthRange);
    if (w > 0.0f) {
        program.setMat4("uFarPrevViewProj", &state->farPrevViewProj[0][0]);
        glUniform3f(program.uniform("uFarPrevCenter"), state->farPrevCenter.x, state->farPrevCenter.y,
                    state->farPrevCenter.z);
    }
}

// --- local lights ------------------------------------------------------------------------------------------------

namespace {

struct CubeFace {
    glm::vec3 forward;
    glm::vec3 up;
};
constexpr CubeFace kCubeFaces[6] = {
    {{1, 0, 0}, {0, -1, 0}},  {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
    {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}},  {{0, 0, -1}, {0, -1, 0}},
};

bool reaches(const DrawItem& item, const LocalShadowLight& light) {
    return glm::distance(item.centre, light.position) <= item.radius + light.range;
}

bool isStatic(const DrawItem& item) {
    return item.lightmapped && item.skinPalette < 0 && !item.moved;
}

void makeCacheObjects(RendererLightingState& state) {
    const int side = RendererLightingState::kLocalShadowSize;
    glGenTextures(1, &state.localCacheCubes);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, state.localCacheCubes);
    glTexImage3D(GL_TEXTURE_CUBE_MAP_ARRAY, 0, GL_DEPTH_COMPONENT16, side, side,
                 6 * RendererLightingState::kShadowSlots, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARRAY, 0);
    GL::clearTexture(state.localCacheCubes, 1, GL_DEPTH_COMPONENT);
    glGenFramebuffers(1, &state.localCacheFbo);
    glGenFramebuffers(1, &state.localLiveFbo);
}

/// One light's faces, from its cache entry.
class LightFaces {
public:
    LightFaces(Renderer& renderer, RendererLightingState& state, const LocalShadowLight& light)
        : renderer_(renderer), state_(state), light_(light), entry_(state.localCache[static_cast<size_t>(light.slot)]) {
    }

    void update() {
        // a, b. Static casters (hashed) and movers near the light.
        uint64_t key = kHashSeed;
        movers_.clear();
        for (size_t i = 0; i < renderer_.drawItems.size(); ++i) {
            const DrawItem& item = renderer_.drawItems[i];
            if (!item.mesh || !item.castShadows || item.drawnByClusters || !reaches(item, light_)) {
                continue;
            }
            if (isStatic(item)) {
                key = hashBytes(key, &item.model, sizeof item.model);
                const auto mesh = reinterpret_cast<uintptr_t>(item.mesh);
                key = hashBytes(key, &mesh, sizeof mesh);
                statics_.push_back(i);
            } else {
                movers_.push_back(glm::vec4(item.centre, item.radius));
                moverItems_.push_back(i);
            }
        }
        if (renderer_.instancing) {
            for (const auto& [entity, cache] : renderer_.instancing->instancedCaches) {
                if (cache.castShadows && cache.seen) {
                    key = hashBytes(key, &cache.revision, sizeof cache.revision);
                    key = hashBytes(key, &cache.world, sizeof cache.world);
                }
            }
            const uint64_t trees = renderer_.instancing->shadowTrees.size();
            key = hashBytes(key, &trees, sizeof trees);
        }
        // c. The cache is redrawn when the light, its culled faces or its static casters changed.
        const uint32_t mask = culledFaceMask(light_);
        const glm::vec4 sphere(light_.position, light_.range);
        const bool redraw = !entry_.valid || entry_.sphere != sphere || entry_.faceMask != mask || entry_.key != key;
        // d.
        projection_ = glm::perspective(glm::radians(90.0f), 1.0f, 0.05f, light_.range);
        // The instanced meshes within the light's reach (LOD 1 or coarser), the same for every face.
        instanced_ = nullptr;
        if (redraw && renderer_.instancing) {
            instanced_ = &Instancing::collectShadowBatches(
                renderer_,
                [&](const glm::vec3& centre, float radius) {
                    return glm::distance(centre, light_.position) <= radius + light_.range;
                },
                1, false);
        }
        // f.
        const int s = light_.slot;
        for (int f = 0; f < 6; ++f) {
            const bool culled = (mask >> f & 1u) != 0;
            const int layer = 6 * s + f;
            if (redraw) {
                glBindFramebuffer(GL_FRAMEBUFFER, state_.localCacheFbo);
                glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, state_.localCacheCubes, 0, layer);
                glDrawBuffer(GL_NONE);
                glReadBuffer(GL_NONE);
                glClear(GL_DEPTH_BUFFER_BIT);
                if (!culled && useFace(f)) {
                    drawItems(f, statics_, false);
                    drawInstanced();
                }
            } else if (!touched(f, movers_) && !touched(f, entry_.movers)) {
                ++state_.shadowStats.facesFromCache;
                continue;
            }
            copyFace(layer);
            if (!movers_.empty() && !culled && useFace(f)) {
                drawItems(f, moverItems_, true);
            }
        }
        // g.
        entry_.key = key;
        entry_.valid = true;
        entry_.sphere = sphere;
        entry_.faceMask = mask;
        entry_.movers.swap(movers_);
        state_.slotSpheres[static_cast<size_t>(s)] = sphere;
    }

private:
    bool touched(int face, const std::vector<glm::vec4>& spheres) const {
        return std::any_of(spheres.begin(), spheres.end(),
                           [&](const glm::vec4& m) { return moverTouchesFace(face, light_.position, m); });
    }

    void copyFace(int layer) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, state_.localCacheFbo);
        glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, state_.localCacheCubes, 0, layer);
        glReadBuffer(GL_NONE);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, state_.localLiveFbo);
        glFramebufferTextureLayer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, renderer_.localShadowArray, 0, layer);
        glDrawBuffer(GL_NONE);
        const int side = RendererLightingState::kLocalShadowSize;
        glBlitFramebuffer(0, 0, side, side, 0, 0, side, side, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, state_.localLiveFbo);
        ++state_.shadowStats.facesDrawn;
    }

    /// Puts the shadow program in use with the face's view on it and on every program the drawing switches to;
    /// false without the program.
    bool useFace(int face) {
        Shader& program = renderer_.localLightShadow;
        if (program.program == 0) {
            return false;
        }
        const glm::mat4 viewProj = projection_ * cubeFaceView(light_.position, face);
        glUseProgram(program.program);
        setShadowHook(renderer_, program, viewProj, &light_.position, light_.range);
        return true;
    }

    /// Draws the listed items into the bound face; movers only where they touch it.
    void drawItems(int face, const std::vector<size_t>& items, bool movers) {
        for (size_t index : items) {
            const DrawItem& item = renderer_.drawItems[index];
            if (movers && !moverTouchesFace(face, light_.position, glm::vec4(item.centre, item.radius))) {
                continue;
            }
            renderer_.setModelUniforms(renderer_.localLightShadow, item, 0);
            ++state_.shadowStats.shadowDraws;
        }
    }

    /// The light's instanced meshes and the shadow trees into the bound face.
    void drawInstanced() {
        if (!instanced_) {
            return;
        }
        renderer_.drawInstanceBatches(renderer_.localLightShadow, *instanced_, false, false, false);
        state_.shadowStats.shadowDraws += static_cast<int>(instanced_->size());
        renderer_.drawTrees(renderer_.localLightShadow, renderer_.instancing->shadowTrees, false);
    }

    Renderer& renderer_;
    RendererLightingState& state_;
    const LocalShadowLight& light_;
    LocalShadowCacheEntry& entry_;
    glm::mat4 projection_{1.0f};
    const std::vector<InstanceBatch>* instanced_ = nullptr; ///< this update's clusters in reach, when redrawn
    std::vector<size_t> statics_, moverItems_;
    std::vector<glm::vec4> movers_;
};

} // namespace

glm::mat4 cubeFaceView(const glm::vec3& position, int face) {
    const CubeFace& f = kCubeFaces[std::clamp(face, 0, 5)];
    return glm::lookAt(position, position + f.forward, f.up);
}

uint32_t culledFaceMask(const LocalShadowLight& light) {
    const bool pointLight = !(light.cone > -1.5f || light.cone < -2.5f);
    return LocalLights::culledFaces(light.forward, pointLight);
}

int cachedSlotFor(const RendererLightingState& state, const LocalShadowLight& light) {
    const glm::vec4 sphere(light.position, light.range);
    const uint32_t mask = culledFaceMask(light);
    for (int s = 0; s < RendererLightingState::kShadowSlots; ++s) {
        const LocalShadowCacheEntry& entry = state.localCache[static_cast<size_t>(s)];
        if (entry.valid && entry.sphere == sphere && entry.faceMask == mask) {
            return s;
        }
    }
    return -1;
}

bool sphereTouchesCubeFace(int face, const glm::vec3& centre, float radius) {
    const int axis = std::clamp(face, 0, 5) / 2;
    const float sign = face % 2 == 0 ? 1.0f : -1.0f;
    const float u = centre[(axis + 1) % 3];
    const float v = centre[(axis + 2) % 3];
    const float m = 1.5f * radius;
    const float a = sign * centre[axis] + m;
    if (a <= 0.0f) {
        return false;
    }
    return a >= std::max(std::abs(u), std::abs(v)) - m;
}

bool moverTouchesFace(int face, const glm::vec3& lightPosition, const glm::vec4& mover) {
    const glm::vec3 d = glm::vec3(mover) - lightPosition;
    return glm::dot(d, d) <= 4.0f * mover.w * mover.w || sphereTouchesCubeFace(face, d, mover.w);
}

void localShadowPass(Renderer& renderer) {
    if (!renderer.lighting) {
        return;
    }
    RendererLightingState& state = *renderer.lighting;
    ShadowFrameStats& stats = state.shadowStats;
    const auto hasSlot = [](const LocalShadowLight& l) {
        return l.slot >= 0 && l.slot < RendererLightingState::kShadowSlots;
    };
    state.shadowLights.clear();
    for (const LocalLight& light : renderer.localLights) {
        state.shadowLights.push_back({light.position, light.range, light.forward, light.cone, light.shadowSlot});
    }
    // 1.
    stats.localLights = stats.facesDrawn = stats.facesFromCache = 0;
    if (std::none_of(state.shadowLights.begin(), state.shadowLights.end(), hasSlot) || renderer.localShadowArray == 0) {
        return;
    }
    // 2.
    if (state.localCacheCubes == 0) {
        makeCacheObjects(state);
    }
    // 3.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glViewport(0, 0, RendererLightingState::kLocalShadowSize, RendererLightingState::kLocalShadowSize);
    glUseProgram(renderer.localLightShadow.program);
    ++stats.localShadowPasses;
    // 4. One light per slot: a second light naming a taken slot is skipped.
    uint32_t taken = 0;
    for (size_t i = 0; i < state.shadowLights.size(); ++i) {
        const LocalShadowLight& light = state.shadowLights[i];
        if (!hasSlot(light) || (taken >> light.slot & 1u) != 0 || !(light.range > 0.0f) ||
            !std::isfinite(light.range)) {
            continue;
        }
        taken |= 1u << light.slot;
        ++stats.localLights;
        LightFaces(renderer, state, light).update();
        if (renderer.localLightState) {
            LocalLights::recordShadowSlot(*renderer.localLightState, light.slot, renderer.localLights[i]);
        }
    }
    // 5.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_TEST);
}

} // namespace RendererLighting
