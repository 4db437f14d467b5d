#pragma once
/// Lua values as Schematic property values: the JSON form graph variables and class defaults are stored in
/// (vectors [x, y, z], colours [r, g, b, a], actors by name, arrays, maps as objects). Main thread of the state.

#include <nlohmann/json_fwd.hpp>

struct lua_State;

namespace Schematic {

/// The value at the index as a property value; never raises: what cannot be converted (a function, a table nested
/// nine deep, a cycle, more than 1,000,000 tables, a gone actor, an actor while no game runs) becomes null. The
/// stack is left as found.
nlohmann::json readValue(lua_State* L, int index, int depth);
/// Whether the table's field holds a number (its metatable taking part), and that number.
bool numberField(lua_State* L, int table, const char* name, double& value);

} // namespace Schematic
