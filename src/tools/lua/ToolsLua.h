#pragma once
/// The tools' script tables and their place in the program: the table `Assets` of the asset registry and the actor
/// tools' functions on `Actor` and `Engine`, and the start-up call that hands them, with the actor tools' scene and
/// play hooks, to the subsystems below. Main thread; the functions run inside the script system's Lua calls.

struct lua_State;
class GameWorld;
class Scene;

namespace AssetRegistry {

/// Installs the table `Assets` (the same table also as `assets`) with its nine read-only functions.
void openLua(lua_State* state);

} // namespace AssetRegistry

namespace ActorTools {

/// Adds attach_to_actor, detach_from_actor, parent and children to `Actor`, and sphere_cast, box_overlap,
/// layer_mask, pointer, screen_ray and pick to `Engine` (each only when that global is a table), bound to the scene
/// and world of the play; then the `Data` table of data tables.
void registerScript(lua_State* state, Scene* scene, GameWorld* world);

} // namespace ActorTools

namespace ToolsLua {

/// Fills the script system's slots for `Assets` and the actor functions, the game world's attachment placement and
/// the scene's actor-tools hooks. Start-up, before any scene or play begins.
void registerHooks();

} // namespace ToolsLua
