// The gameplay camera: the player actor's camera from its list of camera modes, and the view of an actor that has
// no camera of its own.
//
// Each frame the active mode is chosen by the rule of the mode list (a requested name, else the actor's tags by
// priority, else a fallback mode). A change of mode blends every numeric setting from where the previous blend
// stood to the new mode over the new mode's blend time; the other settings switch at once. The view angles take the
// look input within the blended pitch limits; the pivot and the angles may trail behind with exponential lag (the
// pivot never farther than `maxLag`). The camera then sits at the eye (first-person modes, arms shorter than
// 5 cm) or at the end of the spring arm, which the physics world shortens when something lies between.
//
// The first frame after a reset or a change of actor snaps pivot, angles and arm to their targets; lag applies
// from the second frame on. Main thread only.

#include "sequencer/camera/CameraManager.h"

#include "render/renderer/Camera.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "sequencer/SequenceApply.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace CameraSystem {
namespace {

float mixFloat(float from, float to, float o) {
    return from * (1.0f - o) + to * o;
}

/// The blended mode: `to`, with its numeric settings moved from `from` by the weight o.
CameraMode blendModes(const CameraMode& from, const CameraMode& to, float o) {
    CameraMode blended = to;
    blended.armLength = mixFloat(from.armLength, to.armLength, o);
    for (int i = 0; i < 3; ++i) {
        blended.offset[i] = mixFloat(from.offset[i], to.offset[i], o);
    }
    blended.pivotHeight = mixFloat(from.pivotHeight, to.pivotHeight, o);
    blended.fov = mixFloat(from.fov, to.fov, o);
    blended.pitchMin = mixFloat(from.pitchMin, to.pitchMin, o);
    blended.pitchMax = mixFloat(from.pitchMax, to.pitchMax, o);
    blended.probeRadius = mixFloat(from.probeRadius, to.probeRadius, o);
    blended.lag = mixFloat(from.lag, to.lag, o);
    blended.rotationLag = mixFloat(from.rotationLag, to.rotationLag, o);
    return blended;
}

} // namespace

void CameraManager::updateGameplayCamera(Scene& scene, entt::entity actor, const glm::vec2& look, float dt,
                                         float& viewYaw, float& viewPitch, const Physics* world,
                                         const std::vector<std::string>& tags, entt::entity vehicle, Camera& camera) {
    auto& registry = scene.registry;
    if (actor == entt::null || !registry.valid(actor)) {
        return;
    }
    const auto* component = registry.try_get<GameplayCameraComponent>(actor);
    const auto* actorTransform = registry.try_get<TransformComponent>(actor);
    if (!component || !actorTransform) {
        return; // every actor has a transform; one that lost it is not followed
    }
    GameplayCameraState& state = gameplay;
    if (actor != state.actor) {
        state.actor = actor;
        state.hasMode = false;
        state.hasPose = false;
    }

    // The mode list, the tags and the active mode.
    const std::vector<CameraMode>& modes = component->modes.empty() ? builtInCameraModes() : component->modes;
    std::vector<std::string> allTags = tags;
    if (const auto* actorTags = registry.try_get<TagsComponent>(actor)) {
        allTags.insert(allTags.end(), actorTags->tags.begin(), actorTags->tags.end());
    }
    const int index = selectModeRule(modes, allTags, component->requestedMode);
    if (index < 0) {
        return;
    }
    const CameraMode& mode = modes[std::size_t(index)];
    if (!state.hasMode) {
        state.blendedMode = mode;
        state.fromMode = mode;
        state.hasMode = true;
        state.blendElapsed = mode.blendTime;
    } else if (index != state.activeIndex || mode.name != state.activeName) {
        state.fromMode = state.blendedMode;
        state.blendElapsed = 0.0f;
    }
    state.activeIndex = index;
    state.activeName = mode.name;

    // The blend into the mode.
    state.blendElapsed += dt;
    float o = 1.0f;
    if (mode.blendTime > 0.0001f) {
        o = evaluateBlendCurve(mode.blendCurve, state.blendElapsed / mode.blendTime);
    }
    state.blendedMode = blendModes(state.fromMode, mode, o);
    const CameraMode& m = state.blendedMode;

    // The view input.
    viewYaw -= 0.15f * look.x;
    viewPitch = std::min(m.pitchMax, std::max(m.pitchMin, viewPitch - 0.12f * look.y));

    // The target pivot: the vehicle's place while the actor sits in a living one.
    glm::vec3 followed = actorTransform->position;
    if (vehicle != entt::null && registry.valid(vehicle)) {
        if (const auto* transform = registry.try_get<TransformComponent>(vehicle)) {
            followed = transform->position;
        }
    }
    const glm::vec3 target = followed + glm::vec3(0.0f, m.pivotHeight, 0.0f);

    // Lag.
    if (!state.hasPose) {
        state.pivot = target;
        state.yaw = viewYaw;
        state.pitch = viewPitch;
        state.arm.length = m.armLength;
        state.arm.fov = m.fov;
    } else {
        if (m.lag > 0.001f) {
            const float k = 1.0f - std::exp(-m.lag * dt);
            state.pivot = state.pivot * (1.0f - k) + target * k;
            const float d = glm::distance(state.pivot, target);
            if (m.maxLag > 0.0f && d > m.maxLag) {
                state.pivot = target + (state.pivot - target) * (m.maxLag / d);
            }
        } else {
            state.pivot = target;
        }
        if (m.rotationLag > 0.001f) {
            const float k = 1.0f - std::exp(-m.rotationLag * dt);
            float delta = std::fmod(viewYaw - state.yaw + 180.0f, 360.0f);
            if (delta < 0.0f) {
                delta += 360.0f;
            }
            delta -= 180.0f;
            state.yaw += delta * k;
            state.pitch += (viewPitch - state.pitch) * k;
        } else {
            state.yaw = viewYaw;
            state.pitch = viewPitch;
        }
    }
    state.hasPose = true;

    // The camera.
    camera.roll = 0.0f;
    camera.orthographic = false;
    camera.yaw = state.yaw;
    camera.pitch = state.pitch;
    camera.fov = m.fov;
    camera.nearPlane = m.armLength < 0.3f ? 0.03f : 0.05f;
    if (m.armLength < 0.05f) {
        camera.position = state.pivot + m.offset.x * rightVector(state.yaw) + glm::vec3(0.0f, m.offset.y, 0.0f) +
                          m.offset.z * forwardVector(state.yaw, state.pitch);
        state.arm.length = 0.0f;
        state.arm.fov = m.fov;
        return;
    }
    state.arm.minLength = std::min(m.armLength, 0.35f);
    state.arm.probeRadius = std::max(0.01f, m.probeRadius);
    SpringArmInput input;
    input.pivot = state.pivot + glm::vec3(0.0f, m.offset.y, 0.0f);
    input.yaw = state.yaw;
    input.pitch = state.pitch;
    input.length = m.armLength;
    input.sideOffset = m.offset.x;
    input.fovTarget = m.fov;
    input.fovRate = 1000.0f;
    input.ignoreBody = -1;
    state.arm.update(input, m.collision ? world : nullptr, dt, camera);
    if (std::fabs(m.offset.z) > 0.0001f) {
        camera.position += m.offset.z * forwardVector(camera.yaw, camera.pitch);
    }
}

bool cameraFromActor(Scene& scene, entt::entity actor, Camera& camera) {
    auto& registry = scene.registry;
    if (actor == entt::null || !registry.valid(actor)) {
        return false;
    }
    const auto* transform = registry.try_get<TransformComponent>(actor);
    if (!transform) {
        return false;
    }
    if (registry.all_of<CineCameraComponent>(actor)) {
        Sequencer::cineCameraView(scene, actor, camera, nullptr);
        return true;
    }

    // The actor's rotation as a quaternion (x, y, z Euler angles in degrees), then its forward and up vectors.
    const glm::vec3 half = transform->rotation * (kRadiansPerDegree * 0.5f);
    const float cx = std::cos(half.x), sx = std::sin(half.x);
    const float cy = std::cos(half.y), sy = std::sin(half.y);
    const float cz = std::cos(half.z), sz = std::sin(half.z);
    const glm::quat q(cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
                      cx * cy * sz - sx * sy * cz);
    const glm::vec3 f = glm::normalize(q * glm::vec3(0.0f, 0.0f, 1.0f));
    constexpr float kDegreesPerRadian = 57.29578f;
    camera.pitch = std::asin(std::clamp(f.y, -1.0f, 1.0f)) * kDegreesPerRadian;
    camera.yaw = std::atan2(-f.x, -f.z) * kDegreesPerRadian;
    const glm::vec3 viewForward = forwardVector(camera.yaw, camera.pitch);
    const glm::vec3 unrolledUp = glm::cross(rightVector(camera.yaw), viewForward);
    const glm::vec3 rotatedUp = q * glm::vec3(0.0f, 1.0f, 0.0f);
    camera.roll =
        std::atan2(glm::dot(glm::cross(unrolledUp, rotatedUp), viewForward), glm::dot(unrolledUp, rotatedUp)) *
        kDegreesPerRadian;
    camera.position = transform->position;
    const auto* lens = registry.try_get<CameraComponent>(actor);
    if (!lens) {
        if (const auto* character = registry.try_get<CharacterComponent>(actor)) {
            camera.position.y += character->eyeHeight;
        }
        camera.orthographic = false;
        camera.fov = 70.0f;
        camera.nearPlane = 0.05f;
        camera.farPlane = std::max(camera.farPlane, 1500.0f);
        return true;
    }
    camera.orthographic = lens->orthographic;
    camera.orthoHalfHeight = std::max(0.01f, lens->orthoSize);
    camera.fov = std::clamp(lens->fov, 1.0f, 170.0f);
    camera.nearPlane = std::max(0.001f, lens->nearPlane);
    camera.farPlane = std::max(lens->farPlane, (lens->nearPlane < 0.001f ? 0.101f : camera.nearPlane + 0.1f));
    return true;
}

} // namespace CameraSystem
