// Instanced draw submission: instance batches, trees and grass.
//
// A pass binds its program and target and sets its own uniforms, then hands a
// draw list here. Instance batches are walked in runs of one cache, so the
// cache's uniforms (id, motion, wind) are set once per run; within a run each
// part chooses its material path (a graph program for this pass, else the
// plain material) and draws every cluster of the run as one instanced draw
// from the part's instance buffer. Everything that a draw changes on the pass
// program is put back at the end, and the per-draw cache of the single-item
// draws is cleared before and after, because these draws bind programs,
// materials and textures behind its back.
//
// The LOD of a cluster comes from the model's radius over the projected size
// at the cluster's nearest distance, against a chain of thresholds 0.42 apart,
// with 20 % hysteresis before switching to finer detail.

#include "assets/material/MaterialSystem.h"
#include "assets/mesh/Mesh.h"
#include "render/renderer/Grass.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"
#include "world/trees/Trees.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>

glm::vec3 lodDebugColor(int lod);

namespace {

/// The number of thresholds t, 0.42 t, 0.42^2 t, ... (at most `steps`) greater than the size.
int coarserSteps(float size, float first, int steps) {
    int lod = 0;
    float threshold = first;
    for (int k = 0; k < steps; ++k) {
        if (threshold > size) {
            ++lod;
        }
        threshold *= 0.42f;
    }
    return lod;
}

void setDebugColor(Shader& program, int lod) {
    const glm::vec3 colour = lodDebugColor(lod);
    glUniform3f(program.uniform("uDebugColor"), colour.r, colour.g, colour.b);
}

/// What every instanced draw starts from on a program: instanced, not skinned, not dynamic, the scene's time.
void startInstanced(Shader& program, float time) {
    glUniform1i(program.uniform("uInstanced"), 1);
    glUniform1i(program.uniform("uSkinned"), 0);
    glUniform1i(program.uniform("uDynamic"), 0);
    program.lastDynamic = 0;
    glUniform1f(program.uniform("uTime"), time);
}

int meshLodCount(const Mesh& mesh) {
    return std::max(1, static_cast<int>(mesh.lods.size()));
}

int64_t instancedTriangles(const Mesh& mesh, int lod) {
    if (mesh.lods.empty()) {
        return 0;
    }
    return mesh.lods[static_cast<size_t>(std::clamp(lod, 0, meshLodCount(mesh) - 1))].indexCount / 3;
}

} // namespace

int Renderer::meshLod(InstancedMeshCache& cache, InstanceCluster& cluster, const glm::vec3& camera, float tanHalfFov) {
    const RendererInstanceState& state = instancingState();
    const float distance = std::max(0.01f, glm::length(cluster.centre - camera) - cluster.radius);
    const float term = state.orthoSize > 0.0f ? state.orthoSize : tanHalfFov * distance;
    const float size = cache.modelRadius / term;
    const float first = 0.42f / state.lodBias;
    int lod = coarserSteps(size, first, 4);
    if (cluster.lod >= 0 && cluster.lod > lod) {
        lod = std::min(coarserSteps(size / 1.2f, first, 4), static_cast<int>(cluster.lod));
    }
    cluster.lod = static_cast<int8_t>(lod);
    return lod;
}

int Renderer::lodForScreenSize(float size, float lodScale, int lodCount, int previous) {
    if (lodCount <= 1) {
        return 0;
    }
    const float first = 0.42f / lodScale;
    const int lod = coarserSteps(size, first, lodCount - 1);
    if (previous < 0 || previous <= lod) {
        return lod;
    }
    return std::min(coarserSteps(size / 1.2f, first, lodCount - 1), previous);
}

void Renderer::drawInstanceBatches(Shader& program, const std::vector<InstanceBatch>& list, bool lit, bool countStats,
                                   bool writeIds) {
    if (list.empty()) {
        return;
    }
    const float foliageWind = instancingState().foliageWind;
    const bool velocity = &program == &prepassVelocity;
    const bool depthOnly = &program == &prepassProgram;
    const bool excludes =
        velocity || depthOnly || &program == &this->lit || &program == &shadowDepth || &program == &localLightShadow;
    const auto frame = static_cast<int64_t>(frameCounter);
    // 1.
    clearDrawCache();
    glUseProgram(program.program);
    startInstanced(program, sceneTime);
    glUniform1i(program.uniform("uAlbedo"), 0);
    if (lit) {
        glUniform1i(program.uniform("uLandscape"), 0);
        glUniform1f(program.uniform("uTranslucency"), 0.0f);
    }
    // 2. Runs of one cache.
    size_t start = 0;
    while (start < list.size()) {
        InstancedMeshCache& cache = *list[start].cache;
        size_t end = start + 1;
        while (end < list.size() && list[end].cache == &cache) {
            ++end;
        }
        if (writeIds) {
            glUniform1ui(program.uniform("uId"), cache.entity + 1u);
        }
        const bool moving = cache.deltaFrame == frame;
        if (velocity) {
            const glm::mat4 delta = moving ? cache.prevInstanceDelta : glm::mat4(1.0f);
            program.setMat4("uPrevInstanceDelta", &delta[0][0]);
            glUniform1i(program.uniform("uMoving"), moving ? 1 : 0);
        } else if (depthOnly) {
            glUniform1i(program.uniform("uMoving"), moving ? 1 : 0);
        }
        const float windStrength = cache.wind * foliageWind;
        glUniform1f(program.uniform("uWindStrength"), windStrength);
        glUniform1f(program.uniform("uWindHeight"), cache.modelHeight);

        for (InstancedPart& part : cache.parts) {
            if (!part.mesh) {
                continue;
            }
            // a.
            if (drawFilter != 2 && (drawFilter == 1) != part.material.translucent) {
                continue;
            }
            if (part.excluded && excludes) {
                continue;
            }
            Mesh& mesh = *part.mesh;
            const auto drawRun = [&](Shader& target, bool debugColours) {
                int previousLod = -1;
                for (size_t i = start; i < end; ++i) {
                    const InstanceBatch& entry = list[i];
                    if (entry.cluster < 0 || static_cast<size_t>(entry.cluster) >= cache.clusters.size()) {
                        continue;
                    }
                    const InstanceCluster& cluster = cache.clusters[static_cast<size_t>(entry.cluster)];
                    const int drawn = std::clamp(entry.lod, 0, meshLodCount(mesh) - 1);
                    if (debugColours && entry.lod != previousLod) {
                        setDebugColor(target, entry.lod);
                        previousLod = entry.lod;
                    }
                    mesh.drawInstanced(drawn, part.buffer, static_cast<uint64_t>(cluster.first), cluster.count,
                                       sizeof(InstanceRecord));
                    if (countStats) {
                        ++stats.drawCalls;
                        stats.triangles[0] += cluster.count * instancedTriangles(mesh, drawn);
                        lodTriangles += cluster.count * instancedTriangles(mesh, 0);
                    }
                }
            };
            // b. A graph program for this pass.
            const Material& material = part.material;
            Shader* graph = material.runtime ? materialProgram(program, &material) : nullptr;
            if (graph) {
                const bool additive = &program == &this->lit && drawFilter == 1 && material.runtime->shaders &&
                                      material.runtime->shaders->compiled.blend == MaterialGraph::BlendMode::Additive;
                if (additive) {
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
                }
                startInstanced(*graph, sceneTime);
                glUniform1f(graph->uniform("uWindStrength"), windStrength);
                glUniform1f(graph->uniform("uWindHeight"), cache.modelHeight);
                glUniform1f(graph->uniform("uWindFlutter"), 0.25f);
                if (writeIds) {
                    glUniform1ui(graph->uniform("uId"), cache.entity + 1u);
                }
                drawRun(*graph, lit);
                glUniform1i(graph->uniform("uInstanced"), 0);
                glUniform1f(graph->uniform("uWindStrength"), 0.0f);
                if (additive) {
                    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
                }
                glUseProgram(program.program);
                clearDrawCache();
                continue;
            }
            // c. The plain material.
            const Material& plain = material.runtime ? material.runtime->preview : material;
            bool canopy = false;
            if (plain.masked && plain.albedoMap != 0) {
                glUniform1f(program.uniform("uWindFlutter"), 1.0f);
                if (lit && cache.wind > 0.0f) {
                    glUniform1f(program.uniform("uCanopyAO"), 0.6f);
                    glUniform3f(program.uniform("uCanopyMin"), mesh.boundsMin.x, mesh.boundsMin.y, mesh.boundsMin.z);
                    glUniform3f(program.uniform("uCanopyMax"), mesh.boundsMax.x, mesh.boundsMax.y, mesh.boundsMax.z);
                    canopy = true;
                } else {
                    glUniform1f(program.uniform("uCanopyAO"), 0.0f);
                }
                setUVTransform(program, &plain);
                glUniform1i(program.uniform("uMasked"), 1);
                glUniform1f(program.uniform("uAlphaCutoff"), plain.alphaCutoff);
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, plain.albedoMap);
            } else {
                glUniform1f(program.uniform("uWindFlutter"), 0.25f);
                glUniform1f(program.uniform("uCanopyAO"), 0.0f);
                setUVTransform(program, &plain);
                glUniform1i(program.uniform("uMasked"), 0);
            }
            if (lit) {
                setMaterialUniforms(program, plain, list[start].lod);
                if (plain.translucency < 0.0f) {
                    glUniform1f(program.uniform("uTranslucency"), canopy ? 0.9f : 0.0f);
                }
            }
            // d.
            drawRun(program, lit);
        }
        if (countStats) {
            for (size_t i = start; i < end; ++i) {
                const InstanceBatch& entry = list[i];
                if (entry.cluster >= 0 && static_cast<size_t>(entry.cluster) < cache.clusters.size()) {
                    stats.instances[0] += cache.clusters[static_cast<size_t>(entry.cluster)].count;
                }
            }
        }
        start = end;
    }
    // 3.
    glUseProgram(program.program);
    glUniform1i(program.uniform("uInstanced"), 0);
    setUVTransform(program, nullptr);
    glUniform1i(program.uniform("uMasked"), 0);
    glUniform1f(program.uniform("uWindStrength"), 0.0f);
    glUniform1f(program.uniform("uWindHeight"), 0.0f);
    glUniform1f(program.uniform("uCanopyAO"), 0.0f);
    if (velocity) {
        const glm::mat4 identity(1.0f);
        program.setMat4("uPrevInstanceDelta", &identity[0][0]);
        glUniform1i(program.uniform("uMoving"), 0);
    } else if (depthOnly) {
        glUniform1i(program.uniform("uMoving"), 0);
    }
    clearDrawCache();
}

void Renderer::drawTrees(Shader& program, const std::vector<TreeDraw>& list, bool lit) {
    if (list.empty()) {
        return;
    }
    const RendererInstanceState& state = instancingState();
    const std::vector<Trees::Species>& species = Trees::builtInTrees();
    // 1.
    glUseProgram(program.program);
    startInstanced(program, sceneTime);
    glUniform1f(program.uniform("uWindStrength"), state.foliageWind);
    glUniform1i(program.uniform("uAlbedo"), 0);
    if (program.lastPattern != 0) {
        glUniform1i(program.uniform("uPattern"), 0);
        program.lastPattern = 0;
    }
    glUniform1i(program.uniform("uHasAOMap"), 0);
    glUniform1i(program.uniform("uHasEmissiveMap"), 0);
    if (drawCache.program == &program) {
        clearDrawCache();
    }
    for (const TreeDraw& draw : list) {
        if (draw.species < 0 || static_cast<size_t>(draw.species) >= species.size()) {
            continue;
        }
        // 2.
        const Trees::Species& tree = species[static_cast<size_t>(draw.species)];
        const std::shared_ptr<Mesh>& mesh = draw.leaves ? tree.leaves : tree.bark;
        if (!mesh) {
            continue;
        }
        const Material& material = draw.leaves ? tree.leafMaterial : tree.barkMaterial;
        int lod = draw.lod;
        if (!draw.leaves && lod >= 2) {
            lod = meshLodCount(*mesh) - 1;
        }
        glUniform1i(program.uniform("uMasked"), draw.leaves ? 1 : 0);
        glUniform1f(program.uniform("uAlphaCutoff"), 0.5f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, material.albedoMap);
        // 3.
        if (lit) {
            const glm::vec4& c = material.baseColor;
            glUniform4f(program.uniform("uBaseColor"), c.r, c.g, c.b, c.a);
            glUniform1f(program.uniform("uMetallic"), material.metallic);
            glUniform1f(program.uniform("uRoughness"), material.roughness);
            glUniform3f(program.uniform("uEmissive"), 0.0f, 0.0f, 0.0f);
            glUniform1i(program.uniform("uWorldGrid"), 0);
            glUniform1f(program.uniform("uTiling"), 1.0f);
            glUniform1i(program.uniform("uWorldAligned"), 0);
            glUniform1i(program.uniform("uHasTexture"), 1);
            glUniform1i(program.uniform("uHasNormalMap"), 0);
            glUniform1i(program.uniform("uHasORM"), 0);
            glUniform1i(program.uniform("uHasPaintTex"), 0);
            glUniform1i(program.uniform("uLandscape"), 0);
            setDebugColor(program, lod);
            glUniform1f(program.uniform("uTranslucency"), draw.leaves ? tree.translucency : 0.0f);
            const int drawn = std::clamp(lod, 0, meshLodCount(*mesh) - 1);
            stats.triangles[0] += draw.count * instancedTriangles(*mesh, drawn);
            lodTriangles += draw.count * instancedTriangles(*mesh, 0);
            ++stats.drawCalls;
            if (!draw.leaves) {
                stats.instances[0] += draw.count;
            }
        }
        // 4.
        mesh->drawInstanced(lod, state.treeBuffer, draw.first, draw.count, 64);
    }
    // 5.
    glUniform1i(program.uniform("uInstanced"), 0);
    glUniform1f(program.uniform("uWindStrength"), 0.0f);
    glUniform1i(program.uniform("uMasked"), 0);
    if (lit) {
        glUniform1f(program.uniform("uTranslucency"), 0.0f);
    }
}

void Renderer::drawGrass(Shader& program) {
    if (!grass) {
        return;
    }
    // 1, 2.
    const std::array<glm::vec4, 6> planes = frustumPlanes(viewProjection);
    glUseProgram(program.program);
    glUniform3f(program.uniform("uCameraPos"), cameraPosition.x, cameraPosition.y, cameraPosition.z);
    glUniform1f(program.uniform("uTime"), sceneTime);
    const int64_t clumpTriangles = grassClump ? instancedTriangles(*grassClump, 0) : 0;
    // 3.
    for (const GrassBatch& batch : grass->batches) {
        glUniform1f(program.uniform("uWind"), batch.wind);
        glUniform1f(program.uniform("uFadeDistance"), batch.distance);
        glUniform1f(program.uniform("uGrassHeight"), batch.height);
        glUniform4f(program.uniform("uBaseColor"), batch.color.r, batch.color.g, batch.color.b, 1.0f);
        for (const GrassTile* tile : batch.tiles) {
            if (!tile) {
                continue;
            }
            bool outside = false;
            for (const glm::vec4& plane : planes) {
                if (-tile->radius > glm::dot(glm::vec3(plane), tile->centre) + plane.w) {
                    outside = true;
                    break;
                }
            }
            if (outside) {
                continue;
            }
            grass->grass.drawTile(*tile);
            ++stats.drawCalls;
            stats.triangles[0] += tile->count * clumpTriangles;
            lodTriangles += tile->count * clumpTriangles;
        }
    }
}
