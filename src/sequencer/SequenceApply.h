#pragma once
/// Turning a sequence into the state of a scene at one time, and its camera cuts into the view.
///
/// `apply` poses every actor the sequence's tracks bind (transform, cine camera lens, light intensity, property
/// tracks), then the sequences its active shots play, and stores the sequence's fade. `activeCamera` names the cine
/// camera actor the cuts select; `cineCameraView` turns such an actor into the renderer's `Camera` and hands its
/// depth-of-field settings to the level's post-process component. `autoPlaySequence` picks the sequence that starts
/// by itself when play begins.
///
/// Main thread only, like the scene these write. `apply` and `activeCamera` each keep a thread-local count of how
/// deep they are in a chain of shots (back at its entry value when they return): shots are followed nine sequences
/// deep at most and through 4,096 nested sequences per call at most.

#include "ecs/Entity.h"

class Scene;
struct Camera;
struct PostProcessComponent;
struct SequenceComponent;

namespace Sequencer {

/// A saved copy of the level's depth-of-field settings, held while a cine camera drives them.
struct DepthOfFieldBackup {
    bool saved = false; ///< a copy is held
    bool depthOfField = false;
    float focalLength = 0.0f; ///< millimetres
    float aperture = 0.0f; ///< f-number
    float focalDistance = 0.0f; ///< metres

    /// Copies the four settings and marks the copy held.
    void save(const PostProcessComponent& post);
    /// Writes a held copy back and clears `saved`; without a copy it does nothing.
    void restore(PostProcessComponent& post);
};

/// Poses the scene at time t (seconds) and stores the sequence's fade amount in its `fadeAmount`.
void apply(Scene& scene, SequenceComponent& sequence, float t);
/// The cine camera actor the cuts select at t, looking first into the active camera shot; `entt::null` when none.
entt::entity activeCamera(Scene& scene, const SequenceComponent& sequence, float t);
/// Writes the view of a cine camera actor, which must have a `TransformComponent` and a `CineCameraComponent`;
/// with `post`, hands it the camera's depth-of-field settings.
void cineCameraView(Scene& scene, entt::entity camera, Camera& view, PostProcessComponent* post = nullptr);
/// The vertical field of view in degrees of a focal length in millimetres, on a 20.25 mm high film back.
float fieldOfView(float focalLength);
/// The sequence actor that plays when the game world begins: the first in registry order with `autoPlay` set.
entt::entity autoPlaySequence(Scene& scene);

} // namespace Sequencer
