// Crowds as instanced, skinned batches.
//
// The scene's crowd keeps one draw batch per agent type: the type's baked
// animation (a model whose clips were baked into skinning matrices, one set a
// frame) and one 84-byte record per agent. Once a frame, in the gather, the
// renderer culls each type's agents against the view with one bounding sphere
// per type, sorts the survivors into four distance bands (the band picks the
// LOD), writes them as 96-byte instance records into one GL buffer per type
// (allocated empty, then filled with one upload) and appends the type's baked
// matrices to the frame's skin palettes, so that they reach the joint texture
// with every other palette. A record's frame numbers pick the matrices: the
// vertex stage reads joint k of frame f at the palette's first joint +
// k + f x joints-per-frame.
//
// Every pass then draws all batches with its own program: one instanced draw
// per (batch, node, primitive, band), never one per agent. Shadow passes take
// the casting types only, one LOD coarser. What a draw changes on the pass
// program is put back at the end. Buffers outlive the batches and are reused
// by position; `releaseCrowdBatches` deletes them.

#include "assets/CrowdRecords.h"
#include "assets/material/MaterialSystem.h"
#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "render/renderer/InstancedMeshes.h"
#include "render/renderer/RenderMath.h"
#include "render/renderer/Renderer.h"

#include <glad/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>

glm::vec3 lodDebugColor(int lod);

namespace {

/// The sphere every agent of a type is culled with: half the model's box diagonal in the model's base scale,
/// with a quarter more for poses that reach out, and half a metre.
float crowdRadius(const ModelAsset& model) {
    float scale = std::abs(model.rootTransform[0][0]);
    if (scale <= 0.001f) {
        scale = 0.001f;
    }
    return 0.5f * glm::length(model.boundsMax - model.boundsMin) * scale * 1.25f + 0.5f;
}

bool hasBakedMatrices(const AI::Mass::BakedAnimation& baked) {
    return std::any_of(baked.skinMatrices.begin(), baked.skinMatrices.end(),
                       [](const std::vector<glm::mat4>& matrices) { return !matrices.empty(); });
}

InstanceRecord crowdRecord(const AI::Mass::CrowdInstance& agent, const glm::mat4& base) {
    glm::mat4 world;
    std::memcpy(&world[0][0], agent.model, sizeof(agent.model));
    const glm::mat4 model = world * base;
    InstanceRecord record{};
    std::memcpy(record.model, &model[0][0], sizeof(record.model));
    record.tint[0] = agent.color[0];
    record.tint[1] = agent.color[1];
    record.tint[2] = agent.color[2];
    record.tint[3] = 1.0f;
    record.extra[1] = agent.frame;
    record.extra[2] = agent.prevFrame;
    return record;
}

int lodCountOf(const Mesh& mesh) {
    return std::max(1, static_cast<int>(mesh.lods.size()));
}

int64_t trianglesOf(const Mesh& mesh, int lod) {
    if (mesh.lods.empty()) {
        return static_cast<int64_t>(mesh.indices.size() / 3);
    }
    return mesh.lods[static_cast<size_t>(std::clamp(lod, 0, lodCountOf(mesh) - 1))].indexCount / 3;
}

/// The material a crowd primitive draws with: its index clamped into the model's list (a graph material as its
/// plain preview), the renderer's default without any.
const Material& crowdMaterial(const ModelAsset& model, int32_t index, const Material& fallback) {
    if (model.materials.empty()) {
        return fallback;
    }
    const auto last = static_cast<int32_t>(model.materials.size()) - 1;
    const Material& material = model.materials[static_cast<size_t>(std::clamp(index, 0, last))];
    return material.runtime ? material.runtime->preview : material;
}

} // namespace

int Renderer::crowdBand(float distance, float scale) {
    const float d = distance / std::max(scale, 0.1f);
    if (d < 20.0f) {
        return 0;
    }
    if (d < 45.0f) {
        return 1;
    }
    return d < 90.0f ? 2 : 3;
}

void Renderer::buildCrowdBatches(entt::registry& registry, const glm::mat4& viewProj, const Camera& camera) {
    // 1, 2.
    crowdBatches.clear();
    const std::vector<AI::Mass::CrowdBatch>* types = crowdSource ? crowdSource(registry) : nullptr;
    if (!types) {
        return;
    }
    // 3.
    const std::array<glm::vec4, 6> planes = frustumPlanes(viewProj);
    std::array<std::vector<InstanceRecord>, 4>& bands = crowdBands_;
    // 4.
    for (const AI::Mass::CrowdBatch& type : *types) {
        const AI::Mass::BakedAnimation* baked = type.baked.get();
        if (!baked || !baked->model || type.instances.empty() || !hasBakedMatrices(*baked)) {
            continue;
        }
        const ModelAsset& model = *baked->model;
        // a, b, c. Cull, collect moving casters, band.
        const float radius = crowdRadius(model);
        for (std::vector<InstanceRecord>& band : bands) {
            band.clear();
        }
        for (const AI::Mass::CrowdInstance& agent : type.instances) {
            const glm::vec3 centre(agent.model[12], agent.model[13] + 0.9f, agent.model[14]);
            if (!sphereInFrustum(planes, centre, radius)) {
                continue;
            }
            if (collectMovingCasters && type.castsShadow) {
                movingCasterSpheres.emplace_back(centre, radius);
            }
            const int band = crowdBand(glm::length(centre - camera.position), lodDistanceScale);
            bands[static_cast<size_t>(band)].push_back(crowdRecord(agent, model.rootTransform));
        }
        // d. The bands back to back.
        CrowdBatch batch;
        crowdInstances_.clear();
        for (size_t k = 0; k < bands.size(); ++k) {
            batch.lodFirst[k] = static_cast<int>(crowdInstances_.size());
            batch.lodCount[k] = static_cast<int>(bands[k].size());
            crowdInstances_.insert(crowdInstances_.end(), bands[k].begin(), bands[k].end());
        }
        if (crowdInstances_.empty()) {
            continue;
        }
        // e. The baked matrices of every skin join the frame's palettes.
        for (size_t s = 0; s < model.skins.size(); ++s) {
            skinPalettes.push_back(s < baked->skinMatrices.size() ? baked->skinMatrices[s]
                                                                  : std::vector<glm::mat4>{});
            batch.paletteIndices.push_back(static_cast<int>(skinPalettes.size() - 1));
            batch.jointsPerFrame.push_back(s < baked->jointCounts.size() ? baked->jointCounts[s] : 0);
        }
        // f. The instance buffer of this position.
        const size_t position = crowdBatches.size();
        if (position >= crowdBuffers.size()) {
            GLuint name = 0;
            glGenBuffers(1, &name);
            crowdBuffers.push_back(name);
        }
        const auto bytes = static_cast<GLsizeiptr>(crowdInstances_.size() * sizeof(InstanceRecord));
        glBindBuffer(GL_ARRAY_BUFFER, crowdBuffers[position]);
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, crowdInstances_.data());
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        // g.
        batch.model = baked->model;
        batch.buffer = crowdBuffers[position];
        batch.instanceCount = static_cast<int>(crowdInstances_.size());
        batch.castsShadow = type.castsShadow;
        crowdBatches.push_back(std::move(batch));
    }
}

void Renderer::drawCrowdBatches(Shader& program, bool materialPass, bool countStatistics, bool shadowPass) {
    // 1.
    if (crowdBatches.empty()) {
        return;
    }
    const bool velocity = &program == &prepassVelocity;
    const bool depthOnly = &program == &prepassProgram;
    const glm::mat4 identity(1.0f);
    // 2. Instanced and skinned from the joint texture.
    clearDrawCache();
    updateJointBases();
    glUseProgram(program.program);
    glUniform1i(program.uniform("uInstanced"), 1);
    glUniform1i(program.uniform("uSkinned"), 1);
    if (program.lastDynamic != 1) {
        glUniform1i(program.uniform("uDynamic"), 1);
        program.lastDynamic = 1;
    }
    glUniform1i(program.uniform("uJointTex"), kJointTextureUnit);
    glUniform1f(program.uniform("uWindStrength"), 0.0f);
    glUniform1f(program.uniform("uCanopyAO"), 0.0f);
    glActiveTexture(GL_TEXTURE0 + kJointTextureUnit);
    glBindTexture(GL_TEXTURE_2D, jointTexture);
    glBindSampler(kJointTextureUnit, 0);
    glActiveTexture(GL_TEXTURE0);
    // 3. Agents always move: the velocity prepass reads their previous pose.
    if (velocity) {
        program.setMat4("uPrevInstanceDelta", &identity[0][0]);
        glUniform1i(program.uniform("uMoving"), 1);
    } else if (depthOnly) {
        glUniform1i(program.uniform("uMoving"), 1);
    }
    // 4.
    if (materialPass) {
        glUniform1i(program.uniform("uLandscape"), 0);
        glUniform1f(program.uniform("uTranslucency"), 0.0f);
    }
    // 5.
    const int coarser = shadowPass ? 1 : 0;
    for (const CrowdBatch& batch : crowdBatches) {
        if ((shadowPass && !batch.castsShadow) || !batch.model) {
            continue;
        }
        const ModelAsset& model = *batch.model;
        for (const ModelNode& node : model.nodes) {
            if (node.mesh < 0 || static_cast<size_t>(node.mesh) >= model.meshes.size() || node.skin < 0 ||
                static_cast<size_t>(node.skin) >= batch.paletteIndices.size()) {
                continue;
            }
            // a. The skin's baked palette.
            const auto skin = static_cast<size_t>(node.skin);
            const auto palette = static_cast<size_t>(batch.paletteIndices[skin]);
            const int base = palette < jointBases.size() ? static_cast<int>(jointBases[palette]) : 0;
            glUniform1i(program.uniform("uJointBase"), base);
            glUniform1i(program.uniform("uInstanceJoints"), batch.jointsPerFrame[skin]);
            if (velocity) {
                glUniform1i(program.uniform("uPrevJointBase"), base);
            }
            for (const ModelMeshPart& primitive : model.meshes[static_cast<size_t>(node.mesh)].parts) {
                if (!primitive.mesh || primitive.mesh->vao == 0) {
                    continue;
                }
                // b.
                const Material& material = crowdMaterial(model, primitive.material, defaultMaterial);
                if (drawFilter != 2 && material.translucent != (drawFilter == 1)) {
                    continue;
                }
                // c.
                setUVTransform(program, &material);
                if (material.masked && material.albedoMap != 0) {
                    glUniform1i(program.uniform("uMasked"), 1);
                    glUniform1f(program.uniform("uAlphaCutoff"), material.alphaCutoff);
                    glActiveTexture(GL_TEXTURE0);
                    glBindTexture(GL_TEXTURE_2D, material.albedoMap);
                } else {
                    glUniform1i(program.uniform("uMasked"), 0);
                }
                if (materialPass) {
                    setMaterialUniforms(program, material, 0);
                }
                // d, e. One draw per band.
                Mesh& mesh = *primitive.mesh;
                for (size_t k = 0; k < batch.lodCount.size(); ++k) {
                    if (batch.lodCount[k] <= 0) {
                        continue;
                    }
                    const int lod = std::min(static_cast<int>(k) + coarser, lodCountOf(mesh) - 1);
                    if (materialPass) {
                        const glm::vec3 colour = lodDebugColor(lod);
                        glUniform3f(program.uniform("uDebugColor"), colour.r, colour.g, colour.b);
                    }
                    mesh.drawInstanced(lod, batch.buffer, static_cast<uint64_t>(batch.lodFirst[k]), batch.lodCount[k],
                                       sizeof(InstanceRecord));
                    if (countStatistics) {
                        ++stats.drawCalls;
                        stats.triangles[0] += batch.lodCount[k] * trianglesOf(mesh, lod);
                        lodTriangles += batch.lodCount[k] * trianglesOf(mesh, 0);
                    }
                }
            }
        }
        if (countStatistics) {
            stats.instances[0] += batch.instanceCount;
            stats.instances[1] += batch.instanceCount;
        }
    }
    // 6. Back to plain draws.
    glUniform1i(program.uniform("uInstanceJoints"), 0);
    glUniform1i(program.uniform("uInstanced"), 0);
    glUniform1i(program.uniform("uSkinned"), 0);
    glUniform1i(program.uniform("uMasked"), 0);
    setUVTransform(program, nullptr);
    if (velocity) {
        program.setMat4("uPrevInstanceDelta", &identity[0][0]);
        glUniform1i(program.uniform("uMoving"), 0);
    } else if (depthOnly) {
        glUniform1i(program.uniform("uMoving"), 0);
    }
    clearDrawCache();
}

void Renderer::releaseCrowdBatches() {
    if (!crowdBuffers.empty()) {
        glDeleteBuffers(static_cast<GLsizei>(crowdBuffers.size()), crowdBuffers.data());
        crowdBuffers.clear();
        ++Mesh::instanceBufferGeneration; // a mesh set up on one of these names sets itself up again
    }
    crowdBatches.clear();
}
