// The upscalers' passes on the OpenGL renderer: what each takes from the renderer's targets and frame state.
//
// KSR runs in the temporal anti-aliasing slot on the lit picture at render size and writes the renderer's two
// history targets in turn; frame generation keeps the presented picture; FSR 1 runs last on the finished picture.
// The programs of KSR and frame generation are built on first use (and only once, whatever the result), so a
// renderer that never upscales never compiles them.

#include "render/renderer/Renderer.h"
#include "render/renderer/RendererUpscale.h"

#include "gpu/gl/Profiler.h"
#include "render/upscale/FrameGeneration.h"
#include "render/upscale/Fsr1.h"
#include "render/upscale/Ksr.h"
#include "render/upscale/UpscalerState.h"

#include <glad/gl.h>

namespace SuperResolution {
namespace {

bool ensurePrograms(Renderer& renderer, UpscalerState& state) {
    if (state.programsTried == 0) {
        buildPrograms(renderer);
    }
    return state.ksrPrepare.program != 0 && state.ksrAccumulate.program != 0;
}

} // namespace

bool buildPrograms(Renderer& renderer) {
    UpscalerState& state = UpscalerState::create(renderer);
    state.programsTried = 1;
    const bool ksr = Ksr::buildPrograms(state);
    const bool frameGeneration = FrameGeneration::buildPrograms(state);
    return ksr && frameGeneration;
}

void captureOpaque(Renderer& renderer) {
    UpscalerState& state = UpscalerState::create(renderer);
    Ksr::captureOpaque(state, renderer.lightingTarget.framebuffer, renderer.renderWidth, renderer.renderHeight);
}

uint32_t resolve(Renderer& renderer, const glm::mat4& viewProj, bool orthographic) {
    UpscalerState& state = UpscalerState::create(renderer);
    if (!ensurePrograms(renderer, state) || renderer.taaHistory[0].framebuffer == 0) {
        return 0;
    }
    markTimestamp(renderer, 2);
    Ksr::Frame frame;
    frame.sceneDepth = renderer.prepassTarget.depthTexture;
    frame.velocity = renderer.prepassTarget.colorTextures.size() > 1 ? renderer.prepassTarget.colorTextures[1] : 0;
    frame.previousVelocity = renderer.previousVelocity;
    frame.litColour = renderer.lightingTarget.colorTextures.empty() ? 0 : renderer.lightingTarget.colorTextures[0];
    // The picture KSR resolves is the composite (GI, reflections and fog over the lit colour) when it was drawn.
    frame.sceneColour = renderer.composite.program != 0 && !renderer.compositeTarget.colorTextures.empty()
                            ? renderer.compositeTarget.colorTextures[0]
                            : frame.litColour;
    frame.renderWidth = renderer.renderWidth;
    frame.renderHeight = renderer.renderHeight;
    frame.viewProj = viewProj;
    frame.previousViewProj = state.lastFrameViewProj;
    frame.jitter = renderer.shaderJitter;
    frame.motionVectors = renderer.motionVectorsThisFrame;
    frame.previousVelocityValid = renderer.previousVelocityValid;
    frame.historyReset = renderer.resetTaaHistory;
    frame.orthographic = orthographic;
    frame.renderSharpening = renderer.settings.sharpening;
    const uint32_t result = Ksr::resolve(state, frame, renderer.taaHistory, state.historyIndex, renderer.emptyVao);
    renderer.resetTaaHistory = false;
    markTimestamp(renderer, 3);
    return result;
}

uint32_t prepareTexture(const Renderer& renderer) {
    const UpscalerState* state = renderer.upscalers.get();
    if (state == nullptr || state->ksrRanThisFrame == 0 || state->prepareTarget.colorTextures.empty()) {
        return 0;
    }
    return state->prepareTarget.colorTextures[0];
}

void capturePicture(Renderer& renderer, const glm::mat4& viewProj, const glm::mat4& prevViewProj, bool cameraCut) {
    UpscalerState& state = UpscalerState::create(renderer);
    if (!ensurePrograms(renderer, state) || state.frameGenLuma.program == 0) {
        return;
    }
    FrameGeneration::capture(state, renderer.presentedFramebuffer, renderer.outputWidth, renderer.outputHeight,
                             viewProj, prevViewProj, cameraCut, renderer.motionVectorsThisFrame && !cameraCut,
                             renderer.emptyVao);
}

bool canGenerateFrame(const Renderer& renderer) {
    return renderer.upscalers != nullptr && renderer.settings.frameGeneration &&
           FrameGeneration::canGenerate(*renderer.upscalers);
}

uint32_t generateFrame(Renderer& renderer, float t) {
    if (!canGenerateFrame(renderer)) {
        return 0;
    }
    markTimestamp(renderer, 4);
    const uint32_t velocity =
        renderer.prepassTarget.colorTextures.size() > 1 ? renderer.prepassTarget.colorTextures[1] : 0;
    const uint32_t framebuffer = FrameGeneration::generate(*renderer.upscalers, t, velocity,
                                                           renderer.prepassTarget.depthTexture, renderer.emptyVao);
    markTimestamp(renderer, 5);
    return framebuffer;
}

uint32_t generatedFrameTexture(const Renderer& renderer) {
    return renderer.upscalers ? FrameGeneration::generatedTexture(*renderer.upscalers) : 0;
}

} // namespace SuperResolution

namespace FSR1 {

void apply(Renderer& renderer, uint32_t picture) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    renderer.presentedTexture = picture;
    uint32_t current = picture;
    Framebuffer& easuTarget = renderer.fsrTargets[0];
    Framebuffer& rcasTarget = renderer.fsrTargets[1];
    if ((renderer.postWidth != renderer.outputWidth || renderer.postHeight != renderer.outputHeight) &&
        easuTarget.framebuffer != 0 && renderer.fsrEasu.program != 0) {
        Profiler::Scope scope(renderer.profiler, "FSR 1 upscale (EASU)");
        drawEasu(renderer.fsrEasu, picture, renderer.postWidth, renderer.postHeight, easuTarget, renderer.emptyVao);
        current = easuTarget.colorTextures[0];
        renderer.presentedTexture = current;
        renderer.presentedFramebuffer = easuTarget.framebuffer;
    }
    if (renderer.settings.sharpening > 0.001f && rcasTarget.framebuffer != 0 && renderer.fsrRcas.program != 0) {
        Profiler::Scope scope(renderer.profiler, "FSR 1 sharpen (RCAS)");
        drawRcas(renderer.fsrRcas, current, sharpnessFor(renderer.settings.sharpening), rcasTarget, renderer.emptyVao);
        renderer.presentedTexture = rcasTarget.colorTextures[0];
        renderer.presentedFramebuffer = rcasTarget.framebuffer;
    }
    glActiveTexture(GL_TEXTURE0);
}

} // namespace FSR1
