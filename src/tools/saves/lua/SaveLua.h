#pragma once
/// The "Save" table of scripts: Lua tables kept in named save slots (write, read, exists, delete, list) through
/// the save slots of `SaveGame`. Tables travel as JSON through the engine API's conversion. Main thread.

struct lua_State;

namespace SaveLua {

/// Adds the functions to the global "Save" (nothing when it is not a table).
void registerApi(lua_State* L);
/// Fills the engine API's "Save" slot.
void registerScriptHooks();

} // namespace SaveLua
