// The match camera: a third-person view behind the fighter the player watches (the own fighter, or a while after
// its elimination the one the match lets it spectate). Each frame picks a case (bus, car, sky, on foot, aiming,
// eliminated, dancing), turns it into a request for the spring arm, shakes, keeps the eye above open water, sets
// the planes and hands the view to the match. Automated runs may place the camera (TAVROK_ORBIT, TAVROK_BUSYAW,
// TAVROK_ORTHO). Main thread only, after the world has stepped.

#include "app/TavrokApp.h"

#include "app/automation/Automation.h"
#include "game/data/Catalog.h"
#include "game/data/GameRandom.h"
#include "scene/MeshComponents.h"

#include <algorithm>
#include <cmath>

namespace tavrok {

namespace {

constexpr float kCameraPi = 3.14159265358979323846f;
constexpr float kCameraDegrees = 0.017453292f;

/// Turns `angle` (radians) toward `goal` the short way round by `rate` per second.
float easeOrbitAngle(float angle, float goal, float rate, float dt) {
    const float d = std::fmod(goal - angle + 3.0f * kCameraPi, 2.0f * kCameraPi) - kCameraPi;
    return angle + d * std::min(1.0f, std::max(0.0f, rate * dt));
}

/// The catalogue weapon in the fighter's selected slot; null for the pickaxe or a slot without a weapon.
const WeaponDef* cameraWeaponOf(const Fighter& fighter, const Catalog& catalog) {
    if (fighter.selectedSlot < 0 || fighter.selectedSlot >= 5)
        return nullptr;
    const ItemSlot& slot = fighter.slots[fighter.selectedSlot];
    return slot.kind == 1 ? catalog.findWeapon(slot.id) : nullptr;
}

} // namespace

glm::vec3 viewDirection(float yawDegrees, float pitchDegrees) {
    const float yaw = yawDegrees * kCameraDegrees;
    const float pitch = pitchDegrees * kCameraDegrees;
    return glm::vec3(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
}

void TavrokApp::updateCamera(float dt) {
    if (!match || match->fighters.empty())
        return;
    const int localIndex = std::clamp(match->localIndex, 0, static_cast<int>(match->fighters.size()) - 1);
    Fighter* viewed = &match->fighters[static_cast<size_t>(localIndex)];
    if (viewed->state == StateEliminated && match->spectateIndex >= 0 &&
        match->spectateIndex < static_cast<int>(match->fighters.size()) && match->spectateTime > 2.5f)
        viewed = &match->fighters[static_cast<size_t>(match->spectateIndex)];
    Fighter& f = *viewed;
    const bool isLocal = &f == &match->fighters[static_cast<size_t>(localIndex)];

    float fov = settings.fov;
    SpringArmInput request;
    request.sideOffset = 0.0f;
    request.fovRate = 0.0f;
    request.ignoreBody = -1;
    bool emoteView = false;
    bool scoped = false;
    const bool inCar = f.car >= 0 && f.car < static_cast<int>(match->cars.size());

    if (f.state == StateBus) {
        const float progress =
            std::clamp(match->busTime * match->busSpeed / std::max(match->busRouteLength, 1e-6f), 0.0f, 1.0f);
        request.pivot = match->busStart * (1.0f - progress) + match->busEnd * progress + glm::vec3(0.0f, 2.0f, 0.0f);
        request.length = 22.0f;
        setEmoteMusic(-1);
    } else if (inCar) {
        const Car& car = match->cars[static_cast<size_t>(f.car)];
        request.pivot = car.position + glm::vec3(0.0f, 2.1f, 0.0f);
        request.length = 7.2f;
        fov += car.boosting ? 12.0f : 4.0f;
        request.fovRate = 3.5f;
        request.ignoreBody = car.body;
    } else if (f.state == StateSkydive || f.state == StateGlide) {
        request.pivot = f.position + glm::vec3(0.0f, 1.8f, 0.0f);
        request.length = 5.5f;
        fov += 6.0f;
        setEmoteMusic(-1);
    } else {
        request.pivot = f.position + glm::vec3(0.0f, (f.crouching ? 1.15f : 1.62f) + f.meshOffsetY, 0.0f);
        if (f.aiming && f.state == StateOnFoot) {
            const WeaponDef* weapon = cameraWeaponOf(f, catalog);
            if (weapon) {
                fov /= std::max(weapon->aimZoom, 1e-3f);
                scoped = weapon->scoped;
            }
            request.length = scoped ? 0.0f : 1.55f;
            request.sideOffset = scoped ? 0.0f : 0.55f;
        } else {
            request.length = f.building ? 3.5f : 2.75f;
            if (!f.building && (f.sprinting || f.sliding))
                fov += 7.0f;
            request.sideOffset = 0.62f;
        }
        if (f.state == StateEliminated) {
            request.length = 6.0f;
            request.sideOffset = 0.62f;
            setEmoteMusic(-1);
        }
    }
    if (f.state == StateOnFoot) { // the car and on-foot cases
        if (f.emote >= 0) {
            emoteView = true;
            setEmoteMusic(isLocal ? f.emote : -1);
            orbitAngle = easeOrbitAngle(orbitAngle, kCameraPi, 3.2f, dt);
            request.pivot.y -= 0.25f;
            request.length = 3.4f;
            request.sideOffset = 0.0f;
        } else {
            setEmoteMusic(-1);
        }
    }
    if (!emoteView && orbitAngle != 0.0f) {
        orbitAngle = easeOrbitAngle(orbitAngle, 0.0f, 7.0f, dt);
        if (std::fabs(orbitAngle) < 0.002f)
            orbitAngle = 0.0f;
    }
    if (automated()) {
        if (auto orbit = automation::number("TAVROK_ORBIT")) {
            orbitAngle = *orbit * kCameraDegrees;
            request.length = 2.8f;
            request.sideOffset = 0.0f;
        }
    }
    if (!isLocal || automated()) {
        lookYaw = f.yaw - 180.0f;
        lookPitch = std::clamp(f.pitch, -60.0f, 40.0f);
    }
    if (automated() && f.state == StateBus)
        if (auto busYaw = automation::number("TAVROK_BUSYAW"))
            lookYaw = *busYaw;

    request.yaw = (autoYawOffset != 0.0f ? autoYawOffset : orbitAngle) * 57.29578f + lookYaw;
    request.pitch = lookPitch + 0.6f * f.kick;
    request.fovTarget = fov;

    if (isLocal && scoped != firstPerson) {
        firstPerson = scoped;
        if (auto* mesh = island.registry.try_get<SkeletalMeshComponent>(f.modelEntity))
            mesh->visible = !scoped;
    }

    cameraArm.update(request, world.physics.get(), dt, camera);

    if (shake > 0.0f) {
        const float a = randomRange(match->rng, -1.0f, 1.0f);
        const float b = randomRange(match->rng, -1.0f, 1.0f);
        const float c = randomRange(match->rng, -1.0f, 1.0f);
        camera.position += glm::vec3(c, b, a) * shake * 0.08f;
        shake = std::max(0.0f, shake - 3.0f * dt);
    }
    if (camera.position.y < 0.5f && match->groundHeight(camera.position.x, camera.position.z) < 0.0f)
        camera.position.y = 0.5f;

    camera.farPlane = 5000.0f;
    camera.orthographic = false;
    if (f.state == StateBus)
        camera.nearPlane = 2.0f;
    else if (f.state == StateSkydive || f.state == StateGlide)
        camera.nearPlane = std::clamp(0.03f * match->heightAboveGround(f, false), 0.05f, 2.0f);
    else
        camera.nearPlane = 0.05f;

    const glm::vec3 direction = viewDirection(camera.yaw, camera.pitch);
    match->viewPoint = camera.position;
    match->viewPointValid = 1;
    Fighter& local = match->fighters[static_cast<size_t>(localIndex)];
    local.viewPosition = camera.position;
    local.viewDirection = direction;
    local.viewValid = 1;

    if (automated()) {
        if (auto ortho = automation::number("TAVROK_ORTHO")) {
            camera.orthographic = true;
            camera.orthoHalfHeight = std::max(1.0f, *ortho);
            camera.position = f.position + glm::vec3(0.0f, 1.0f, 0.0f) - 150.0f * direction;
            camera.nearPlane = 1.0f;
            camera.farPlane = 3000.0f;
        }
    }
}

} // namespace tavrok
