// Particle drawing.
//
// Inside the lighting pass, after the see-through meshes: the GPU sets take
// their simulation step first; then the CPU batches draw as instanced quads
// from the frame's instance records, then the GPU sets as one instanced quad
// per slot read from their state textures; in both, alpha-blended batches go
// before additive ones. Particles test against the scene's depth without
// writing it and leave the specular, diffuse and irradiance attachments
// alone. The instance buffer grows by doubling and is otherwise only
// sub-updated.

#include "render/renderer/Renderer.h"

#include "assets/particles/emitter/ParticleState.h"
#include "render/renderer/PassTextures.h"

#include <glad/gl.h>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr int kSpriteUnit = 4;
constexpr int kOverLifeUnit = 5;
constexpr size_t kRecordBytes = 48;

void setAttachmentWrites(bool on) {
    const GLboolean value = on ? GL_TRUE : GL_FALSE;
    for (GLuint i = 1; i <= 3; ++i) {
        glColorMaski(i, value, value, value, value);
    }
}

void setBlend(bool additive) {
    if (additive) {
        glBlendFunc(GL_ONE, GL_ONE);
    } else {
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
}

/// The 32 x 2 colour and size table of an emitter's curves: row 0 the colours, row 1 the sizes.
void fillOverLife(uint32_t& texture, const ParticleState& e) {
    std::array<float, 32 * 2 * 4> table{};
    for (size_t i = 0; i < 32; ++i) {
        const glm::vec4 colour = e.colourCurve[i];
        const float size = e.sizeCurve[i];
        for (size_t c = 0; c < 4; ++c) {
            table[i * 4 + c] = colour[static_cast<glm::length_t>(c)];
            table[(32 + i) * 4 + c] = size;
        }
    }
    if (texture == 0) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, 32, 2, 0, GL_RGBA, GL_FLOAT, table.data());
}

/// The camera, sky and fixed samplers of a particle program; leaves it in use.
void setParticleCamera(Renderer& r, Shader& p, const Camera& camera, const glm::mat4& viewProj) {
    glUseProgram(p.program);
    r.setSkyUniforms(p);
    p.setMat4("uViewProj", &viewProj[0][0]);
    const float yaw = glm::radians(camera.yaw);
    glUniform3f(p.uniform("uCamRight"), std::cos(yaw), 0.0f, -std::sin(yaw));
    const glm::vec3 up = camera.up();
    glUniform3f(p.uniform("uCamUp"), up.x, up.y, up.z);
    glUniform3f(p.uniform("uEyePos"), camera.position.x, camera.position.y, camera.position.z);
    glUniform2f(p.uniform("uScreenSize"), static_cast<float>(r.renderWidth), static_cast<float>(r.renderHeight));
    glUniform2f(p.uniform("uNearFar"), camera.orthographic ? -camera.nearPlane : camera.nearPlane, camera.farPlane);
    PassTextures::bind(p, "uSceneDepth", 0, r.sceneDepthCopy.depthTexture);
    PassTextures::bind(p, "uEnvIrradiance", 1, r.environment.irradiance, GL_TEXTURE_CUBE_MAP);
    glUniform1i(p.uniform("uSprite"), kSpriteUnit);
    glUniform1i(p.uniform("uOrthoView"), camera.orthographic ? 1 : 0);
    float extent = 2.0f * std::tan(glm::radians(camera.fov) * 0.5f);
    if (camera.orthographic) {
        extent = camera.orthoHalfHeight < 0.001f ? 0.002f : 2.0f * camera.orthoHalfHeight;
    }
    glUniform1f(p.uniform("uPixelScale"), static_cast<float>(r.renderHeight) / extent);
    glUniform1f(p.uniform("uMinPixels"), 1.6f);
}

} // namespace

void Renderer::drawParticles(const Camera& camera, const glm::mat4& viewProj) {
    // 1.
    if (!gpuEmitters.empty()) {
        simulateGpuParticles(camera, viewProj);
    }
    if (particleBatches.empty() && gpuEmitters.empty()) {
        return;
    }
    // 2. The frame's instance records.
    const size_t bytes = particleVertices.size() * sizeof(glm::vec4);
    if (bytes > 0) {
        glBindBuffer(GL_ARRAY_BUFFER, particleInstanceVbo);
        if (particleInstanceBytes < bytes) {
            particleInstanceBytes = bytes * 2;
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleInstanceBytes), nullptr, GL_STREAM_DRAW);
        }
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), particleVertices.data());
    }
    // 3.
    lightingTarget.bind();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    setAttachmentWrites(false);
    // 4. CPU batches.
    if (!particleBatches.empty() && particles.program != 0) {
        Shader& p = particles;
        setParticleCamera(*this, p, camera, viewProj);
        glBindVertexArray(particleVao);
        glBindBuffer(GL_ARRAY_BUFFER, particleInstanceVbo);
        for (const bool additive : {false, true}) {
            setBlend(additive);
            for (const ParticleBatch& batch : particleBatches) {
                if (batch.additive != additive || batch.instanceCount == 0) {
                    continue;
                }
                glUniform1i(p.uniform("uAdditive"), batch.additive ? 1 : 0);
                glUniform1i(p.uniform("uStretched"), batch.stretched ? 1 : 0);
                glUniform1i(p.uniform("uSmoke"), batch.smoke ? 1 : 0);
                glUniform1i(p.uniform("uRibbon"), batch.ribbon ? 1 : 0);
                glUniform1i(p.uniform("uHasSprite"), batch.sprite != 0 ? 1 : 0);
                if (batch.sprite != 0) {
                    glUniform2f(p.uniform("uSubUV"), static_cast<float>(batch.columns), static_cast<float>(batch.rows));
                    glActiveTexture(GL_TEXTURE0 + kSpriteUnit);
                    glBindTexture(GL_TEXTURE_2D, batch.sprite);
                    glBindSampler(kSpriteUnit, 0);
                }
                for (GLuint a = 5; a <= 7; ++a) {
                    const size_t offset = batch.firstInstance * kRecordBytes + (a - 5) * sizeof(glm::vec4);
                    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(kRecordBytes),
                                          reinterpret_cast<const void*>(offset));
                }
                glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr,
                                        static_cast<GLsizei>(batch.instanceCount));
                ++stats.drawCalls;
            }
        }
    }
    // 5. GPU sets.
    if (!gpuEmitters.empty() && gpuParticles.program != 0) {
        Shader& p = gpuParticles;
        setParticleCamera(*this, p, camera, viewProj);
        glUniform1i(p.uniform("uPosTex"), 2);
        glUniform1i(p.uniform("uVelTex"), 3);
        glUniform1i(p.uniform("uOverLife"), kOverLifeUnit);
        glUniform1i(p.uniform("uHasSprite"), 0);
        glUniform1i(p.uniform("uRibbon"), 0);
        glBindVertexArray(gpuParticleVao);
        for (const bool additive : {false, true}) {
            setBlend(additive);
            for (GpuParticleJob& job : gpuEmitters) {
                GpuParticleSet& set = *job.set;
                const ParticleState& e = *job.emitter;
                if (!job.draw || set.side <= 0 || e.additive != additive) {
                    continue;
                }
                const auto current = static_cast<size_t>(set.current);
                glActiveTexture(GL_TEXTURE2);
                glBindTexture(GL_TEXTURE_2D, set.positions[current]);
                glBindSampler(2, 0);
                glActiveTexture(GL_TEXTURE3);
                glBindTexture(GL_TEXTURE_2D, set.velocities[current]);
                glBindSampler(3, 0);
                if (e.useCurves && (set.overLife == 0 || set.overLifeRevision != e.curveKey)) {
                    glActiveTexture(GL_TEXTURE0 + kOverLifeUnit);
                    fillOverLife(set.overLife, e);
                    set.overLifeRevision = e.curveKey;
                }
                glActiveTexture(GL_TEXTURE0 + kOverLifeUnit);
                glBindTexture(GL_TEXTURE_2D, e.useCurves ? set.overLife : 0);
                glBindSampler(kOverLifeUnit, 0);
                glUniform1i(p.uniform("uHasOverLife"), e.useCurves ? 1 : 0);
                glUniform1f(p.uniform("uSide"), static_cast<float>(set.side));
                glUniform2f(p.uniform("uSize"), job.scale * e.sizeStart, job.scale * e.sizeEnd);
                const glm::vec3 start = glm::vec3(e.colourStart) * job.tint;
                const glm::vec3 end = glm::vec3(e.colourEnd) * job.tint;
                glUniform4f(p.uniform("uColorStart"), start.r, start.g, start.b, e.colourStart.a);
                glUniform4f(p.uniform("uColorEnd"), end.r, end.g, end.b, e.colourEnd.a);
                glUniform1f(p.uniform("uStretch"), e.stretch);
                glUniform1i(p.uniform("uAdditive"), e.additive ? 1 : 0);
                glUniform1i(p.uniform("uSmoke"), e.smokeTexture ? 1 : 0);
                glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, set.side * set.side);
                ++stats.drawCalls;
            }
        }
    }
    // 6.
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    setAttachmentWrites(true);
    glDisable(GL_BLEND);
}
