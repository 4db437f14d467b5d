#include "world/breakables/PropGeometry.h"

#include "world/breakables/PartModels.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>

namespace Breakables {
namespace {

/// A divisor kept away from 0, so that a flat or point-like triangle gives finite answers.
float propSafeDivisor(float value) { return std::max(value, 1e-12f); }

/// The closest point of triangle (a, b, c) to p, by its vertex, edge and face regions.
glm::vec3 closestPointOnPropTriangle(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b,
                                     const glm::vec3& c) {
    const glm::vec3 ab = b - a;
    const glm::vec3 ac = c - a;
    const glm::vec3 ap = p - a;
    const float d1 = glm::dot(ab, ap);
    const float d2 = glm::dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const glm::vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp);
    const float d4 = glm::dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / propSafeDivisor(d1 - d3));
    const glm::vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp);
    const float d6 = glm::dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / propSafeDivisor(d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return b + (c - b) * ((d4 - d3) / propSafeDivisor((d4 - d3) + (d5 - d6)));
    const float sum = va + vb + vc;
    const float reciprocal = sum < 1e-12f ? 1e12f : 1.0f / sum;
    return a + ab * (vb * reciprocal) + ac * (vc * reciprocal);
}

} // namespace

glm::mat4 instanceMatrix(const glm::mat4& actorMatrix, const glm::vec3& position, const glm::quat& rotation,
                         const glm::vec3& scale) {
    return glm::scale(glm::translate(actorMatrix, position) * glm::mat4_cast(rotation), scale);
}

float distanceToTriangles(const Part& part, const glm::vec3& point) {
    if (part.triangles.empty())
        return 1e15f;
    float nearest = 3.4e38f;
    for (const auto& t : part.triangles) {
        const glm::vec3 d = point - closestPointOnPropTriangle(point, t[0], t[1], t[2]);
        nearest = std::min(nearest, glm::dot(d, d));
    }
    return std::sqrt(nearest);
}

} // namespace Breakables
