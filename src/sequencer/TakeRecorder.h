#pragma once
/// The take recorder: captures the motion of chosen actors, and optionally of the view camera, while the world runs,
/// and turns the capture (a take) into a new level sequence.
///
/// Its owner drives it in three steps: `begin` with the actors to record, whether to record the camera and the
/// sample rate; `sample` once per frame; `finish`, which makes a sequence actor with one track per recorded actor
/// (and a cine camera actor the sequence cuts to when the camera was recorded). An actor that no longer exists at
/// finish comes back as a copy made from the snapshot taken at begin, named with "_Take".
///
/// The recorder owns its lists by value and refers to actors only by uid. Main thread only; no locks.

#include "ecs/Entity.h"
#include "scene/CameraComponents.h"

#include <nlohmann/json.hpp>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class Scene;
struct Camera;

namespace Sequencer {

/// One sample of an actor's transform.
struct TransformSample {
    float time = 0.0f; ///< seconds of the take when taken
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f}; ///< Euler degrees, as in `TransformComponent`
    glm::vec3 scale{1.0f};
};

/// One sample of the view camera.
struct CameraSample {
    float time = 0.0f; ///< seconds of the take when taken
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f}; ///< turns local +Z onto the view direction, +Y towards its up
    float fieldOfView = 60.0f; ///< vertical, degrees
};

/// One actor of a take.
struct RecordedActor {
    std::uint64_t uid = 0; ///< the actor's uid at begin
    std::string name; ///< its name at begin; empty when it had none
    std::vector<TransformSample> samples;
    nlohmann::json snapshot; ///< the actor's entity object at begin; null when none (an actor without a name)
};

struct TakeRecorder {
    std::vector<RecordedActor> actors; ///< in the order given at begin
    std::vector<CameraSample> cameraSamples;
    bool recording = false; ///< between begin and finish
    bool recordCamera = false;
    float elapsed = 0.0f; ///< seconds recorded so far
    float rate = 30.0f; ///< samples per second, 1..240 once begun
    float sinceSample = 0.0f; ///< seconds since the last sample; begin leaves 1e9 so that the next step samples

    /// Empties both lists and stops; `recordCamera` and `rate` keep their values.
    void reset();
    /// Starts a take of the given actors (those valid with an `IdComponent` and a `TransformComponent`), discarding
    /// any take in progress. The rate is clamped to 1..240.
    void begin(Scene& scene, const std::vector<entt::entity>& entities, bool recordCamera, float rate);
    /// Camera samples plus the samples of every recorded actor.
    std::size_t sampleCount() const;
    /// One frame of dt seconds: samples when one is due (at most one per call). Does nothing when not recording.
    void sample(Scene& scene, const Camera& camera, float dt);
    /// Stops and makes the take's sequence actor under `name`; keys within `tolerance` (position units) of the
    /// straight line between their neighbours are dropped. `entt::null` when nothing was recorded. The lists stay,
    /// so finishing twice makes two sequences of one take. A snapshot that cannot be read throws the scene's error.
    entt::entity finish(Scene& scene, const std::string& name, float tolerance);
};

/// Makes every key linear and removes, pass after pass, the keys that the straight line between their neighbours
/// reproduces within `tolerance` (Euclidean distance of the values). The first and last keys always stay.
void reduceKeys(std::vector<Sequence::Key>& keys, float tolerance);

} // namespace Sequencer
