// Forward-lit uniforms, the sky state and the frame's sun.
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
//
// `updateEnvironmentLighting` turns the scene's sun into the sky state once
// per frame: its direction from elevation and azimuth, the moon in its place
// at night, and its radiance. Until the atmosphere model is written the sun's
// light reaches the ground unattenuated and the sky colours stay black.

#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kSunRadiansPerDegree = 3.14159265358979f / 180.0f;

void setVec3(Shader& p, const char* name, const glm::vec3& v) {
    glUniform3f(p.uniform(name), v.x, v.y, v.z);
}

void setVec4(Shader& p, const char* name, const glm::vec4& v) {
    glUniform4f(p.uniform(name), v.x, v.y, v.z, v.w);
}

glm::vec3 directionFrom(float elevationDegrees, float azimuthDegrees) {
    const float e = elevationDegrees * kSunRadiansPerDegree;
    const float a = azimuthDegrees * kSunRadiansPerDegree;
    return glm::normalize(glm::vec3(std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)));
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

void Renderer::setSkyUniforms(Shader& p) {
    const glm::vec3 balance = glm::max(sky.whiteBalance, glm::vec3(1e-6f));
    setVec3(p, "uSunDir", sky.sunDirection);
    setVec3(p, "uSunColor", sky.sunColor);
    setVec3(p, "uSunRaw", sky.sunRaw / balance);
    setVec3(p, "uSkyZenith", sky.skyZenith);
    setVec3(p, "uSkyHorizon", sky.skyHorizon);
    setVec3(p, "uGroundColor", sky.groundColor);
    setVec3(p, "uSkyFogColor", sky.skyFogColor);
    setVec4(p, "uSkyFog", sky.skyFog);
    setVec3(p, "uGroundSun", sky.groundSun);
    glUniform1f(p.uniform("uSkyScale"), sky.skyScale);
    glUniform1f(p.uniform("uMieScale"), sky.mieScale);
    glUniform1i(p.uniform("uSkyStyle"), sky.skyStyle);
    glUniform1f(p.uniform("uSkyStyleBrightness"), sky.skyStyleBrightness);
    setVec3(p, "uAtmoSunDir", sky.atmosphereSunDirection);
    setVec3(p, "uAtmoSunRaw", sky.atmosphereSunRaw / balance);
    setVec3(p, "uAtmoMoonDir", sky.atmosphereMoonDirection);
    setVec3(p, "uAtmoMoonRaw", sky.atmosphereMoonRaw / balance);
    setVec3(p, "uSunDiskColor", sky.sunDiskColor);
    setVec4(p, "uSunDiskDir", sky.sunDiskDirection);
    setVec4(p, "uMoonDiskDir", sky.moonDiskDirection);
    glUniform1f(p.uniform("uNight"), sky.night);
    glUniform1f(p.uniform("uExposureRef"), 1.0f);
    glUniform1i(p.uniform("uSkyFogInCapture"), 0);
    const float a = sky.sunDiskAngle * kSunRadiansPerDegree;
    glUniform2f(p.uniform("uSunDisk"), std::cos(0.86f * a), std::cos(0.64f * a));
    glUniform1f(p.uniform("uSkyTime"), sceneTime);
}

bool Renderer::updateEnvironmentLighting(Scene& scene, const Camera& camera) {
    (void)camera;
    const DirectionalLightComponent& sun = scene.sun();
    glm::vec3 direction = directionFrom(sun.elevation, sun.azimuth);
    glm::vec3 raw = sun.color * sun.intensity;
    // Night factor: 0 with the sun above -1 degree, 1 below -9 degrees.
    const float e = (sun.elevation + 1.0f) * -0.125f;
    nightFactor = e < 0.0f ? 0.0f : (e > 1.0f ? 1.0f : e * e * (3.0f - 2.0f * e));
    float moon = 0.0f;
    if (nightFactor > 0.5f) {
        direction = directionFrom(std::clamp(18.0f - 1.4f * sun.elevation, 22.0f, 62.0f), sun.azimuth + 160.0f);
        const float t = (nightFactor - 0.5f) * 2.0f;
        moon = t >= 1.0f ? 1.0f : t * t * (3.0f - 2.0f * t);
        raw = glm::vec3(0.62f, 0.74f, 1.0f) * 0.022f * sun.intensity * sun.moonIntensity * moon;
    }
    sky.sunDirection = direction;
    sky.sunRaw = raw;
    sky.sunColor = raw;
    sky.whiteBalance = glm::vec3(1.0f);
    sky.atmosphereSunDirection = direction;
    sky.atmosphereSunRaw = raw;
    sky.atmosphereMoonRaw = glm::vec3(0.0f);
    sky.night = nightFactor;
    sky.sunDiskColor = sky.sunColor;
    sky.sunDiskAngle = sun.sourceAngle;
    sky.sunDiskDirection = glm::vec4(direction, nightFactor > 0.5f ? 0.0f : 1.0f);
    sky.moonDiskDirection = glm::vec4(direction, nightFactor > 0.5f ? moon : 0.0f);
    sunPenumbra = std::tan(sun.sourceAngle * kSunRadiansPerDegree / 2.0f);
    sunContactShadows = sun.contactShadows;
    return sun.contactShadows;
}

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
