// The spring arm: a shoulder point beside the pivot and a wanted camera point behind it, two sphere casts that
// find what lies between, and a length that drops at once to the hit and eases back when the way is free.

#include "sequencer/camera/SpringArm.h"

#include "physics/Physics.h"
#include "render/renderer/Camera.h"
#include "sequencer/camera/CameraView.h"

#include <glm/geometric.hpp>

#include <algorithm>

void SpringArm::update(const SpringArmInput& input, const Physics* world, float dt, Camera& camera) {
    using CameraSystem::forwardVector;
    using CameraSystem::rightVector;

    // Field of view: a fixed rate per frame toward the target.
    const float rate = input.fovRate > 0.0f ? input.fovRate : (fov < input.fovTarget ? 6.0f : 14.0f);
    const float t = rate * dt;
    if (t > 1.0f) {
        fov = input.fovTarget;
    } else if (t >= 0.0f) {
        fov = fov * (1.0f - t) + input.fovTarget * t;
    }

    // The shoulder point and the wanted camera point.
    const glm::vec3 right = rightVector(input.yaw);
    const glm::vec3 back = -forwardVector(input.yaw, input.pitch);
    glm::vec3 shoulder = input.pivot + 0.35f * input.sideOffset * right;
    glm::vec3 end = input.pivot + input.sideOffset * right + input.length * back;

    float goal = input.length;
    if (world) {
        const glm::vec3 toShoulder = shoulder - input.pivot;
        if (glm::length(toShoulder) > 0.01f) {
            const float f = world->sphereCastFraction(input.pivot, toShoulder, probeRadius, input.ignoreBody);
            if (f < 1.0f) {
                const glm::vec3 moved = input.pivot + toShoulder * f;
                end += moved - shoulder;
                shoulder = moved;
            }
        }
        const glm::vec3 arm = end - shoulder;
        const float f = world->sphereCastFraction(shoulder, arm, probeRadius, input.ignoreBody);
        if (f < 1.0f) {
            const float hit = f * glm::length(arm);
            goal = std::min(std::max(hit - 0.05f, minLength), std::max(hit, 0.0f));
        }
    }

    // Shorter at once, longer at the recovery rate.
    if (length > goal) {
        length = goal;
    } else {
        const float k = std::clamp(recoverRate * dt, 0.0f, 1.0f);
        length = length * (1.0f - k) + goal * k;
    }

    const glm::vec3 arm = end - shoulder;
    const float armLength = glm::length(arm);
    const glm::vec3 direction = armLength > 0.0001f ? arm / armLength : back;
    camera.position = shoulder + direction * length;
    camera.yaw = input.yaw;
    camera.pitch = input.pitch;
    camera.fov = fov;
}
