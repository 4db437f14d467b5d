// Forward-lit uniforms.
//
// The lit programs shade every surface in one forward pass, so they read the
// whole lighting environment at once through fixed texture units: base
// colour 0, the sun shadow array 1 (compare sampler) and 2 (raw), AO 3, the
// scene depth copy 4, the environment's specular and irradiance cubes 5 and
// 6. `setForwardLitUniforms` sets the camera, the sky and sun, these units and
// the scalar switches; the services of the shadow cascades, probe GI,
// lightmaps, local lights, capsules, clouds, captures and decals hand over
// nothing yet (their counts are zero), so the lit programs see a scene lit by
// the sun and the environment alone.

#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>

#include <algorithm>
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
    // 7, 8. The sun's shadows need the cascade array; without it the sun lights unshadowed.
    glUniform1f(p.uniform("uSunTan"), sunPenumbra);
    const bool sunUp = glm::dot(sky.sunDirection, sky.sunDirection) > 1e-6f;
    const bool shadows = sunUp && settings.shadowQuality > 0 && shadowArray != 0;
    glUniform1i(p.uniform("uShadows"), shadows ? 1 : 0);
    glUniform1i(p.uniform("uContactShadows"), shadows && sunContactShadows && settings.shadowQuality > 2 ? 1 : 0);
    glUniform1i(p.uniform("uShadowFilter"), shadows && settings.shadowQuality > 2 ? 1 : 0);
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
    // 11 to 14. Capsules, captures and decals: none this frame.
    glUniform1i(p.uniform("uCapsuleCount"), 0);
    glUniform1f(p.uniform("uCapsuleStrength"), 0.85f);
    glUniform1i(p.uniform("uCaptureCount"), 0);
    glUniform1i(p.uniform("uDecalCount"), 0);
    glActiveTexture(GL_TEXTURE0);
}

void Renderer::drawTrees(bool lit) {
    // The frame's tree list is empty until the foliage gather fills it.
    (void)lit;
}

void Renderer::drawInstanceBatches(bool lit, bool statistics) {
    // The frame's instance batch list is empty until instanced meshes are gathered.
    (void)lit;
    (void)statistics;
}

void Renderer::drawGrass() {
    // The frame's grass list is empty until the grass gather fills it.
}
