#pragma once
/// The runtime of one particle emitter (`ParticleState`): every setting the
/// emitter build or a built-in preset fills, the emitter clock, the live
/// particles simulated on the processor and the hand-off to the graphics card
/// (pending births, simulated time and queued bursts that the OpenGL renderer
/// takes each frame). A `ParticleSystemComponent` holds one per emitter.
///
/// Plain value records: copyable and movable field by field. Main thread
/// only; nothing here is locked. Positions are world units, times seconds,
/// angles degrees unless a field says radians.

#include "assets/material/Material.h"

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/// One live particle.
struct Particle {
    glm::vec3 position{0.0f}; ///< world position
    glm::vec3 velocity{0.0f}; ///< world units per second
    float age = 0.0f; ///< seconds since birth
    float lifetime = 0.0f; ///< the particle dies when `age` reaches it
    float rotation = 0.0f; ///< radians
    float spin = 0.0f; ///< radians per second
    float seed = 0.0f; ///< uniform number in [0, 1) drawn at birth
    float sizeScale = 1.0f; ///< per-particle size factor
};
static_assert(sizeof(Particle) == 48, "Particle is a packed plain record");

/// A burst of particles at a point (world space), and the element of an
/// emitter's queue of bursts waiting for the graphics card.
struct ParticleBurst {
    glm::vec3 position{0.0f}; ///< centre of the burst
    std::int32_t count = 0; ///< particles to give birth to
    glm::vec3 velocity{0.0f}; ///< base velocity, world units per second
    float spread = 0.0f; ///< random velocity per axis in [-spread, spread)
    float radius = 0.0f; ///< random offset per axis in [-radius, radius)
};

/// A flock (separation, alignment, cohesion) or relax (overlap removal)
/// stage run on the emitter's live particles after deaths, before births.
struct SimStage {
    bool relax = false; ///< false: flock stage; true: relax stage
    std::int32_t iterations = 1; ///< passes per step, 1 .. 16
    float radius = 1.0f; ///< neighbour distance before the component's scale; also the grid cell size
    float separation = 1.0f; ///< flock: weight of the push away from close neighbours
    float alignment = 1.0f; ///< flock: weight of matching the neighbours' mean velocity
    float cohesion = 1.0f; ///< flock: weight of the pull towards the neighbours' mean position
    float maxSpeed = 0.0f; ///< flock: speed limit before the component's scale; 0 or less = none
    float stiffness = 0.5f; ///< relax: share of the overlap removed per pass, 0 .. 1
};

/// A burst of the emitter cycle: `count` particles at once at `time` seconds into a cycle.
struct ParticleCycleBurst {
    float time = 0.0f;
    std::int32_t count = 0;
};

struct ParticleState {
    static constexpr int kCurveSamples = 32; ///< curve tables sample ages i / 31

    enum Shape : std::uint8_t { Box = 0, Point = 1, Sphere = 2, Ring = 3, Cone = 4 };
    enum KillShape : std::uint8_t { KillNone = 0, KillBox = 1, KillSphere = 2 };
    enum Renderer : std::uint8_t { Sprite = 0, Ribbon = 1, Mesh = 2 };

    float spawnRate = 10.0f; ///< particles born per second
    float lifetimeMin = 1.0f; ///< seconds
    float lifetimeMax = 1.5f; ///< seconds
    float sizeStart = 0.3f; ///< size at age 0
    float sizeEnd = 0.1f; ///< size at the end of life
    glm::vec4 colourStart{1.0f, 1.0f, 1.0f, 1.0f}; ///< linear RGBA at age 0
    glm::vec4 colourEnd{1.0f, 1.0f, 1.0f, 0.0f}; ///< linear RGBA at the end of life
    glm::vec3 velocity{0.0f, 1.0f, 0.0f}; ///< birth velocity; the Cone shape's axis
    float velocitySpread = 0.3f; ///< random birth velocity per axis in [-spread, spread)
    glm::vec3 boxExtents{0.1f, 0.1f, 0.1f}; ///< half sizes of the Box shape
    glm::vec3 spawnOffset{0.0f}; ///< birth point relative to the actor
    glm::vec3 acceleration{0.0f}; ///< constant acceleration, units per second²
    float drag = 0.0f; ///< velocity damping per second
    float noiseStrength = 0.0f; ///< acceleration from the noise field; 0 = off
    bool additive = false; ///< additive blending (renderer)
    bool smokeTexture = false; ///< the sprite uses the built-in smoke picture (renderer)
    float stretch = 0.0f; ///< sprite stretch along the velocity (renderer)
    std::int32_t maxParticles = 2000; ///< live particle budget on the processor
    bool gpu = false; ///< the emitter asks for the graphics-card simulation
    bool gpuSceneCollision = false; ///< graphics-card particles collide with the scene
    float bounce = 0.35f; ///< share of the downward speed kept, upwards, at the floor
    float friction = 0.25f; ///< share of the horizontal speed lost at a floor contact
    std::uint8_t shape = Box; ///< birth shape
    float shapeRadius = 0.5f; ///< radius of the Sphere and Ring shapes
    bool shapeSurface = false; ///< Sphere: born on the surface
    float coneAngle = 25.0f; ///< Cone: half angle, degrees
    float radialSpeed = 0.0f; ///< speed added away from the shape's centre
    float sizeRandom = 0.0f; ///< `sizeScale` is 1 ± this (uniform), never negative
    float rotationMin = 0.0f; ///< birth rotation range, degrees
    float rotationMax = 360.0f;
    float spinMin = -57.3f; ///< spin range, degrees per second
    float spinMax = 57.3f;
    float noiseFrequency = 1.3f; ///< spatial frequency of the noise field
    glm::vec3 attractPosition{0.0f}; ///< attraction point relative to the actor
    float attractStrength = 0.0f; ///< attraction acceleration; 0 = off
    float attractRadius = 0.0f; ///< attraction reach; 0 or less = unlimited
    bool collideFloor = false; ///< particles bounce off a level floor
    float floorHeight = 0.0f; ///< height of that floor above the actor
    std::uint8_t killShape = KillNone; ///< kill volume
    bool killInside = true; ///< true kills inside the volume, false outside
    glm::vec3 killCenter{0.0f}; ///< volume centre relative to the actor
    glm::vec3 killExtents{1.0f}; ///< Box half sizes; a Sphere uses x as radius
    bool useCurves = false; ///< size and colour follow the curve tables
    std::array<float, kCurveSamples> sizeCurve{}; ///< size factor at ages i / 31
    std::array<glm::vec4, kCurveSamples> colourCurve{}; ///< RGBA factor at ages i / 31
    std::uint32_t curveKey = 0; ///< identity of the two curves; 0 for presets
    float loopDuration = 0.0f; ///< length of one cycle; 0 or less = no cycles
    float delay = 0.0f; ///< seconds before the emitter starts
    std::int32_t loops = 0; ///< number of cycles; 0 or less = for ever
    std::vector<ParticleCycleBurst> bursts; ///< bursts at a time of the cycle
    std::vector<SimStage> stages; ///< flock and relax stages, in order
    std::uint8_t renderer = Sprite; ///< how the particles are drawn
    std::string texture; ///< sprite picture path; empty = the default sprite
    std::int32_t subU = 1; ///< flipbook columns
    std::int32_t subV = 1; ///< flipbook rows
    float fps = 0.0f; ///< flipbook frames per second
    std::int8_t sort = -1; ///< -1 Auto (sorted unless additive), 0 Never, 1 Always
    std::string mesh = "Cube"; ///< mesh of the Mesh renderer
    Material meshMaterial; ///< material of the Mesh renderer; its name is the material path
    std::string name; ///< the emitter's name

    float elapsed = 0.0f; ///< emitter clock, seconds
    std::vector<Particle> particles; ///< live particles (processor simulation only), in birth order
    float spawnCarry = 0.0f; ///< fraction of a particle not yet born
    std::int32_t gpuPendingSpawns = 0; ///< births waiting for the graphics card
    float gpuTimeAccum = 0.0f; ///< simulated time waiting for the graphics card, seconds
    std::vector<ParticleBurst> gpuBursts; ///< bursts waiting for the graphics card

    /// Advances the emitter clock by `dt` and returns how many particles are
    /// due (rate births scaled by `rateScale`, plus the bursts that fire).
    std::int32_t spawnCount(float dt, float rateScale);

    /// One processor step: moves, ages and kills the live particles, runs the
    /// stages, then gives birth to up to `count` particles at `origin` (the
    /// actor's world position; the transform's only member the step reads).
    /// `scale` is the component's scale (at least 0.01), `time` its clock,
    /// `rng` its generator; `seen` false skips the noise field.
    void simulate(const glm::vec3& origin, float scale, float dt, float time, std::int32_t count, std::uint32_t& rng,
                  bool seen);

    /// Runs the flock and relax stages once (nothing with fewer than two
    /// live particles or dt <= 0).
    void runSimStages(float scale, float dt);
};

namespace ParticleMath {

/// Adds two counts, saturating at the int32 range.
std::int32_t addSaturating(std::int32_t a, std::int32_t b);

/// Truncates towards zero into the int32 range; NaN gives `low`.
std::int32_t truncateSaturating(double value, std::int32_t low = INT32_MIN);

} // namespace ParticleMath
