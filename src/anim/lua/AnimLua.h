#pragma once
/// The animation methods of script actor handles: physics asset and root-motion mode, the root motion of the last
/// update, control-rig overrides, and motion matching's state, tags and input. `open` adds them to the global
/// "Actor" table while the script system opens a game's Lua state. Main thread, inside script calls.

#include "ecs/Entity.h"

struct lua_State;

namespace Anim::Lua {

/// Adds set_physics_asset, set_root_motion, root_motion, anim_control, anim_control_weight, anim_control_clear,
/// motion_match, set_motion_tags and set_motion_input to the global "Actor" table (nothing when it is not a table);
/// leaves the stack as it found it.
void open(lua_State* state);

/// The live actor of the handle at argument 1 of a running game; throws the script errors "the game is not running",
/// "this actor no longer exists" or the standard argument error. Only inside a guarded function.
entt::entity checkActor(lua_State* state);

} // namespace Anim::Lua
