#include "game/match/combat/HitShapes.h"

#include "game/match/Match.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace tavrok {

float raySphere(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& centre, float radius) {
    const glm::vec3 m = origin - centre;
    const float b = glm::dot(direction, m);
    const float c = glm::dot(m, m) - radius * radius;
    if (c > 0.0f && (b > 0.0f || b * b - c < 0.0f))
        return -1.0f;
    const float t = -b - std::sqrt(std::max(0.0f, b * b - c));
    return t > 0.0f ? t : 0.0f;
}

float rayCapsule(const glm::vec3& origin, const glm::vec3& direction, const glm::vec3& a, const glm::vec3& b,
                 float radius) {
    const glm::vec3 s = b - a;
    const glm::vec3 w = origin - a;
    const float dd = glm::dot(direction, direction);
    const float e = glm::dot(s, s);
    const float f = glm::dot(direction, s);
    const float denominator = dd * e - f * f;
    float u = 0.0f;
    if (denominator > 1e-6f)
        u = (dd * glm::dot(w, s) - glm::dot(w, direction) * f) / denominator;
    else if (e > 0.0f)
        u = glm::dot(w, s) / e;
    const glm::vec3 p = u < 0.0f ? a : u > 1.0f ? b : a + u * s;
    const float q = std::max(0.0f, glm::dot(p - origin, direction));
    const glm::vec3 nearest = origin + q * direction;
    if (glm::length(p - nearest) > radius)
        return -1.0f;
    return raySphere(origin, direction, p, radius);
}

glm::vec3 spreadDirection(const glm::vec3& direction, float degrees, std::mt19937& generator) {
    const float u1 = random01(generator);
    const float u2 = random01(generator);
    const float theta = degrees * 3.14159265f / 180.0f * std::sqrt(u1);
    const float phi = 2.0f * 3.14159265f * u2;
    const glm::vec3 reference = std::fabs(direction.y) < 0.95f ? glm::vec3(0.0f, 1.0f, 0.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 b = glm::normalize(glm::cross(direction, reference));
    const glm::vec3 c = glm::cross(direction, b);
    return glm::normalize(direction * std::cos(theta) + (b * std::cos(phi) + c * std::sin(phi)) * std::sin(theta));
}

} // namespace tavrok
