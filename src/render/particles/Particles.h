#pragma once
/// The particle runtime on a scene's actors: the per-frame tick that builds,
/// clocks and simulates the emitters of every `ParticleSystemComponent`, and
/// the services the renderers, scripts and gameplay call between ticks
/// (graphics-card queries and capacity, restart, bursts, the preset lights).
///
/// Main thread only; nothing is locked. The one process-wide value is the
/// graphics-card availability flag, set by the application at start-up.

#include "assets/particles/emitter/ParticleState.h"

#include <glm/vec3.hpp>

#include <cstdint>

class Scene;
struct ParticleSystemComponent;

namespace Particles {

/// Advances every actor with a transform and a particle system by dt seconds
/// (at most 0.1 per call; nothing at all when dt <= 0).
void tick(Scene& scene, float dt);

/// Rebuilds c's emitters from its preset (asset empty) or its asset.
void rebuild(ParticleSystemComponent& c);

/// Graphics-card particle capacity of emitter e of c: a square of a multiple
/// of 16, from 256 to 262144.
std::int32_t gpuCapacity(const ParticleSystemComponent& c, const ParticleState& e);

/// Whether graphics-card particles exist (initially true).
void setGpuAvailable(bool on);
bool gpuAvailable();

/// Whether emitter e of c runs on the graphics card (the tick's own test).
bool usesGpu(const ParticleSystemComponent& c, const ParticleState& e);

/// Whether e's graphics-card particles collide with the scene.
bool gpuSceneCollision(const ParticleSystemComponent& c, const ParticleState& e);

/// Puts c back to its start: generator 1, time 0, every emitter's particles,
/// carry, clock, pending births and bursts cleared.
void restart(ParticleSystemComponent& c);

/// Gives birth to a burst on emitter `emitterIndex` now (processor), or
/// queues it for the graphics card (at most 64 waiting). World space: the
/// actor's transform and scale do not apply.
void emitBurst(ParticleSystemComponent& c, std::int32_t emitterIndex, const ParticleBurst& b);

/// The point light of a fire-like or explosion preset; false, and nothing
/// written, when the system has none.
bool presetLight(const ParticleSystemComponent& c, glm::vec3& colour, float& radius);

} // namespace Particles
