#pragma once
/// Test helper: scenes of sequence actors, shots and keys, built in a line each.

#include "scene/CameraComponents.h"
#include "scene/Scene.h"

#include <cstdint>
#include <string>

namespace PlaybackTesting {

/// A sequence actor and its uid.
struct SequenceActor {
    entt::entity entity = entt::null;
    std::uint64_t uid = 0;
};

inline std::uint64_t uidOf(Scene& scene, entt::entity entity) {
    return scene.registry.get<IdComponent>(entity).uid;
}

inline SequenceActor addSequence(Scene& scene, const std::string& name, float length = 8.0f) {
    const entt::entity entity = scene.createEntity(name);
    scene.registry.emplace<SequenceComponent>(entity).length = length;
    return {entity, uidOf(scene, entity)};
}

inline SequenceComponent& sequenceOf(Scene& scene, const SequenceActor& actor) {
    return scene.registry.get<SequenceComponent>(actor.entity);
}

inline Sequencer::Shot makeShot(float start, float end, std::uint64_t sequence, float offset = 0.0f,
                                float timeScale = 1.0f, bool cameraShot = true) {
    Sequencer::Shot shot;
    shot.start = start;
    shot.end = end;
    shot.sequence = sequence;
    shot.offset = offset;
    shot.timeScale = timeScale;
    shot.shot = cameraShot;
    return shot;
}

inline Sequence::Key makeKey(float time, float x,
                             Sequence::Interpolation interpolation = Sequence::Interpolation::Linear) {
    return {time, glm::vec3(x, 0.0f, 0.0f), interpolation};
}

} // namespace PlaybackTesting
