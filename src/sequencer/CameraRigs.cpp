// Camera rigs: rails and cranes that carry a mounted actor.
//
// A rail is a uniform Catmull-Rom spline through its control points (in the rig actor's local space, the missing
// outer neighbours mirrored through the end points). It is sampled afresh on every evaluation into a polyline of
// 16 samples per segment with running arc lengths, so a position along it is a fraction of its length rather than
// of its parameter, and edited points take effect at once. The mount point goes through the rig actor's full
// model matrix (its scale included); the tangent only through its rotation. A crane ignores the rig actor's
// pitch, roll and scale: its arm turns by the rig's yaw plus its own, rises by its pitch, and reaches `armLength`
// metres (never less than 0).
//
// `updateCameraRigs` places mounted actors once a frame: rails first, then cranes, each storage from its last
// component to its first, so of two rigs carrying one actor the last handled wins. A rig whose mounted actor is
// missing, is the rig itself or has no transform is skipped without a word and tried again next frame. Only
// position and (when the rig says so) rotation are written; scale never.
//
// The entity-object keys "cameraRigRail" and "cameraRigCrane" are written whole. Reading a key that holds an
// object gives the actor a fresh component (defaults for missing fields, nothing clamped); numbers accept
// booleans, the mounted actor's uid only numbers.

#include "sequencer/CameraRigs.h"

#include "scene/CameraComponents.h"
#include "scene/JsonValues.h"

#include <nlohmann/json.hpp>

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

using nlohmann::json;
using SceneJson::member;

namespace Sequencer {
namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr int kSamplesPerSegment = 16;
constexpr float kTinyLength = 0.000001f;
const glm::vec3 kForward(0.0f, 0.0f, 1.0f);

/// The rotation of Euler degrees (x pitch, y yaw, z roll), as `TransformComponent::matrix` builds it.
glm::quat eulerRotation(const glm::vec3& degrees) {
    const glm::vec3 half = degrees * (kDegreesToRadians * 0.5f);
    const float cx = std::cos(half.x), sx = std::sin(half.x);
    const float cy = std::cos(half.y), sy = std::sin(half.y);
    const float cz = std::cos(half.z), sz = std::sin(half.z);
    return glm::quat(cx * cy * cz + sx * sy * sz, sx * cy * cz - cx * sy * sz, cx * sy * cz + sx * cy * sz,
                     cx * cy * sz - sx * sy * cz);
}

glm::vec3 catmullRom(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, const glm::vec3& p3, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
}

bool railMount(const TransformComponent& transform, const CameraRigRailComponent& rail, RigMount& mount) {
    glm::vec3 tangent = kForward;
    const glm::vec3 local = railPoint(rail, rail.position, &tangent);
    mount.position = glm::vec3(transform.matrix() * glm::vec4(local, 1.0f));
    glm::vec3 d = eulerRotation(transform.rotation) * tangent;
    const float length = glm::length(d);
    d = length > 0.0f ? d / length : kForward;
    mount.rotation = glm::vec3(-std::asin(std::clamp(d.y, -1.0f, 1.0f)) * kRadiansToDegrees - rail.mountPitch,
                               std::atan2(d.x, d.z) * kRadiansToDegrees + rail.mountYaw, 0.0f);
    mount.applyRotation = rail.lockOrientation;
    return true;
}

bool craneMount(const TransformComponent& transform, const CameraRigCraneComponent& crane, RigMount& mount) {
    const float yaw = transform.rotation.y + crane.yaw;
    const float pitch = crane.pitch;
    const float arm = crane.armLength < 0.0f ? 0.0f : crane.armLength;
    const float yawRadians = yaw * kDegreesToRadians;
    const float pitchRadians = pitch * kDegreesToRadians;
    mount.position =
        transform.position + arm * glm::vec3(std::sin(yawRadians) * std::cos(pitchRadians), std::sin(pitchRadians),
                                             std::cos(yawRadians) * std::cos(pitchRadians));
    mount.rotation = glm::vec3((crane.lockMountPitch ? 0.0f : -pitch) - crane.mountPitch,
                               (crane.lockMountYaw ? transform.rotation.y : yaw) + crane.mountYaw, 0.0f);
    mount.applyRotation = true;
    return true;
}

/// Moves the actor `uid` to the mount of `rig`, unless it is missing, the rig itself or has no transform.
void placeMounted(Scene& scene, entt::entity rig, std::uint64_t uid) {
    if (uid == 0) {
        return;
    }
    const entt::entity mounted = scene.findByUid(uid);
    if (mounted == entt::null || mounted == rig) {
        return;
    }
    TransformComponent* transform = scene.registry.try_get<TransformComponent>(mounted);
    RigMount mount;
    if (!transform || !rigMount(scene, rig, mount)) {
        return;
    }
    transform->position = mount.position;
    if (mount.applyRotation) {
        transform->rotation = mount.rotation;
    }
}

void readMountedUid(const json& object, const char* key, std::uint64_t& field) {
    const json* value = member(object, key);
    if (value && !value->is_null()) {
        field = SceneJson::toUint64(*value);
    }
}

CameraRigRailComponent readRail(const json& o) {
    CameraRigRailComponent rail;
    if (const json* points = member(o, "points"); points && points->is_array()) {
        rail.points.clear();
        for (const json& point : *points) {
            if (point.is_array() && point.size() == 3) {
                rail.points.emplace_back(point[0].get<float>(), point[1].get<float>(), point[2].get<float>());
            }
        }
    }
    Scene::readFloat(o, "position", rail.position);
    Scene::readBool(o, "lockOrientation", rail.lockOrientation);
    Scene::readFloat(o, "mountPitch", rail.mountPitch);
    Scene::readFloat(o, "mountYaw", rail.mountYaw);
    readMountedUid(o, "camera", rail.camera);
    return rail;
}

CameraRigCraneComponent readCrane(const json& o) {
    CameraRigCraneComponent crane;
    Scene::readFloat(o, "pitch", crane.pitch);
    Scene::readFloat(o, "yaw", crane.yaw);
    Scene::readFloat(o, "armLength", crane.armLength);
    Scene::readBool(o, "lockMountPitch", crane.lockMountPitch);
    Scene::readBool(o, "lockMountYaw", crane.lockMountYaw);
    Scene::readFloat(o, "mountPitch", crane.mountPitch);
    Scene::readFloat(o, "mountYaw", crane.mountYaw);
    readMountedUid(o, "camera", crane.camera);
    return crane;
}

json railJson(const CameraRigRailComponent& rail) {
    json points(json::value_t::array);
    for (const glm::vec3& point : rail.points) {
        points.push_back(json::array({double(point.x), double(point.y), double(point.z)}));
    }
    return json{{"points", std::move(points)},
                {"position", double(rail.position)},
                {"lockOrientation", rail.lockOrientation},
                {"mountPitch", double(rail.mountPitch)},
                {"mountYaw", double(rail.mountYaw)},
                {"camera", rail.camera}};
}

json craneJson(const CameraRigCraneComponent& crane) {
    return json{{"pitch", double(crane.pitch)},         {"yaw", double(crane.yaw)},
                {"armLength", double(crane.armLength)}, {"lockMountPitch", crane.lockMountPitch},
                {"lockMountYaw", crane.lockMountYaw},   {"mountPitch", double(crane.mountPitch)},
                {"mountYaw", double(crane.mountYaw)},   {"camera", crane.camera}};
}

} // namespace

glm::vec3 railPoint(const CameraRigRailComponent& rail, float position, glm::vec3* tangent) {
    const std::vector<glm::vec3>& p = rail.points;
    if (tangent) {
        *tangent = kForward;
    }
    if (p.empty()) {
        return glm::vec3(0.0f);
    }
    if (p.size() == 1) {
        return p[0];
    }
    const std::size_t n = p.size();
    std::vector<glm::vec3> samples;
    std::vector<float> lengths;
    samples.reserve(1 + kSamplesPerSegment * (n - 1));
    lengths.reserve(samples.capacity());
    samples.push_back(p[0]);
    lengths.push_back(0.0f);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const glm::vec3 before = i == 0 ? 2.0f * p[0] - p[1] : p[i - 1];
        const glm::vec3 after = i + 2 < n ? p[i + 2] : 2.0f * p[n - 1] - p[n - 2];
        for (int k = 1; k <= kSamplesPerSegment; ++k) {
            const glm::vec3 sample = catmullRom(before, p[i], p[i + 1], after, float(k) / float(kSamplesPerSegment));
            lengths.push_back(lengths.back() + glm::length(sample - samples.back()));
            samples.push_back(sample);
        }
    }
    // A position above 1, or not a number, takes the whole length.
    const float u = position >= 0.0f ? (position <= 1.0f ? position : 1.0f) : (position < 0.0f ? 0.0f : 1.0f);
    const float target = lengths.back() * u;
    std::size_t j = 1;
    while (j + 1 < samples.size() && lengths[j] < target) {
        ++j;
    }
    const float f =
        std::clamp((target - lengths[j - 1]) / std::max(lengths[j] - lengths[j - 1], kTinyLength), 0.0f, 1.0f);
    const glm::vec3 a = samples[j - 1];
    const glm::vec3 b = samples[j];
    if (tangent) {
        const float step = glm::length(b - a);
        *tangent = step > kTinyLength ? (b - a) / step : kForward;
    }
    return a + (b - a) * f;
}

bool rigMount(Scene& scene, entt::entity rig, RigMount& mount) {
    if (!scene.registry.valid(rig)) {
        return false;
    }
    const TransformComponent* transform = scene.registry.try_get<TransformComponent>(rig);
    if (!transform) {
        return false;
    }
    if (const auto* rail = scene.registry.try_get<CameraRigRailComponent>(rig)) {
        return railMount(*transform, *rail, mount);
    }
    if (const auto* crane = scene.registry.try_get<CameraRigCraneComponent>(rig)) {
        return craneMount(*transform, *crane, mount);
    }
    return false;
}

bool rigMountRotation(Scene& scene, entt::entity rig, glm::vec3& position, glm::quat& rotation, bool& applyRotation) {
    RigMount mount;
    if (!rigMount(scene, rig, mount)) {
        return false;
    }
    position = mount.position;
    rotation = eulerRotation(glm::vec3(mount.rotation.x, mount.rotation.y, 0.0f));
    applyRotation = mount.applyRotation;
    return true;
}

void updateCameraRigs(Scene& scene) {
    // Views walk their storage from the last component to the first.
    for (const entt::entity rig : scene.registry.view<CameraRigRailComponent>()) {
        placeMounted(scene, rig, scene.registry.get<CameraRigRailComponent>(rig).camera);
    }
    for (const entt::entity rig : scene.registry.view<CameraRigCraneComponent>()) {
        placeMounted(scene, rig, scene.registry.get<CameraRigCraneComponent>(rig).camera);
    }
}

void writeRigJson(Scene& scene, entt::entity entity, json& object) {
    if (const auto* rail = scene.registry.try_get<CameraRigRailComponent>(entity)) {
        object["cameraRigRail"] = railJson(*rail);
    }
    if (const auto* crane = scene.registry.try_get<CameraRigCraneComponent>(entity)) {
        object["cameraRigCrane"] = craneJson(*crane);
    }
}

void readRigJson(Scene& scene, entt::entity entity, const json& object) {
    if (const json* value = member(object, "cameraRigRail"); value && value->is_object()) {
        scene.registry.emplace_or_replace<CameraRigRailComponent>(entity, readRail(*value));
    }
    if (const json* value = member(object, "cameraRigCrane"); value && value->is_object()) {
        scene.registry.emplace_or_replace<CameraRigCraneComponent>(entity, readCrane(*value));
    }
}

void copyRigs(Scene& scene, entt::entity source, entt::entity target) {
    if (const auto* rail = scene.registry.try_get<CameraRigRailComponent>(source)) {
        const CameraRigRailComponent copy = *rail; // the storage may move while the target gets its component
        scene.registry.emplace_or_replace<CameraRigRailComponent>(target, copy);
    }
    if (const auto* crane = scene.registry.try_get<CameraRigCraneComponent>(source)) {
        const CameraRigCraneComponent copy = *crane;
        scene.registry.emplace_or_replace<CameraRigCraneComponent>(target, copy);
    }
}

} // namespace Sequencer
