#pragma once
/// The plain value record of one view that the game, the XR eye views and the
/// 2D renderer hand to the renderers: where the eye is, where it looks and how
/// the picture is projected. Right-handed, Y up, looking down local -Z; angles
/// in degrees; matrices column-major for column vectors; clip depth -1..+1.
/// Copied freely, any thread.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

struct Camera {
    glm::vec3 position{0.0f}; ///< the eye, world units
    float yaw = 0.0f; ///< degrees about world Y; 0 looks toward -Z, 90 toward -X
    float pitch = 0.0f; ///< degrees; positive looks up
    float roll = 0.0f; ///< degrees; turn of the up vector about the view direction
    float fov = 60.0f; ///< degrees, vertical field of view
    float nearPlane = 0.1f; ///< world units
    float farPlane = 5000.0f; ///< world units
    bool orthographic = false;
    float orthoHalfHeight = 10.0f; ///< world units
    bool offCenter = false; ///< perspective with the four tangents below
    float tanLeft = -1.0f; ///< frustum edges at unit distance (left and down negative)
    float tanRight = 1.0f;
    float tanUp = 1.0f;
    float tanDown = -1.0f;

    /// Look-at from `position` along the yaw/pitch direction with `up()`.
    glm::mat4 view() const;
    /// The up vector, turned by `roll` about the view direction.
    glm::vec3 up() const;
    /// Orthographic, off-centre or symmetric perspective; `aspect` = width / height.
    glm::mat4 projection(float aspect) const;
    /// The unit view direction for yaw and pitch.
    glm::vec3 forward() const;
};
