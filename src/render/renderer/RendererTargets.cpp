// Picture sizes and the size-dependent render targets.
//
// The renderer draws at three sizes: the output (what the window shows), the
// render size (the scene) and the post size (post-processing). The upscaler
// state decides them: none renders at the output size whatever the screen
// percentage; KSR renders smaller and post-processes at the output size; FSR 1
// renders and post-processes smaller and upscales at the end. KSR without TAA
// has no history to work with and falls back to FSR 1.
//
// A failed attempt (an incomplete framebuffer) marks the sizes -1 so that no
// frame draws, and the 30th call after it tries again from scratch. A change
// of the render size alone (the screen percentage under KSR) keeps the post
// and output targets and their histories.

#include "render/renderer/Renderer.h"

#include "core/Log.h"
#include "gpu/gl/GLTextures.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRetryFrames = 30;
constexpr size_t kBloomLevels = 6;

int roundScaled(int side, float scale) {
    return std::max(16, static_cast<int>(std::lround(static_cast<double>(side) * scale)));
}

int halfAtLeastOne(int side) {
    return side <= 1 ? 1 : side / 2;
}

uint32_t makeBareTexture(int width, int height, GLenum internalFormat, GLenum format, GLenum type) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), width, height, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

} // namespace

const char* Renderer::upscalerName(int state) {
    switch (state) {
    case 1:
        return "Kelmor Super Resolution";
    case 2:
        return "FSR 1";
    default:
        return "no upscaler";
    }
}

Renderer::PictureSizes Renderer::pictureSizes(const GraphicsSettings& s, int width, int height) {
    PictureSizes sizes;
    if (s.upscaler == 1 && s.antiAliasing == 2) {
        sizes.upscaler = 1;
    } else if (s.upscaler == 1 || s.upscaler == 2) {
        sizes.upscaler = 2;
    }
    if (sizes.upscaler != 0) {
        const float percent = s.screenPercentage;
        sizes.scale = percent < 33.0f ? 0.33f : percent > 100.0f ? 1.0f : percent / 100.0f;
        if (std::isnan(percent)) {
            sizes.scale = 1.0f;
        }
        sizes.renderWidth = roundScaled(width, sizes.scale);
        sizes.renderHeight = roundScaled(height, sizes.scale);
    } else {
        sizes.renderWidth = width;
        sizes.renderHeight = height;
    }
    sizes.postWidth = sizes.upscaler == 2 ? sizes.renderWidth : width;
    sizes.postHeight = sizes.upscaler == 2 ? sizes.renderHeight : height;
    return sizes;
}

int Renderer::jitterPhaseCount(int renderW, int renderH, int postW, int postH) {
    if (renderW >= postW || renderW <= 0 || renderH <= 0) {
        return 8;
    }
    const double ratio = (static_cast<double>(postW) * postH) / (static_cast<double>(renderW) * renderH);
    return std::clamp(8 * static_cast<int>(std::ceil(ratio)), 8, 32);
}

void Renderer::resize(int width, int height) {
    width = std::max(16, width);
    height = std::max(16, height);
    if (width == outputWidth && height == outputHeight) {
        return;
    }
    outputWidth = width;
    outputHeight = height;
    // A failure waiting for its retry was for another size: try the new one now.
    retryCountdown = 0;
    renderWidth = 0;
    renderHeight = 0;
    ensureTargets();
}

void Renderer::makeTarget(Framebuffer& target, int width, int height,
                          const std::vector<Framebuffer::ColorFormat>& formats, bool ownDepth, uint32_t borrowedDepth,
                          bool& ok) {
    ok = target.create(width, height, formats, ownDepth, borrowedDepth) && ok;
}

void Renderer::ensureTargets() {
    if (outputWidth < 1) {
        return;
    }
    if (retryCountdown > 0) {
        --retryCountdown;
        if (retryCountdown > 0) {
            return;
        }
    }
    const PictureSizes sizes = pictureSizes(settings, outputWidth, outputHeight);
    if (sizes.renderWidth == renderWidth && sizes.renderHeight == renderHeight && sizes.postWidth == postWidth &&
        sizes.postHeight == postHeight && sizes.upscaler == upscalerState) {
        return;
    }
    const bool onlyRenderSize = sizes.upscaler == upscalerState && sizes.postWidth == postWidth &&
                                sizes.postHeight == postHeight && postWidth > 0;
    renderWidth = sizes.renderWidth;
    renderHeight = sizes.renderHeight;
    postWidth = sizes.postWidth;
    postHeight = sizes.postHeight;
    upscalerState = sizes.upscaler;
    GL::setLodBias(sizes.upscaler != 0 ? std::log2(sizes.scale) : 0.0f);

    using F = Framebuffer::ColorFormat;
    const F rgba8Nearest{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_NEAREST};
    const F rgba8Linear{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, GL_LINEAR};
    const F rg16fNearest{GL_RG16F, GL_RG, GL_HALF_FLOAT, GL_NEAREST};
    const F rgba16fLinear{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR};
    const F rgba16fNearest{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_NEAREST};
    const F r32fNearest{GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST};
    const F r8Linear{GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_LINEAR};
    const F r8Nearest{GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_NEAREST};
    const F r32uiNearest{GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, GL_NEAREST};

    bool ok = true;
    const int rw = renderWidth;
    const int rh = renderHeight;
    makeTarget(prepassTarget, rw, rh, {rgba8Nearest, rg16fNearest}, true, 0, ok);
    if (previousVelocity != 0) {
        glDeleteTextures(1, &previousVelocity);
    }
    previousVelocity = makeBareTexture(rw, rh, GL_RG16F, GL_RG, GL_HALF_FLOAT);
    makeTarget(lightingTarget, rw, rh, {rgba16fLinear, rgba8Nearest, rgba16fNearest, rgba16fNearest}, false,
               prepassTarget.depthTexture, ok);
    makeTarget(giTraceTarget, rw / 2, rh / 2, {rgba16fLinear}, false, 0, ok);
    for (Framebuffer& history : giHistory) {
        makeTarget(history, rw / 2, rh / 2, {rgba16fLinear, r32fNearest}, false, 0, ok);
    }
    // The scene depth copy: a framebuffer with a depth texture only.
    sceneDepthCopy.release();
    sceneDepthCopy.width = rw;
    sceneDepthCopy.height = rh;
    glGenTextures(1, &sceneDepthCopy.depthTexture);
    glBindTexture(GL_TEXTURE_2D, sceneDepthCopy.depthTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT32F, rw, rh, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &sceneDepthCopy.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneDepthCopy.framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, sceneDepthCopy.depthTexture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    makeTarget(rawAoTarget, rw, rh, {r8Linear}, false, 0, ok);
    makeTarget(aoTarget, rw, rh, {r8Linear}, false, 0, ok);
    makeTarget(compositeTarget, rw, rh, {rgba16fLinear}, false, 0, ok);
    makeTarget(sceneColorCopy, rw, rh, {rgba16fLinear}, false, 0, ok);
    for (Framebuffer& clouds : cloudTargets) {
        makeTarget(clouds, rw / 4, rh / 4, {rgba16fLinear}, false, 0, ok);
    }
    makeTarget(volumetricFogTarget, rw / 2, rh / 2, {rgba16fNearest}, false, 0, ok);
    previousVelocityValid = false;
    giHistoryReset = true;
    cloudHistoryValid = false;

    if (!onlyRenderSize) {
        const int pw = postWidth;
        const int ph = postHeight;
        for (Framebuffer& history : taaHistory) {
            makeTarget(history, pw, ph, {rgba16fLinear}, false, 0, ok);
        }
        makeTarget(selectionMaskTarget, pw, ph, {r8Nearest}, false, 0, ok);
        makeTarget(pictureTarget, pw, ph, {rgba8Linear}, false, 0, ok);
        makeTarget(fxaaTarget, pw, ph, {rgba8Linear}, false, 0, ok);
        makeTarget(lightShaftTarget, halfAtLeastOne(pw), halfAtLeastOne(ph), {rgba16fLinear}, false, 0, ok);
        for (Framebuffer& post : postTargets) {
            makeTarget(post, pw, ph, {rgba16fLinear}, false, 0, ok);
        }
        for (Framebuffer& dof : dofTargets) {
            makeTarget(dof, halfAtLeastOne(pw), halfAtLeastOne(ph), {rgba16fLinear}, false, 0, ok);
        }
        while (bloomChain.size() > kBloomLevels) {
            bloomChain.back().release();
            bloomChain.pop_back();
        }
        bloomChain.resize(kBloomLevels);
        int bw = std::max(1, pw / 2);
        int bh = std::max(1, ph / 2);
        for (Framebuffer& level : bloomChain) {
            makeTarget(level, bw, bh, {rgba16fLinear}, false, 0, ok);
            bw = std::max(1, bw / 2);
            bh = std::max(1, bh / 2);
        }
        makeTarget(pickTarget, outputWidth, outputHeight, {r32uiNearest}, true, 0, ok);
        for (Framebuffer& fsr : fsrTargets) {
            if (upscalerState == 2) {
                makeTarget(fsr, outputWidth, outputHeight, {rgba8Linear}, false, 0, ok);
            } else {
                fsr.release();
            }
        }
        resetTemporalHistories = true;
        resetTaaHistory = true;
    }
    presentedTexture = pictureTarget.colorTextures.empty() ? 0 : pictureTarget.colorTextures[0];
    presentedFramebuffer = pictureTarget.framebuffer;

    if (ok) {
        Log::print(0, "LogRender", "Picture %dx%d: rendered at %dx%d (%s), post at %dx%d", outputWidth, outputHeight,
                   renderWidth, renderHeight, upscalerName(upscalerState), postWidth, postHeight);
        return;
    }
    Log::print(2, "LogRender", "Picture %dx%d: a render target could not be made (see above) - tried again in a moment",
               outputWidth, outputHeight);
    retryCountdown = kRetryFrames;
    renderWidth = renderHeight = postWidth = postHeight = -1;
}
