// The lighting pass.
//
// One forward pass lights the opaque scene: the `Lit` program shades every
// mesh with the sun, the environment and the level's lighting into the four
// colour attachments of the lighting target (colour, specular, diffuse for
// screen-space GI, received irradiance), testing with LEQUAL against the
// prepass depth that the target shares and writing no depth of its own. The
// sky then fills what the scene left empty (its triangle lies on the far
// plane), the editor overlays follow, and the target is handed on to water,
// the see-through pass, the mist walls and the particles.

#include "assets/mesh/Mesh.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/Renderer.h"
#include "render/renderer/RendererUpscale.h"
#include "scene/EnvironmentComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <cmath>

namespace {

bool drawsGrass(uint32_t viewMode) {
    return viewMode != DebugViewLodColours && viewMode != DebugViewClusters && viewMode != DebugViewClusterTriangles &&
           viewMode != DebugViewClusterLods;
}

void setColorWrites(int first, int last, bool on) {
    const GLboolean value = on ? GL_TRUE : GL_FALSE;
    for (int i = first; i <= last; ++i) {
        glColorMaski(static_cast<GLuint>(i), value, value, value, value);
    }
}

} // namespace

void Renderer::lightingPass(const Camera& camera, const glm::mat4& view, const glm::mat4& viewProj,
                            const ViewOptions& options, float giIntensity) {
    const uint32_t mode = options.viewMode;
    // 1. Target; the depth is the prepass's and is kept.
    lightingTarget.bind();
    const GLenum buffers[4] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3};
    glDrawBuffers(4, buffers);
    setColorWrites(0, 3, true);
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        glClearBufferfv(GL_COLOR, i, zero);
    }
    // 2. State.
    if (mode == DebugViewWireframe) {
        glDisable(GL_DEPTH_TEST);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // 3. The lit program, and the same uniforms for every program a draw switches to.
    setForwardLitUniforms(lit, camera, view, viewProj, options, giIntensity);
    setShaderHook([this, camera, view, viewProj, options, giIntensity](Shader& p) {
        setForwardLitUniforms(p, camera, view, viewProj, options, giIntensity);
        glUniform1i(p.uniform("uBlend"), 0);
    });
    // 4. The mesh draw list.
    updateJointBases();
    for (const DrawItem& item : drawItems) {
        if (item.drawnByClusters || !item.inView || !item.mesh) {
            continue;
        }
        if (!drawLitModel(lit, item)) {
            continue;
        }
        ++stats.drawCalls;
        ++stats.instances[0];
        const Mesh& mesh = *item.mesh;
        if (!mesh.lods.empty()) {
            const int last = static_cast<int>(mesh.lods.size()) - 1;
            const auto drawn = static_cast<size_t>(std::clamp(item.lod, 0, last));
            stats.triangles[0] += mesh.lods[drawn].indexCount / 3;
            lodTriangles += mesh.lods[0].indexCount / 3;
        }
        ++lodHistogram[static_cast<size_t>(std::clamp(item.lod, 0, 5))];
    }
    // 5. Trees, instance batches, cluster meshes and skinned crowds.
    if (instancing) {
        drawTrees(lit, instancing->visibleTrees, true);
        drawInstanceBatches(lit, instancing->instancedDraws, true, true, false);
    }
    drawCrowdBatches(lit, true, true, false);
    // 6. Grass.
    if (grassClumpCount > 0 && drawsGrass(mode)) {
        setForwardLitUniforms(grassLit, camera, view, viewProj, options, giIntensity);
        glUniform1i(grassLit.uniform("uGrass"), 1);
        glUniform1i(grassLit.uniform("uLandscape"), 0);
        glUniform1i(grassLit.uniform("uHasTexture"), 0);
        glUniform1i(grassLit.uniform("uHasNormalMap"), 0);
        glUniform1i(grassLit.uniform("uHasORM"), 0);
        glUniform1i(grassLit.uniform("uWorldGrid"), 0);
        glUniform1f(grassLit.uniform("uMetallic"), 0.0f);
        glUniform1f(grassLit.uniform("uRoughness"), 0.85f);
        glUniform3f(grassLit.uniform("uEmissive"), 0.0f, 0.0f, 0.0f);
        drawGrass(grassLit);
    }
    // 7.
    for (GLuint unit : {1u, 2u, 18u}) {
        glBindSampler(unit, 0);
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    setColorWrites(2, 3, false);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // 8. Sky behind everything.
    if (skyAtmosphere.program != 0) {
        glUseProgram(skyAtmosphere.program);
        setSkyUniforms(skyAtmosphere);
        const glm::mat4 inverse = glm::inverse(viewProj);
        skyAtmosphere.setMat4("uInvViewProj", &inverse[0][0]);
        glUniform3f(skyAtmosphere.uniform("uCameraPos"), camera.position.x, camera.position.y, camera.position.z);
        glUniform1i(skyAtmosphere.uniform("uViewMode"), static_cast<int>(mode));
        glUniform1i(skyAtmosphere.uniform("uSkyCube"), 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, environment.cube);
        glUniform1i(skyAtmosphere.uniform("uCloudsOn"), cloudsDrawn && mode != DebugViewWireframe ? 1 : 0);
        glUniform1i(skyAtmosphere.uniform("uCloudTex"), 1);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, cloudsDrawn ? cloudTexture() : 0);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glBindVertexArray(0);
        ++stats.drawCalls;
    }
    // 9. Editor grid, following the camera in 10 m steps.
    if (options.showGrid && !options.gameView && editorGrid.program != 0 && gridPlane) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColorMaski(1, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(-1.0f, -4.0f);
        glUseProgram(editorGrid.program);
        editorGrid.setMat4("uViewProj", &viewProj[0][0]);
        const glm::vec3 step(std::floor(camera.position.x / 10.0f) * 10.0f, 0.0f,
                             std::floor(camera.position.z / 10.0f) * 10.0f);
        const glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), step), glm::vec3(400.0f, 1.0f, 400.0f));
        editorGrid.setMat4("uModel", &model[0][0]);
        glUniform1i(editorGrid.uniform("uSkinned"), 0);
        glUniform3f(editorGrid.uniform("uCameraPos"), camera.position.x, camera.position.y, camera.position.z);
        gridPlane->draw(0);
        ++stats.drawCalls;
        glDisable(GL_POLYGON_OFFSET_FILL);
        glColorMaski(1, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_BLEND);
    }
    // 10. The probe view belongs to probe GI, which does not exist yet.
    // 11. KSR keeps the opaque picture before anything see-through is drawn.
    if (upscalerState == 1 && isLitView(mode)) {
        SuperResolution::captureOpaque(*this);
        lightingTarget.bind();
    }
    // 12, 13. Water, the see-through pass, mist walls and particles (fluids wait for the physics effects world).
    if (!waterBodies.empty() && isLitView(mode)) {
        drawWater(camera, view, viewProj, effectsScene != nullptr && effectsScene->postProcess().ssr);
    }
    if (mode != DebugViewWireframe) {
        transparentPass(camera, view, viewProj, options, giIntensity);
        if (mode <= DebugViewLightingOnly) {
            drawMistWalls(camera, viewProj);
            drawParticles(camera, viewProj);
        }
    }
    // 14. Restore.
    setColorWrites(2, 3, true);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
}
