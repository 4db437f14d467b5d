// Per-draw uniforms of the mesh draw list.
//
// Every pass that draws `DrawItem`s one by one goes through
// `setModelUniforms`: model matrix, the draw filter (opaque, see-through or
// any), then the material: a graph runtime with programs draws through
// `drawMaterialGraphModel`, a runtime without them through its plain preview,
// anything else through `drawModel`. In the lit draw mode `drawModel` keeps a
// small cache of what the last draw left bound (program, material, landscape,
// LOD), so a run of draws with equal materials binds them once; the cache is
// cleared whenever the program changes, after each graph draw and after
// anything that disturbs the texture units.

#include "assets/material/MaterialSystem.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/Lightmaps.h"
#include "render/renderer/Renderer.h"
#include "scene/MeshPattern.h"

#include <glad/gl.h>
#include <glm/mat3x3.hpp>
#include <glm/matrix.hpp>

#include <algorithm>

glm::vec3 lodDebugColor(int lod);
void setLandscapeUniforms(Renderer& renderer, Shader& program, const DrawItem& item);

namespace {

/// The graph pass kind of a program and whether one-sided graphs cull back faces on it.
struct GraphPass {
    int kind = 255;
    bool cull = false;
};

GraphPass graphPassFor(const Renderer& r, const Shader& program) {
    if (&program == &r.lit) {
        return {0, true};
    }
    if (&program == &r.prepassProgram || &program == &r.prepassVelocity) {
        return {1, true};
    }
    if (&program == &r.shadowDepth) {
        return {2, false};
    }
    if (&program == &r.localLightShadow) {
        return {3, false};
    }
    if (&program == &r.objectId) {
        return {4, true};
    }
    if (&program == &r.selectionMask) {
        return {5, true};
    }
    return {};
}

float jointBaseOf(const Renderer& r, int palette) {
    if (palette < 0 || static_cast<size_t>(palette) >= r.jointBases.size()) {
        return 0.0f;
    }
    return r.jointBases[static_cast<size_t>(palette)];
}

/// uSkinned, the cached uDynamic and, for skinned items, the joint texture.
void setSkinning(const Renderer& r, Shader& program, const DrawItem& item) {
    const bool skinned = item.skinPalette >= 0;
    glUniform1i(program.uniform("uSkinned"), skinned ? 1 : 0);
    const uint8_t dynamic = skinned ? 1 : 0;
    if (program.lastDynamic != dynamic) {
        glUniform1i(program.uniform("uDynamic"), dynamic);
        program.lastDynamic = dynamic;
    }
    if (skinned) {
        glUniform1i(program.uniform("uJointBase"), static_cast<int>(jointBaseOf(r, item.skinPalette)));
        glUniform1i(program.uniform("uJointTex"), Renderer::kJointTextureUnit);
        glActiveTexture(GL_TEXTURE0 + Renderer::kJointTextureUnit);
        glBindTexture(GL_TEXTURE_2D, r.jointTexture);
        glBindSampler(Renderer::kJointTextureUnit, 0);
    }
}

void drawMesh(const DrawItem& item) {
    if (item.morphWeights) {
        item.mesh->setMorphWeights(*item.morphWeights);
    }
    item.mesh->draw(item.lod);
}

} // namespace

bool Renderer::setModelUniforms(Shader& program, const DrawItem& item, int drawMode) {
    program.setMat4("uModel", &item.model[0][0]);
    if (drawFilter != 2) {
        if (!item.material) {
            if (drawFilter == 1) {
                return false;
            }
        } else if (item.material->translucent != (drawFilter == 1)) {
            return false;
        }
    }
    const Material* material = item.material;
    if (material && material->runtime) {
        if (material->runtime->shaders) {
            drawMaterialGraphModel(program, item, drawMode);
            return true;
        }
        material = &material->runtime->preview;
    }
    drawModel(program, item, material, drawMode);
    return true;
}

bool Renderer::drawLitModel(Shader& program, const DrawItem& item) {
    return setModelUniforms(program, item, 1);
}

void Renderer::drawModel(Shader& program, const DrawItem& item, const Material* material, int drawMode) {
    const bool litMode = drawMode == 1;
    // 1. Pattern.
    if (litMode) {
        const auto* pattern = static_cast<const MeshPattern*>(item.pattern);
        if (pattern && pattern->kind != MeshPattern::None) {
            const auto kind = static_cast<uint8_t>(pattern->kind);
            if (program.lastPattern != kind) {
                glUniform1i(program.uniform("uPattern"), kind);
                program.lastPattern = kind;
            }
            glUniform3f(program.uniform("uPatternA"), pattern->a.r, pattern->a.g, pattern->a.b);
            glUniform3f(program.uniform("uPatternB"), pattern->b.r, pattern->b.g, pattern->b.b);
            glUniform3f(program.uniform("uPatternC"), pattern->c.r, pattern->c.g, pattern->c.b);
            glUniform2f(program.uniform("uPatternScale"), pattern->scale, static_cast<float>(animationClock));
        } else if (program.lastPattern != 0) {
            glUniform1i(program.uniform("uPattern"), 0);
            program.lastPattern = 0;
        }
    }
    // 2. Skinning.
    setSkinning(*this, program, item);
    // 3. Motion.
    if (&program == &prepassVelocity) {
        program.setMat4("uPrevModel", &item.previousModel[0][0]);
        glUniform1i(program.uniform("uMoving"), item.moved ? 1 : 0);
        if (item.skinPalette >= 0) {
            const int previous = item.previousSkinPalette >= 0 ? item.previousSkinPalette : item.skinPalette;
            glUniform1i(program.uniform("uPrevJointBase"), static_cast<int>(jointBaseOf(*this, previous)));
        }
    } else if (&program == &prepassProgram) {
        glUniform1i(program.uniform("uMoving"), item.moved ? 1 : 0);
    }
    // 4. Masking.
    if (material && material->masked && material->albedoMap != 0) {
        glUniform1i(program.uniform("uMasked"), 1);
        glUniform1f(program.uniform("uAlphaCutoff"), material->alphaCutoff);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, material->albedoMap);
    } else {
        glUniform1i(program.uniform("uMasked"), 0);
    }
    // 5. Material and landscape.
    if (litMode) {
        if (drawCache.program != &program) {
            clearDrawCache();
            drawCache.program = &program;
            RendererLighting::setLightmapUniforms(*this, program);
        }
        const bool same = material == drawCache.material ||
                          (material && drawCache.material && material->sameUniforms(*drawCache.material));
        const Material& bound = material ? *material : defaultMaterial;
        if (!same || (!material && !drawCache.material && drawCache.lod < 0)) {
            setMaterialUniforms(program, bound, item.lod);
            setUVTransform(program, material);
            drawCache.material = material;
            drawCache.lod = item.lod;
            if (bound.emissiveMap != 0 || bound.aoMap != 0) {
                drawCache.landscape = nullptr;
            }
            if (&program == &lit) {
                ++materialSwitches;
            }
        } else {
            setUVTransform(program, material);
        }
        if (item.lod != drawCache.lod) {
            const glm::vec3 colour = lodDebugColor(item.lod);
            glUniform3f(program.uniform("uDebugColor"), colour.r, colour.g, colour.b);
            drawCache.lod = item.lod;
        }
        glUniform1i(program.uniform("uLandscape"), item.landscape ? 1 : 0);
        if (item.landscape && item.landscape != drawCache.landscape) {
            setLandscapeUniforms(*this, program, item);
            drawCache.landscape = item.landscape;
        }
        RendererLighting::bindLightmap(*this, program, item);
    }
    // 6, 7.
    drawMesh(item);
}

void Renderer::drawMaterialGraphModel(Shader& program, const DrawItem& item, int drawMode) {
    const GraphPass pass = graphPassFor(*this, program);
    const MaterialSystem::Runtime& runtime = *item.material->runtime;
    const bool culled = pass.cull && !runtime.shaders->compiled.twoSided;
    if (culled) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(glm::determinant(glm::mat3(item.model)) >= 0.0f ? GL_CCW : GL_CW);
    }
    const auto undoCulling = [culled] {
        if (culled) {
            glDisable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
        }
    };
    Shader* graph = materialProgram(program, item.material);
    if (!graph) {
        drawModel(program, item, &runtime.preview, drawMode);
        undoCulling();
        return;
    }
    const bool additive =
        pass.kind == 0 && drawFilter == 1 && runtime.shaders->compiled.blend == MaterialGraph::BlendMode::Additive;
    if (additive) {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    }
    graph->setMat4("uModel", &item.model[0][0]);
    glUniform1i(graph->uniform("uInstanced"), 0);
    setSkinning(*this, *graph, item);
    if (pass.kind == 1) {
        // The graph prepass has no previous position: it marks moving objects as the renderer's own prepass does.
        glUniform1i(graph->uniform("uMoving"), item.moved ? 1 : 0);
    }
    if (pass.kind == 0) {
        const glm::vec3 colour = lodDebugColor(item.lod);
        glUniform3f(graph->uniform("uDebugColor"), colour.r, colour.g, colour.b);
        ++materialSwitches;
        RendererLighting::setLightmapUniforms(*this, *graph);
        RendererLighting::bindLightmap(*this, *graph, item);
    }
    drawMesh(item);
    if (additive) {
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    glUseProgram(program.program);
    clearDrawCache();
    undoCulling();
}
