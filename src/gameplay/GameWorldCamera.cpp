// Where the camera is in play.
//
// Each frame the view comes from the first of: the cine camera a playing sequence cuts to; the view target scripts
// chose or the level's active camera actor (a `CameraComponent`, the highest priority among the active ones); the
// free camera of a level without a character; the player's own view (first person at the eyes, third person over
// the shoulder on an arm that a wall pulls in, top-down from above), or the camera system's gameplay camera when
// the player carries one. The camera manager then blends between view targets and adds shakes, and a jump of the
// eye or a sharp turn raises `cameraCut` for readers that keep history from frame to frame.
//
// View models hang in front of the camera after it is placed: at their offset along the camera's axes, pulled
// back (and tilted up) when a wall is nearer than their reach, and hidden outside first person when they ask.

#include "gameplay/GameWorld.h"

#include "gameplay/GameFramework.h"
#include "physics/Physics.h"
#include "scene/CameraComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/MovementComponents.h"
#include "sequencer/SequenceApply.h"
#include "sequencer/camera/CameraManager.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>

namespace {

/// The share of the way to a target a value moves in dt at rate k: 1 - e^(-k dt).
float followShare(float rate, float dt) {
    return 1.0f - std::exp(-rate * dt);
}

/// The signed angle in degrees from `from` to `to`, both perpendicular to `axis`, about it.
float angleAbout(const glm::vec3& from, const glm::vec3& to, const glm::vec3& axis) {
    return glm::degrees(std::atan2(glm::dot(glm::cross(from, to), axis), glm::dot(from, to)));
}

} // namespace

entt::entity GameWorld::activeCamera(Scene& playScene) {
    entt::registry& registry = playScene.registry;
    registry.storage<CameraComponent>(); // made here when the level has no camera yet
    entt::entity best = entt::null;
    std::int32_t bestPriority = 0;
    for (const entt::entity entity : registry.view<CameraComponent>()) { // last to first, the registry's order
        const CameraComponent& component = registry.get<CameraComponent>(entity);
        if (component.active && (best == entt::null || component.priority > bestPriority)) {
            best = entity;
            bestPriority = component.priority;
        }
    }
    return best;
}

void GameWorld::tickFreeCamera(const GameInput& input, float dt) {
    viewYaw -= 0.15f * input.lookX;
    viewPitch = std::clamp(viewPitch - 0.12f * input.lookY, -89.0f, 89.0f);
    camera.yaw = viewYaw;
    camera.pitch = viewPitch;
    camera.roll = 0.0f;
    camera.fov = 90.0f;
    const float speed = input.sprint ? 18.0f : input.walk ? 2.0f : 6.0f;
    const float yaw = glm::radians(viewYaw);
    glm::vec3 direction = input.moveY * camera.forward() + input.moveX * glm::vec3(std::cos(yaw), 0.0f, -std::sin(yaw));
    if (input.jump) {
        direction.y += 1.0f;
    }
    const float length = glm::length(direction);
    if (length > 1.0f) {
        direction /= length;
    }
    viewPivot += direction * speed * dt;
    camera.position = viewPivot;
}

void GameWorld::placeCameraComponent(Scene& playScene, entt::entity source, float dt) {
    entt::registry& registry = playScene.registry;
    auto& component = registry.get<CameraComponent>(source);
    auto& transform = registry.get<TransformComponent>(source);
    if (component.followPlayer && player != entt::null && registry.valid(player)) {
        const glm::vec3 followed = registry.get<TransformComponent>(player).position;
        if (!component.followOffsetTaken) {
            component.followOffset = transform.position - followed;
            component.followOffsetTaken = true;
        } else {
            transform.position += (followed + component.followOffset - transform.position) * followShare(12.0f, dt);
        }
    }
    camera.position = transform.position;
    const glm::quat rotation = eulerRotation(transform.rotation);
    const glm::vec3 forward = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    camera.pitch = glm::degrees(std::asin(std::clamp(forward.y, -1.0f, 1.0f)));
    camera.yaw = glm::degrees(std::atan2(0.0f - forward.x, 0.0f - forward.z)); // +0 for a level camera: 180
    camera.roll = 0.0f;
    camera.roll = angleAbout(camera.up(), rotation * glm::vec3(0.0f, 1.0f, 0.0f), camera.forward());
    camera.orthographic = component.orthographic;
    camera.orthoHalfHeight = std::max(component.orthoSize, 0.01f);
    camera.fov = std::clamp(component.fov, 1.0f, 170.0f);
    camera.nearPlane = std::max(component.nearPlane, 0.001f);
    camera.farPlane = std::max(component.farPlane, camera.nearPlane + 0.1f);
    if (camera.orthographic && component.pixelPerfect && component.pixelsPerUnit > 0.0f && picture.height > 0.0f) {
        // Whole screen pixels per art pixel: the half height snaps so that one art pixel covers an integer count.
        const float pixelsPerArt = std::max(1.0f, std::round(picture.height / (2.0f * camera.orthoHalfHeight *
                                                                               component.pixelsPerUnit)));
        camera.orthoHalfHeight = picture.height / (2.0f * pixelsPerArt * component.pixelsPerUnit);
    }
}

void GameWorld::placePlayerView(Scene& playScene, const GameInput& input, float dt) {
    entt::registry& registry = playScene.registry;
    auto& character = registry.get<CharacterComponent>(player);
    const glm::vec3 position = registry.get<TransformComponent>(player).position;
    camera.roll = 0.0f;
    const auto* gameplayCamera = registry.try_get<CameraSystem::GameplayCameraComponent>(player);
    if (gameplayCamera != nullptr && gameplayCamera->enabled && character.view != CharacterComponent::ViewTopDown &&
        cameras) {
        std::vector<std::string> tags;
        const entt::entity vehicle = runtime ? runtime->vehicleOf(player) : entt::null;
        if (vehicle != entt::null) {
            tags.emplace_back("InVehicle");
        }
        const auto* movement = registry.try_get<CharacterMovementComponent>(player);
        if (movement != nullptr && movement->state.crouched != 0) {
            tags.emplace_back("Crouching");
        }
        if (character.view == CharacterComponent::ViewFirstPerson) {
            tags.emplace_back("FirstPerson");
        }
        cameras->updateGameplayCamera(playScene, player, glm::vec2(input.lookX, input.lookY), dt, viewYaw, viewPitch,
                                      physics.get(), tags, vehicle, camera);
        return;
    }
    switch (character.view) {
    case CharacterComponent::ViewFirstPerson: {
        viewYaw -= 0.15f * input.lookX;
        viewPitch = std::clamp(viewPitch - 0.12f * input.lookY, -85.0f, 85.0f);
        viewPivot = glm::vec3(position.x, viewPivot.y + (position.y + character.eyeHeight - viewPivot.y) *
                                                            followShare(25.0f, dt),
                              position.z);
        camera.position = viewPivot;
        camera.yaw = viewYaw;
        camera.pitch = viewPitch;
        camera.nearPlane = 0.03f;
        camera.fov = character.fov > 0.0f ? character.fov : 90.0f;
        break;
    }
    case CharacterComponent::ViewTopDown: {
        viewYaw = character.topDownYaw;
        viewPitch = character.topDownPitch;
        viewPivot += (position + glm::vec3(0.0f, 1.0f, 0.0f) - viewPivot) * followShare(8.0f, dt);
        camera.fov = character.fov > 0.0f ? character.fov : 55.0f;
        camera.yaw = viewYaw;
        camera.pitch = viewPitch;
        camera.position = viewPivot - character.topDownDistance * CameraSystem::forwardVector(viewYaw, viewPitch);
        break;
    }
    default: {
        viewYaw -= 0.15f * input.lookX;
        viewPitch = std::clamp(viewPitch - 0.12f * input.lookY, -70.0f, 45.0f);
        if (character.fov > 0.0f) {
            camera.fov = character.fov;
        }
        viewArmLength = character.armLength;
        viewPivot += (position + glm::vec3(0.0f, 1.55f, 0.0f) - viewPivot) * followShare(14.0f, dt);
        camera.yaw = viewYaw;
        camera.pitch = viewPitch;
        camera.position = viewPivot + shoulderOffset(viewPivot, viewYaw, viewPitch, viewArmLength);
        break;
    }
    }
}

glm::vec3 GameWorld::shoulderOffset(const glm::vec3& pivot, float yaw, float pitch, float armLength) const {
    const float radians = glm::radians(yaw);
    const glm::vec3 offset = glm::vec3(0.3f * std::cos(radians), 0.0f, -0.3f * std::sin(radians)) -
                             armLength * CameraSystem::forwardVector(yaw, pitch);
    const float length = glm::length(offset);
    RayHit hit;
    if (!physics || !(length > 0.0f) || !physics->rayCast(pivot, offset / length, length, hit)) {
        return offset;
    }
    return offset / length * std::max(hit.distance - 0.2f, 0.3f);
}

void GameWorld::placeCamera(Scene& playScene, const GameInput& input, float dt) {
    entt::registry& registry = playScene.registry;
    entt::entity source = entt::null;
    entt::entity cine = entt::null;
    if (sequenceActor != entt::null && registry.valid(sequenceActor)) {
        if (const auto* sequence = registry.try_get<SequenceComponent>(sequenceActor)) {
            cine = Sequencer::activeCamera(playScene, *sequence, sequence->time);
            source = cine;
        }
    }
    const entt::entity managed = cameras ? cameras->viewTarget() : entt::null;
    if (source == entt::null) {
        source = managed != entt::null ? managed : activeCamera(playScene);
    }
    if (source != viewTarget) {
        viewTarget = source;
        cameraCut = true;
    }
    if (cine != entt::null) {
        Sequencer::cineCameraView(playScene, cine, camera, &playScene.postProcess());
        return;
    }
    camera.orthographic = false;
    camera.farPlane = 1500.0f;
    camera.fov = 60.0f;
    camera.nearPlane = 0.05f;
    if (source != entt::null && registry.all_of<CameraComponent, TransformComponent>(source)) {
        placeCameraComponent(playScene, source, dt);
    } else if (source != entt::null) {
        CameraSystem::cameraFromActor(playScene, source, camera);
    } else if (freeCamera) {
        tickFreeCamera(input, dt);
    } else if (player != entt::null && registry.valid(player) && registry.all_of<CharacterComponent>(player)) {
        placePlayerView(playScene, input, dt);
    }
}

void GameWorld::tickCamera(Scene& playScene, const GameInput& input, float dt) {
    cameraCut = false; // a cut belongs to the frame that makes it
    placeCamera(playScene, input, dt);
    if (cameras) {
        cameras->update(playScene, camera, viewTarget, cameraCut, dt);
    }
    const glm::vec3 forward = camera.forward();
    if (hasLastView) {
        const float moved = glm::length(camera.position - lastEye);
        const float turned = glm::degrees(std::acos(std::clamp(glm::dot(forward, lastForward), -1.0f, 1.0f)));
        if (moved > std::max(3.0f, 150.0f * dt) || turned > 50.0f) {
            cameraCut = true;
        }
    }
    lastEye = camera.position;
    lastForward = forward;
    hasLastView = true;
}

int GameWorld::viewMode() const {
    if (freeCamera) {
        return 3;
    }
    if (scene == nullptr || player == entt::null || !scene->registry.valid(player)) {
        return 0;
    }
    const auto* character = scene->registry.try_get<CharacterComponent>(player);
    if (character == nullptr) {
        return 0;
    }
    const auto* gameplayCamera = scene->registry.try_get<CameraSystem::GameplayCameraComponent>(player);
    if (gameplayCamera != nullptr && gameplayCamera->enabled) {
        if (character->view == CharacterComponent::ViewTopDown) {
            return 2;
        }
        const bool firstPerson = cameras && cameras->gameplay.blendedMode.kind == CameraSystem::CameraModeKind::FirstPerson &&
                                 cameras->gameplay.arm.length < 0.3f;
        return firstPerson ? 1 : 0;
    }
    return character->view == CharacterComponent::ViewFirstPerson ? 1
           : character->view == CharacterComponent::ViewTopDown   ? 2
                                                                   : 0;
}

glm::vec3 GameWorld::focusPoint() const {
    if (scene != nullptr && player != entt::null && scene->registry.valid(player)) {
        return scene->registry.get<TransformComponent>(player).position;
    }
    return camera.position;
}

void GameWorld::tickViewModels(Scene& playScene, float dt) {
    entt::registry& registry = playScene.registry;
    const auto* character =
        player != entt::null && registry.valid(player) ? registry.try_get<CharacterComponent>(player) : nullptr;
    const bool firstPerson = character != nullptr && character->view == CharacterComponent::ViewFirstPerson;
    const glm::vec3 forward = camera.forward();
    const float yaw = glm::radians(camera.yaw);
    const glm::vec3 right(std::cos(yaw), 0.0f, -std::sin(yaw));
    const glm::vec3 up = camera.up();
    const glm::mat3 orientation(glm::cross(up, forward), up, forward);
    auto setVisible = [&registry](entt::entity entity, bool visible) {
        if (auto* mesh = registry.try_get<StaticMeshComponent>(entity)) {
            mesh->visible = visible;
        }
        if (auto* mesh = registry.try_get<SkeletalMeshComponent>(entity)) {
            mesh->visible = visible;
        }
    };
    for (auto [entity, model, transform] : registry.view<ViewModelComponent, TransformComponent>().each()) {
        if (!firstPerson && model.firstPersonOnly) {
            if (!model.hidden) {
                setVisible(entity, false);
                model.hidden = true;
            }
            continue;
        }
        if (model.hidden) {
            setVisible(entity, true);
            model.hidden = false;
        }
        float wanted = 0.0f;
        RayHit hit;
        const float reach = model.reach + model.offset.z;
        if (model.pullBack && physics && reach > 0.0f && physics->rayCast(camera.position, forward, reach, hit)) {
            wanted = std::min(reach, std::max(0.0f, reach - hit.distance + 0.04f));
        }
        model.pulled = 18.0f * dt >= 1.0f ? wanted : model.pulled + (wanted - model.pulled) * 18.0f * dt;
        transform.position = camera.position + right * model.offset.x + up * model.offset.y +
                             forward * (model.offset.z - model.pulled);
        const glm::quat local(glm::radians(
            glm::vec3(model.rotation.x - 70.0f * model.pulled, model.rotation.y, model.rotation.z)));
        const glm::quat rotation = glm::quat_cast(orientation) * local;
        transform.rotation = glm::degrees(glm::eulerAngles(rotation));
        model.placed = true;
    }
}

std::string GameWorld::behaviorState(entt::entity actor) const {
    const auto found = treeStates.find(actor);
    return found != treeStates.end() ? found->second.trace : std::string();
}
