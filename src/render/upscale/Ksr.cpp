// KSR, the temporal upscaler.
//
// Each frame the prepare pass finds, per render pixel, the motion of the nearest surface around it (its own motion
// vector, or the camera's reprojection where it has none), whether something nearer stood there a frame ago
// (disocclusion, from last frame's view depth, and from a change of motion), and how much see-through drawing
// changed it (the reactive mask, from a copy of the opaque picture). It also writes this frame's view depth, which
// the next frame compares against; the two view-depth textures ping-pong instead of being copied.
//
// The accumulation then runs per output pixel: it filters the nine nearest jittered samples with a Lanczos
// kernel, fetches the history where the surface was a frame ago (Catmull-Rom), clips that history into the colour
// box of this frame's neighbourhood (wide where the picture stands still, tight where it moves or reacts), shortens
// it where it had to be pulled far, where the surface was uncovered or where the picture reacts, and blends in the
// new sample by how close it lies to the pixel. The history's alpha counts the samples it holds. Filtering works
// on tonemapped YCoCg values so that bright samples do not dominate, and a channel that is not a finite number
// counts as 0, so a single NaN from the lighting never enters the history.
//
// The accumulation runs as a compute shader where the card has one and the tunable allows it; both variants share
// the same resolve function. An optional contrast-adaptive sharpening pass follows.

#include "render/upscale/Ksr.h"

#include "gpu/gl/GLProgram.h"
#include "render/upscale/Fsr1.h"
#include "render/upscale/KsrShaders.h"
#include "render/upscale/UpscalerState.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace Ksr {
namespace {

std::string fragmentSource(std::initializer_list<const char*> pieces) {
    std::string source = Upscale::kGlslVersion;
    for (const char* piece : pieces) {
        source += piece;
    }
    return source;
}

uint32_t makeViewDepthTexture(int width, int height) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, width, height, 0, GL_RED, GL_FLOAT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

/// Makes the prepare target and both view-depth textures at the render size. The target's colour 1 is a
/// placeholder of its own: each frame attaches the current view-depth texture in its place.
void ensurePrepareTarget(UpscalerState& state, int width, int height) {
    if (state.prepareTarget.framebuffer != 0 && state.prepareTarget.width == width &&
        state.prepareTarget.height == height) {
        return;
    }
    using F = Framebuffer::ColorFormat;
    state.prepareTarget.create(
        width, height, {F{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_NEAREST}, F{GL_R32F, GL_RED, GL_FLOAT, GL_NEAREST}},
        false, 0);
    for (uint32_t& texture : state.viewDepth) {
        if (texture != 0) {
            glDeleteTextures(1, &texture);
        }
        texture = makeViewDepthTexture(width, height);
    }
    state.prevDepthValid = 0;
}

void bindTexture(int unit, uint32_t texture) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

void setSampler(Shader& program, const char* name, int unit) {
    glUniform1i(program.uniform(name), unit);
}

void runPrepare(UpscalerState& state, const Frame& frame) {
    Shader& program = state.ksrPrepare;
    state.depthIndex = 1 - state.depthIndex;
    state.prepareTarget.bind();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, state.viewDepth[state.depthIndex], 0);
    glUseProgram(program.program);
    bindTexture(0, frame.sceneDepth);
    bindTexture(1, frame.velocity);
    bindTexture(2, frame.previousVelocity);
    bindTexture(3, state.viewDepth[1 - state.depthIndex]);
    bindTexture(4, state.opaqueCopied != 0 && !state.opaqueTarget.colorTextures.empty()
                       ? state.opaqueTarget.colorTextures[0]
                       : frame.litColour);
    bindTexture(5, frame.litColour);
    setSampler(program, "uDepth", 0);
    setSampler(program, "uVelocity", 1);
    setSampler(program, "uPrevVelocity", 2);
    setSampler(program, "uPrevDepth", 3);
    setSampler(program, "uOpaque", 4);
    setSampler(program, "uFinal", 5);
    const glm::mat4 inverse = glm::inverse(frame.viewProj);
    program.setMat4("uInvViewProj", &inverse[0][0]);
    program.setMat4("uViewProj", &frame.viewProj[0][0]);
    program.setMat4("uPrevViewProj", &frame.previousViewProj[0][0]);
    glUniform1i(program.uniform("uMotionVectors"), frame.motionVectors ? 1 : 0);
    glUniform1i(program.uniform("uPrevVelocityValid"), frame.motionVectors && frame.previousVelocityValid ? 1 : 0);
    glUniform1i(program.uniform("uPrevDepthValid"), state.prevDepthValid != 0 && !frame.historyReset ? 1 : 0);
    glUniform1i(program.uniform("uReactiveOn"), state.opaqueCopied != 0 ? 1 : 0);
    glUniform1f(program.uniform("uReactiveScale"), std::clamp(SuperResolution::settings().reactive, 0.0f, 1.0f));
    glUniform1i(program.uniform("uOrtho"), frame.orthographic ? 1 : 0);
    glUniform2f(program.uniform("uJitter"), frame.jitter.x, frame.jitter.y);
    const GLenum buffers[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, buffers);
    glBindVertexArray(0);
}

void setAccumulateUniforms(Shader& program, const Frame& frame) {
    const SuperResolution::Settings& s = SuperResolution::settings();
    setSampler(program, "uCurrent", 0);
    setSampler(program, "uHistory", 1);
    setSampler(program, "uPrepared", 2);
    glUniform2f(program.uniform("uJitter"), frame.jitter.x, frame.jitter.y);
    glUniform1i(program.uniform("uReset"), frame.historyReset ? 1 : 0);
    glUniform1f(program.uniform("uMaxSamples"), std::clamp(s.historySamples, 2.0f, 32.0f));
    glUniform1f(program.uniform("uVarianceClip"), std::clamp(s.varianceClip, 0.5f, 3.0f));
    glUniform1f(program.uniform("uAntiGhosting"), std::clamp(s.antiGhosting, 0.0f, 1.0f));
}

} // namespace

float sharpening(float tunable, float renderSharpening) {
    return tunable >= 0.0f ? tunable : 0.6f * renderSharpening;
}

bool buildPrograms(UpscalerState& state) {
    const std::string vertex = std::string(Upscale::kGlslVersion) + Upscale::kFullscreenVertex;
    bool ok = state.ksrPrepare.load(vertex, fragmentSource({kColourFunctions, kPrepareShader}), "KSR Prepare");
    ok =
        state.ksrAccumulate.load(vertex, fragmentSource({kColourFunctions, kAccumulateShader, kAccumulateFragmentMain}),
                                 "KSR Accumulate") &&
        ok;
    ok = state.ksrRcas.load(vertex, fragmentSource({kColourFunctions, kSharpenShader}), "KSR RCAS") && ok;
    state.computeReady = false;
    if (GL::computeSupported()) {
        const std::string compute = std::string("#version 430 core\n") + kAccumulateComputeHeader + kColourFunctions +
                                    kAccumulateShader + kAccumulateComputeMain;
        state.computeReady = state.ksrAccumulateCompute.loadCompute(compute, "KSR Accumulate (compute)");
    }
    return ok;
}

void captureOpaque(UpscalerState& state, uint32_t litFramebuffer, int width, int height) {
    if (!(SuperResolution::settings().reactive > 0.0f)) {
        return;
    }
    if (state.opaqueTarget.framebuffer == 0 || state.opaqueTarget.width != width ||
        state.opaqueTarget.height != height) {
        state.opaqueTarget.create(width, height, {{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_NEAREST}}, false, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, litFramebuffer);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, state.opaqueTarget.framebuffer);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, litFramebuffer);
    glViewport(0, 0, width, height);
    state.opaqueCopied = 1;
}

uint32_t resolve(UpscalerState& state, const Frame& frame, std::array<Framebuffer, 2>& history, int& historyIndex,
                 uint32_t emptyVao) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    ensurePrepareTarget(state, frame.renderWidth, frame.renderHeight);

    // Prepare.
    runPrepare(state, frame);
    Upscale::drawFullscreenTriangle(emptyVao);
    const GLenum one = GL_COLOR_ATTACHMENT0;
    glDrawBuffers(1, &one);
    state.prevDepthValid = 1;
    state.ksrRanThisFrame = 1;

    // Accumulate into the other history target.
    Framebuffer& read = history[historyIndex];
    Framebuffer& write = history[1 - historyIndex];
    const bool compute = state.computeReady && SuperResolution::settings().compute;
    Shader& program = compute ? state.ksrAccumulateCompute : state.ksrAccumulate;
    glUseProgram(program.program);
    bindTexture(0, frame.sceneColour);
    bindTexture(1, read.colorTextures.empty() ? 0 : read.colorTextures[0]);
    bindTexture(2, state.prepareTarget.colorTextures[0]);
    setAccumulateUniforms(program, frame);
    const uint32_t written = write.colorTextures.empty() ? 0 : write.colorTextures[0];
    if (compute) {
        glUniform1i(program.uniform("uOut"), 0);
        glBindImageTexture(0, written, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA16F);
        glDispatchCompute(static_cast<GLuint>((write.width + 7) / 8), static_cast<GLuint>((write.height + 7) / 8), 1);
        glMemoryBarrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
        glBindImageTexture(0, 0, 0, GL_FALSE, 0, GL_WRITE_ONLY, GL_RGBA16F);
    } else {
        write.bind();
        Upscale::drawFullscreenTriangle(emptyVao);
    }
    historyIndex = 1 - historyIndex;
    uint32_t result = written;

    // Sharpen.
    const float z = sharpening(SuperResolution::settings().sharpness, frame.renderSharpening);
    if (z > 0.001f) {
        if (state.sharpenTarget.framebuffer == 0 || state.sharpenTarget.width != write.width ||
            state.sharpenTarget.height != write.height) {
            state.sharpenTarget.create(write.width, write.height, {{GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, GL_LINEAR}},
                                       false, 0);
        }
        state.sharpenTarget.bind();
        glUseProgram(state.ksrRcas.program);
        bindTexture(0, result);
        setSampler(state.ksrRcas, "uInput", 0);
        glUniform1f(state.ksrRcas.uniform("uSharpness"), z > 1.0f ? 1.0f : std::exp2(z - 1.0f));
        Upscale::drawFullscreenTriangle(emptyVao);
        result = state.sharpenTarget.colorTextures[0];
    }
    glActiveTexture(GL_TEXTURE0);
    return result;
}

} // namespace Ksr
