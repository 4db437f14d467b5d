#pragma once
/// Size and colour of a particle at a normalised age, as both renderers draw
/// them: a straight ramp from the start to the end value, or the emitter's
/// 32-sample curve tables times the start value. Read only; main thread.

#include "assets/particles/emitter/ParticleState.h"

#include <glm/vec4.hpp>

namespace Particles {

/// Size at age t (clamped to 0 .. 1); a renderer passes clamp(age / lifetime)
/// and multiplies by the particle's `sizeScale`.
float sizeAtAge(const ParticleState& e, float t);

/// Linear RGBA at age t (clamped to 0 .. 1).
glm::vec4 colourAtAge(const ParticleState& e, float t);

} // namespace Particles
