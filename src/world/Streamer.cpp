// World-partition streaming. Cells are loaded as the level reads them; no level streams yet, so the streamer keeps
// only its focus and stays inactive.

#include "world/Streamer.h"

namespace World {

void Streamer::begin(Scene& scene, GameWorld& world) {
    (void)scene;
    (void)world;
    active_ = false;
}

void Streamer::tick(Scene& scene, GameWorld& world, const glm::vec3& focus, bool initial) {
    (void)scene;
    (void)world;
    (void)initial;
    lastFocus_ = focus;
}

void Streamer::stop(Scene& scene) {
    (void)scene;
    active_ = false;
}

} // namespace World
