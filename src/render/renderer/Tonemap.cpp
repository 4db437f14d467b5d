// The tonemap composite and FXAA: the last full-screen passes of the frame.
//
// The composite reads the HDR picture, the largest bloom level, the
// selection mask, the light shafts and the adapted luminance on units 0 to 4
// and writes the 8-bit picture; every value it needs comes from the level's
// post-process settings (as the frame gated them), the sun of the frame and
// the render settings, so the pass keeps no state. FXAA then smooths the
// picture's edges into its own target when the settings ask for it.

#include "render/renderer/Renderer.h"
#include "scene/EnvironmentComponents.h"

#include <glad/gl.h>

#include <algorithm>

namespace {

uint32_t firstColor(const Framebuffer& target) {
    return target.colorTextures.empty() ? 0 : target.colorTextures[0];
}

} // namespace

void Renderer::drawFullscreenTriangle() {
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void Renderer::tonemapComposite(const PostProcessComponent& pp, const ViewOptions& options, uint32_t picture) {
    const bool litMode = isLitView(options.viewMode);
    pictureTarget.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(tonemap.program);
    Shader& p = tonemap;
    const char* const samplers[5] = {"uScene", "uBloom", "uMask", "uShafts", "uAdapted"};
    const uint32_t textures[5] = {picture, bloomChain.empty() ? 0u : firstColor(bloomChain[0]),
                                  firstColor(selectionMaskTarget), firstColor(lightShaftTarget),
                                  adaptedLuminanceTexture()};
    for (int i = 0; i < 5; ++i) {
        glUniform1i(p.uniform(samplers[i]), i);
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glBindSampler(static_cast<GLuint>(i), 0);
    }
    glActiveTexture(GL_TEXTURE0);
    // Sharpening: after TAA more, after FXAA less, never after an upscaler.
    float sharpen = 0.0f;
    if (litMode && upscalerState == 0) {
        if (frameJittered) {
            sharpen = 0.6f * settings.sharpening;
        } else if (settings.antiAliasing == 1) {
            sharpen = 0.3f * settings.sharpening;
        }
    }
    glUniform1f(p.uniform("uExposure"), pp.exposure);
    glUniform1f(p.uniform("uSharpen"), sharpen);
    glUniform1f(p.uniform("uMaxExposure"), 6.0f * (1.0f - nightFactor) + 3.5f * nightFactor);
    glUniform1f(p.uniform("uMinExposure"), std::clamp(pp.autoExposureMin, 0.01f, 6.0f));
    glUniform1i(p.uniform("uAutoExposure"), pp.autoExposure ? 1 : 0);
    const bool bloomOn = pp.bloomIntensity > 0.0f;
    const bool bloomMixed = bloomOn && pp.bloomThreshold < 0.0f;
    const float bloomAdded = bloomOn && !bloomMixed ? pp.bloomIntensity * (pp.tonemapper == 0 ? 0.32f : 1.0f) : 0.0f;
    glUniform1f(p.uniform("uBloomIntensity"), bloomAdded);
    if (bloomMixed) {
        glUniform2f(p.uniform("uBloomMix"), std::clamp(0.13f * pp.bloomIntensity, 0.0f, 0.5f), 0.4028839f);
    } else {
        glUniform2f(p.uniform("uBloomMix"), 0.0f, 0.0f);
    }
    const glm::vec3 sunLight = sky.sunColor;
    const float L = 2.0f * (0.2126f * sunLight.r + 0.7152f * sunLight.g + 0.0722f * sunLight.b);
    const float shaftStrength = L < 0.0f ? 0.0f : (L > 1.0f ? 1.0f : (3.0f - 2.0f * L) * L * L);
    glUniform1f(p.uniform("uShaftIntensity"), lightShaftsDrawn ? shaftStrength * pp.lightShafts : 0.0f);
    const glm::vec3 shaftColor = sunLight / std::max(std::max(sunLight.r, std::max(sunLight.g, sunLight.b)), 0.0001f);
    glUniform3f(p.uniform("uShaftColor"), shaftColor.r, shaftColor.g, shaftColor.b);
    glUniform1f(p.uniform("uVignette"), pp.vignette);
    const glm::vec3 balance = whiteBalance(pp.temperature, pp.tint);
    glUniform3f(p.uniform("uWhiteBalance"), balance.r, balance.g, balance.b);
    glUniform1f(p.uniform("uSaturation"), pp.saturation);
    glUniform1f(p.uniform("uContrast"), pp.contrast);
    glUniform1f(p.uniform("uGain"), pp.gain);
    glUniform1f(p.uniform("uGamma"), std::max(pp.gamma, 0.1f));
    glUniform3f(p.uniform("uShadowsGain"), pp.shadowsGain.r, pp.shadowsGain.g, pp.shadowsGain.b);
    glUniform3f(p.uniform("uHighlightsGain"), pp.highlightsGain.r, pp.highlightsGain.g, pp.highlightsGain.b);
    glUniform3f(p.uniform("uSceneTint"), pp.sceneColorTint.r, pp.sceneColorTint.g, pp.sceneColorTint.b);
    glUniform1i(p.uniform("uTonemapper"), pp.tonemapper);
    glUniform4f(p.uniform("uFilm"), std::max(pp.filmSlope, 0.01f), std::clamp(pp.filmToe, 0.0f, 0.99f),
                std::clamp(pp.filmShoulder, 0.0f, 0.99f), std::max(pp.filmWhiteClip, 0.0f));
    glUniform1f(p.uniform("uBlueCorrection"), pp.blueCorrection);
    glUniform1f(p.uniform("uExpandGamut"), pp.expandGamut);
    glUniform1f(p.uniform("uChromatic"), pp.chromaticAberration);
    glUniform1f(p.uniform("uGrain"), pp.filmGrain);
    glUniform1f(p.uniform("uTime"), static_cast<float>(animationClock));
    glUniform1i(p.uniform("uSelection"), selectionDrawn ? 1 : 0);
    const uint32_t mode = options.viewMode >= DebugViewDistanceFields && options.viewMode <= DebugViewTracedReflections
                              ? 0u
                              : options.viewMode;
    glUniform1i(p.uniform("uViewMode"), static_cast<int>(mode));
    drawFullscreenTriangle();
    ++stats.drawCalls;
}

void Renderer::fxaaPass() {
    fxaaTarget.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glUseProgram(fxaa.program);
    glUniform1i(fxaa.uniform("uScene"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, firstColor(pictureTarget));
    glBindSampler(0, 0);
    glUniform2f(fxaa.uniform("uTexel"), 1.0f / static_cast<float>(std::max(postWidth, 1)),
                1.0f / static_cast<float>(std::max(postHeight, 1)));
    drawFullscreenTriangle();
    ++stats.drawCalls;
}
