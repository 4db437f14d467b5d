#pragma once
/// World-partition streaming of a level in play: brings the cells around a focus point in and takes far ones out.
/// The game world constructs one and begins, ticks and stops it with each play. Levels stream only while their
/// partition is enabled and a streaming runtime serves them; until then the streamer stays inactive and every
/// actor of the level is loaded as it was read. Main thread.

#include <glm/vec3.hpp>

class GameWorld;
class Scene;

namespace World {

class Streamer {
public:
    /// Starts streaming for a play of the scene.
    void begin(Scene& scene, GameWorld& world);
    /// One streaming update around the focus; `initial` loads what is in range at once.
    void tick(Scene& scene, GameWorld& world, const glm::vec3& focus, bool initial);
    /// Ends streaming for the scene.
    void stop(Scene& scene);
    /// Whether the level streams.
    bool isActive() const { return active_; }

private:
    bool active_ = false;
    glm::vec3 lastFocus_{0.0f};
};

} // namespace World
