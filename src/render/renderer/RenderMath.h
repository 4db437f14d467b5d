#pragma once
/// Small pure functions the OpenGL renderer's gathering, clustering and light
/// code share: frustum planes and sphere tests, the largest axis scale of a
/// transform, user colours to linear, a black-body colour model, a word test
/// and the renderer's integer hash step. Any thread.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>
#include <string_view>

/// The largest length of the first three columns: the largest scale of the axes.
float maxAxisScale(const glm::mat4& transform);

/// Left, right, bottom, top, near, far of a view-projection; each plane
/// (a, b, c, d) normalised so that (a, b, c) has length 1, facing inwards.
std::array<glm::vec4, 6> frustumPlanes(const glm::mat4& viewProjection);

/// True unless the sphere lies wholly behind one of the planes.
bool sphereInFrustum(const std::array<glm::vec4, 6>& planes, const glm::vec3& centre, float radius);

/// True when the centres are strictly closer than the sum of the radii.
bool spheresOverlap(const glm::vec3& centreA, float radiusA, const glm::vec3& centreB, float radiusB);

/// Each channel max(0, c) to the power 2.2.
glm::vec3 toLinear(const glm::vec3& colour);

/// A black-body colour for `kelvin`, every channel in 0.001..1.
glm::vec3 colorTemperature(float kelvin);

/// Case-sensitive substring test; an empty word occurs in every text.
bool containsWord(std::string_view text, std::string_view word);

/// c xor (b << 6) xor (a * 1000003), in 64-bit arithmetic.
uint64_t hashCombine(uint64_t a, uint64_t b, uint64_t c);
