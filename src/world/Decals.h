#pragma once
/// The built-in decals: their names and the layer each takes in the decal atlas. The atlas itself (its textures
/// and drawing) comes with the landscape renderer; the names are fixed now, and the scene checks a decal's type
/// against them through its `decalLayerOf` hook when it reads a level. Any thread.

#include <string>

struct SceneHooks;

namespace Decals {

/// The atlas layer of a built-in decal type: 0 "Puddle", 1 "Cracks", 2 "Leaves", 3 "Dirt", 4 "Graffiti",
/// 5 "Arrow", compared exactly (letter case included); -1 for any other text.
int layerOf(const std::string& type);

/// Puts `layerOf` into the scene's hooks. Start-up, before any level is read.
void registerSceneHooks(SceneHooks& hooks);

} // namespace Decals
