// Object picking.
//
// `pick` answers which entity is visible at one pixel: it gathers the scene
// as a frame would (without touching the motion history or running
// occlusion culling), draws every mesh in view into the pick target with its
// entity id + 1 as an unsigned integer colour (0 is nothing), reads the one
// pixel back and checks that the id still names a live entity. Opaque and
// see-through materials draw alike; the depth test decides.
//
// Graph materials switch programs while they draw, so the id travels through
// the shader hook: every program the mesh code binds gets the view-projection
// and the id of the item being drawn. Instanced meshes draw their visible
// clusters after the list, each run with its own entity's id, whichever
// instance covers the pixel. The read waits for the drawing.

#include "assets/mesh/Mesh.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/Occlusion.h"
#include "render/renderer/Renderer.h"
#include "scene/Scene.h"

#include <glad/gl.h>

#include <algorithm>

uint32_t Renderer::pick(Scene& scene, const Camera& camera, const ViewOptions& options, int x, int y) {
    constexpr uint32_t kNoEntity = entt::to_integral(entt::entity{entt::null});
    // 1. Inside the picture only.
    if (outputWidth <= 0 || outputHeight <= 0 || x < 0 || y < 0 || x >= outputWidth || y >= outputHeight) {
        return kNoEntity;
    }
    if (pickTarget.framebuffer == 0) {
        ensureTargets();
    }
    if (pickTarget.framebuffer == 0 || objectId.program == 0) {
        return kNoEntity;
    }
    // 2. The gather of a frame, with this view's hidden list; no motion history, no occlusion culling.
    hiddenSorted = options.hidden;
    std::sort(hiddenSorted.begin(), hiddenSorted.end());
    frameGather = false;
    gatherAndDraw(scene, camera, options);
    // The last frame's occlusion result would hide clusters from this view: the instanced gather goes without it.
    const bool occlusionValid = occlusionState && occlusionState->valid;
    if (occlusionState) {
        occlusionState->valid = false;
    }
    Instancing::gatherFrame(*this, scene, camera, options);
    if (occlusionState) {
        occlusionState->valid = occlusionValid;
    }
    // 3. Matrices without jitter.
    const glm::mat4 view = camera.view();
    const glm::mat4 projection = camera.projection(static_cast<float>(outputWidth) / static_cast<float>(outputHeight));
    const glm::mat4 viewProj = projection * view;
    // 4. Target and program.
    pickTarget.bind();
    const GLuint nothing[4] = {0, 0, 0, 0};
    glClearBufferuiv(GL_COLOR, 0, nothing);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glUseProgram(objectId.program);
    objectId.setMat4("uViewProj", &viewProj[0][0]);
    // 5. Every material, and the camera for the mesh code.
    drawFilter = 2;
    cameraPosition = camera.position;
    viewDepthPlane = glm::vec4(view[0][2], view[1][2], view[2][2], view[3][2]);
    // 6. The id reaches every program a draw switches to.
    uint32_t currentId = 0;
    setShaderHook([viewProj, &currentId](Shader& program) {
        glUseProgram(program.program);
        program.setMat4("uViewProj", &viewProj[0][0]);
        glUniform1ui(program.uniform("uId"), currentId);
    });
    // 7. The mesh draw list, in view only.
    updateJointBases();
    for (const DrawItem& item : drawItems) {
        if (!item.inView || !item.mesh) {
            continue;
        }
        currentId = item.entity + 1u;
        glUseProgram(objectId.program);
        glUniform1ui(objectId.uniform("uId"), currentId);
        setModelUniforms(objectId, item, 0);
    }
    // 8. The visible instanced clusters, each with its entity's id.
    if (instancing) {
        currentId = 0;
        drawInstanceBatches(objectId, instancing->instancedDraws, false, false, true);
    }
    // 9. Read the pixel (GL's rows run bottom-up) and put everything back.
    drawFilter = 0;
    GLuint value = 0;
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, outputHeight - 1 - y, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, &value);
    setShaderHook(nullptr);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // 10. A live entity, or nothing.
    if (value == 0) {
        return kNoEntity;
    }
    const auto entity = static_cast<entt::entity>(value - 1u);
    return scene.registry.valid(entity) ? value - 1u : kNoEntity;
}
