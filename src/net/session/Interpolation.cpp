// Interpolation of remote actors.
//
// A client shows every replicated actor it does not simulate itself a fixed
// delay behind the server, blending between the two received samples around
// the render time. Past the newest sample the actor is carried forward along
// its velocity for at most `maxExtrapolation` seconds (never in a replay, where
// the render time is the playback time). After a gap of more than 2.5 sample
// intervals a hold sample is put in front of the new one, so the actor waits
// where it was and then moves within the last interval instead of gliding
// slowly across the whole gap.
//
// Characters are placed through their controller and drawn with their own yaw;
// other actors get the full rotation and, when they have a body, are made
// kinematic once and moved there (vehicles keep their body mode and get the
// velocity too).

#include "net/session/Session.h"

#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MovementComponents.h"

#include <algorithm>
#include <cmath>

namespace GameNet {

namespace {

constexpr float tiny = 1.1920929e-7f;

float yawOfRotation(const glm::quat& q) {
    return std::asin(std::clamp(-2.0f * (q.x * q.z - q.w * q.y), -1.0f, 1.0f)) * 57.29578f;
}

glm::quat slerpShorter(glm::quat a, glm::quat b, float alpha) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (dot < 0.0f) {
        b = -b;
        dot = -dot;
    }
    if (dot > 1.0f - tiny) {
        return a * (1.0f - alpha) + b * alpha;
    }
    const float theta = std::acos(dot);
    return (a * std::sin((1.0f - alpha) * theta) + b * std::sin(alpha * theta)) / std::sin(theta);
}

Sample blend(const Sample& a, const Sample& b, double t) {
    const float alpha = float(std::clamp((t - a.time) / (b.time - a.time), 0.0, 1.0));
    Sample s = alpha < 0.5f ? a : b;
    s.time = t;
    s.position = a.position + (b.position - a.position) * alpha;
    s.velocity = a.velocity + (b.velocity - a.velocity) * alpha;
    float d = std::fmod(b.yaw - a.yaw + 180.0f, 360.0f);
    if (d < 0.0f) {
        d += 360.0f;
    }
    s.yaw = a.yaw + (d - 180.0f) * alpha;
    s.rotation = slerpShorter(a.rotation, b.rotation, alpha);
    return s;
}

/// Euler degrees (pitch, yaw, roll) of a rotation.
glm::vec3 eulerDegrees(const glm::quat& q) {
    const float py = 2.0f * (q.y * q.z + q.w * q.x);
    const float px = q.w * q.w - q.x * q.x - q.y * q.y + q.z * q.z;
    const float pitch = (std::fabs(py) <= tiny && std::fabs(px) <= tiny) ? 2.0f * std::atan2(q.x, q.w) : std::atan2(py, px);
    const float ry = 2.0f * (q.x * q.y + q.w * q.z);
    const float rx = q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z;
    const float roll = (std::fabs(ry) <= tiny && std::fabs(rx) <= tiny) ? 0.0f : std::atan2(ry, rx);
    return glm::vec3(pitch * 57.29578f, yawOfRotation(q), roll * 57.29578f);
}

void applyCharacter(Driver& d, GameWorld& world, entt::registry& registry, entt::entity entity, const Sample& s) {
    auto& character = registry.get<CharacterComponent>(entity);
    auto& transform = registry.get<TransformComponent>(entity);
    character.networkDriven = true;
    character.velocity = glm::vec3(s.velocity.x, 0.0f, s.velocity.z);
    character.wasGrounded = character.onGround;
    character.onGround = (s.flags & 1) != 0;
    character.yaw = s.yaw;
    if (auto* movement = registry.try_get<CharacterMovementComponent>(entity)) {
        movement->unpackStance(s.flags);
    }
    transform.rotation = glm::vec3(0.0f, s.yaw, 0.0f);
    if (world.physics && character.controllerId >= 0) {
        world.physics->teleportCharacter(character.controllerId, s.position);
    }
    (void)d;
}

void applyBody(Driver& d, GameWorld& world, Scene& scene, entt::entity entity, RemoteActor& remote, const Sample& s) {
    auto& registry = scene.registry;
    registry.get<TransformComponent>(entity).rotation = eulerDegrees(s.rotation);
    const std::int32_t body = bodyOf(d, world, scene, entity);
    if (body < 0 || !world.physics) {
        return;
    }
    if (registry.all_of<VehicleComponent>(entity)) {
        world.physics->setBodyTransform(std::uint32_t(body), s.position, s.rotation);
        world.physics->setLinearVelocity(std::uint32_t(body), s.velocity);
        return;
    }
    if (!remote.kinematicSet) {
        world.physics->setKinematic(std::uint32_t(body), true);
        remote.kinematicSet = true;
    }
    world.physics->setBodyTransform(std::uint32_t(body), s.position, s.rotation);
}

} // namespace

Sample sampleOf(const ActorState& state, double time) {
    Sample s;
    s.time = time;
    for (int i = 0; i < 3; ++i) {
        s.position[i] = float(state.position[i]) * 0.0078125f;
        s.velocity[i] = float(state.velocity[i]) / 100.0f;
    }
    s.flags = state.flags;
    if (state.flags & 2) {
        s.yaw = state.yawDegrees();
    } else {
        s.rotation = state.orientation();
        s.yaw = yawOfRotation(s.rotation);
    }
    return s;
}

Sample sampleAt(const std::deque<Sample>& samples, double t, bool extrapolate, float maxExtrapolation) {
    if (samples.size() == 1) {
        return samples.front();
    }
    std::size_t a = 0;
    while (a + 1 < samples.size() && samples[a + 1].time <= t) {
        ++a;
    }
    const std::size_t b = std::min(a + 1, samples.size() - 1);
    const Sample& sa = samples[a];
    const Sample& sb = samples[b];
    if (sb.time > sa.time && t >= sa.time && t <= sb.time) {
        return blend(sa, sb, t);
    }
    if (t < samples.front().time) {
        return samples.front();
    }
    Sample s = samples.back();
    if (extrapolate) {
        const double k = std::min(std::max(t - s.time, 0.0), double(maxExtrapolation));
        s.position += s.velocity * float(k);
    }
    return s;
}

void pushSample(Driver& d, std::uint64_t uid, const ActorState& state, double time) {
    RemoteActor& remote = d.remoteActors[uid];
    const Sample sample = sampleOf(state, time);
    ++remote.received;
    if (!remote.samples.empty()) {
        const Sample& newest = remote.samples.back();
        if (!(time > newest.time)) {
            return;
        }
        const double interval = d.settings.snapshotRate < 1.0f ? 1.0 : 1.0 / double(d.settings.snapshotRate);
        if (time - newest.time > 2.5 * interval) {
            Sample hold = newest;
            hold.velocity = glm::vec3(0.0f);
            hold.time = time - interval;
            remote.samples.push_back(hold);
        }
    }
    remote.samples.push_back(sample);
    while (remote.samples.size() > 32) {
        remote.samples.pop_front();
    }
}

void interpolate(Driver& d, Scene& scene, GameWorld& world) {
    const bool replay = d.mode == Mode::Replay;
    const double t = replay ? d.replayTime : d.time + d.clockOffset - double(d.settings.interpolationDelay);
    for (auto& [uid, remote] : d.remoteActors) {
        if (remote.samples.empty() || (!replay && d.locallySimulated.count(uid) != 0)) {
            continue;
        }
        const entt::entity entity = scene.findByUid(uid);
        if (entity == entt::null || (!replay && entity == world.localPawn)) {
            continue;
        }
        const Sample s = sampleAt(remote.samples, t, !replay, d.settings.maxExtrapolation);
        auto* transform = scene.registry.try_get<TransformComponent>(entity);
        if (transform == nullptr) {
            continue;
        }
        transform->position = s.position;
        if (scene.registry.all_of<CharacterComponent>(entity)) {
            applyCharacter(d, world, scene.registry, entity, s);
        } else {
            applyBody(d, world, scene, entity, remote, s);
        }
    }
}

bool isRelevant(const Driver& d, std::uint64_t uid) {
    return d.remoteActors.count(uid) != 0 && d.removedActors.count(uid) == 0;
}

std::uint32_t sampleCount(const Driver& d, std::uint64_t uid) {
    const auto found = d.remoteActors.find(uid);
    return found != d.remoteActors.end() ? found->second.received : 0;
}

} // namespace GameNet
