// The see-through pass.
//
// Meshes whose material is translucent are drawn over the lit opaque picture
// after water, farthest first, alpha-blended into the lit colour only: the
// specular, diffuse and irradiance attachments keep the opaque values, so the
// composite's reflections and GI swap see the surface behind the glass. The
// order is a stable sort by distance from the camera (items before instanced
// clusters, each in list order, where distances are equal); each instanced
// cluster of a group with a translucent material is drawn by itself in that
// order. A frame without anything see-through touches no GL state.

#include "render/renderer/Renderer.h"

#include "render/renderer/InstancedMeshes.h"

#include <glad/gl.h>
#include <glm/geometric.hpp>

#include <algorithm>

namespace {

struct SeeThrough {
    float distance = 0.0f; ///< metres from the camera
    const DrawItem* item = nullptr;
    const InstanceBatch* entry = nullptr;
};

bool groupIsSeeThrough(const InstancedMeshCache& cache) {
    return std::any_of(cache.parts.begin(), cache.parts.end(),
                       [](const InstancedPart& part) { return part.material.translucent; });
}

void setExtraColorWrites(bool on) {
    const GLboolean value = on ? GL_TRUE : GL_FALSE;
    for (GLuint i = 1; i <= 3; ++i) {
        glColorMaski(i, value, value, value, value);
    }
}

} // namespace

void Renderer::transparentPass(const Camera& camera, const glm::mat4& view, const glm::mat4& viewProj,
                               const ViewOptions& options, float giIntensity) {
    // 1. Gather: items first, then instanced clusters of see-through groups.
    std::vector<SeeThrough> records;
    for (const DrawItem& item : drawItems) {
        if (item.inView && item.mesh && item.material && item.material->translucent) {
            records.push_back({glm::length(item.centre - camera.position), &item, nullptr});
        }
    }
    if (instancing) {
        const InstancedMeshCache* group = nullptr;
        bool seeThrough = false;
        for (const InstanceBatch& entry : instancing->instancedDraws) {
            if (entry.cache != group) {
                group = entry.cache;
                seeThrough = group != nullptr && groupIsSeeThrough(*group);
            }
            if (seeThrough && entry.cluster >= 0 && static_cast<size_t>(entry.cluster) < group->clusters.size()) {
                const glm::vec3 centre = group->clusters[static_cast<size_t>(entry.cluster)].centre;
                records.push_back({glm::length(centre - camera.position), nullptr, &entry});
            }
        }
    }
    // 2.
    if (records.empty()) {
        return;
    }
    // 3.
    std::stable_sort(records.begin(), records.end(),
                     [](const SeeThrough& a, const SeeThrough& b) { return a.distance > b.distance; });
    // 4. Blend into the lit colour only.
    lightingTarget.bind();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnablei(GL_BLEND, 0);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    setExtraColorWrites(false);
    // 5, 6.
    setForwardLitUniforms(lit, camera, view, viewProj, options, giIntensity);
    glUniform1i(lit.uniform("uBlend"), 1);
    setShaderHook([this, camera, view, viewProj, options, giIntensity](Shader& p) {
        setForwardLitUniforms(p, camera, view, viewProj, options, giIntensity);
        glUniform1i(p.uniform("uBlend"), 1);
    });
    drawFilter = 1;
    // 7. Farthest first.
    std::vector<InstanceBatch> single(1);
    for (const SeeThrough& record : records) {
        if (record.item != nullptr) {
            if (drawLitModel(lit, *record.item)) {
                ++stats.drawCalls;
            }
        } else {
            single[0] = *record.entry;
            drawInstanceBatches(lit, single, true, false, false);
        }
    }
    // 8. Restore.
    drawFilter = 0;
    glUseProgram(lit.program);
    glUniform1i(lit.uniform("uBlend"), 0);
    setExtraColorWrites(true);
    glDisablei(GL_BLEND, 0);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindSampler(1, 0);
    glBindSampler(18, 0);
}
