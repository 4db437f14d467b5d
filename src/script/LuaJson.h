#pragma once
/// The gameplay tables' conversion between Lua values and JSON: component values, environment settings and
/// script definitions. Both directions are total: they never raise a Lua error and never throw; what cannot be
/// converted becomes null (or nil). Nesting is bounded (depth 17), a table met again inside itself becomes null,
/// and one conversion visits at most 1,000,000 tables.
///
/// Unlike the engine API's own conversion (`EngineLua::toJson`), only string keys make objects, an array ends at
/// the table's border, and an empty table is an array below depth 0. Any thread, on its own Lua state.

#include <nlohmann/json_fwd.hpp>

struct lua_State;

namespace LuaJson {

/// The Lua value at `index` (relative indices allowed) as JSON; `depth` is this value's nesting level.
nlohmann::json convert(lua_State* L, int index, int depth);
/// `convert` at depth 1.
nlohmann::json fromLua(lua_State* L, int index);
/// Pushes exactly one value (nil when the stack cannot grow).
void push(lua_State* L, const nlohmann::json& value);

} // namespace LuaJson
