#pragma once
/// The CPU halves of the renderer's effect passes: the values a pass works
/// out on the processor before it draws (fogged sky colours of the clouds,
/// the water grid's placement, GPU particle set sizes). Pure functions; any
/// thread.

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace EffectsMath {

/// How much of the fog colour a sky seen along a ray rising at `slope` over
/// 30 km takes on: `fogAtCamera` is the sky state's fog record (density at
/// the camera, height falloff, maximum opacity, sky-fog share). 0 without fog.
float skyFogAmount(const glm::vec4& fogAtCamera, float slope);

/// Where the water grid of one body lies this frame.
struct WaterPlacement {
    glm::mat4 model{1.0f}; ///< the unit square -0.5..0.5 to the body's rectangle
    glm::vec2 extent{0.0f}; ///< metres along the body's x and z
    glm::vec3 centre{0.0f}; ///< the body's point nearest under the camera
    float reach = 1.0f; ///< metres from the centre to the farthest ring
    float firstRing = 0.35f; ///< r0: the scale of the first ring, metres
};

/// The grid placement of a water body at `position` (its y the rest level), `size` metres a side (400 km when
/// `infinite`), stretched by the scale factors and turned by `yaw` degrees, for a camera and its far distance.
WaterPlacement placeWater(const glm::vec3& position, float size, bool infinite, float scaleX, float scaleZ, float yaw,
                          const glm::vec3& camera, float farPlane);

/// Height above the rest level (metres) of the grid vertex at the grid's centre: the eight Gerstner waves faded
/// by the grid spacing there, at `time` seconds, with the current `flow` (m/s). Also the vertex's sideways shift.
glm::vec3 waterCentreDisplacement(const glm::vec2& centre, float firstRing, float reach, float waveHeight,
                                  float waveLength, float waveSpeed, const glm::vec2& flow, float time);

/// The side of a GPU particle set for a capacity: round(sqrt(capacity)), halves away from zero.
int gpuParticleSide(int capacity);

} // namespace EffectsMath
