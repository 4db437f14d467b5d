#pragma once
/// Small quaternion helpers on glm::vec4 stored x, y, z, w, shared by the
/// animation code. The product a * b applies b first, then a (Hamilton, as
/// GLM defines it). Pure functions; any thread.

#include <glm/geometric.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>

namespace AnimMath {

inline constexpr glm::vec4 identityQuat{0.0f, 0.0f, 0.0f, 1.0f};

inline glm::vec4 mul(const glm::vec4& a, const glm::vec4& b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

/// Conjugate over squared length; identity for a zero quaternion.
inline glm::vec4 inverse(const glm::vec4& q) {
    float n = glm::dot(q, q);
    if (!(n > 0.0f))
        return identityQuat;
    return glm::vec4(-q.x, -q.y, -q.z, q.w) / n;
}

/// Divided by its length; identity when the length is 0 or less (or NaN).
inline glm::vec4 normalize(const glm::vec4& q) {
    float n = std::sqrt(glm::dot(q, q));
    if (!(n > 0.0f))
        return identityQuat;
    return q / n;
}

inline glm::vec4 axisAngle(const glm::vec3& axis, float angle) {
    float s = std::sin(angle * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

inline glm::vec3 rotate(const glm::vec4& q, const glm::vec3& v) {
    glm::vec3 u(q.x, q.y, q.z);
    glm::vec3 t = 2.0f * glm::cross(u, v);
    return v + q.w * t + glm::cross(u, t);
}

/// Rotation matrix columns to a quaternion by the largest of 4w^2-1, 4x^2-1,
/// 4y^2-1, 4z^2-1 (ties to the earlier of w, x, y, z); normalised, identity
/// when degenerate.
inline glm::vec4 fromMatrix(const glm::vec3& c0, const glm::vec3& c1, const glm::vec3& c2) {
    float m00 = c0.x, m01 = c1.x, m02 = c2.x;
    float m10 = c0.y, m11 = c1.y, m12 = c2.y;
    float m20 = c0.z, m21 = c1.z, m22 = c2.z;
    float fw = m00 + m11 + m22;
    float fx = m00 - m11 - m22;
    float fy = m11 - m00 - m22;
    float fz = m22 - m00 - m11;
    int big = 0;
    float best = fw;
    if (fx > best) {
        best = fx;
        big = 1;
    }
    if (fy > best) {
        best = fy;
        big = 2;
    }
    if (fz > best) {
        best = fz;
        big = 3;
    }
    float v = std::sqrt(std::max(0.0f, best + 1.0f)) * 0.5f;
    glm::vec4 q;
    if (!(v > 0.0f))
        return identityQuat;
    float mult = 0.25f / v;
    switch (big) {
    case 0:
        q = {(m21 - m12) * mult, (m02 - m20) * mult, (m10 - m01) * mult, v};
        break;
    case 1:
        q = {v, (m10 + m01) * mult, (m02 + m20) * mult, (m21 - m12) * mult};
        break;
    case 2:
        q = {(m10 + m01) * mult, v, (m21 + m12) * mult, (m02 - m20) * mult};
        break;
    default:
        q = {(m02 + m20) * mult, (m21 + m12) * mult, v, (m10 - m01) * mult};
        break;
    }
    return normalize(q);
}

/// The rotation of Euler angles in degrees, qz * qy * qx (X applied first), by the half-angle product.
inline glm::vec4 fromEulerDegrees(const glm::vec3& degrees) {
    const glm::vec3 half = degrees * (0.017453292f * 0.5f);
    const float cx = std::cos(half.x), sx = std::sin(half.x);
    const float cy = std::cos(half.y), sy = std::sin(half.y);
    const float cz = std::cos(half.z), sz = std::sin(half.z);
    return {sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz, cx * cy * sz - sx * sy * cz,
            cx * cy * cz + sx * sy * sz};
}

/// Spherical interpolation from the identity to q by w, the shorter way;
/// a plain mix when the rotations nearly agree (not normalised then).
inline glm::vec4 slerpFromIdentity(const glm::vec4& q, float w) {
    if (w >= 1.0f)
        return q;
    if (w <= 0.0f)
        return identityQuat;
    glm::vec4 z = q;
    float cosTheta = q.w;
    if (cosTheta < 0.0f) {
        z = -q;
        cosTheta = -cosTheta;
    }
    if (cosTheta > 1.0f - 1.1920929e-7f)
        return identityQuat * (1.0f - w) + z * w;
    float angle = std::acos(cosTheta);
    return (std::sin(w * angle) * z + std::sin((1.0f - w) * angle) * identityQuat) / std::sin(angle);
}

} // namespace AnimMath
