#pragma once
/// Ground probes: the landscape height under a point, how far an oriented box floats above the landscape and the
/// physics bodies under it, and dropping the floating instances of an instanced mesh onto the ground.
///
/// Heights of -1e9 mean that there is no landscape under the point (compared for exact equality). Main thread.

#include "ecs/Entity.h"

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

class Physics;
class Scene;

namespace Breakables {

/// No landscape under the point.
constexpr float kNoGround = -1e9f;

/// The height of the first landscape (in storage order) with heights at the world point (x, z), or `kNoGround`.
float groundHeight(Scene& scene, float x, float z);

/// The gap in metres between the underside of the box (`boxMin`..`boxMax` placed by `matrix`) and the ground
/// (landscape or bodies under four probes 0.3 m beyond its sides); 0 when it rests (0.25 m or less). `up`, when
/// given, receives the upward part of the ground normal under the nearest probe (1 when no body was hit).
float heightAboveGround(Scene& scene, const Physics& physics, const glm::mat4& matrix, const glm::vec3& boxMin,
                        const glm::vec3& boxMax, float* up = nullptr);

/// Moves every instance of the actor's instanced mesh that floats more than 0.25 m and at most `maxDrop` m down by
/// its gap plus 0.03 m; the number moved.
int dropToGround(Scene& scene, const Physics& physics, entt::entity actor, float maxDrop);

} // namespace Breakables
