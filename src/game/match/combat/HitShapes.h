#pragma once
/// The two shapes by which a swing, a pellet or a projectile hits a fighter: a ray against a sphere (the head) and
/// against a vertical capsule (the body), and the random cone a spread shot is drawn from. Pure functions on
/// metres; directions are unit vectors. Any thread.

#include <glm/vec3.hpp>

#include <random>

namespace tavrok {

/// Distance along the ray from `origin` in the unit `direction` to the sphere, 0 when the origin lies inside it, -1
/// when the ray misses.
float raySphere(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& centre, float radius);

/// Distance along the ray to the capsule around the segment `a`..`b` with the radius, 0 from inside, -1 on a miss.
float rayCapsule(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& a, const glm::vec3& b,
                 float radius);

/// A random unit direction within `degrees` of the unit `direction`, filling the cone evenly; draws two floats of
/// the match's generator (the deviation, then the turn).
glm::vec3 spreadDirection(const glm::vec3& direction, float degrees, std::mt19937& generator);

} // namespace tavrok
