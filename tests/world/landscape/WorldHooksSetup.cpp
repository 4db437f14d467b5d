// The landscape tests read and write whole actors, landscapes and edit layers included, as the program does once
// world partition and the landscape code have joined the scene's hooks at start-up.

#include "scene/Scene.h"
#include "world/PartitionLevel.h"

namespace {

const bool hooksRegistered = [] {
    World::registerSceneHooks(Scene::hooks());
    return true;
}();

} // namespace
