// The engine script API's tables, actor handles and the guard every engine function runs under.

#include "script/EngineLua.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace EngineLua {

namespace {

[[noreturn]] void throwBadArgument(lua_State* state, int position, const char* function, const char* what) {
    throw ScriptError(std::string("bad argument #") + std::to_string(position) + " to '" + function + "' (" + what +
                      ", got " + luaL_typename(state, position) + ")");
}

bool isMissing(lua_State* state, int position) {
    return lua_type(state, position) == LUA_TNONE || lua_type(state, position) == LUA_TNIL;
}

} // namespace

int callGuarded(lua_State* state, int (*function)(lua_State*)) {
    // Only trivially destructible values live here when Lua raises below.
    char message[512];
    try {
        return function(state);
    } catch (const std::exception& error) {
        std::strncpy(message, error.what(), sizeof(message) - 1);
        message[sizeof(message) - 1] = '\0';
    } catch (...) {
        std::strncpy(message, "engine function failed", sizeof(message));
    }
    return luaL_error(state, "%s", message);
}

void setFunction(lua_State* state, const char* name, lua_CFunction function) {
    lua_pushcfunction(state, function);
    lua_setfield(state, -2, name);
}

ApiTables& apiTables() {
    static ApiTables tables;
    return tables;
}

void registerApi(lua_State* state) {
    lua_newtable(state);
    lua_setglobal(state, "Actor");
    luaL_newmetatable(state, kActorMetatable);
    lua_getglobal(state, "Actor");
    lua_setfield(state, -2, "__index");
    lua_pop(state, 1);
    lua_newtable(state);
    lua_setglobal(state, "Engine");
    const ApiTables& tables = apiTables();
    if (tables.lighting)
        tables.lighting(state);
}

void pushActor(lua_State* state, entt::entity entity) {
    lua_createtable(state, 0, 1);
    lua_pushinteger(state, static_cast<lua_Integer>(static_cast<std::uint32_t>(entity)));
    lua_setfield(state, -2, "entity");
    luaL_setmetatable(state, kActorMetatable);
}

double checkNumber(lua_State* state, int position, const char* function) {
    int isNumber = 0;
    const lua_Number value = lua_tonumberx(state, position, &isNumber);
    if (isNumber == 0) {
        throwBadArgument(state, position, function, "number expected");
    }
    if (!std::isfinite(value)) {
        throw ScriptError(std::string("bad argument #") + std::to_string(position) + " to '" + function +
                          "' (a finite number expected)");
    }
    return value;
}

double optNumber(lua_State* state, int position, const char* function, double fallback) {
    return isMissing(state, position) ? fallback : checkNumber(state, position, function);
}

std::string checkText(lua_State* state, int position, const char* function) {
    const int type = lua_type(state, position);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        throwBadArgument(state, position, function, "string expected");
    }
    std::size_t length = 0;
    const char* text = lua_tolstring(state, position, &length);
    return std::string(text, length);
}

std::string optText(lua_State* state, int position, const char* function, const std::string& fallback) {
    return isMissing(state, position) ? fallback : checkText(state, position, function);
}

} // namespace EngineLua
