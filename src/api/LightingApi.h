#pragma once
/// The Lua functions of render and light settings on the engine's "Actor" and "Engine" tables.
///
/// Main thread, on the script system's Lua state.

struct lua_State;

namespace EngineLua {

/// Adds the render and light settings functions to "Actor" and "Engine" (each only when that global is a table).
void registerLightingApi(lua_State* state);

} // namespace EngineLua
