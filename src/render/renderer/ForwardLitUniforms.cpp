// Forward-lit uniforms.
//
// The lit programs shade every surface in one forward pass, so they read the
// whole lighting environment at once through fixed texture units: base
// colour 0, the sun shadow array 1 (compare sampler) and 2 (raw), AO 3, the
// scene depth copy 4, the environment's specular and irradiance cubes 5 and
// 6. `setForwardLitUniforms` sets the camera, the sky and sun, these units and
// the scalar switches, then hands over each lighting service in turn: the sun
// cascades with the far cascade, the local lights with their cube shadows
// (13 and 18), profile atlas (22) and light functions (30), the clouds (16)
// and the reflection captures (19). The sun's raw shadow sampler ends on unit
// 39, where the virtual shadow maps would put their page pool; until they
// exist the cascade array serves there. The weather on surfaces is the
// gather's (wetness, snow cover, puddles, active). Services with nothing to
// give this frame (capsules, decals) hand over zero counts, and a program that
// lacks a uniform simply ignores it.
//
// The same file holds the smaller set-ups other passes share: the cascade
// and capture uniforms, the mist walls drawn over the lit opaque scene, the
// white balance of the tone mapping and the bloom weight.

#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/RendererLighting.h"
#include "render/renderer/SunSky.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"
#include "world/decals/Decals.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

void setVec3(Shader& p, const char* name, const glm::vec3& v) {
    glUniform3f(p.uniform(name), v.x, v.y, v.z);
}

void setVec4(Shader& p, const char* name, const glm::vec4& v) {
    glUniform4f(p.uniform(name), v.x, v.y, v.z, v.w);
}

void bindTexture(int unit, GLenum target, uint32_t texture, uint32_t sampler) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(target, texture);
    glBindSampler(static_cast<GLuint>(unit), sampler);
}

constexpr int kCloudUnit = 16;
constexpr int kCaptureUnit = 19;
constexpr int kSunShadowRawUnit = 39;
constexpr float kCaptureMips = 5.0f; ///< the capture array's last mip level

uint32_t colorTexture(const Framebuffer& target, size_t index) {
    return target.colorTextures.size() > index ? target.colorTextures[index] : 0;
}

} // namespace

glm::vec3 Renderer::whiteBalance(float kelvin, float tint) {
    const glm::vec3 c = glm::pow(glm::max(colorTemperature(kelvin), glm::vec3(0.0f)), glm::vec3(2.2f));
    const glm::vec3 w = glm::pow(glm::max(colorTemperature(6500.0f), glm::vec3(0.0f)), glm::vec3(2.2f));
    const float k = tint < -1.0f ? 1.25f : (tint > 1.0f ? 0.75f : 1.0f - 0.25f * tint);
    const glm::vec3 g(w.r / c.r, w.g / c.g * k, w.b / c.b);
    const float luminance = std::max(1e-4f, 0.2126f * g.r + 0.7152f * g.g + 0.0722f * g.b);
    return g / luminance;
}

void Renderer::setForwardLitUniforms(Shader& p, const Camera& camera, const glm::mat4& view, const glm::mat4& viewProj,
                                     const ViewOptions& options, float giIntensity) {
    // 1, 2. Camera.
    clearDrawCache();
    glUseProgram(p.program);
    p.setMat4("uViewProj", &viewProj[0][0]);
    p.setMat4("uView", &view[0][0]);
    setVec3(p, "uCameraPos", camera.position);
    glUniform2f(p.uniform("uScreenSize"), static_cast<float>(renderWidth), static_cast<float>(renderHeight));
    glUniform2f(p.uniform("uNearFar"), camera.orthographic ? -camera.nearPlane : camera.nearPlane, camera.farPlane);
    // 3. Sky and sun.
    setSkyUniforms(p);
    // 4. Fixed units.
    glUniform1i(p.uniform("uAlbedo"), 0);
    glUniform1i(p.uniform("uShadowCmp"), 1);
    glUniform1i(p.uniform("uShadowRaw"), 2);
    glUniform1i(p.uniform("uAO"), 3);
    glUniform1i(p.uniform("uSceneDepth"), 4);
    glUniform1i(p.uniform("uEnvSpecular"), 5);
    glUniform1i(p.uniform("uEnvIrradiance"), 6);
    bindTexture(1, GL_TEXTURE_2D_ARRAY, shadowArray, shadowCompareSampler);
    bindTexture(2, GL_TEXTURE_2D_ARRAY, shadowArray, shadowRawSampler);
    bindTexture(3, GL_TEXTURE_2D, colorTexture(aoTarget, 0), 0);
    bindTexture(4, GL_TEXTURE_2D, sceneDepthCopy.depthTexture, 0);
    bindTexture(5, GL_TEXTURE_CUBE_MAP, environment.prefiltered, 0);
    bindTexture(6, GL_TEXTURE_CUBE_MAP, environment.irradiance, 0);
    // 5, 6. The cascades (their split, width and depth range one per component), the far and virtual shadows.
    const SunSkyState& sunSkyState = SunSky::state(*this);
    glm::vec4 splits(0.0f), widths(0.0f), depthRanges(0.0f);
    for (int i = 0; i < 4; ++i) {
        const SunCascade& cascade = sunSkyState.cascades.cascades[static_cast<size_t>(i)];
        splits[i] = cascade.split;
        widths[i] = cascade.size;
        depthRanges[i] = cascade.depthRange;
    }
    setVec4(p, "uCascadeSplits", splits);
    setVec4(p, "uCascadeWidth", widths);
    setVec4(p, "uCascadeDepthRange", depthRanges);
    setCascadeUniforms(p);
    // 7, 8. The sun's shadows need the cascade array; without it the sun lights unshadowed.
    glUniform1f(p.uniform("uSunTan"), sunPenumbra);
    const bool sunUp = glm::dot(sky.sunDirection, sky.sunDirection) > 1e-6f;
    const bool shadows = sunUp && settings.shadowQuality > 0 && shadowArray != 0;
    glUniform1i(p.uniform("uShadows"), shadows ? 1 : 0);
    glUniform1i(p.uniform("uContactShadows"), shadows && sunContactShadows && settings.shadowQuality > 2 ? 1 : 0);
    glUniform1i(p.uniform("uShadowFilter"),
                shadows && settings.shadowQuality > 2 && !sunSkyState.virtualShadowsTakeSun ? 1 : 0);
    // 9. Scalars.
    glUniform1f(p.uniform("uShadowFrame"), static_cast<float>(temporalFrameIndex % 64u));
    glUniform1f(p.uniform("uEnvMips"), static_cast<float>(environmentLevels - 1));
    glUniform1f(p.uniform("uGI"), giIntensity);
    glUniform1f(p.uniform("uReflections"), frameReflectionIntensity);
    glUniform1i(p.uniform("uViewMode"), static_cast<int>(options.viewMode));
    glUniform1f(p.uniform("uTiling"), 1.0f);
    glUniform1i(p.uniform("uWorldAligned"), 0);
    // 10. Local lights.
    setLocalLightUniforms(p, 13);
    glUniform1i(p.uniform("uLocalShadowRaw"), 18);
    bindTexture(18, GL_TEXTURE_CUBE_MAP_ARRAY, localShadowArray, shadowRawSampler);
    // 11. Capsule shadows.
    const auto capsuleCount = static_cast<GLsizei>(std::min<size_t>(capsules.a.size(), kMaxCapsules));
    glUniform1i(p.uniform("uCapsuleCount"), capsuleCount);
    glUniform1f(p.uniform("uCapsuleStrength"), 0.85f);
    if (capsuleCount > 0) {
        glUniform4fv(p.uniform("uCapsuleA"), capsuleCount, &capsules.a[0][0]);
        glUniform4fv(p.uniform("uCapsuleB"), capsuleCount, &capsules.b[0][0]);
    }
    // 12, 13. Clouds and reflection captures.
    setCloudUniforms(p, sunSkyState.clouds, kCloudUnit);
    setCaptureUniforms(p, kCaptureUnit);
    // 14. Decals: their matrices and parameters, and the two atlas arrays (baked on first use) on units 20, 21.
    glUniform1i(p.uniform("uDecalAlbedo"), 20);
    glUniform1i(p.uniform("uDecalSurface"), 21);
    constexpr size_t kDecalSlots = 16; // the lit programs' arrays
    const size_t decalCount = std::min(decals.size(), kDecalSlots);
    glUniform1i(p.uniform("uDecalCount"), static_cast<GLint>(decalCount));
    if (decalCount > 0) {
        std::array<glm::mat4, kDecalSlots> inverses;
        std::array<glm::vec4, kDecalSlots> params;
        for (size_t i = 0; i < decalCount; ++i) {
            inverses[i] = decals[i].inverseWorld;
            params[i] = glm::vec4(static_cast<float>(decals[i].layer), decals[i].opacity, decals[i].normalStrength,
                                  decals[i].distance);
        }
        const GLsizei count = static_cast<GLsizei>(decalCount);
        glUniformMatrix4fv(p.uniform("uDecalInv"), count, GL_FALSE, &inverses[0][0][0]);
        glUniform4fv(p.uniform("uDecalParams"), count, &params[0].x);
        glActiveTexture(GL_TEXTURE0 + 20);
        glBindTexture(GL_TEXTURE_2D_ARRAY, Decals::albedoAtlas());
        glActiveTexture(GL_TEXTURE0 + 21);
        glBindTexture(GL_TEXTURE_2D_ARRAY, Decals::surfaceAtlas());
    }
    setVec4(p, "uWeather", frameWeather);
    glActiveTexture(GL_TEXTURE0);
}

void Renderer::setCascadeUniforms(Shader& p) {
    const CascadeFit& fit = SunSky::state(*this).cascades;
    std::array<glm::mat4, 4> matrices;
    std::array<glm::vec4, 4> spheres;
    for (size_t i = 0; i < 4; ++i) {
        matrices[i] = fit.cascades[i].viewProj;
        spheres[i] = glm::vec4(fit.cascades[i].centre, fit.cascades[i].radius);
    }
    glUniformMatrix4fv(p.uniform("uCascadeViewProj"), 4, GL_FALSE, &matrices[0][0][0]);
    glUniform4fv(p.uniform("uCascadeSphere"), 4, &spheres[0].x);
    RendererLighting::setFarShadowUniforms(*this, p);
    // Virtual shadow maps do not draw the sun: the raw sun shadow sampler reads the cascade array.
    glUniform1i(p.uniform("uVsm"), 0);
    glUniform1i(p.uniform("uShadowRaw"), kSunShadowRawUnit);
    bindTexture(kSunShadowRawUnit, GL_TEXTURE_2D_ARRAY, shadowArray, shadowRawSampler);
    glActiveTexture(GL_TEXTURE0);
}

void Renderer::setCaptureUniforms(Shader& p, int unit) {
    // Captures are passed once their slot holds a drawing; the capture slots are not kept yet, so none is.
    glUniform1i(p.uniform("uCaptureCount"), 0);
    glUniform1f(p.uniform("uCaptureMips"), kCaptureMips);
    glUniform1i(p.uniform("uCaptures"), unit);
    bindTexture(unit, GL_TEXTURE_CUBE_MAP_ARRAY, captureArray, 0);
    glActiveTexture(GL_TEXTURE0);
}

void Renderer::drawMistWalls(const Camera& camera, const glm::mat4& viewProj) {
    if (mistWalls.empty() || mistWallVao == 0 || mistWall.program == 0) {
        return;
    }
    // 1. Over the lit scene, depth-tested against it, blended, leaving the second attachment alone.
    lightingTarget.bind();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // 2. The program's frame values.
    Shader& p = mistWall;
    glUseProgram(p.program);
    setSkyUniforms(p);
    p.setMat4("uViewProj", &viewProj[0][0]);
    setVec3(p, "uCamPos", camera.position);
    glUniform2f(p.uniform("uScreenSize"), static_cast<float>(renderWidth), static_cast<float>(renderHeight));
    glUniform2f(p.uniform("uNearFar"), camera.orthographic ? -camera.nearPlane : camera.nearPlane, camera.farPlane);
    glUniform1i(p.uniform("uSceneDepth"), 0);
    bindTexture(0, GL_TEXTURE_2D, sceneDepthCopy.depthTexture, 0);
    glUniform1i(p.uniform("uEnvIrradiance"), 1);
    bindTexture(1, GL_TEXTURE_CUBE_MAP, environment.irradiance, 0);
    glUniform1f(p.uniform("uDetail"), settings.effects == 0 ? 0.0f : (settings.giMethod == 0 ? 0.5f : 1.0f));
    // 3. One ring per wall.
    glBindVertexArray(mistWallVao);
    for (const MistWall& wall : mistWalls) {
        const float y = wall.position.y;
        setVec3(p, "uCentre", wall.position);
        setVec3(p, "uShape", glm::vec3(wall.radius, y + wall.bottom, y + wall.top));
        setVec3(p, "uColorA", wall.colors[0]);
        setVec3(p, "uColorB", wall.colors[1]);
        setVec3(p, "uColorC", wall.colors[2]);
        setVec4(p, "uMist", glm::vec4(sceneTime, wall.scale, wall.opacity, wall.strength));
        glUniform2f(p.uniform("uFade"), 0.66f * (y + wall.bottom) + 0.34f * (y + wall.top), y + wall.top);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, mistWallVertexCount);
        ++stats.drawCalls;
    }
    // 4. Back to the lit state.
    glBindVertexArray(0);
    glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glActiveTexture(GL_TEXTURE0);
}

float bloomWeight(float bloomIntensity) {
    return std::isnan(bloomIntensity) ? 0.0f : std::clamp(0.13f * bloomIntensity, 0.0f, 0.5f);
}
