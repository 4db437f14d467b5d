// Screen-space ambient occlusion and GI.
//
// Both effects read only the depth prepass (depth, view-space normals) and,
// for GI, the lit picture; they draw no geometry. The AO target always holds
// a valid result for the frame: the occlusion when the pass is on, all ones
// when it is off, so the lit programs can sample it unconditionally.
//
// GI keeps a history pair of (radiance, hit fraction) and the pixel's
// distance from the eye. Each GI pass reads history i and writes 1 - i, which
// then becomes the latest. The reset flag, set by every resize and every
// frame without GI, makes the next pass start from the current trace alone.

#include "render/renderer/Renderer.h"

#include "render/renderer/PassTextures.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>

using PassTextures::colorOf;

void Renderer::ssaoPass(const glm::mat4& proj, bool enabled, float radius, float intensity) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    if (!enabled || ssao.program == 0 || ssaoBlur.program == 0) {
        aoTarget.bind();
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    }
    const glm::mat4 inverse = glm::inverse(proj);
    rawAoTarget.bind();
    glUseProgram(ssao.program);
    PassTextures::bind(ssao, "uDepth", 0, prepassTarget.depthTexture);
    PassTextures::bind(ssao, "uNormal", 1, colorOf(prepassTarget, 0));
    ssao.setMat4("uProj", &proj[0][0]);
    ssao.setMat4("uInvProj", &inverse[0][0]);
    glUniform1f(ssao.uniform("uRadius"), radius);
    glUniform1f(ssao.uniform("uIntensity"), intensity);
    glUniform1f(ssao.uniform("uFrame"), static_cast<float>(temporalFrameIndex % 64u));
    drawFullscreenTriangle();

    aoTarget.bind();
    glUseProgram(ssaoBlur.program);
    PassTextures::bind(ssaoBlur, "uAO", 0, colorOf(rawAoTarget, 0));
    PassTextures::bind(ssaoBlur, "uDepth", 1, prepassTarget.depthTexture);
    ssaoBlur.setMat4("uInvProj", &inverse[0][0]);
    drawFullscreenTriangle();
    glActiveTexture(GL_TEXTURE0);
}

int Renderer::ssgiPass(const glm::mat4& proj, const glm::mat4& viewProj, const glm::mat4& prevViewProj) {
    if (screenSpaceGI.program == 0 || screenSpaceGITemporal.program == 0) {
        giHistoryReset = true;
        return giHistoryIndex;
    }
    // 1. The trace at half size.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    const glm::mat4 inverseProj = glm::inverse(proj);
    giTraceTarget.bind();
    Shader& trace = screenSpaceGI;
    glUseProgram(trace.program);
    PassTextures::bind(trace, "uLit", 0, colorOf(lightingTarget, 0));
    PassTextures::bind(trace, "uDepth", 1, prepassTarget.depthTexture);
    PassTextures::bind(trace, "uNormal", 2, colorOf(prepassTarget, 0));
    trace.setMat4("uProj", &proj[0][0]);
    trace.setMat4("uInvProj", &inverseProj[0][0]);
    glUniform1f(trace.uniform("uFrame"), static_cast<float>(temporalFrameIndex % 64u));
    drawFullscreenTriangle();
    // 2 to 5. The temporal filter from history i into 1 - i.
    const int read = giHistoryIndex;
    const int write = 1 - read;
    Framebuffer& target = giHistory[static_cast<size_t>(write)];
    target.bind();
    Shader& temporal = screenSpaceGITemporal;
    glUseProgram(temporal.program);
    const Framebuffer& history = giHistory[static_cast<size_t>(read)];
    PassTextures::bind(temporal, "uCurrent", 0, colorOf(giTraceTarget, 0));
    PassTextures::bind(temporal, "uHistory", 1, colorOf(history, 0));
    PassTextures::bind(temporal, "uDepth", 2, prepassTarget.depthTexture);
    PassTextures::bind(temporal, "uHistoryDistance", 3, colorOf(history, 1));
    const glm::mat4 inverseViewProj = glm::inverse(viewProj);
    temporal.setMat4("uInvViewProj", &inverseViewProj[0][0]);
    temporal.setMat4("uViewProj", &viewProj[0][0]);
    temporal.setMat4("uPrevViewProj", &prevViewProj[0][0]);
    const glm::vec3 eye(glm::inverse(inverseProj * viewProj)[3]);
    const glm::vec3 previousEye(glm::inverse(inverseProj * prevViewProj)[3]);
    glUniform3f(temporal.uniform("uEye"), eye.x, eye.y, eye.z);
    glUniform3f(temporal.uniform("uPrevEye"), previousEye.x, previousEye.y, previousEye.z);
    glUniform1i(temporal.uniform("uReset"), giHistoryReset || resetTemporalHistories ? 1 : 0);
    drawFullscreenTriangle();
    glActiveTexture(GL_TEXTURE0);
    // 6.
    giHistoryReset = false;
    giHistoryIndex = write;
    return write;
}

void Renderer::updateScreenSpaceGI(const glm::mat4& proj, const glm::mat4& viewProj, const glm::mat4& prevViewProj,
                                   bool on) {
    ssgiEnabled = on;
    if (on) {
        ssgiPass(proj, viewProj, prevViewProj);
    } else {
        giHistoryReset = true;
    }
}
