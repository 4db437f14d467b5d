#pragma once
/// A spring arm: places a third-person camera behind and beside a pivot and keeps it out of walls. Two sphere
/// casts find what blocks the arm; the arm shortens at once and grows back smoothly when the way is free again.
/// It also eases the field of view toward a target.
///
/// Owned by its user (the camera manager's gameplay camera, the game application's match camera), updated once a
/// frame on the thread that owns the physics world. It writes only the position, yaw, pitch and field of view of
/// the camera; allocates nothing; casts at most two spheres per update.

#include <glm/vec3.hpp>

#include <cstdint>

class Physics;
struct Camera;

/// What the owner gives each frame.
struct SpringArmInput {
    glm::vec3 pivot{0.0f}; ///< metres
    float yaw = 0.0f; ///< degrees
    float pitch = 0.0f; ///< degrees
    float length = 0.0f; ///< metres: the wanted arm length
    float sideOffset = 0.0f; ///< metres, to the camera's right
    float fovTarget = 70.0f; ///< degrees
    float fovRate = 0.0f; ///< 1/s; 0 or less: 6 while widening, 14 while narrowing
    std::int32_t ignoreBody = -1; ///< a body the probes do not hit; -1 for none
};

struct SpringArm {
    float probeRadius = 0.2f; ///< metres
    float minLength = 0.35f; ///< metres: the closest a hit may pull the camera (never past the hit itself)
    float recoverRate = 6.0f; ///< 1/s: how fast the arm grows back after a hit
    float length = 2.75f; ///< metres: the current length, carried from frame to frame
    float fov = 70.0f; ///< degrees: the current field of view, carried from frame to frame

    /// One frame: eases the fov, probes the world (none: no probing), shortens or regrows the arm and places the
    /// camera at its end. Roll, planes and projection of the camera are left as they are.
    void update(const SpringArmInput& input, const Physics* world, float dt, Camera& camera);
};
