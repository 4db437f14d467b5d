#pragma once
/// The script table `Landscape` of a level's Lua state: the ground height and paint weights under a point, the edit
/// layers' names, the texture-colour setting of a paint layer (read, and set on every landscape at once), and
/// whether the level's landscape is streamed and how many of its pieces are loaded. The functions are C closures
/// holding the scene; the scene must outlive the state. Main thread, with the scene.

struct lua_State;
class Scene;
struct LandscapeComponent;

namespace Landscape {

/// Creates the global table `Landscape` for the scene (null: every function answers as for a scene without
/// landscapes). Called by the script system once per state.
void registerScript(lua_State* state, Scene* scene);

/// Puts `registerScript` into the script system's table of libraries. Start-up.
void registerScriptHooks();

/// The weight 0..1 of paint layer 0..7 at a landscape-local point: bilinear between the four samples around it;
/// 0 for another layer or without that layer's weights.
float weightAt(const LandscapeComponent& landscape, float x, float z, int layer);

} // namespace Landscape
