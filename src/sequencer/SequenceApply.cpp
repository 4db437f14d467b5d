// Applying a sequence and the cine camera.
//
// `apply` is a pure function of the authored data and the time: it evaluates every key list of every track at t and
// writes the result into the bound actor's components, in track order (a later track overwrites what an earlier one
// wrote to the same actor), then applies the sequences of the shots in effect at t, after all of the sequence's own
// tracks so that they win over it. A list without keys leaves its part of the actor alone. Lens and light values are
// kept in their usable ranges (focal length at least 4 mm, aperture at least f/0.7, focus distance and intensity not
// negative). Nothing is restored here: handing actors back when a sequence stops is the playback's task.
//
// The active camera is chosen from the innermost camera shot first: a shot with the `shot` flag whose sequence
// selects a camera wins; otherwise the sequence's own cuts, in stored order, pick the last cut at or before t (with
// 0.0001 s of slack), or the first cut before the first one is due.
//
// A cine camera actor looks along its local +Z. Its view takes the actor's position, the yaw and pitch of that axis
// and the roll of the actor's up axis about it, and the vertical field of view of its focal length on a 20.25 mm high
// film back.

#include "sequencer/SequenceApply.h"
#include "sequencer/SequencePlayback.h"
#include "sequencer/SequenceTracks.h"

#include "render/renderer/Camera.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace Sequencer {

namespace {

constexpr float cineDegreesToRadians = 0.017453292f;
constexpr float cineRadiansToDegrees = 57.29578f;

/// Shot levels `apply` and `activeCamera` are inside on this thread, and nested sequences they entered in the
/// current outermost call.
thread_local int applyDepth = 0;
thread_local int applyVisits = 0;
thread_local int cameraDepth = 0;
thread_local int cameraVisits = 0;

void applyTrack(Scene& scene, const Sequence::Track& track, float t) {
    const entt::entity actor = scene.findByUid(track.actor);
    if (actor == entt::null || !scene.registry.valid(actor)) {
        return;
    }
    if (TransformComponent* transform = scene.registry.try_get<TransformComponent>(actor)) {
        if (!track.location.empty()) {
            transform->position = evaluate(track.location, t);
        }
        if (!track.rotation.empty()) {
            transform->rotation = evaluate(track.rotation, t);
        }
        if (!track.scale.empty()) {
            transform->scale = evaluate(track.scale, t);
        }
    }
    if (!track.lens.empty()) {
        if (CineCameraComponent* lens = scene.registry.try_get<CineCameraComponent>(actor)) {
            const glm::vec3 v = evaluate(track.lens, t);
            lens->focalLength = std::max(4.0f, v.x);
            lens->aperture = std::max(0.7f, v.y);
            lens->focusDistance = v.z < 0.0f ? 0.0f : v.z;
        }
    }
    if (!track.light.empty()) {
        const float x = evaluate(track.light, t).x;
        const float intensity = x < 0.0f ? 0.0f : x;
        if (PointLightComponent* light = scene.registry.try_get<PointLightComponent>(actor)) {
            light->intensity = intensity;
        }
        if (SpotLightComponent* light = scene.registry.try_get<SpotLightComponent>(actor)) {
            light->intensity = intensity;
        }
        if (RectLightComponent* light = scene.registry.try_get<RectLightComponent>(actor)) {
            light->intensity = intensity;
        }
    }
    for (const Sequence::PropertyTrack& property : track.properties) {
        if (!property.keys.empty()) {
            setProperty(scene, actor, property.path, evaluate(property.keys, t));
        }
    }
}

/// The quaternion of Euler angles in degrees (x pitch, y yaw, z roll), built from half angles.
glm::quat quaternionOf(const glm::vec3& degrees) {
    const glm::vec3 half = degrees * cineDegreesToRadians * 0.5f;
    const float cx = std::cos(half.x), sx = std::sin(half.x);
    const float cy = std::cos(half.y), sy = std::sin(half.y);
    const float cz = std::cos(half.z), sz = std::sin(half.z);
    glm::quat q;
    q.w = cx * cy * cz + sx * sy * sz;
    q.x = sx * cy * cz - cx * sy * sz;
    q.y = cx * sy * cz + sx * cy * sz;
    q.z = cx * cy * sz - sx * sy * cz;
    return q;
}

} // namespace

void DepthOfFieldBackup::save(const PostProcessComponent& post) {
    depthOfField = post.depthOfField;
    focalLength = post.focalLength;
    aperture = post.aperture;
    focalDistance = post.focalDistance;
    saved = true;
}

void DepthOfFieldBackup::restore(PostProcessComponent& post) {
    if (!saved) {
        return;
    }
    post.depthOfField = depthOfField;
    post.focalLength = focalLength;
    post.aperture = aperture;
    post.focalDistance = focalDistance;
    saved = false;
}

void apply(Scene& scene, SequenceComponent& sequence, float t) {
    if (applyDepth == 0) {
        applyVisits = 0; // an outermost call starts a fresh budget
    }
    for (const Sequence::Track& track : sequence.tracks) {
        applyTrack(scene, track, t);
    }
    if (applyDepth <= nestingLimit - 1) {
        ++applyDepth;
        for (const Shot& shot : sequence.shots) {
            if (!shotCovers(shot, t)) {
                continue;
            }
            SequenceComponent* child = shotSequence(scene, shot.sequence, sequence);
            if (child == nullptr || applyVisits >= shotVisitLimit) {
                continue;
            }
            ++applyVisits;
            apply(scene, *child, shotLocalTime(shot, t));
        }
        --applyDepth;
    }
    sequence.fadeAmount = fadeAt(scene, sequence, t);
}

entt::entity activeCamera(Scene& scene, const SequenceComponent& sequence, float t) {
    if (cameraDepth == 0) {
        cameraVisits = 0;
    }
    if (cameraDepth < nestingLimit) {
        const Shot* shot = activeShot(sequence, t, true);
        const SequenceComponent* child = shot != nullptr ? shotSequence(scene, shot->sequence, sequence) : nullptr;
        if (child != nullptr && cameraVisits < shotVisitLimit) {
            ++cameraVisits;
            ++cameraDepth;
            const entt::entity inner = activeCamera(scene, *child, shotLocalTime(*shot, t));
            --cameraDepth;
            if (inner != entt::null) {
                return inner;
            }
        }
    }
    if (sequence.cuts.empty()) {
        return entt::null;
    }
    const Sequence::Cut* inForce = nullptr;
    for (const Sequence::Cut& cut : sequence.cuts) {
        if (cut.time <= t + 0.0001f) {
            inForce = &cut;
        }
    }
    std::uint64_t uid = inForce != nullptr ? inForce->camera : 0;
    if (uid == 0) {
        uid = sequence.cuts.front().camera;
    }
    if (uid == 0) {
        return entt::null;
    }
    const entt::entity camera = scene.findByUid(uid);
    if (camera == entt::null || !scene.registry.valid(camera) || !scene.registry.all_of<CineCameraComponent>(camera)) {
        return entt::null;
    }
    return camera;
}

void cineCameraView(Scene& scene, entt::entity camera, Camera& view, PostProcessComponent* post) {
    const TransformComponent& transform = scene.registry.get<TransformComponent>(camera);
    const CineCameraComponent& lens = scene.registry.get<CineCameraComponent>(camera);

    view.position = transform.position;
    const glm::quat q = quaternionOf(transform.rotation);
    const glm::vec3 f = glm::normalize(q * glm::vec3(0.0f, 0.0f, 1.0f));
    const float pitch = std::asin(std::clamp(f.y, -1.0f, 1.0f));
    const float yaw = std::atan2(-f.x, -f.z);
    view.pitch = pitch * cineRadiansToDegrees;
    view.yaw = yaw * cineRadiansToDegrees;

    const glm::vec3 forward0(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch));
    const glm::vec3 right0(std::cos(yaw), 0.0f, -std::sin(yaw));
    const glm::vec3 up0 = glm::cross(right0, forward0);
    const glm::vec3 up = q * glm::vec3(0.0f, 1.0f, 0.0f);
    view.roll = std::atan2(glm::dot(glm::cross(up0, up), forward0), glm::dot(up0, up)) * cineRadiansToDegrees;

    view.fov = fieldOfView(lens.focalLength);
    view.nearPlane = 0.05f;
    view.farPlane = std::max(view.farPlane, 1500.0f);
    view.orthographic = false;
    view.offCenter = false;

    if (post != nullptr) {
        post->depthOfField = lens.depthOfField;
        post->focalDistance = lens.focusDistance;
        post->aperture = lens.aperture;
        post->focalLength = lens.focalLength;
    }
}

float fieldOfView(float focalLength) {
    if (focalLength < 1.0f) {
        return 168.7189f;
    }
    return 2.0f * std::atan(20.25f / (2.0f * focalLength)) * cineRadiansToDegrees;
}

entt::entity autoPlaySequence(Scene& scene) {
    auto sequences = scene.registry.view<SequenceComponent>();
    for (const entt::entity entity : sequences) {
        if (sequences.get<SequenceComponent>(entity).autoPlay) {
            return entity;
        }
    }
    return entt::null;
}

} // namespace Sequencer
