// The script table "Data".
//
// Every function takes all the arguments it can before it looks anything up (the value that `Data.find` seeks is
// the one exception: it is looked at only once the column exists, so a call naming a column the table lacks gives
// nil whatever follows), then finds the table through the cache by the path the script gave. A table that cannot
// be had (no such file, a file that does not read, or a path outside the places scripts may read) raises
// "Data: no data table <path>"; a missing row or column is nil, never an error. The table pointer is used within
// the call and dropped: the next lookup may replace it.
//
// The functions run through `EngineLua::guarded`: errors are thrown as `EngineLua::ScriptError` and raised in Lua
// only after every C++ object of the call is gone.

#include "api/datatable/DataApi.h"

#include "assets/datatable/DataTables.h"
#include "script/EngineLua.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

namespace {

using EngineLua::checkText;

const DataTable& tableNamed(const std::string& path) {
    const DataTable* table = DataTables::findInside(path);
    if (table == nullptr) {
        throw EngineLua::ScriptError("Data: no data table " + path);
    }
    return *table;
}

/// Arguments 1 (the table's path) and 2 (a row or column name) of `function`, both taken before the table is looked
/// up, and the table.
std::pair<const DataTable*, std::string> tableAndName(lua_State* state, const char* function) {
    const std::string path = checkText(state, 1, function);
    std::string name = checkText(state, 2, function);
    return {&tableNamed(path), std::move(name)};
}

void pushText(lua_State* state, const std::string& text) {
    lua_pushlstring(state, text.data(), text.size());
}

int returnNil(lua_State* state) {
    lua_pushnil(state);
    return 1;
}

/// Data.rows(table): the row names in file order.
int dataRows(lua_State* state) {
    const std::string path = checkText(state, 1, "rows");
    const DataTable& table = tableNamed(path);
    const std::vector<std::string>& names = table.rowNames();
    lua_createtable(state, static_cast<int>(names.size()), 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        pushText(state, names[i]);
        lua_rawseti(state, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
}

/// Data.get(table, row, column): the value, the column default when the row leaves it out, nil when the row or
/// column does not exist.
int dataGet(lua_State* state) {
    const std::string path = checkText(state, 1, "get");
    const std::string row = checkText(state, 2, "get");
    const std::string column = checkText(state, 3, "get");
    const DataTable& table = tableNamed(path);
    const int rowAt = table.rowIndex(row);
    const int columnAt = rowAt < 0 ? -1 : table.columnIndex(column);
    if (columnAt < 0) {
        return returnNil(state);
    }
    DataTables::pushValue(state, table.cell(rowAt, columnAt));
    return 1;
}

/// Data.row(table, row): every column's value by column name, and "name"; nil when there is no such row.
int dataRow(lua_State* state) {
    const auto [table, name] = tableAndName(state, "row");
    const int rowAt = table->rowIndex(name);
    if (rowAt < 0) {
        return returnNil(state);
    }
    const std::vector<DataTable::Column>& columns = table->columns();
    lua_createtable(state, 0, static_cast<int>(columns.size()) + 1);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        pushText(state, columns[i].name);
        DataTables::pushValue(state, table->cell(rowAt, static_cast<int>(i)));
        lua_rawset(state, -3); // a nil value leaves no field
    }
    lua_pushliteral(state, "name");
    pushText(state, name);
    lua_rawset(state, -3);
    return 1;
}

/// The value `Data.find` seeks, from its third argument.
nlohmann::json soughtValue(lua_State* state) {
    switch (lua_type(state, 3)) {
    case LUA_TBOOLEAN:
        return lua_toboolean(state, 3) != 0;
    case LUA_TNUMBER:
        if (lua_isinteger(state, 3)) {
            return static_cast<std::int64_t>(lua_tointeger(state, 3));
        }
        return static_cast<double>(lua_tonumber(state, 3));
    default:
        return checkText(state, 3, "find");
    }
}

/// Data.find(table, column, value): the first row whose value for the column equals the value (numbers by value
/// whatever their kind), nil when none does or the column does not exist.
int dataFind(lua_State* state) {
    const auto [table, column] = tableAndName(state, "find");
    const int columnAt = table->columnIndex(column);
    if (columnAt < 0) {
        return returnNil(state);
    }
    const nlohmann::json sought = soughtValue(state);
    const std::vector<std::string>& names = table->rowNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (table->cell(static_cast<int>(i), columnAt) == sought) {
            pushText(state, names[i]);
            return 1;
        }
    }
    return returnNil(state);
}

} // namespace

namespace DataTables {

void pushValue(lua_State* state, const nlohmann::json& value) {
    if (lua_checkstack(state, 4) == 0 || value.is_object()) {
        lua_pushnil(state);
        return;
    }
    if (!value.is_array()) {
        EngineLua::pushJson(state, value); // booleans, numbers, strings and null convert alike
        return;
    }
    lua_createtable(state, static_cast<int>(std::min<std::size_t>(value.size(), 1u << 20)), 0);
    lua_Integer index = 0;
    for (const nlohmann::json& element : value) {
        pushValue(state, element);
        lua_rawseti(state, -2, ++index);
    }
}

void registerLua(lua_State* state) {
    luaL_checkversion(state);
    lua_createtable(state, 0, 4);
    EngineLua::setFunction(state, "row", EngineLua::guarded<dataRow>);
    EngineLua::setFunction(state, "get", EngineLua::guarded<dataGet>);
    EngineLua::setFunction(state, "rows", EngineLua::guarded<dataRows>);
    EngineLua::setFunction(state, "find", EngineLua::guarded<dataFind>);
    lua_setglobal(state, "Data");
}

} // namespace DataTables
