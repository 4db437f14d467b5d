// The depth prepass.
//
// Everything opaque is drawn once into the prepass target before lighting:
// depth, the view-space normal with a surface code, and (when motion vectors
// are on this frame) the screen-space velocity. The lighting target shares
// this depth and tests against it with LEQUAL, and the same vertex stage with
// an invariant position produces the same depth in both passes, so every
// covered pixel is lit exactly once. The two velocity textures alternate
// between frames: the one written last frame becomes the previous velocity
// that temporal effects read.

#include "render/renderer/Renderer.h"

#include "render/renderer/InstancedMeshes.h"

#include <glad/gl.h>

#include <utility>

void Renderer::updateJointBases() {
    jointBases.resize(skinPalettes.size());
    size_t first = 0;
    for (size_t i = 0; i < skinPalettes.size(); ++i) {
        jointBases[i] = static_cast<float>(first);
        first += skinPalettes[i].size();
    }
}

void Renderer::prepass(const glm::mat4& view, const glm::mat4& viewProj, const glm::mat4& currentViewProj) {
    // 1, 2. Target and draw buffers; with motion vectors the velocity textures swap.
    prepassTarget.bind();
    const bool velocity = motionVectorsThisFrame && prepassTarget.colorTextures.size() > 1 && previousVelocity != 0 &&
                          prepassVelocity.program != 0;
    if (velocity) {
        std::swap(prepassTarget.colorTextures[1], previousVelocity);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, prepassTarget.colorTextures[1], 0);
        const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
        glDrawBuffers(2, buffers);
    } else {
        const GLenum buffer = GL_COLOR_ATTACHMENT0;
        glDrawBuffers(1, &buffer);
    }
    // 3. Clears: sky keeps normal 0 and, with motion vectors, velocity 9999.
    glDepthMask(GL_TRUE);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (velocity) {
        const GLfloat noMotion[4] = {9999.0f, 9999.0f, 0.0f, 0.0f};
        glClearBufferfv(GL_COLOR, 1, noMotion);
    }
    // 4. State.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // 5. Program.
    Shader& program = velocity ? prepassVelocity : prepassProgram;
    const glm::mat4 identity(1.0f);
    const glm::mat4 previousViewProj = previousViewProjection;
    const float previousTime = previousAnimationTime;
    const auto setPassUniforms = [&](Shader& p, bool instances) {
        glUseProgram(p.program);
        p.setMat4("uViewProj", &viewProj[0][0]);
        p.setMat4("uView", &view[0][0]);
        if (velocity) {
            p.setMat4("uCurViewProj", &currentViewProj[0][0]);
            p.setMat4("uPrevViewProj", &previousViewProj[0][0]);
            glUniform1f(p.uniform("uPrevTime"), previousTime);
            if (instances) {
                p.setMat4("uPrevInstanceDelta", &identity[0][0]);
            }
        }
    };
    setPassUniforms(program, true);
    glUniform1i(program.uniform("uMoving"), 0);
    glUniform1i(program.uniform("uAlbedo"), 0);
    // 6. Every program a draw switches to gets the camera too.
    setShaderHook([viewProj, view](Shader& p) {
        glUseProgram(p.program);
        p.setMat4("uViewProj", &viewProj[0][0]);
        p.setMat4("uView", &view[0][0]);
    });
    // 7. The mesh draw list, opaque only (the draw filter is 0 outside the transparent pass).
    updateJointBases();
    for (const DrawItem& item : drawItems) {
        if (item.inView && !item.drawnByClusters && item.mesh) {
            setModelUniforms(program, item, 0);
        }
    }
    // 8 to 10. Trees, instance batches, skinned crowds.
    if (instancing) {
        drawTrees(program, instancing->visibleTrees, false);
        drawInstanceBatches(program, instancing->instancedDraws, false, false, false);
    }
    drawCrowdBatches(program, false, false, false);
    // 11. Grass.
    if (grassClumpCount > 0) {
        Shader& grass = velocity ? grassPrepassVelocity : grassPrepass;
        setPassUniforms(grass, false);
        drawGrass(grass);
    }
    // 13. The scene depth copy for passes that sample depth while it is attached.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, prepassTarget.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, sceneDepthCopy.framebuffer);
    glBlitFramebuffer(0, 0, renderWidth, renderHeight, 0, 0, renderWidth, renderHeight, GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
    // 14.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
