#pragma once
/// The global Lua table "Data": read access for game scripts and graph code to data tables by file path
/// (`Data.rows`, `Data.get`, `Data.row`, `Data.find`). Each call finds its table through the data-table cache, so a
/// script always sees what the file holds now; nothing here writes a table.
///
/// Main thread, on the script system's Lua state (the cache has no lock).

#include <nlohmann/json_fwd.hpp>

struct lua_State;

namespace DataTables {

/// Sets the global "Data" (replacing any global of that name) to a new table of the four functions. The last
/// step of the engine API's registration.
void registerLua(lua_State* state);

/// Pushes a table value as Lua sees it: a boolean, an integer (an unsigned number taken as 64 signed bits), a
/// float, a string, a sequence of converted elements for an array; nil for null, an object, or when the stack
/// cannot grow.
void pushValue(lua_State* state, const nlohmann::json& value);

} // namespace DataTables
