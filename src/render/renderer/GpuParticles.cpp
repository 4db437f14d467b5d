// GPU particles: the sets, the landscape ground and the simulation step.
//
// A set keeps each emitter's particles on the card in two halves of two
// RGBA32F textures, position + age and velocity + life; a full-screen pass
// reads one half and writes the other each frame. A slot is dead while its
// age is at least its life, so all-zero texels are dead. Births go to a
// cursor that wraps around the capacity: when more are asked for than the
// set holds, the newest overwrite the oldest. Sets are keyed by the scene,
// the entity and the emitter index, made on the first request, remade when
// their side changes and released after 600 frames without a request.
//
// Particles land on what the camera sees (the depth and normals of the
// prepass) and, everywhere, on the scene's largest landscape, whose height
// field (and hole mask) is uploaded once a colliding emitter asks for it.

#include "render/renderer/Renderer.h"

#include "assets/particles/emitter/ParticleState.h"
#include "core/Log.h"
#include "gpu/gl/GLTextures.h"
#include "render/renderer/EffectsMath.h"
#include "render/renderer/PassTextures.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <glad/gl.h>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxRanges = 16;
constexpr uint64_t kUnusedFrames = 600;
constexpr int kGroundHeightUnit = 4;
constexpr int kGroundHoleUnit = 5;

uint32_t makeStateTexture(int side, const std::vector<float>& zeros) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, side, side, 0, GL_RGBA, GL_FLOAT,
                 zeros.empty() ? nullptr : zeros.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

void deleteName(uint32_t& texture) {
    if (texture != 0) {
        glDeleteTextures(1, &texture);
        texture = 0;
    }
}

void deleteFramebufferName(uint32_t& framebuffer) {
    if (framebuffer != 0) {
        glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
    }
}

uint32_t makeGroundTexture(GLenum internalFormat, GLenum format, GLenum type, int side, const void* data,
                           GLenum filter) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), side, side, 0, format, type, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

} // namespace

Renderer::GpuParticleSet& Renderer::ensureGpuParticleSet(const GpuParticleKey& key, int capacity) {
    GpuParticleSet& set = gpuParticleSets[key];
    set.lastUse = motionFrame;
    const int side = EffectsMath::gpuParticleSide(capacity);
    if (side == set.side) {
        return set;
    }
    releaseGpuParticleSet(set);
    if (side <= 0) {
        return set;
    }
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    std::vector<float> zeros;
    if (!GL::tryOff('z')) {
        zeros.assign(static_cast<size_t>(side) * static_cast<size_t>(side) * 4, 0.0f);
    }
    const GLenum buffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    const GLfloat clear[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t half = 0; half < 2; ++half) {
        set.positions[half] = makeStateTexture(side, zeros);
        set.velocities[half] = makeStateTexture(side, zeros);
        glGenFramebuffers(1, &set.framebuffers[half]);
        glBindFramebuffer(GL_FRAMEBUFFER, set.framebuffers[half]);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, set.positions[half], 0);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, set.velocities[half], 0);
        glDrawBuffers(2, buffers);
        glClearBufferfv(GL_COLOR, 0, clear);
        glClearBufferfv(GL_COLOR, 1, clear);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    set.side = side;
    set.cursor = 0;
    set.current = 0;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    Log::print(0, "LogRender", "GPU particles: room for %d on the card (%d x %d)", side * side, side, side);
    return set;
}

void Renderer::releaseGpuParticleSet(GpuParticleSet& set) {
    for (size_t half = 0; half < 2; ++half) {
        deleteFramebufferName(set.framebuffers[half]);
        deleteName(set.positions[half]);
        deleteName(set.velocities[half]);
    }
    deleteName(set.overLife);
    set.overLifeRevision = 0;
    set.side = 0;
}

void Renderer::updateGpuParticleGround(Scene& scene) {
    // 1. The largest landscape with a square height field; the first found wins a tie.
    const LandscapeComponent* best = nullptr;
    uint32_t bestEntity = 0;
    glm::vec3 origin(0.0f);
    for (auto [entity, transform, landscape] : scene.registry.view<TransformComponent, LandscapeComponent>().each()) {
        const int res = landscape.resolution;
        if (res <= 1 || landscape.heights.size() != static_cast<size_t>(res) * static_cast<size_t>(res)) {
            continue;
        }
        if (best == nullptr || landscape.size > best->size) {
            best = &landscape;
            bestEntity = entt::to_integral(entity);
            origin = transform.position;
        }
    }
    GpuParticleGround& ground = gpuParticleGround;
    if (best == nullptr) {
        ground.present = false;
        return;
    }
    // 2, 3. Upload unless the texture already holds this landscape's heights.
    const int res = best->resolution;
    const bool same = ground.heights != 0 && ground.scene == &scene && ground.entity == bestEntity &&
                      ground.revision == best->changeCount && ground.resolution == res;
    if (!same) {
        deleteName(ground.heights);
        deleteName(ground.holes);
        ground.heights = makeGroundTexture(GL_R32F, GL_RED, GL_FLOAT, res, best->heights.data(), GL_LINEAR);
        // 4. The hole mask, 255 for a cut cell.
        ground.holed = false;
        const size_t cells = static_cast<size_t>(res - 1) * static_cast<size_t>(res - 1);
        const bool anyHole =
            std::any_of(best->holes.begin(), best->holes.end(), [](uint8_t hole) { return hole != 0; });
        if (best->holes.size() == cells && anyHole) {
            std::vector<uint8_t> mask(cells);
            std::transform(best->holes.begin(), best->holes.end(), mask.begin(),
                           [](uint8_t hole) { return static_cast<uint8_t>(hole != 0 ? 255 : 0); });
            ground.holes = makeGroundTexture(GL_R8, GL_RED, GL_UNSIGNED_BYTE, res - 1, mask.data(), GL_NEAREST);
            ground.holed = true;
        }
        ground.scene = &scene;
        ground.entity = bestEntity;
        ground.revision = best->changeCount;
        ground.resolution = res;
        ground.size = best->size;
        ground.origin = origin;
    }
    ground.present = true;
    // 5.
    Log::print(0, "LogRender", "GPU particles land on the landscape everywhere (%d x %d heights over %.0f m%s)", res,
               res, static_cast<double>(best->size), ground.holed ? ", with its holes" : "");
}

void Renderer::simulateGpuParticles(const Camera& camera, const glm::mat4& viewProj) {
    if (gpuParticleSim.program == 0) {
        return;
    }
    // Set-up: state, samplers, camera, ground.
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    Shader& p = gpuParticleSim;
    glUseProgram(p.program);
    glUniform1i(p.uniform("uPos"), 0);
    glUniform1i(p.uniform("uVel"), 1);
    PassTextures::bind(p, "uDepth", 2, sceneDepthCopy.depthTexture);
    PassTextures::bind(p, "uNormal", 3, PassTextures::colorOf(prepassTarget));
    p.setMat4("uViewProj", &viewProj[0][0]);
    glUniform2f(p.uniform("uNearFar"), camera.orthographic ? -camera.nearPlane : camera.nearPlane, camera.farPlane);
    glUniform3f(p.uniform("uEye"), camera.position.x, camera.position.y, camera.position.z);
    const float yaw = glm::radians(camera.yaw);
    const float pitch = glm::radians(camera.pitch);
    glUniform3f(p.uniform("uForward"), -std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                -std::cos(yaw) * std::cos(pitch));
    const glm::mat3 viewToWorld = glm::transpose(glm::mat3(camera.view()));
    glUniformMatrix3fv(p.uniform("uViewToWorld"), 1, GL_FALSE, &viewToWorld[0][0]);
    glUniform1i(p.uniform("uGroundHeight"), kGroundHeightUnit);
    glUniform1i(p.uniform("uGroundHoles"), kGroundHoleUnit);
    const GpuParticleGround& ground = gpuParticleGround;
    if (ground.present) {
        glActiveTexture(GL_TEXTURE0 + kGroundHeightUnit);
        glBindTexture(GL_TEXTURE_2D, ground.heights);
        glActiveTexture(GL_TEXTURE0 + kGroundHoleUnit);
        glBindTexture(GL_TEXTURE_2D, ground.holed ? ground.holes : ground.heights);
        glUniform1i(p.uniform("uGroundHoled"), ground.holed ? 1 : 0);
        glUniform3f(p.uniform("uGroundOrigin"), ground.origin.x, ground.origin.y, ground.origin.z);
        glUniform1f(p.uniform("uGroundSize"), ground.size);
        glUniform1f(p.uniform("uGroundRes"), static_cast<float>(ground.resolution));
    }
    // Per job.
    for (GpuParticleJob& job : gpuEmitters) {
        GpuParticleSet& set = *job.set;
        const ParticleState& e = *job.emitter;
        if (set.side <= 0) {
            continue;
        }
        const int t = set.side * set.side;
        int u = std::min(job.spawnCount, t);
        glm::vec2 ranges[kMaxRanges];
        glm::vec3 origins[kMaxRanges];
        glm::vec3 boxes[kMaxRanges];
        glm::vec4 velocities[kMaxRanges];
        int count = 0;
        if (u >= 1) {
            ranges[0] = glm::vec2(static_cast<float>(set.cursor), static_cast<float>(u));
            origins[0] = job.origin;
            boxes[0] = job.scale * e.boxExtents;
            velocities[0] = job.scale * glm::vec4(e.velocity, e.velocitySpread);
            set.cursor = (set.cursor + u) % t;
            count = 1;
        } else {
            u = 0;
        }
        for (const GpuParticleSpawn& spawn : job.spawns) {
            if (count >= kMaxRanges) {
                break;
            }
            const int n = std::min(spawn.count, t - u);
            if (n <= 0) {
                continue;
            }
            ranges[count] = glm::vec2(static_cast<float>(set.cursor), static_cast<float>(n));
            origins[count] = spawn.position;
            boxes[count] = glm::vec3(spawn.radius);
            velocities[count] = spawn.velocity;
            set.cursor = (set.cursor + n) % t;
            u += n;
            ++count;
        }
        if (job.dt <= 0.0f && count == 0) {
            continue;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, set.framebuffers[static_cast<size_t>(1 - set.current)]);
        glViewport(0, 0, set.side, set.side);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, set.positions[static_cast<size_t>(set.current)]);
        glBindSampler(0, 0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, set.velocities[static_cast<size_t>(set.current)]);
        glBindSampler(1, 0);
        glUniform1f(p.uniform("uSide"), static_cast<float>(set.side));
        glUniform1f(p.uniform("uCapacity"), static_cast<float>(t));
        glUniform1i(p.uniform("uRanges"), count);
        if (count > 0) {
            glUniform2fv(p.uniform("uRange"), count, &ranges[0].x);
            glUniform3fv(p.uniform("uOrigin"), count, &origins[0].x);
            glUniform3fv(p.uniform("uBox"), count, &boxes[0].x);
            glUniform4fv(p.uniform("uVelocity"), count, &velocities[0].x);
        }
        glUniform2f(p.uniform("uLife"), e.lifetimeMin, std::max(e.lifetimeMin, e.lifetimeMax));
        glUniform1f(p.uniform("uDt"), job.dt);
        glUniform1f(p.uniform("uTime"), job.time);
        glUniform1f(p.uniform("uSeed"), static_cast<float>(motionFrame % 4093u) + 0.5f);
        glUniform1f(p.uniform("uDrag"), e.drag);
        glUniform1f(p.uniform("uTurbulence"), e.noiseStrength * job.scale);
        glUniform1f(p.uniform("uTurbFrequency"), e.noiseFrequency);
        glUniform1i(p.uniform("uShape"), e.shape == ParticleState::Sphere ? 2 : 0);
        glUniform2f(p.uniform("uShapeRadius"), e.shapeRadius * job.scale, e.shapeSurface ? 1.0f : 0.0f);
        glUniform1f(p.uniform("uRadial"), e.radialSpeed * job.scale);
        const glm::vec3 gravity = e.acceleration * job.scale;
        glUniform3f(p.uniform("uGravity"), gravity.x, gravity.y, gravity.z);
        glUniform1i(p.uniform("uCollide"), job.collide ? 1 : 0);
        glUniform1i(p.uniform("uGround"), job.collide && ground.present ? 1 : 0);
        glUniform1f(p.uniform("uBounce"), std::clamp(e.bounce, 0.0f, 1.0f));
        glUniform1f(p.uniform("uFriction"), std::clamp(e.friction, 0.0f, 1.0f));
        glUniform1f(p.uniform("uThickness"), 0.1f * job.scale + 0.35f);
        drawFullscreenTriangle();
        set.current = 1 - set.current;
    }
    glActiveTexture(GL_TEXTURE0);
    glViewport(0, 0, renderWidth, renderHeight);
    // Sets nobody asked for in 600 frames give their textures back and stay in the map with side 0.
    for (auto& [key, set] : gpuParticleSets) {
        if (set.side > 0 && motionFrame > set.lastUse + kUnusedFrames) {
            releaseGpuParticleSet(set);
        }
    }
}
