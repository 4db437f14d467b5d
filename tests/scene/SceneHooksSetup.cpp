// The scene tests read and write whole levels, lighting settings and world-partition keys included, as the program
// does once lighting and world partition have joined the scene's hooks at start-up.

#include "render/lighting/LightingLevel.h"
#include "scene/Scene.h"
#include "world/PartitionLevel.h"

namespace {

const bool hooksRegistered = [] {
    Lighting::registerSceneHooks(Scene::hooks());
    World::registerSceneHooks(Scene::hooks());
    return true;
}();

} // namespace
