// Table arguments for vector parameters. Each wrapped function keeps its argument map as a byte string of pairs
// (argument index, count); the indices count the arguments as the function receives them once every vector is
// separate numbers, so after a table at index i became its n numbers, the later pairs still find their arguments.
// A table is read in array form (t[1] a number) or by the first named row whose first name holds a number; any
// other value, or a table matching no form, is passed on for the wrapped function to judge.

#include "api/VectorArguments.h"

#include "script/EngineLua.h"
#include "script/graph/NodeCatalogue.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cstdio>
#include <vector>

namespace ScriptApi {

namespace {

constexpr const char* kRows[3][4] = {{"x", "y", "z", "w"}, {"r", "g", "b", "a"}, {"pitch", "yaw", "roll", nullptr}};

[[noreturn]] void throwNeedsNumbers(int index, int required) {
    char message[160];
    std::snprintf(message, sizeof(message),
                  "argument %d: a table here needs %d numbers ({x, y, z} or {x = .., y = .., z = ..})", index,
                  required);
    throw EngineLua::ScriptError(message);
}

/// Pushes the components of the table at `index` (`count` of them, defaults for the missing optional fourth);
/// false (nothing pushed) when the table has no form this reader knows.
bool pushComponents(lua_State* L, int index, int count) {
    const int required = std::min(count, 3);
    luaL_checkstack(L, count + 2, "too many values");
    if (lua_rawgeti(L, index, 1) == LUA_TNUMBER) {
        lua_pop(L, 1);
        for (int c = 1; c <= required; ++c) {
            if (lua_rawgeti(L, index, c) != LUA_TNUMBER) {
                throwNeedsNumbers(index, required);
            }
        }
        if (count == 4 && lua_rawgeti(L, index, 4) != LUA_TNUMBER) {
            lua_pop(L, 1);
            lua_pushinteger(L, 1);
        }
        return true;
    }
    lua_pop(L, 1);
    for (const auto& row : kRows) {
        const bool matches = lua_getfield(L, index, row[0]) == LUA_TNUMBER;
        lua_pop(L, 1);
        if (!matches) {
            continue;
        }
        for (int c = 0; c < required; ++c) {
            if (lua_getfield(L, index, row[c]) != LUA_TNUMBER) {
                throwNeedsNumbers(index, required);
            }
        }
        if (count == 4) {
            if (row[3] == nullptr || lua_getfield(L, index, row[3]) != LUA_TNUMBER) {
                if (row[3] != nullptr) {
                    lua_pop(L, 1);
                }
                lua_pushinteger(L, 1);
            }
        }
        return true;
    }
    return false;
}

int expand(lua_State* L) {
    std::size_t length = 0;
    const char* map = lua_tolstring(L, lua_upvalueindex(2), &length);
    for (std::size_t k = 0; map != nullptr && k + 1 < length; k += 2) {
        const int index = static_cast<unsigned char>(map[k]);
        const int count = static_cast<unsigned char>(map[k + 1]);
        if (lua_gettop(L) < index || lua_type(L, index) != LUA_TTABLE) {
            continue;
        }
        if (!pushComponents(L, index, count)) {
            continue;
        }
        lua_remove(L, index); // the components now end the stack; move them into the table's place
        lua_rotate(L, index, count);
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

/// Pushes the table holding a library row's function: the actor methods for "Actor", else the global.
bool pushTable(lua_State* L, const std::string& table) {
    if (table == "Actor") {
        luaL_getmetatable(L, EngineLua::kActorMetatable);
        if (!lua_istable(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        lua_getfield(L, -1, "__index");
        lua_remove(L, -2);
    } else {
        lua_getglobal(L, table.c_str());
    }
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    return true;
}

} // namespace

std::string vectorArgumentMap(const int* counts, int parameterCount) {
    std::string map;
    int index = 1;
    for (int p = 0; p < parameterCount; ++p) {
        if (counts[p] > 2 && index < 250) {
            map += static_cast<char>(index);
            map += static_cast<char>(std::min(counts[p], 255));
        }
        index += counts[p] > 0 ? counts[p] : 1;
    }
    return map;
}

int expandVectorArguments(lua_State* L) {
    return EngineLua::callGuarded(L, expand);
}

void adaptVectorArguments(lua_State* L) {
    std::vector<int> counts;
    for (const KGraph::ApiFunction& function : KGraph::apiNodeLibrary()) {
        counts.clear();
        for (const KGraph::ApiPin& pin : function.params) {
            counts.push_back(pin.components);
        }
        const std::string map = vectorArgumentMap(counts.data(), static_cast<int>(counts.size()));
        if (map.empty() || !pushTable(L, function.table)) {
            continue;
        }
        if (lua_getfield(L, -1, function.function.c_str()) != LUA_TFUNCTION) {
            lua_pop(L, 2);
            continue;
        }
        lua_pushlstring(L, map.data(), map.size());
        lua_pushcclosure(L, expandVectorArguments, 2);
        lua_setfield(L, -2, function.function.c_str());
        lua_pop(L, 1);
    }
}

} // namespace ScriptApi
