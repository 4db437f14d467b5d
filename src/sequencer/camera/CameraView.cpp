// The camera system's shared vocabulary: blend curves and their names, view blends, view offsets and the mode
// kinds. Every function is pure; the curve and kind names are the texts of level files and scripts.

#include "sequencer/camera/CameraView.h"

#include "core/AsciiText.h"
#include "render/renderer/Camera.h"

#include <algorithm>
#include <cmath>

namespace CameraSystem {
namespace {

constexpr const char* kBlendCurveNames[] = {"Linear", "EaseIn", "EaseOut", "EaseInOut", "Cubic"};
constexpr const char* kModeKindNames[] = {"ThirdPerson", "FirstPerson", "Aim", "Vehicle"};

/// The shorter signed turn from `from` to `to` in degrees (-180..180), by the remainder of (d + 180) / 360.
float shortestTurn(float from, float to) {
    float d = std::fmod(to - from + 180.0f, 360.0f);
    if (d < 0.0f) {
        d += 360.0f;
    }
    return d - 180.0f;
}

} // namespace

ViewPose ViewPose::of(const Camera& camera) {
    return {camera.position, camera.yaw, camera.pitch, camera.roll, camera.fov};
}

void ViewPose::writeTo(Camera& camera) const {
    camera.position = position;
    camera.yaw = yaw;
    camera.pitch = pitch;
    camera.roll = roll;
    camera.fov = fov;
}

ViewOffset& ViewOffset::operator+=(const ViewOffset& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    pitch += o.pitch;
    yaw += o.yaw;
    roll += o.roll;
    fov += o.fov;
    return *this;
}

ViewOffset ViewOffset::operator+(const ViewOffset& other) const {
    ViewOffset sum = *this;
    sum += other;
    return sum;
}

ViewOffset ViewOffset::operator*(float f) const {
    return {x * f, y * f, z * f, pitch * f, yaw * f, roll * f, fov * f};
}

void ViewOffset::applyTo(Camera& camera) const {
    const float psi = camera.yaw * kRadiansPerDegree;
    const float theta = camera.pitch * kRadiansPerDegree;
    const glm::vec3 right(std::cos(psi), 0.0f, -std::sin(psi));
    const glm::vec3 forward(-std::sin(psi) * std::cos(theta), std::sin(theta), -std::cos(psi) * std::cos(theta));
    const glm::vec3 up(std::sin(psi) * std::sin(theta), std::cos(theta), std::cos(psi) * std::sin(theta));
    camera.position += x * right + y * up + z * forward;
    camera.pitch = std::clamp(camera.pitch + pitch, -89.5f, 89.5f);
    camera.yaw += yaw;
    camera.roll += roll;
    if (!camera.orthographic) {
        camera.fov = std::clamp(camera.fov + fov, 5.0f, 170.0f);
    }
}

float evaluateBlendCurve(BlendCurve curve, float t) {
    if (t < 0.0f) {
        return 0.0f;
    }
    if (t > 1.0f) {
        return 1.0f;
    }
    switch (curve) {
    case BlendCurve::EaseIn:
        return t * t;
    case BlendCurve::EaseOut:
        return 1.0f - (1.0f - t) * (1.0f - t);
    case BlendCurve::EaseInOut:
        return t * t * (3.0f - 2.0f * t);
    case BlendCurve::Cubic:
        if (t < 0.5f) {
            return 4.0f * t * t * t;
        } else {
            const float u = 2.0f - 2.0f * t;
            return 1.0f - u * u * u / 2.0f;
        }
    case BlendCurve::Linear:
    default:
        return t;
    }
}

const char* blendCurveName(BlendCurve curve) {
    const auto index = std::int32_t(curve);
    return index >= 0 && index < 5 ? kBlendCurveNames[index] : "?";
}

bool parseBlendCurve(std::string_view text, BlendCurve& out) {
    std::string kept;
    for (char c : text) {
        if (c != ' ' && c != '-' && c != '_') {
            kept.push_back(c);
        }
    }
    const std::string folded = AsciiText::lowerCase(kept);
    for (std::int32_t i = 0; i < 5; ++i) {
        if (folded == AsciiText::lowerCase(kBlendCurveNames[i])) {
            out = BlendCurve(i);
            return true;
        }
    }
    return false;
}

const char* cameraModeKindName(CameraModeKind kind) {
    const auto index = std::int32_t(kind);
    return index >= 0 && index < 4 ? kModeKindNames[index] : "?";
}

bool parseCameraModeKind(std::string_view text, CameraModeKind& out) {
    for (std::int32_t i = 0; i < 4; ++i) {
        if (text == kModeKindNames[i]) {
            out = CameraModeKind(i);
            return true;
        }
    }
    return false;
}

ViewPose blendViews(const ViewPose& from, const ViewPose& to, float a) {
    ViewPose result;
    result.position = from.position * (1.0f - a) + to.position * a;
    result.pitch = from.pitch + (to.pitch - from.pitch) * a;
    result.fov = from.fov + (to.fov - from.fov) * a;
    result.yaw = from.yaw + shortestTurn(from.yaw, to.yaw) * a;
    result.roll = from.roll + shortestTurn(from.roll, to.roll) * a;
    return result;
}

glm::vec3 forwardVector(float yawDegrees, float pitchDegrees) {
    const float psi = yawDegrees * kRadiansPerDegree;
    const float theta = pitchDegrees * kRadiansPerDegree;
    return {-std::sin(psi) * std::cos(theta), std::sin(theta), -std::cos(psi) * std::cos(theta)};
}

glm::vec3 rightVector(float yawDegrees) {
    const float psi = yawDegrees * kRadiansPerDegree;
    return {std::cos(psi), 0.0f, -std::sin(psi)};
}

} // namespace CameraSystem
