// Sun shadow cascades.
//
// The sun's shadows near the camera come from up to four depth layers of one
// texture array. The shadowed depth range (the sun's shadow distance, or a
// window round an orthographic view's focus) is split by the practical
// scheme: uniform and logarithmic splits mixed by a weight, 0.86 for four
// cascades and 0.5 for two. Each slice of the camera frustum is wrapped in a
// bounding sphere whose radius is rounded up to 1/16 m, and the cascade is an
// orthographic box round that sphere seen from the sun, reaching 150 m
// towards the sun for casters outside the view. The light view is snapped to
// whole texels of the layer, so a moving camera moves the cascade in texel
// steps and its shadow edges do not crawl.
//
// A frame without sun light, or with shadows switched off, clears the layers
// once and then leaves them alone until a frame draws again. With two
// cascades, records 2 and 3 copy record 1, so a shader that picks a layer by
// split distance never selects a layer that was not drawn.
//
// `localShadowPass` draws the cube shadows of lights with a shadow slot into
// the renderer's local shadow array, keeping each slot's light: a light that
// moved, changed its reach or turned redraws all six faces, a still one one
// face per call in turn. The frame's local shadows come from the lighting
// state's cached pass instead; this one stays for tools and diagnosis.

#include "render/renderer/Renderer.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/SunSky.h"

#include "assets/mesh/Mesh.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kCascadeRadians = 3.14159265358979f / 180.0f;

/// The snapped light view of a cascade round its sphere.
glm::mat4 cascadeLightView(const glm::vec3& centre, float radius, const glm::vec3& sun, int cascadeSize) {
    const glm::vec3 up = std::abs(sun.y) > 0.98f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    glm::mat4 view = glm::lookAt(centre + sun * (150.0f + radius), centre, up);
    const float texel = 2.0f * radius / static_cast<float>(std::max(cascadeSize, 1));
    const glm::vec4 origin = view * glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
    const glm::vec2 offset(std::round(origin.x / texel) * texel - origin.x,
                           std::round(origin.y / texel) * texel - origin.y);
    return glm::translate(glm::mat4(1.0f), glm::vec3(offset, 0.0f)) * view;
}

/// True when a sphere lies in a cascade's box, tested in the snapped light view.
bool sphereInCascade(const glm::mat4& lightView, const glm::vec3& centre, float radius, float cascadeRadius) {
    const glm::vec4 p = lightView * glm::vec4(centre, 1.0f);
    const float depth = -p.z;
    return std::abs(p.x) <= cascadeRadius + radius && std::abs(p.y) <= cascadeRadius + radius &&
           depth >= 0.5f - radius && depth <= 160.0f + 2.0f * cascadeRadius + radius;
}

} // namespace

CascadeFit SunSky::fitCascades(const CascadeInput& in) {
    CascadeFit fit;
    // 1. The depth range the shadows cover. Its start must stay above 0: the split divides by it.
    const float distance = std::isfinite(in.shadowDistance) ? std::max(in.shadowDistance, 0.0f) : 0.0f;
    float start;
    float end;
    if (in.orthographic && in.focusDistance > 0.0f) {
        start = std::max(in.nearPlane, in.focusDistance - 0.5f * distance);
        end = start + distance;
    } else {
        start = in.nearPlane;
        end = std::min(in.farPlane, distance);
    }
    start = std::max(start, 0.01f);
    end = std::max(end, start + 0.01f);
    // 2. Slopes of the frustum.
    float xSlope;
    float ySlope;
    if (in.offCenter) {
        xSlope = std::max(-in.tanLeft, in.tanRight);
        ySlope = std::max(-in.tanDown, in.tanUp);
    } else {
        ySlope = std::tan(0.5f * in.fov * kCascadeRadians);
        xSlope = in.aspect * ySlope;
    }
    const float k = xSlope * xSlope + 1.0f + ySlope * ySlope;
    const float q = (in.aspect * in.aspect + 1.0f) * in.orthoHalfHeight * in.orthoHalfHeight;
    // 6.
    fit.count = in.shadowQuality < 3 ? 2 : 4;
    const float weight = in.shadowQuality < 3 ? 0.5f : 0.86f;
    const float yaw = in.yaw * kCascadeRadians;
    const float pitch = in.pitch * kCascadeRadians;
    const glm::vec3 forward(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
    float previous = start;
    for (int i = 0; i < fit.count; ++i) {
        SunCascade& c = fit.cascades[static_cast<size_t>(i)];
        const float t = static_cast<float>(i + 1) / static_cast<float>(fit.count);
        const float split = (start + (end - start) * t) * (1.0f - weight) + weight * start * std::pow(end / start, t);
        float centreDepth;
        float radius;
        if (in.orthographic) {
            centreDepth = (previous + split) * 0.5f;
            radius = std::sqrt((split - previous) * (split - previous) * 0.25f + q);
        } else {
            centreDepth = std::min(split, (previous + split) * 0.5f * k);
            radius = std::sqrt(split * split * (k - 1.0f) + (split - centreDepth) * (split - centreDepth));
        }
        const float r = std::ceil(radius * 16.0f) / 16.0f;
        const glm::vec3 centre = in.cameraPosition + centreDepth * forward;
        const glm::mat4 view = cascadeLightView(centre, r, in.sunDirection, in.cascadeSize);
        const glm::mat4 projection = glm::ortho(-r, r, -r, r, 0.5f, 160.0f + 2.0f * r);
        c.viewProj = projection * view;
        c.split = split;
        c.size = 2.0f * r;
        c.depthRange = 159.5f + 2.0f * r;
        c.centre = centre;
        c.radius = r;
        previous = split;
    }
    for (int i = fit.count; i < 4; ++i) {
        fit.cascades[static_cast<size_t>(i)] = fit.cascades[static_cast<size_t>(fit.count - 1)];
    }
    return fit;
}

void Renderer::shadowPass(const Camera& camera, float aspect) {
    SunSkyState& state = SunSky::state(*this);
    // 4. Virtual shadow maps would take the sun here; their page pool is never ready on this renderer.
    state.virtualShadowsTakeSun = false;
    const bool draw = glm::dot(sky.sunColor, sky.sunColor) > 1e-6f && settings.shadowQuality >= 1;
    if (!draw && state.cascadesCleared) {
        return;
    }
    if (shadowFbo == 0 || shadowArray == 0) {
        return;
    }
    // 5.
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glViewport(0, 0, cascadeSize, cascadeSize);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.5f);
    glUseProgram(shadowDepth.program);

    CascadeInput input;
    input.cameraPosition = camera.position;
    input.yaw = camera.yaw;
    input.pitch = camera.pitch;
    input.fov = camera.fov;
    input.nearPlane = camera.nearPlane;
    input.farPlane = camera.farPlane;
    input.aspect = std::isfinite(aspect) && aspect > 0.0f ? aspect : 1.0f;
    input.orthographic = camera.orthographic;
    input.orthoHalfHeight = camera.orthoHalfHeight;
    input.offCenter = camera.offCenter;
    input.tanLeft = camera.tanLeft;
    input.tanRight = camera.tanRight;
    input.tanUp = camera.tanUp;
    input.tanDown = camera.tanDown;
    input.sunDirection = sky.sunDirection;
    input.shadowDistance = state.shadowDistance;
    input.shadowQuality = settings.shadowQuality;
    input.cascadeSize = cascadeSize;
    state.cascades = SunSky::fitCascades(input);
    state.shadowDraws = 0;

    const int drawnLayers = state.cascades.count;
    for (int i = 0; i < 4; ++i) {
        const SunCascade& cascade = state.cascades.cascades[static_cast<size_t>(i)];
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, shadowArray, 0, i);
        glClear(GL_DEPTH_BUFFER_BIT);
        if (!draw || i >= drawnLayers) {
            continue;
        }
        // a. The cascade's matrix on every program the draws switch to.
        const glm::mat4 viewProj = cascade.viewProj;
        glUseProgram(shadowDepth.program);
        shadowDepth.setMat4("uViewProj", &viewProj[0][0]);
        setShaderHook([viewProj](Shader& p) {
            glUseProgram(p.program);
            p.setMat4("uViewProj", &viewProj[0][0]);
        });
        // b. The mesh draw list, culled to the cascade's box.
        const glm::mat4 lightView = cascadeLightView(cascade.centre, cascade.radius, sky.sunDirection, cascadeSize);
        for (const DrawItem& item : drawItems) {
            if (!item.castShadows || item.drawnByClusters || !item.mesh) {
                continue;
            }
            if (!sphereInCascade(lightView, item.centre, item.radius, cascade.radius)) {
                continue;
            }
            setModelUniforms(shadowDepth, item, 0);
            ++state.shadowDraws;
        }
        // c, d. Trees, then instanced meshes (LOD 1 at least from the second cascade on).
        if (instancing) {
            drawTrees(shadowDepth, instancing->shadowTrees, false);
            const std::vector<InstanceBatch>& batches = Instancing::collectShadowBatches(
                *this,
                [&](const glm::vec3& centre, float radius) {
                    return sphereInCascade(lightView, centre, radius, cascade.radius);
                },
                i > 0 ? 1 : 0, true);
            drawInstanceBatches(shadowDepth, batches, false, false, false);
            state.shadowDraws += static_cast<int>(batches.size());
        }
        // e, f. Cluster meshes join here with their pass; the skinned crowds.
        drawCrowdBatches(shadowDepth, false, false, true);
    }
    // 8.
    glDisable(GL_POLYGON_OFFSET_FILL);
    shaderHook = nullptr;
    state.cascadesCleared = !draw;
}

void Renderer::localShadowPass() {
    SunSkyState& state = SunSky::state(*this);
    state.localShadowFaces = 0;
    if (localShadowFbo == 0 || localShadowArray == 0 || localLightShadow.program == 0) {
        return;
    }
    // 1.
    glBindFramebuffer(GL_FRAMEBUFFER, localShadowFbo);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glViewport(0, 0, 512, 512);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glDisable(GL_CULL_FACE);
    glUseProgram(localLightShadow.program);
    ++state.localShadowCounter;
    static const glm::vec3 kFaceDirections[6] = {{1.0f, 0.0f, 0.0f},  {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f},
                                                 {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},  {0.0f, 0.0f, -1.0f}};
    static const glm::vec3 kFaceUps[6] = {{0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
                                          {0.0f, 0.0f, -1.0f}, {0.0f, -1.0f, 0.0f}, {0.0f, -1.0f, 0.0f}};
    for (const LocalLight& light : localLights) {
        const int slot = light.shadowSlot;
        if (slot < 0 || slot >= static_cast<int>(state.localShadowSlots.size()) || !(light.range > 0.05f)) {
            continue;
        }
        // 2.
        const float radius = light.range;
        const glm::mat4 projection = glm::perspective(glm::radians(90.0f), 1.0f, 0.05f, radius);
        glUseProgram(localLightShadow.program);
        glUniform3f(localLightShadow.uniform("uLightPos"), light.position.x, light.position.y, light.position.z);
        glUniform1f(localLightShadow.uniform("uRadius"), radius);
        // 3. A moved, resized or turned light redraws all six faces.
        const bool spot = light.cone > -1.5f;
        SunSkyState::LocalShadowSlot& cache = state.localShadowSlots[static_cast<size_t>(slot)];
        bool dirty = cache.position != light.position || cache.radius != radius;
        if (spot) {
            dirty = dirty || glm::dot(cache.axis, light.forward) < 0.9999f || std::abs(cache.cone - light.cone) > 1e-4f;
        } else {
            dirty = dirty || !(cache.cone > -2.5f && cache.cone < -1.5f);
        }
        if (dirty) {
            cache.position = light.position;
            cache.radius = radius;
            cache.axis = light.forward;
            cache.cone = spot ? light.cone : -2.0f;
        }
        // 4. A clean light refreshes one face in turn.
        const int refreshed = static_cast<int>((static_cast<uint32_t>(slot) + state.localShadowCounter) % 6u);
        for (int face = 0; face < 6; ++face) {
            if (!dirty && face != refreshed) {
                continue;
            }
            glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, localShadowArray, 0, slot * 6 + face);
            glClear(GL_DEPTH_BUFFER_BIT);
            const glm::vec3 direction = kFaceDirections[face];
            if (spot && glm::dot(direction, light.forward) < -0.9f) {
                continue;
            }
            const glm::mat4 viewProj =
                projection * glm::lookAt(light.position, light.position + direction, kFaceUps[face]);
            const glm::vec3 position = light.position;
            glUseProgram(localLightShadow.program);
            localLightShadow.setMat4("uViewProj", &viewProj[0][0]);
            setShaderHook([viewProj, position, radius](Shader& p) {
                glUseProgram(p.program);
                p.setMat4("uViewProj", &viewProj[0][0]);
                glUniform3f(p.uniform("uLightPos"), position.x, position.y, position.z);
                glUniform1f(p.uniform("uRadius"), radius);
            });
            for (const DrawItem& item : drawItems) {
                if (!item.castShadows || item.drawnByClusters || !item.mesh ||
                    glm::distance(item.centre, light.position) > radius + item.radius) {
                    continue;
                }
                setModelUniforms(localLightShadow, item, 0);
            }
            ++state.localShadowFaces;
        }
    }
    // 5.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    shaderHook = nullptr;
}
