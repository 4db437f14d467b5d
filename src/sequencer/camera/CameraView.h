#pragma once
/// The vocabulary the whole camera system shares: blend curves, the pose a view blend changes, the offset that
/// shakes and modifiers add to a view, the forward vector, the camera mode kinds and their names.
///
/// Plain values and pure functions: any thread may call them. Angles are degrees; positions metres. The conventions
/// are the renderer's `Camera`: yaw 0 looks toward -Z, positive pitch looks up, +Y is up.

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <string_view>

struct Camera;

namespace CameraSystem {

/// How a blend moves from 0 to 1. Stored as a 32-bit signed value; the names are the texts files and scripts use.
enum class BlendCurve : std::int32_t { Linear = 0, EaseIn = 1, EaseOut = 2, EaseInOut = 3, Cubic = 4 };

/// What a gameplay camera mode is meant for; stored and written with the mode, no placement step reads it.
enum class CameraModeKind : std::int32_t { ThirdPerson = 0, FirstPerson = 1, Aim = 2, Vehicle = 3 };

/// The part of a `Camera` that view blends change.
struct ViewPose {
    glm::vec3 position{0.0f}; ///< metres
    float yaw = 0.0f; ///< degrees
    float pitch = 0.0f; ///< degrees
    float roll = 0.0f; ///< degrees
    float fov = 60.0f; ///< degrees, vertical

    static ViewPose of(const Camera& camera);
    void writeTo(Camera& camera) const;
};

/// What shakes and modifiers add to a view. Offsets add component by component and scale by a float.
struct ViewOffset {
    float x = 0.0f; ///< metres along the camera's right
    float y = 0.0f; ///< metres along the camera's up
    float z = 0.0f; ///< metres along the camera's forward
    float pitch = 0.0f; ///< degrees
    float yaw = 0.0f; ///< degrees
    float roll = 0.0f; ///< degrees
    float fov = 0.0f; ///< degrees

    ViewOffset& operator+=(const ViewOffset& other);
    ViewOffset operator+(const ViewOffset& other) const;
    ViewOffset operator*(float factor) const;

    /// Moves the camera along its own axes (taken from its yaw and pitch before the offset), turns it (pitch
    /// kept within -89.5..89.5) and widens a perspective camera's field of view (kept within 5..170).
    void applyTo(Camera& camera) const;
};

/// 0 for t < 0, 1 for t > 1, else the curve at t; a value outside the enumeration evaluates as `Linear`.
float evaluateBlendCurve(BlendCurve curve, float t);
/// The value's name, "?" outside the enumeration.
const char* blendCurveName(BlendCurve curve);
/// Spaces, '-' and '_' dropped, any case ("ease_in_out", "Ease In Out"); false leaves `out` as it was.
bool parseBlendCurve(std::string_view text, BlendCurve& out);
/// The value's name, "?" outside the enumeration.
const char* cameraModeKindName(CameraModeKind kind);
/// Exact, case-sensitive match of the four names; false leaves `out` as it was.
bool parseCameraModeKind(std::string_view text, CameraModeKind& out);

/// Position, pitch and fov move linearly; yaw and roll take the shorter way round and are not wrapped.
ViewPose blendViews(const ViewPose& from, const ViewPose& to, float alpha);

/// The view direction of a yaw and a pitch in degrees: (-sin yaw cos pitch, sin pitch, -cos yaw cos pitch).
glm::vec3 forwardVector(float yawDegrees, float pitchDegrees);
/// The right direction of a yaw in degrees: (cos yaw, 0, -sin yaw).
glm::vec3 rightVector(float yawDegrees);

/// Radians per degree, as the camera code converts its angles.
inline constexpr float kRadiansPerDegree = 0.017453292f;

} // namespace CameraSystem
