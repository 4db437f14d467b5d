// The model matrix of a character: M = T(position) x Ry(yaw) x P x Rx(accelPitch) x Rz(turnLean) x L x S(scale),
// with P the prone tilt about the feet and L the side lean about a pivot 0.95 m up (each the identity when unused).
// Ry(yaw) turns the model's +z to (sin yaw, 0, cos yaw): yaw 0 faces +z, as the movement and the wander AI do.

#include "scene/Components.h"
#include "scene/PhysicsComponents.h"

#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr float kProneTilt = 88.0f; ///< degrees, fully prone
constexpr float kProneBack = 0.85f; ///< metres the body shifts back, fully prone
constexpr float kProneUp = 0.14f; ///< metres it shifts up
constexpr float kSideLeanAngle = 16.0f; ///< degrees at sideLean 1
constexpr float kSideLeanPivot = 0.95f; ///< metres above the feet

} // namespace

glm::mat4 characterModelMatrix(const TransformComponent& transform, const CharacterComponent& character) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), transform.position);
    m = glm::rotate(m, glm::radians(character.yaw), glm::vec3(0.0f, 1.0f, 0.0f));
    if (character.proneBlend > 0.0f) {
        const float p = character.proneBlend;
        m = glm::translate(m, glm::vec3(0.0f, kProneUp * p, -kProneBack * p));
        m = glm::rotate(m, glm::radians(kProneTilt * p), glm::vec3(1.0f, 0.0f, 0.0f));
    }
    m = glm::rotate(m, glm::radians(character.accelPitch), glm::vec3(1.0f, 0.0f, 0.0f));
    m = glm::rotate(m, glm::radians(character.turnLean), glm::vec3(0.0f, 0.0f, 1.0f));
    if (character.sideLean != 0.0f) {
        m = glm::translate(m, glm::vec3(0.0f, kSideLeanPivot, 0.0f));
        m = glm::rotate(m, glm::radians(kSideLeanAngle * character.sideLean), glm::vec3(0.0f, 0.0f, 1.0f));
        m = glm::translate(m, glm::vec3(0.0f, -kSideLeanPivot, 0.0f));
    }
    return glm::scale(m, transform.scale);
}
