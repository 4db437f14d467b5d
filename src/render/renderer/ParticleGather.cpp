// The particle systems of a gather.
//
// Emitters simulated on the card become GPU jobs: their set (made or remade
// for the emitter's capacity), the births and bursts the particle runtime
// left pending (taken, so the emitter is left with none) and the simulated
// time. An emitter with nothing left to spawn stays in the frame until its
// last particle can have died (its longest life and 0.1 s after the last
// birth), and is drawn only while its reach touches the view.
//
// Emitters simulated on the processor become draws of their live particles:
// mesh particles join the mesh draw list, sprites and ribbons become instance
// records of three vec4 in `particleVertices`, one batch per emitter. Sprites
// of alpha-blended emitters are sorted back to front.
//
// Only a frame's gather takes the pending births: a gather for picking leaves
// them to the next frame.

#include "render/renderer/Renderer.h"

#include "assets/mesh/Mesh.h"
#include "assets/particles/emitter/ParticleAppearance.h"
#include "assets/texture/TextureFileLoad.h"
#include "render/particles/Particles.h"
#include "render/renderer/GatherView.h"
#include "render/renderer/RenderMath.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr float kMeshLodDistance = 25.0f; ///< metres: farther mesh particles take their mesh's last LOD

float normalisedAge(const Particle& p) {
    return p.lifetime > 0.0f ? std::clamp(p.age / p.lifetime, 0.0f, 1.0f) : 1.0f;
}

int flipbookFrame(const ParticleState& e, const Particle& p) {
    const int frames = std::max(1, e.subU) * std::max(1, e.subV);
    if (frames > 1 && e.fps > 0.0f) {
        return static_cast<int>(std::fmod(std::floor(e.fps * p.age), static_cast<float>(frames)));
    }
    return std::min(frames - 1, static_cast<int>(std::floor(normalisedAge(p) * static_cast<float>(frames))));
}

/// The reach of a GPU emitter's particles over their longest life, before the component's scale.
float gpuReach(const ParticleState& e) {
    const float life = e.lifetimeMax;
    return glm::length(e.boxExtents) + (glm::length(e.velocity) + e.velocitySpread) * life +
           0.5f * glm::length(e.acceleration) * life * life + e.noiseStrength * life + 1.0f;
}

} // namespace

bool Renderer::GpuParticleKey::operator<(const GpuParticleKey& other) const {
    if (scene != other.scene) {
        return std::less<const Scene*>()(scene, other.scene);
    }
    if (entity != other.entity) {
        return entity < other.entity;
    }
    return emitter < other.emitter;
}

void Renderer::gatherParticles(Scene& scene, const GatherView& view) {
    particleBatches.clear();
    particleVertices.clear();
    gpuEmitters.clear();
    bool groundRefreshed = false;
    auto systems = scene.registry.view<TransformComponent, ParticleSystemComponent>();
    for (auto [entity, transform, system] : systems.each()) {
        const uint32_t id = entt::to_integral(entity);
        if (isHidden(id)) {
            continue;
        }
        const float scale = std::max(0.01f, system.scale);
        bool seen = false;
        for (size_t index = 0; index < system.emitters.size(); ++index) {
            ParticleState& e = system.emitters[index];
            // a. Emitters on the card.
            if (Particles::usesGpu(system, e)) {
                if (!frameGather) {
                    continue;
                }
                GpuParticleSet& set =
                    ensureGpuParticleSet({&scene, id, static_cast<int32_t>(index)}, Particles::gpuCapacity(system, e));
                GpuParticleJob job;
                job.set = &set;
                job.emitter = &e;
                job.origin = transform.position + e.spawnOffset * scale;
                job.tint = system.tint;
                job.scale = scale;
                job.dt = e.gpuTimeAccum;
                job.time = system.time;
                job.spawnCount = e.gpuPendingSpawns;
                for (const ParticleBurst& burst : e.gpuBursts) {
                    job.spawns.push_back(
                        {burst.position, burst.count, glm::vec4(burst.velocity, burst.spread), burst.radius});
                }
                const bool bursts = !e.gpuBursts.empty();
                e.gpuTimeAccum = 0.0f;
                e.gpuPendingSpawns = 0;
                e.gpuBursts.clear();
                if (job.spawnCount > 0 || bursts) {
                    set.endTime = system.time + e.lifetimeMax + 0.1f;
                }
                if (system.time > set.endTime) {
                    continue;
                }
                job.collide = Particles::gpuSceneCollision(system, e);
                job.draw = bursts || sphereInFrustum(view.planes, job.origin, gpuReach(e) * scale);
                seen = seen || job.draw;
                if (job.collide && !groundRefreshed && !gpuParticleGround.present) {
                    updateGpuParticleGround(scene);
                    groundRefreshed = true;
                }
                gpuEmitters.push_back(std::move(job));
                continue;
            }
            // b. Emitters on the processor.
            if (e.particles.empty()) {
                continue;
            }
            glm::vec3 lo = e.particles.front().position;
            glm::vec3 hi = lo;
            for (const Particle& p : e.particles) {
                lo = glm::min(lo, p.position);
                hi = glm::max(hi, p.position);
            }
            const float boundsRadius = glm::length(hi - lo) * 0.5f + std::max(e.sizeStart, e.sizeEnd) * scale;
            if (!sphereInFrustum(view.planes, (lo + hi) * 0.5f, boundsRadius)) {
                continue;
            }
            seen = true;
            if (e.renderer == ParticleState::Mesh) {
                gatherMeshParticles(system, e, view);
            } else if (e.renderer == ParticleState::Ribbon) {
                gatherRibbon(system, e);
            } else {
                gatherSprites(system, e, view);
            }
        }
        // c.
        if (seen) {
            system.unseenTime = 0.0f;
        }
    }
}

void Renderer::gatherMeshParticles(ParticleSystemComponent& system, ParticleState& e, const GatherView& view) {
    const std::shared_ptr<Mesh> mesh = Scene::builtinStaticMesh(e.mesh, 1);
    if (!mesh) {
        return;
    }
    const float scale = std::max(0.01f, system.scale);
    Material& material = e.meshMaterial;
    if (material.albedoMap == 0) {
        material.baseColor = glm::vec4(glm::vec3(e.colourStart) * system.tint, 1.0f);
    }
    const int lastLod = static_cast<int>(mesh->lods.size()) - 1;
    for (const Particle& p : e.particles) {
        const float k = p.sizeScale * Particles::sizeAtAge(e, normalisedAge(p)) * scale;
        const glm::vec3 axis = glm::normalize(glm::vec3(p.seed, 1.0f, 1.0f - p.seed));
        DrawItem& item = drawItems.emplace_back();
        item.mesh = mesh.get();
        item.material = &material;
        item.model =
            glm::scale(glm::rotate(glm::translate(glm::mat4(1.0f), p.position), p.rotation, axis), glm::vec3(k));
        item.previousModel = item.model;
        item.centre = p.position;
        item.radius = mesh->radius * k;
        item.inView = sphereInFrustum(view.planes, item.centre, item.radius);
        item.castShadows = true;
        item.lod = lastLod >= 1 && glm::length(p.position - view.camera) > kMeshLodDistance ? lastLod : 0;
    }
}

void Renderer::gatherSprites(ParticleSystemComponent& system, ParticleState& e, const GatherView& view) {
    const float scale = std::max(0.01f, system.scale);
    ParticleBatch batch = particleBatchOf(e);
    batch.firstInstance = static_cast<uint32_t>(particleVertices.size() / 3);
    batch.instanceCount = static_cast<uint32_t>(e.particles.size());
    const bool sorted = e.sort > 0 || (e.sort < 0 && !e.additive);
    particleOrder_.resize(e.particles.size());
    std::iota(particleOrder_.begin(), particleOrder_.end(), size_t{0});
    if (sorted) {
        std::stable_sort(particleOrder_.begin(), particleOrder_.end(), [&](size_t a, size_t b) {
            const glm::vec3 da = e.particles[a].position - view.camera;
            const glm::vec3 db = e.particles[b].position - view.camera;
            return glm::dot(da, da) > glm::dot(db, db);
        });
    }
    for (const size_t i : particleOrder_) {
        const Particle& p = e.particles[i];
        const float t = normalisedAge(p);
        glm::vec4 colour = Particles::colourAtAge(e, t);
        colour = glm::vec4(glm::vec3(colour) * system.tint, colour.a * std::min(1.0f, 8.0f * p.age));
        particleVertices.emplace_back(p.position, p.sizeScale * Particles::sizeAtAge(e, t) * scale);
        particleVertices.push_back(colour);
        if (e.stretch > 0.0f) {
            const glm::vec3 v = p.velocity * e.stretch;
            particleVertices.emplace_back(v.x, p.seed, v.y, v.z);
        } else {
            particleVertices.emplace_back(p.rotation, p.seed, static_cast<float>(flipbookFrame(e, p)), 0.0f);
        }
    }
    particleBatches.push_back(batch);
}

void Renderer::gatherRibbon(ParticleSystemComponent& system, ParticleState& e) {
    if (e.particles.size() < 2) {
        return;
    }
    const float scale = std::max(0.01f, system.scale);
    ParticleBatch batch;
    batch.additive = e.additive;
    batch.stretched = true;
    batch.ribbon = true;
    batch.firstInstance = static_cast<uint32_t>(particleVertices.size() / 3);
    batch.instanceCount = static_cast<uint32_t>(e.particles.size() - 1);
    for (size_t i = 0; i + 1 < e.particles.size(); ++i) {
        const Particle& a = e.particles[i];
        const Particle& b = e.particles[i + 1];
        const float ta = normalisedAge(a);
        const float tb = normalisedAge(b);
        const glm::vec4 colour = (Particles::colourAtAge(e, ta) + Particles::colourAtAge(e, tb)) * 0.5f;
        const glm::vec3 segment = b.position - a.position;
        particleVertices.emplace_back((a.position + b.position) * 0.5f,
                                      (Particles::sizeAtAge(e, ta) + Particles::sizeAtAge(e, tb)) * 0.5f * scale);
        particleVertices.emplace_back(glm::vec3(colour) * system.tint, colour.a);
        particleVertices.emplace_back(segment.x, a.seed, segment.y, segment.z);
    }
    particleBatches.push_back(batch);
}

Renderer::ParticleBatch Renderer::particleBatchOf(const ParticleState& e) {
    ParticleBatch batch;
    batch.additive = e.additive;
    batch.smoke = e.smokeTexture;
    batch.stretched = e.stretch > 0.0f;
    if (!e.texture.empty()) {
        batch.sprite = Textures::loadFile(e.texture, true, true, 0.5f);
        batch.columns = std::max(1, e.subU);
        batch.rows = std::max(1, e.subV);
    }
    return batch;
}
