// Editing key lists and recording an actor's state as keys.
//
// Key lists stay in ascending time: `setKey` (with `trackFor`, beside the track model in the scene's component
// header, since the scene's demo level builds its sequence with them) replaces a key closer than a millisecond or
// appends and sorts. Rotation curves are Euler angles, which interpolate the long way round when a key crosses
// the +-180 seam; `unwindRotation` moves each key by whole turns so that it lies within half a turn of the key
// before it. The number of turns is worked out at once, in double precision: a loop of 360-degree steps would
// never end for an angle so large that 360 is below half its float step.
//
// Recording reads the actor's present values (transform, lens, light intensity, or any path of the property table)
// and sets cubic keys at the given time in the actor's track, made when it is missing.

#include "sequencer/SequenceTracks.h"

#include "scene/LightComponents.h"

#include <cmath>

namespace Sequencer {
namespace {

/// `angle` moved by whole turns so that it lies within [previous - 180, previous + 180]; an angle or a previous
/// key that is not finite gives 0.
float unwoundAngle(float previous, float angle) {
    const double d = double(angle) - double(previous);
    if (!std::isfinite(d)) {
        return 0.0f;
    }
    // fmod is exact: the remainder r = d - 360 k for a whole k, in (-360, 360). Moving it into [-180, 180] takes
    // at most one more turn, so no count of single steps is ever needed, however large the angle.
    double r = std::fmod(d, 360.0);
    if (r > 180.0) {
        r -= 360.0;
    } else if (r < -180.0) {
        r += 360.0;
    }
    return float(double(previous) + r);
}

} // namespace

bool removeKey(std::vector<Sequence::Key>& keys, float time, float tolerance) {
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (std::fabs(it->time - time) <= tolerance) {
            keys.erase(it);
            return true;
        }
    }
    return false;
}

void unwindRotation(std::vector<Sequence::Key>& keys) {
    for (std::size_t i = 1; i < keys.size(); ++i) {
        for (int c = 0; c < 3; ++c) {
            keys[i].value[c] = unwoundAngle(keys[i - 1].value[c], keys[i].value[c]);
        }
    }
}

void recordTransform(Scene& scene, SequenceComponent& sequence, entt::entity entity, float time) {
    entt::registry& registry = scene.registry;
    if (!registry.valid(entity)) {
        return;
    }
    const IdComponent* id = registry.try_get<IdComponent>(entity);
    const TransformComponent* transform = registry.try_get<TransformComponent>(entity);
    if (!id || !transform) {
        return;
    }
    Sequence::Track& track = trackFor(sequence, id->uid);
    setKey(track.location, time, transform->position);
    setKey(track.rotation, time, transform->rotation);
    unwindRotation(track.rotation);
    setKey(track.scale, time, transform->scale);
    if (const auto* cine = registry.try_get<CineCameraComponent>(entity)) {
        setKey(track.lens, time, glm::vec3(cine->focalLength, cine->aperture, cine->focusDistance));
    }
    const float* intensity = nullptr;
    if (const auto* rect = registry.try_get<RectLightComponent>(entity)) {
        intensity = &rect->intensity;
    } else if (const auto* spot = registry.try_get<SpotLightComponent>(entity)) {
        intensity = &spot->intensity;
    } else if (const auto* point = registry.try_get<PointLightComponent>(entity)) {
        intensity = &point->intensity;
    }
    if (intensity) {
        setKey(track.light, time, glm::vec3(*intensity, 0.0f, 0.0f));
    }
}

bool recordProperty(Scene& scene, SequenceComponent& sequence, entt::entity entity, std::string_view path, float time) {
    if (!scene.registry.valid(entity)) {
        return false;
    }
    const IdComponent* id = scene.registry.try_get<IdComponent>(entity);
    glm::vec3 value(0.0f);
    if (!id || !getProperty(scene, entity, path, value)) {
        return false;
    }
    Sequence::Track& track = trackFor(sequence, id->uid);
    Sequence::PropertyTrack* property = nullptr;
    for (Sequence::PropertyTrack& candidate : track.properties) {
        if (candidate.path == path) {
            property = &candidate;
            break;
        }
    }
    if (!property) {
        property = &track.properties.emplace_back();
        property->path = std::string(path);
    }
    setKey(property->keys, time, value);
    return true;
}

} // namespace Sequencer
