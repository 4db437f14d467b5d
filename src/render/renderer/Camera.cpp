// The camera's three matrices. Angles go through the single-precision factor
// the rest of the engine uses, so every renderer derives bit-identical
// matrices from the same record; a roll of exactly zero takes no sine or
// cosine at all.

#include "render/renderer/Camera.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace {

constexpr float kDegrees = 0.017453292f;

glm::vec3 upOf(float yawRadians, float pitchRadians) {
    return {std::sin(yawRadians) * std::sin(pitchRadians), std::cos(pitchRadians),
            std::cos(yawRadians) * std::sin(pitchRadians)};
}

} // namespace

glm::vec3 Camera::forward() const {
    const float y = yaw * kDegrees;
    const float p = pitch * kDegrees;
    return {-std::sin(y) * std::cos(p), std::sin(p), -std::cos(y) * std::cos(p)};
}

glm::vec3 Camera::up() const {
    const glm::vec3 u = upOf(yaw * kDegrees, pitch * kDegrees);
    if (roll == 0.0f) {
        return u;
    }
    const float r = roll * kDegrees;
    return u * std::cos(r) + glm::cross(forward(), u) * std::sin(r);
}

glm::mat4 Camera::view() const {
    const glm::vec3 eye = position;
    const glm::vec3 f = glm::normalize((eye + forward()) - eye);
    const glm::vec3 s = glm::normalize(glm::cross(f, up()));
    const glm::vec3 u = glm::cross(s, f);
    glm::mat4 m(1.0f);
    m[0][0] = s.x;
    m[1][0] = s.y;
    m[2][0] = s.z;
    m[3][0] = -glm::dot(s, eye);
    m[0][1] = u.x;
    m[1][1] = u.y;
    m[2][1] = u.z;
    m[3][1] = -glm::dot(u, eye);
    m[0][2] = -f.x;
    m[1][2] = -f.y;
    m[2][2] = -f.z;
    m[3][2] = glm::dot(f, eye);
    return m;
}

glm::mat4 Camera::projection(float aspect) const {
    const float n = nearPlane;
    const float f = farPlane;
    glm::mat4 m(0.0f);
    if (orthographic) {
        const float h = orthoHalfHeight;
        const float w = aspect * h;
        m[0][0] = 1.0f / w;
        m[1][1] = 1.0f / h;
        m[2][2] = -2.0f / (f - n);
        m[3][2] = -(f + n) / (f - n);
        m[3][3] = 1.0f;
        return m;
    }
    if (offCenter) {
        m[0][0] = 2.0f / (tanRight - tanLeft);
        m[1][1] = 2.0f / (tanUp - tanDown);
        m[2][0] = (tanRight + tanLeft) / (tanRight - tanLeft);
        m[2][1] = (tanUp + tanDown) / (tanUp - tanDown);
    } else {
        const float t = static_cast<float>(std::tan(static_cast<double>(fov * 0.5f * kDegrees)));
        m[0][0] = 1.0f / (aspect * t);
        m[1][1] = 1.0f / t;
    }
    m[2][2] = -(f + n) / (f - n);
    m[2][3] = -1.0f;
    m[3][2] = -2.0f * f * n / (f - n);
    return m;
}
