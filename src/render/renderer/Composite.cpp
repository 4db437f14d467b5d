// The volumetric fog and the deferred composite.
//
// After the lighting pass two full-screen passes build the finished scene
// picture: the volumetric fog, marched at half size into its own target, and
// the composite, which starts from the lit picture and adds traced GI,
// reflections, ink outlines, the analytic height fog and the volumetric fog
// in that order. The composite target is what TAA or the upscaler reads.
//
// The volumetric flag lives for one frame: the fog pass sets it when it ran
// and clears it when it did not, and the composite starts its analytic fog
// where the volume ends. An orthographic off-centre camera (a 2D view) has no
// fog at all.

#include "render/renderer/Renderer.h"

#include "render/renderer/KelmorRT.h"
#include "render/renderer/PassTextures.h"
#include "render/renderer/SunSky.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>

#include <algorithm>

namespace {

constexpr int kVoxelGIUnit = 11;
constexpr int kRTReflectionsUnit = 12;

bool fogless(const Camera& camera) {
    return camera.orthographic && camera.offCenter;
}

} // namespace

void Renderer::volumetricFogPass(Scene& scene, const Camera& camera, const glm::mat4& viewProj, bool enabled) {
    const HeightFogComponent& fog = scene.fog();
    if (!enabled || !fog.volumetric || !(fog.density > 0.0f) || fogless(camera) || volumetricFog.program == 0) {
        volumetricFogDrawn = false;
        return;
    }
    Shader& p = volumetricFog;
    glUseProgram(p.program);
    setSkyUniforms(p);
    // 1. Samplers: depth, the sun's shadow array with the compare sampler, the irradiance cube.
    PassTextures::bind(p, "uDepth", 0, prepassTarget.depthTexture);
    glUniform1i(p.uniform("uShadowCmp"), 1);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D_ARRAY, shadowArray);
    glBindSampler(1, shadowCompareSampler);
    PassTextures::bind(p, "uEnvIrradiance", 2, environment.irradiance, GL_TEXTURE_CUBE_MAP);
    // 2 to 4.
    setCascadeUniforms(p);
    setLocalLightUniforms(p, 3);
    setCloudUniforms(p, SunSky::state(*this).clouds, 4);
    // 5, 6.
    const glm::mat4 inverse = glm::inverse(viewProj);
    p.setMat4("uInvViewProj", &inverse[0][0]);
    glUniform3f(p.uniform("uCameraPos"), camera.position.x, camera.position.y, camera.position.z);
    glUniform1f(p.uniform("uFogDensity"), fog.density);
    glUniform1f(p.uniform("uFogStart"), std::max(fog.startDistance, 0.0f));
    glUniform1f(p.uniform("uFogFalloff"), std::max(fog.heightFalloff, 0.001f));
    glUniform1f(p.uniform("uFogHeight"), fog.height);
    glUniform3f(p.uniform("uFogAlbedo"), fog.albedo.r, fog.albedo.g, fog.albedo.b);
    glUniform1f(p.uniform("uExtinctionScale"), fog.extinctionScale);
    glUniform1f(p.uniform("uAnisotropy"), std::clamp(fog.scatteringDistribution, -0.95f, 0.95f));
    glUniform1f(p.uniform("uViewDistance"), fog.viewDistance);
    glUniform1f(p.uniform("uLocalScattering"), fog.localLightScattering);
    // 7.
    glUniform1f(p.uniform("uFrame"), static_cast<float>(temporalFrameIndex % 1024u));
    volumetricFogDrawn = true;
    volumetricFogTarget.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    drawFullscreenTriangle();
    glBindSampler(1, 0);
    glActiveTexture(GL_TEXTURE0);
}

void Renderer::compositePass(Scene& scene, const Camera& camera, const glm::mat4& proj, const glm::mat4& view,
                             const glm::mat4& viewProj, uint32_t viewMode) {
    if (composite.program == 0) {
        return;
    }
    const HeightFogComponent& fog = scene.fog();
    const PostProcessComponent& pp = scene.postProcess();
    compositeTarget.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    Shader& p = composite;
    glUseProgram(p.program);
    setSkyUniforms(p);
    // 1, 2.
    PassTextures::bind(p, "uLit", 0, PassTextures::colorOf(lightingTarget, 0));
    PassTextures::bind(p, "uSpec", 1, PassTextures::colorOf(lightingTarget, 1));
    PassTextures::bind(p, "uNormal", 2, PassTextures::colorOf(prepassTarget, 0));
    PassTextures::bind(p, "uDepth", 3, prepassTarget.depthTexture);
    PassTextures::bind(p, "uEnvSpecular", 4, environment.prefiltered, GL_TEXTURE_CUBE_MAP);
    glUniform1f(p.uniform("uEnvMips"), static_cast<float>(environmentLevels - 1));
    // 3, 4.
    const glm::mat4 inverseProj = glm::inverse(proj);
    const glm::mat4 inverseView = glm::inverse(view);
    const glm::mat4 inverseViewProj = glm::inverse(viewProj);
    p.setMat4("uProj", &proj[0][0]);
    p.setMat4("uInvProj", &inverseProj[0][0]);
    p.setMat4("uInvView", &inverseView[0][0]);
    p.setMat4("uInvViewProj", &inverseViewProj[0][0]);
    glUniform3f(p.uniform("uCameraPos"), camera.position.x, camera.position.y, camera.position.z);
    glUniform1i(p.uniform("uSSR"), pp.ssr ? 1 : 0);
    glUniform1i(p.uniform("uViewMode"), static_cast<int>(viewMode));
    // 5. Height fog.
    glUniform1f(p.uniform("uFogDensity"), fogless(camera) ? 0.0f : fog.density);
    glUniform1f(p.uniform("uFogFalloff"), std::max(fog.heightFalloff, 0.001f));
    glUniform1f(p.uniform("uFogStart"), std::max(fog.startDistance, 0.0f));
    glUniform1f(p.uniform("uFogSky"), std::clamp(fog.skyFog, 0.0f, 1.0f));
    glUniform1f(p.uniform("uFogHeight"), fog.height);
    glUniform3f(p.uniform("uFogColor"), fog.color.r, fog.color.g, fog.color.b);
    glUniform1f(p.uniform("uFogMaxOpacity"), fog.maxOpacity);
    glUniform1f(p.uniform("uFogSunScatter"), fog.sunScattering);
    // 6, 7.
    glUniform1f(p.uniform("uOutline"), settings.outlines && viewMode == 0 ? 1.0f : 0.0f);
    const float moon = scene.sun().moonIntensity;
    glUniform1f(p.uniform("uFogBrightness"), 0.2f * ((1.0f - nightFactor) + 0.015f * moon * nightFactor));
    glUniform1f(p.uniform("uFogDaylight"), SunSky::state(*this).fogDaylight);
    // 8, 9.
    glUniform1i(p.uniform("uVolumetric"), volumetricFogDrawn ? 1 : 0);
    glUniform1f(p.uniform("uVolumetricDistance"), fog.viewDistance);
    PassTextures::bind(p, "uVolumetricTex", 5, PassTextures::colorOf(volumetricFogTarget, 0));
    glUniform1i(p.uniform("uSSGI"), ssgiEnabled ? 1 : 0);
    glUniform1f(p.uniform("uSSGIIntensity"), pp.ssgiIntensity);
    PassTextures::bind(p, "uSSGITex", 8, PassTextures::colorOf(giHistory[static_cast<size_t>(giHistoryIndex)], 0));
    PassTextures::bind(p, "uDiffuseTex", 9, PassTextures::colorOf(lightingTarget, 2));
    PassTextures::bind(p, "uIrradianceTex", 10, PassTextures::colorOf(lightingTarget, 3));
    // 10, 11. Traced GI and reflections, then the reflection captures.
    setVoxelGIUniforms(p, kVoxelGIUnit, pp.giIntensity);
    KelmorRT::setCompositeUniforms(*this, p, kVoxelGIUnit, kRTReflectionsUnit, pp.giIntensity);
    setCaptureUniforms(p, 6);
    // 12.
    drawFullscreenTriangle();
    glActiveTexture(GL_TEXTURE0);
}
