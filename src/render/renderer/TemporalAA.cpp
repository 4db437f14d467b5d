// Temporal anti-aliasing.
//
// One full-screen resolve at the post size blends this frame's composite with
// the accumulated history, read from history i and written to 1 - i, which
// then becomes the latest. The TAA-history-invalid flag (a resize, a camera
// cut, a frame without TAA) makes the next resolve take the current picture
// alone; it is consumed here.

#include "render/renderer/Renderer.h"

#include "render/renderer/PassTextures.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>

using PassTextures::colorOf;

uint32_t Renderer::taaPass(const glm::mat4& viewProj) {
    const int read = taaHistoryIndex;
    const int write = 1 - read;
    Framebuffer& target = taaHistory[static_cast<size_t>(write)];
    if (taa.program == 0) {
        return colorOf(compositeTarget, 0);
    }
    target.bind();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    Shader& p = taa;
    glUseProgram(p.program);
    PassTextures::bind(p, "uCurrent", 0, colorOf(compositeTarget, 0));
    PassTextures::bind(p, "uHistory", 1, colorOf(taaHistory[static_cast<size_t>(read)], 0));
    PassTextures::bind(p, "uDepth", 2, prepassTarget.depthTexture);
    PassTextures::bind(p, "uNormal", 3, colorOf(prepassTarget, 0));
    PassTextures::bind(p, "uVelocity", 4, colorOf(prepassTarget, 1));
    PassTextures::bind(p, "uPrevVelocity", 5, previousVelocity);
    const glm::mat4 inverse = glm::inverse(viewProj);
    p.setMat4("uInvViewProj", &inverse[0][0]);
    p.setMat4("uPrevViewProj", &previousViewProjection[0][0]);
    glUniform1i(p.uniform("uReset"), resetTaaHistory ? 1 : 0);
    glUniform1i(p.uniform("uMotionVectors"), motionVectorsThisFrame ? 1 : 0);
    glUniform1i(p.uniform("uPrevVelocityValid"), motionVectorsThisFrame && previousVelocityValid ? 1 : 0);
    drawFullscreenTriangle();
    glActiveTexture(GL_TEXTURE0);
    taaHistoryIndex = write;
    resetTaaHistory = false;
    return colorOf(target, 0);
}
