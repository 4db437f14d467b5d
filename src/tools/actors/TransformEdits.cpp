// Transform edits of a selection and the split of a matrix into a transform's position, Euler angles and scale.
//
// `decomposeMatrix` is the one way back from a matrix to a `TransformComponent` (attachments, merging and the edits
// here use it): the column lengths are the scale, a mirrored basis is always reported on X, the X axis keeps its
// direction and Y is squared to it, and the Euler angles follow GLM's rules exactly, so a matrix built from a
// transform comes back to the same transform within float precision.

#include "tools/actors/ActorTools.h"

#include "scene/Scene.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>

#include <cmath>

namespace ActorTools {

namespace {

constexpr float kDegrees = 57.29578f;
constexpr float kRadians = 0.017453292f;

/// The Euler angles in degrees of an orthonormal basis.
glm::vec3 eulerDegrees(const glm::mat3& basis) {
    glm::quat turn = glm::normalize(glm::quat_cast(basis));
    if (!(glm::dot(turn, turn) > 0.0f)) {
        turn = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
    return glm::eulerAngles(turn) * kDegrees;
}

/// Steps 5 to 7 of the split: an orthonormal basis from the first two axes, then its angles.
glm::vec3 anglesOfAxes(const glm::vec3& a0, const glm::vec3& a1) {
    const glm::vec3 z = glm::normalize(glm::cross(a0, a1));
    const glm::vec3 y = glm::normalize(glm::cross(z, a0));
    const glm::vec3 x = glm::normalize(a0);
    return eulerDegrees(glm::mat3(x, y, z));
}

float wrapDegrees(float value) {
    const float w = std::fmod(value, 360.0f);
    if (w > 180.0f) {
        return w - 360.0f;
    }
    if (w < -180.0f) {
        return w + 360.0f;
    }
    return w;
}

} // namespace

void decomposeMatrix(const glm::mat4& matrix, glm::vec3& position, glm::vec3& rotation, glm::vec3& scale) {
    const glm::vec3 c0(matrix[0]), c1(matrix[1]), c2(matrix[2]);
    position = glm::vec3(matrix[3]);
    scale = glm::vec3(glm::length(c0), glm::length(c1), glm::length(c2));
    glm::vec3 a0 = scale.x > 1e-12f ? c0 / scale.x : glm::vec3(1.0f, 0.0f, 0.0f);
    const glm::vec3 a1 = scale.y > 1e-12f ? c1 / scale.y : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 a2 = scale.z > 1e-12f ? c2 / scale.z : glm::vec3(0.0f, 0.0f, 1.0f);
    if (glm::dot(a2, glm::cross(a0, a1)) < 0.0f) {
        scale.x = -scale.x;
        a0 = -a0;
    }
    rotation = anglesOfAxes(a0, a1);
}

glm::mat4 composeMatrix(const glm::vec3& position, const glm::vec3& rotation, const glm::vec3& scale) {
    TransformComponent transform;
    transform.position = position;
    transform.rotation = rotation;
    transform.scale = scale;
    return transform.matrix();
}

glm::vec3 selectionCentre(const Scene& scene, const std::vector<entt::entity>& actors) {
    glm::vec3 sum(0.0f);
    int count = 0;
    for (const entt::entity actor : actors) {
        if (!scene.registry.valid(actor)) {
            continue;
        }
        if (const TransformComponent* transform = scene.registry.try_get<TransformComponent>(actor)) {
            sum += transform->position;
            ++count;
        }
    }
    return count > 0 ? sum / float(count) : glm::vec3(0.0f);
}

namespace {

/// Calls `edit` with the transform of every living actor of the list that has one.
template <typename Edit> void forEachTransform(Scene& scene, const std::vector<entt::entity>& actors, Edit edit) {
    for (const entt::entity actor : actors) {
        if (!scene.registry.valid(actor)) {
            continue;
        }
        if (TransformComponent* transform = scene.registry.try_get<TransformComponent>(actor)) {
            edit(*transform);
        }
    }
}

} // namespace

unsigned snapToGrid(Scene& scene, const std::vector<entt::entity>& actors, float step) {
    if (!(step > 0.0f)) {
        return 0;
    }
    unsigned moved = 0;
    forEachTransform(scene, actors, [&](TransformComponent& transform) {
        glm::vec3 snapped;
        for (int i = 0; i < 3; ++i) {
            snapped[i] = std::round(transform.position[i] / step) * step;
        }
        if (snapped != transform.position) {
            transform.position = snapped;
            ++moved;
        }
    });
    return moved;
}

void applyDelta(Scene& scene, const std::vector<entt::entity>& actors, const glm::vec3& move, const glm::vec3& turn,
                const glm::vec3& factor) {
    forEachTransform(scene, actors, [&](TransformComponent& transform) {
        transform.position += move;
        for (int i = 0; i < 3; ++i) {
            transform.rotation[i] = wrapDegrees(transform.rotation[i] + turn[i]);
        }
        transform.scale *= factor;
    });
}

void mirror(Scene& scene, const std::vector<entt::entity>& actors, unsigned axis) {
    if (axis > 2) {
        return;
    }
    const glm::vec3 centre = selectionCentre(scene, actors);
    glm::mat3 flip(1.0f);
    flip[axis][axis] = -1.0f;
    forEachTransform(scene, actors, [&](TransformComponent& transform) {
        transform.position[axis] = 2.0f * centre[axis] - transform.position[axis];
        const glm::mat3 turn = glm::mat3_cast(glm::quat(transform.rotation * kRadians));
        const glm::mat3 mirrored = flip * turn * flip;
        transform.rotation = anglesOfAxes(mirrored[0], mirrored[1]);
        transform.scale[axis] = -transform.scale[axis];
    });
}

void applyMatrix(Scene& scene, entt::entity actor, const glm::mat4& matrix) {
    if (!scene.registry.valid(actor)) {
        return;
    }
    TransformComponent* transform = scene.registry.try_get<TransformComponent>(actor);
    if (transform == nullptr) {
        return;
    }
    glm::vec3 position, rotation, scale;
    decomposeMatrix(matrix * transform->matrix(), position, rotation, scale);
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(std::fabs(scale[i]) - std::fabs(transform->scale[i])) < 0.0001f) {
            scale[i] = transform->scale[i];
        }
    }
    transform->position = position;
    transform->rotation = rotation;
    transform->scale = scale;
}

} // namespace ActorTools
