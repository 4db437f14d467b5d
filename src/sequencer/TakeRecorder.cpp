// The take recorder.
//
// A take is sampled at a fixed rate, not once per frame: each step adds the frame time to the clock and samples when
// a whole interval has passed since the last sample, at most once per step; a step that falls behind leaves the next
// one due at once instead of sampling twice. The first step after begin samples at time 0 without moving the clock.
//
// Finishing turns the samples into linear keys and thins them: `reduceKeys` drops every key that the straight line
// between its neighbours reproduces within a tolerance, pass after pass until a pass drops nothing, so an actor that
// stood still ends with its first and last keys only (and a single scale key). Rotations are unwound first, so a yaw
// that crosses from 179 to -179 degrees keeps turning the short way (179, 181).
//
// The view camera is recorded as a quaternion that turns a cine camera's local +Z onto the view direction, and comes
// back as a cine camera actor with location, rotation and lens keys to which the new sequence cuts at time 0. An
// orthographic view is recorded with a 60 degree field of view; a field of view becomes a focal length on the cine
// camera's 20.25 mm high film back, within what 1 and 170 degrees give.

#include "sequencer/TakeRecorder.h"

#include "sequencer/SequenceTracks.h"

#include "render/renderer/Camera.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>

namespace Sequencer {

namespace {

constexpr float recorderDegreesToRadians = 0.017453292f;
constexpr float recorderRadiansToDegrees = 57.29578f;
constexpr float sampleNow = 100000000.0f; ///< `sinceSample` at or above this samples at once

/// The orientation of a view camera: local +Z along the view direction, local +Y towards its (rolled) up.
glm::quat viewOrientation(const Camera& camera) {
    const float yaw = camera.yaw * recorderDegreesToRadians;
    const float pitch = camera.pitch * recorderDegreesToRadians;
    const float roll = camera.roll * recorderDegreesToRadians;
    const glm::vec3 f =
        glm::normalize(glm::vec3(-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)));
    glm::vec3 u(std::sin(yaw) * std::sin(pitch), std::cos(pitch), std::cos(yaw) * std::sin(pitch));
    if (roll != 0.0f) {
        u = u * std::cos(roll) + glm::cross(f, u) * std::sin(roll);
    }
    u = glm::normalize(u);
    const glm::vec3 x = glm::normalize(glm::cross(u, f));
    const glm::vec3 y = glm::cross(f, x);
    return glm::quat_cast(glm::mat3(x, y, f)); // the largest of 4w²-1, 4x²-1, 4y²-1, 4z²-1 first; ties keep w, x, y
}

/// Euler angles in degrees (pitch, yaw, roll) of a quaternion; an angle whose atan2 arguments are both within the
/// float epsilon of 0 falls back (pitch 2·atan2(x, w), roll 0).
glm::vec3 eulerDegrees(const glm::quat& q) {
    const float epsilon = 1.1920929e-07f;
    const float pitchY = 2.0f * (q.y * q.z + q.w * q.x);
    const float pitchX = q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z;
    const float pitch = std::fabs(pitchX) <= epsilon && std::fabs(pitchY) <= epsilon ? 2.0f * std::atan2(q.x, q.w)
                                                                                     : std::atan2(pitchY, pitchX);
    const float yaw = std::asin(std::clamp(-2.0f * (q.x * q.z - q.w * q.y), -1.0f, 1.0f));
    const float rollY = 2.0f * (q.x * q.y + q.w * q.z);
    const float rollX = q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z;
    const float roll = std::fabs(rollX) <= epsilon && std::fabs(rollY) <= epsilon ? 0.0f : std::atan2(rollY, rollX);
    return glm::vec3(pitch, yaw, roll) * recorderRadiansToDegrees;
}

/// The focal length in millimetres that gives a vertical field of view in degrees.
float focalLengthFor(float fieldOfView) {
    if (!(fieldOfView >= 1.0f)) {
        return 1160.2101f;
    }
    if (fieldOfView > 170.0f) {
        return 0.88582325f;
    }
    return 10.125f / std::tan(fieldOfView * recorderDegreesToRadians * 0.5f);
}

void appendLinearKey(std::vector<Sequence::Key>& keys, float time, const glm::vec3& value) {
    keys.push_back({time, value, Sequence::Interpolation::Linear});
}

float rotationTolerance(float tolerance) {
    return std::max(0.05f, 50.0f * tolerance);
}

/// The uid a recorded actor's keys bind to: the actor itself, or a copy made from its snapshot; 0 when neither.
std::uint64_t bindRecordedActor(Scene& scene, const RecordedActor& recorded) {
    const entt::entity actor = scene.findByUid(recorded.uid);
    if (actor != entt::null && scene.registry.valid(actor)) {
        return recorded.uid;
    }
    if (recorded.snapshot.is_null()) {
        return 0;
    }
    const entt::entity copy = scene.entityFromJson(recorded.snapshot, false);
    if (copy == entt::null || !scene.registry.valid(copy)) {
        return 0;
    }
    scene.registry.remove<CharacterComponent>(copy);
    scene.registry.remove<ScriptComponent>(copy);
    scene.registry.remove<RigidBodyComponent>(copy);
    if (NameComponent* name = scene.registry.try_get<NameComponent>(copy)) {
        name->name = (recorded.name.empty() ? std::string("Actor") : recorded.name) + "_Take";
    }
    const IdComponent* id = scene.registry.try_get<IdComponent>(copy);
    return id != nullptr ? id->uid : 0;
}

void addActorTrack(SequenceComponent& sequence, std::uint64_t uid, const RecordedActor& recorded, float tolerance) {
    Sequence::Track& track = trackFor(sequence, uid);
    for (const TransformSample& sample : recorded.samples) {
        appendLinearKey(track.location, sample.time, sample.position);
        appendLinearKey(track.rotation, sample.time, sample.rotation);
        appendLinearKey(track.scale, sample.time, sample.scale);
    }
    unwindRotation(track.rotation);
    reduceKeys(track.location, tolerance);
    reduceKeys(track.rotation, rotationTolerance(tolerance));
    reduceKeys(track.scale, tolerance);
    if (track.scale.size() == 2 && track.scale[0].value == track.scale[1].value) {
        track.scale.pop_back();
    }
}

} // namespace

void TakeRecorder::reset() {
    actors.clear();
    cameraSamples.clear();
    recording = false;
    elapsed = 0.0f;
    sinceSample = 0.0f;
}

void TakeRecorder::begin(Scene& scene, const std::vector<entt::entity>& entities, bool recordCameraToo,
                         float samplesPerSecond) {
    reset();
    for (const entt::entity entity : entities) {
        if (entity == entt::null || !scene.registry.valid(entity) ||
            !scene.registry.all_of<IdComponent, TransformComponent>(entity)) {
            continue;
        }
        RecordedActor recorded;
        recorded.uid = scene.registry.get<IdComponent>(entity).uid;
        if (const NameComponent* name = scene.registry.try_get<NameComponent>(entity)) {
            recorded.name = name->name;
            // The scene writes only whole actors (uid, name and transform); one without a name keeps no snapshot
            // and cannot come back if it vanishes.
            recorded.snapshot = scene.writeEntity(entity);
        }
        actors.push_back(std::move(recorded));
    }
    recordCamera = recordCameraToo;
    rate = samplesPerSecond >= 1.0f ? std::min(samplesPerSecond, 240.0f) : 1.0f; // not a number gives 1
    recording = true;
    sinceSample = 1e9f;
}

std::size_t TakeRecorder::sampleCount() const {
    std::size_t count = cameraSamples.size();
    for (const RecordedActor& recorded : actors) {
        count += recorded.samples.size();
    }
    return count;
}

void TakeRecorder::sample(Scene& scene, const Camera& camera, float dt) {
    if (!recording) {
        return;
    }
    if (sinceSample >= sampleNow) {
        sinceSample = 0.0f;
    } else {
        sinceSample += dt;
        elapsed += dt;
        const float interval = 1.0f / rate;
        if (sinceSample < interval - 0.00001f) {
            return;
        }
        sinceSample = std::min(sinceSample - interval, interval);
    }
    for (RecordedActor& recorded : actors) {
        const entt::entity actor = scene.findByUid(recorded.uid);
        if (actor == entt::null || !scene.registry.valid(actor)) {
            continue;
        }
        if (const TransformComponent* transform = scene.registry.try_get<TransformComponent>(actor)) {
            recorded.samples.push_back({elapsed, transform->position, transform->rotation, transform->scale});
        }
    }
    if (recordCamera) {
        cameraSamples.push_back(
            {elapsed, camera.position, viewOrientation(camera), camera.orthographic ? 60.0f : camera.fov});
    }
}

entt::entity TakeRecorder::finish(Scene& scene, const std::string& name, float tolerance) {
    recording = false;
    if (!(elapsed > 0.0f) || (actors.empty() && cameraSamples.empty())) {
        return entt::null;
    }
    const entt::entity sequenceActor = scene.createEntity(name);
    scene.registry.emplace_or_replace<SequenceComponent>(sequenceActor).length = std::max(elapsed, 0.1f);

    for (const RecordedActor& recorded : actors) {
        if (recorded.samples.empty()) {
            continue;
        }
        const std::uint64_t uid = bindRecordedActor(scene, recorded);
        if (uid != 0) {
            // Fetched again: a copy made from a snapshot may have added a sequence to the scene.
            addActorTrack(scene.registry.get<SequenceComponent>(sequenceActor), uid, recorded, tolerance);
        }
    }
    if (cameraSamples.empty()) {
        return sequenceActor;
    }

    const entt::entity cameraActor = scene.createEntity(name + "_Camera");
    CineCameraComponent& lens = scene.registry.emplace_or_replace<CineCameraComponent>(cameraActor);
    lens.depthOfField = false;
    TransformComponent& transform = scene.registry.get<TransformComponent>(cameraActor);
    transform.position = cameraSamples.front().position;
    transform.rotation = eulerDegrees(cameraSamples.front().rotation);
    const std::uint64_t cameraUid = scene.registry.get<IdComponent>(cameraActor).uid;

    SequenceComponent& sequence = scene.registry.get<SequenceComponent>(sequenceActor);
    Sequence::Track& track = trackFor(sequence, cameraUid);
    for (const CameraSample& sample : cameraSamples) {
        appendLinearKey(track.location, sample.time, sample.position);
        appendLinearKey(track.rotation, sample.time, eulerDegrees(sample.rotation));
        appendLinearKey(track.lens, sample.time, glm::vec3(focalLengthFor(sample.fieldOfView), 2.8f, 0.0f));
    }
    unwindRotation(track.rotation);
    reduceKeys(track.location, tolerance);
    reduceKeys(track.rotation, rotationTolerance(tolerance));
    reduceKeys(track.lens, 0.05f);
    sequence.cuts.push_back({0.0f, cameraUid});
    scene.registry.get<CineCameraComponent>(cameraActor).focalLength = track.lens.front().value.x;
    return sequenceActor;
}

void reduceKeys(std::vector<Sequence::Key>& keys, float tolerance) {
    for (Sequence::Key& key : keys) {
        key.interpolation = Sequence::Interpolation::Linear;
    }
    std::vector<Sequence::Key> kept;
    bool removed = true;
    while (removed && keys.size() > 2) {
        // One pass over consecutive triples a, b, c: a dropped b leaves c as the next triple's start, a kept b is
        // the next start itself. Either way the start moves one place along the thinned list.
        removed = false;
        kept.clear();
        const std::size_t count = keys.size();
        std::size_t first = 0;
        while (first + 2 < count) {
            const Sequence::Key& a = keys[first];
            const Sequence::Key& b = keys[first + 1];
            const Sequence::Key& c = keys[first + 2];
            const float u = (b.time - a.time) / std::max(1e-6f, c.time - a.time);
            const glm::vec3 line = a.value * (1.0f - u) + c.value * u;
            kept.push_back(a);
            if (glm::length(line - b.value) <= tolerance) {
                removed = true;
                first += 2;
            } else {
                first += 1;
            }
        }
        kept.insert(kept.end(), keys.begin() + static_cast<std::ptrdiff_t>(first), keys.end());
        keys.swap(kept);
    }
}

} // namespace Sequencer
