#include "world/Decals.h"

#include "scene/SceneHooks.h"

#include <array>

namespace Decals {

namespace {
constexpr std::array<const char*, 6> kBuiltInDecals = {"Puddle", "Cracks", "Leaves", "Dirt", "Graffiti", "Arrow"};
} // namespace

int layerOf(const std::string& type) {
    for (std::size_t layer = 0; layer < kBuiltInDecals.size(); ++layer) {
        if (type == kBuiltInDecals[layer]) {
            return int(layer);
        }
    }
    return -1;
}

void registerSceneHooks(SceneHooks& hooks) {
    hooks.decalLayerOf = layerOf;
}

} // namespace Decals
