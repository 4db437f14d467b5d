// Post-processing effects before the tone map.
//
// Each effect is a fixed number of full-screen draws: motion blur one, depth
// of field four, exposure three and a mip generation, bloom eleven, light
// shafts one. The frame decides which run and in which order; this file only
// fixes what each computes from its inputs.
//
// Motion blur and depth of field write the post targets by one rule: an
// effect whose input is post target 0's texture writes post target 1, any
// other input is written into post target 0. Auto focus and eye adaptation
// keep 1 x 1 histories in ping-pong pairs; their restart flags (set by the
// frame whenever the effect did not run) make them snap to their target.

#include "render/renderer/Renderer.h"

#include "render/renderer/PassTextures.h"

#include "scene/EnvironmentComponents.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kFocusUnit = 7;

void beginFullscreen(Framebuffer& target, Shader& program) {
    target.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(program.program);
}

/// The post target an effect writes: post target 1 when its input is post target 0's texture, else post target 0.
Framebuffer& postTargetFor(Renderer& r, uint32_t input) {
    return input == PassTextures::colorOf(r.postTargets[0]) ? r.postTargets[1] : r.postTargets[0];
}

/// The lens uniforms every depth-of-field program shares, with the newest focus on its unit.
void setFocusUniforms(Renderer& r, Shader& p, const Camera& camera, const PostProcessComponent& pp) {
    const float f = pp.focalLength < 1.0f ? 0.001f : pp.focalLength * 0.001f;
    const float cocScale =
        f / std::max(0.5f, pp.aperture) * 0.5f * f / 0.024f * (static_cast<float>(r.postHeight) * 0.5f);
    PassTextures::bind(p, "uFocus", kFocusUnit,
                       PassTextures::colorOf(r.focusTargets[static_cast<size_t>(r.focusIndex)]));
    glUniform2f(p.uniform("uNearFar"), camera.orthographic ? -camera.nearPlane : camera.nearPlane, camera.farPlane);
    glUniform1f(p.uniform("uCocScale"), cocScale);
    glUniform1f(p.uniform("uFocalLength"), f);
    glUniform1f(p.uniform("uMaxCoc"), std::max(1.0f, pp.maxBokeh));
}

} // namespace

uint32_t Renderer::motionBlurPass(uint32_t color, const glm::mat4& inverseViewProj, const glm::mat4& previousViewProj,
                                  float shutter) {
    if (motionBlur.program == 0) {
        return color;
    }
    Framebuffer& target = postTargetFor(*this, color);
    Shader& p = motionBlur;
    beginFullscreen(target, p);
    PassTextures::bind(p, "uColor", 0, color);
    PassTextures::bind(p, "uDepth", 1, prepassTarget.depthTexture);
    PassTextures::bind(p, "uNormalTex", 2, prepassTarget.colorTextures.empty() ? 0 : prepassTarget.colorTextures[0]);
    PassTextures::bind(p, "uVelocity", 3, prepassTarget.colorTextures.size() > 1 ? prepassTarget.colorTextures[1] : 0);
    p.setMat4("uInvViewProj", &inverseViewProj[0][0]);
    p.setMat4("uPrevViewProj", &previousViewProj[0][0]);
    glUniform1f(p.uniform("uShutter"), shutter);
    glUniform1i(p.uniform("uMotionVectors"), motionVectorsThisFrame ? 1 : 0);
    drawFullscreenTriangle();
    glActiveTexture(GL_TEXTURE0);
    return PassTextures::colorOf(target);
}

uint32_t Renderer::depthOfFieldPass(uint32_t color, const Camera& camera, const PostProcessComponent& pp,
                                    float frameTime) {
    if (autoFocus.program == 0 || dofPrepare.program == 0 || dofBokeh.program == 0 || dofComposite.program == 0) {
        return color;
    }
    // 1. Auto focus into focus (1 - index).
    const int next = 1 - focusIndex;
    beginFullscreen(focusTargets[static_cast<size_t>(next)], autoFocus);
    PassTextures::bind(autoFocus, "uDepth", 0, prepassTarget.depthTexture);
    PassTextures::bind(autoFocus, "uPrevious", 1, PassTextures::colorOf(focusTargets[static_cast<size_t>(focusIndex)]));
    glUniform2f(autoFocus.uniform("uNearFar"), camera.orthographic ? -camera.nearPlane : camera.nearPlane,
                camera.farPlane);
    glUniform1f(autoFocus.uniform("uManual"), pp.focalDistance);
    glUniform1f(autoFocus.uniform("uRate"), dofHistoryRestart ? 1.0f : 1.0f - std::exp(-6.0f * frameTime));
    drawFullscreenTriangle();
    focusIndex = next;
    dofHistoryRestart = false;
    // 2, 3. Half-size preparation.
    beginFullscreen(dofTargets[0], dofPrepare);
    setFocusUniforms(*this, dofPrepare, camera, pp);
    PassTextures::bind(dofPrepare, "uColor", 0, color);
    PassTextures::bind(dofPrepare, "uDepth", 1, prepassTarget.depthTexture);
    drawFullscreenTriangle();
    // 4. Bokeh gather.
    beginFullscreen(dofTargets[1], dofBokeh);
    setFocusUniforms(*this, dofBokeh, camera, pp);
    PassTextures::bind(dofBokeh, "uHalf", 0, PassTextures::colorOf(dofTargets[0]));
    drawFullscreenTriangle();
    // 5. Composite.
    Framebuffer& target = postTargetFor(*this, color);
    beginFullscreen(target, dofComposite);
    setFocusUniforms(*this, dofComposite, camera, pp);
    PassTextures::bind(dofComposite, "uColor", 0, color);
    PassTextures::bind(dofComposite, "uDepth", 1, prepassTarget.depthTexture);
    PassTextures::bind(dofComposite, "uBlur", 2, PassTextures::colorOf(dofTargets[1]));
    drawFullscreenTriangle();
    glActiveTexture(GL_TEXTURE0);
    return PassTextures::colorOf(target);
}

void Renderer::exposurePass(uint32_t color, float frameTime) {
    if (luminance.program == 0 || exposureHistogram.program == 0 || eyeAdaptation.program == 0) {
        return;
    }
    // 1. Log luminance with its mip chain.
    beginFullscreen(luminanceTarget, luminance);
    PassTextures::bind(luminance, "uSource", 0, color);
    drawFullscreenTriangle();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, PassTextures::colorOf(luminanceTarget));
    glGenerateMipmap(GL_TEXTURE_2D);
    // 2. The 64 bins from the 64 x 64 level.
    beginFullscreen(histogramTarget, exposureHistogram);
    PassTextures::bind(exposureHistogram, "uLogLum", 0, PassTextures::colorOf(luminanceTarget));
    glUniform1i(exposureHistogram.uniform("uLevel"), 2);
    drawFullscreenTriangle();
    // 3. Adaptation into the other slot.
    const int next = 1 - adaptedIndex;
    beginFullscreen(adaptedLuminance[static_cast<size_t>(next)], eyeAdaptation);
    PassTextures::bind(eyeAdaptation, "uHistogram", 0, PassTextures::colorOf(histogramTarget));
    PassTextures::bind(eyeAdaptation, "uPrevious", 1,
                       PassTextures::colorOf(adaptedLuminance[static_cast<size_t>(adaptedIndex)]));
    glUniform1f(eyeAdaptation.uniform("uLowPercent"), 0.35f);
    glUniform1f(eyeAdaptation.uniform("uHighPercent"), 0.95f);
    glUniform1f(eyeAdaptation.uniform("uDeltaTime"), frameTime);
    glUniform1i(eyeAdaptation.uniform("uReset"), eyeAdaptationRestart ? 1 : 0);
    drawFullscreenTriangle();
    glActiveTexture(GL_TEXTURE0);
    // 4.
    adaptedIndex = next;
    eyeAdaptationRestart = false;
}

uint32_t Renderer::adaptedLuminanceTexture() const {
    return PassTextures::colorOf(adaptedLuminance[static_cast<size_t>(adaptedIndex)]);
}

void Renderer::bloomPass(uint32_t color, float threshold, const glm::vec3& exposure, float minExposure) {
    if (bloomChain.size() < 6 || bloomPrefilter.program == 0 || bloomDown.program == 0 || bloomUp.program == 0) {
        return;
    }
    // 1. Prefilter into level 0.
    beginFullscreen(bloomChain[0], bloomPrefilter);
    PassTextures::bind(bloomPrefilter, "uSource", 0, color);
    PassTextures::bind(bloomPrefilter, "uAdapted", 1, adaptedLuminanceTexture());
    glUniform1f(bloomPrefilter.uniform("uThreshold"), threshold);
    glUniform3f(bloomPrefilter.uniform("uExposure"), exposure.x, exposure.y, exposure.z);
    glUniform1f(bloomPrefilter.uniform("uMinExposure"), minExposure);
    drawFullscreenTriangle();
    // 2. Five downsamples.
    for (size_t level = 1; level < 6; ++level) {
        beginFullscreen(bloomChain[level], bloomDown);
        PassTextures::bind(bloomDown, "uSource", 0, PassTextures::colorOf(bloomChain[level - 1]));
        drawFullscreenTriangle();
    }
    // 3. Five additive upsamples, each wider level adding less.
    glUseProgram(bloomUp.program);
    glUniform1f(bloomUp.uniform("uRadius"), 1.0f);
    glUniform1f(bloomUp.uniform("uScale"), 0.62f);
    for (size_t level = 5; level >= 1; --level) {
        bloomChain[level - 1].bind();
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        PassTextures::bind(bloomUp, "uSource", 0, PassTextures::colorOf(bloomChain[level]));
        drawFullscreenTriangle();
    }
    glDisable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
}

bool Renderer::lightShaftsPass(uint32_t color, const glm::mat4& viewProj, const glm::vec3& cameraPos) {
    const glm::vec4 clip = viewProj * glm::vec4(cameraPos + 1000.0f * sky.sunDirection, 1.0f);
    if (!(clip.w > 0.0f) || glm::dot(sky.sunColor, sky.sunColor) < 0.000001f || lightShafts.program == 0) {
        return false;
    }
    const glm::vec2 sunUV = glm::vec2(clip) / clip.w * 0.5f + 0.5f;
    if (sunUV.x < -0.6f || sunUV.x > 1.6f || sunUV.y < -0.6f || sunUV.y > 1.6f) {
        return false;
    }
    beginFullscreen(lightShaftTarget, lightShafts);
    PassTextures::bind(lightShafts, "uScene", 0, color);
    PassTextures::bind(lightShafts, "uDepth", 1, prepassTarget.depthTexture);
    glUniform2f(lightShafts.uniform("uSunUV"), sunUV.x, sunUV.y);
    glUniform1f(lightShafts.uniform("uAspect"),
                static_cast<float>(outputWidth) / static_cast<float>(std::max(outputHeight, 1)));
    drawFullscreenTriangle();
    glActiveTexture(GL_TEXTURE0);
    return true;
}
