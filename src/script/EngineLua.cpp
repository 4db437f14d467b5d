// The engine script API's registration, actor handles, argument readers and the guard every engine function runs
// under.
//
// Actor handles are plain tables holding the entity id, with the metatable "KelmorActor" whose `__index` is the
// global Actor table (so functions that later subsystems add to Actor become methods of every handle). A weak-valued
// cache in the registry keeps one table per entity while scripts hold it, so two pushes of a live actor give the
// same table; `__eq` covers two tables made for the same entity at different times. Handles outlive their actors:
// every check reads the id against the current scene first, and the id carries the slot's version, so a destroyed
// or reused slot never matches.

#include "script/EngineLua.h"

#include "core/Log.h"
#include "scene/Scene.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>

namespace EngineLua {

namespace {

bool isMissing(lua_State* state, int position) {
    return lua_type(state, position) == LUA_TNONE || lua_type(state, position) == LUA_TNIL;
}

[[noreturn]] void throwBadArgument(lua_State* state, int position, const char* function, const char* what) {
    throw ScriptError(std::string("bad argument #") + std::to_string(position) + " to '" + function + "' (" + what +
                      ", got " + luaL_typename(state, position) + ")");
}

/// Engine.log and print: the arguments through tostring, joined by two spaces, logged verbatim.
int engineLog(lua_State* state) {
    const int count = lua_gettop(state);
    std::string line;
    for (int i = 1; i <= count; ++i) {
        std::size_t length = 0;
        const char* text = luaL_tolstring(state, i, &length);
        if (i > 1) {
            line += "  ";
        }
        line.append(text, length);
        lua_pop(state, 1);
    }
    Log::print(0, "LogScript", "%s", line.c_str());
    return 0;
}

/// Creates an empty global table.
void newGlobalTable(lua_State* state, const char* name) {
    lua_newtable(state);
    lua_setglobal(state, name);
}

} // namespace

ApiTables& apiTables() {
    static ApiTables tables;
    return tables;
}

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

void registerApi(lua_State* state) {
    const ApiTables& tables = apiTables();
    // 1. The actor metatable and the methods table, which is the global Actor.
    luaL_newmetatable(state, kActorMetatable);
    lua_newtable(state);
    lua_pushvalue(state, -1);
    lua_setglobal(state, "Actor");
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, actorEquals);
    lua_setfield(state, -2, "__eq");
    lua_pop(state, 1);
    if (tables.actorMethods != nullptr) {
        tables.actorMethods(state);
    }
    // 2. The library tables, in this order.
    lua_newtable(state);
    setFunction(state, "log", guarded<engineLog>);
    lua_setglobal(state, "Engine");
    if (tables.engine != nullptr) {
        tables.engine(state);
    }
    newGlobalTable(state, "UI");
    if (tables.ui != nullptr) {
        tables.ui(state);
    }
    newGlobalTable(state, "Input");
    if (tables.input != nullptr) {
        tables.input(state);
    }
    newGlobalTable(state, "Save");
    if (tables.save != nullptr) {
        tables.save(state);
    }
    newGlobalTable(state, "Store");
    if (tables.store != nullptr) {
        tables.store(state);
    }
    newGlobalTable(state, "Audio");
    if (tables.audio != nullptr) {
        tables.audio(state);
    }
    // 3. print is Engine.log (whatever the Engine slot put there).
    lua_getglobal(state, "Engine");
    if (lua_getfield(state, -1, "log") == LUA_TNIL) {
        lua_pop(state, 1);
        lua_pushcfunction(state, guarded<engineLog>);
    }
    lua_setglobal(state, "print");
    lua_pop(state, 1);
    // 4. The Game table the scripts share (and carry to the next level).
    newGlobalTable(state, "Game");
    // 5, 6. The network and lighting extensions; then the data tables.
    if (tables.network != nullptr) {
        tables.network(state);
    }
    if (tables.lighting != nullptr) {
        tables.lighting(state);
    }
    if (tables.data != nullptr) {
        tables.data(state);
    }
}

// ---- Actor handles ---------------------------------------------------------------------------------------------------

void pushActor(lua_State* state, entt::entity entity) {
    Scene* scene = ScriptSystem::currentScene();
    if (entity == entt::null || scene == nullptr || !scene->registry.valid(entity)) {
        lua_pushnil(state);
        return;
    }
    const auto id = static_cast<lua_Integer>(entt::to_integral(entity));
    if (lua_getfield(state, LUA_REGISTRYINDEX, kHandleCache) != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_createtable(state, 0, 1);
        lua_pushliteral(state, "v");
        lua_setfield(state, -2, "__mode");
        lua_setmetatable(state, -2);
        lua_pushvalue(state, -1);
        lua_setfield(state, LUA_REGISTRYINDEX, kHandleCache);
    }
    if (lua_rawgeti(state, -1, id) == LUA_TTABLE) {
        lua_getfield(state, -1, "entity");
        int isInteger = 0;
        const lua_Integer cached = lua_tointegerx(state, -1, &isInteger);
        lua_pop(state, 1);
        if (isInteger != 0 && cached == id) {
            lua_remove(state, -2); // the cache
            return;
        }
    }
    lua_pop(state, 1);
    lua_createtable(state, 0, 1);
    lua_pushinteger(state, id);
    lua_setfield(state, -2, "entity");
    luaL_setmetatable(state, kActorMetatable);
    lua_pushvalue(state, -1);
    lua_rawseti(state, -3, id);
    lua_remove(state, -2);
}

int actorEquals(lua_State* state) {
    bool equal = false;
    if (lua_type(state, 1) == LUA_TTABLE && lua_type(state, 2) == LUA_TTABLE) {
        lua_getfield(state, 1, "entity");
        lua_getfield(state, 2, "entity");
        equal = lua_isinteger(state, -2) && lua_isinteger(state, -1) &&
                lua_tointeger(state, -2) == lua_tointeger(state, -1);
        lua_pop(state, 2);
    }
    lua_pushboolean(state, equal ? 1 : 0);
    return 1;
}

entt::entity checkActor(lua_State* state, int index) {
    const int position = lua_absindex(state, index);
    if (lua_type(state, position) != LUA_TTABLE) {
        throw typeError(state, position, "table");
    }
    lua_getfield(state, position, "entity");
    const int type = lua_type(state, -1);
    int isInteger = 0;
    const lua_Integer id = lua_tointegerx(state, -1, &isInteger);
    lua_pop(state, 1);
    if (isInteger == 0) {
        if (type == LUA_TNUMBER) {
            throw argumentError(state, position, "number has no integer representation");
        }
        throw argumentError(state, position, std::string("number expected, got ") + lua_typename(state, type));
    }
    Scene* scene = ScriptSystem::currentScene();
    // Ids outside 32 bits name no actor (cutting them would let 2^32 + id pass for id).
    if (id < 0 || id > static_cast<lua_Integer>(std::numeric_limits<std::uint32_t>::max()) || scene == nullptr) {
        throw ScriptError("this actor no longer exists");
    }
    const auto entity = static_cast<entt::entity>(static_cast<std::uint32_t>(id));
    if (entity == entt::null || !scene->registry.valid(entity)) {
        throw ScriptError("this actor no longer exists");
    }
    return entity;
}

std::string actorSignalName(entt::entity entity, const std::string& name) {
    return name + "#" + std::to_string(entt::to_integral(entity));
}

// ---- Argument readers ------------------------------------------------------------------------------------------------

ScriptError argumentError(lua_State* state, int position, const std::string& message) {
    lua_Debug ar;
    if (lua_getstack(state, 0, &ar) == 0) {
        return ScriptError("bad argument #" + std::to_string(position) + " (" + message + ")");
    }
    lua_getinfo(state, "n", &ar);
    if (ar.namewhat != nullptr && std::strcmp(ar.namewhat, "method") == 0) {
        --position;
        if (position == 0) {
            return ScriptError(std::string("calling '") + (ar.name != nullptr ? ar.name : "?") + "' on bad self (" +
                               message + ")");
        }
    }
    return ScriptError("bad argument #" + std::to_string(position) + " to '" + (ar.name != nullptr ? ar.name : "?") +
                       "' (" + message + ")");
}

ScriptError typeError(lua_State* state, int position, const char* expected) {
    std::string got;
    if (luaL_getmetafield(state, position, "__name") == LUA_TSTRING) {
        got = lua_tostring(state, -1);
        lua_pop(state, 1);
    } else if (lua_type(state, position) == LUA_TLIGHTUSERDATA) {
        got = "light userdata";
    } else {
        got = luaL_typename(state, position);
    }
    return argumentError(state, position, std::string(expected) + " expected, got " + got);
}

glm::vec3 checkVec3(lua_State* state, int index) {
    static const char* const kSuffix[3] = {"", " for y", " for z"};
    float values[3] = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        int isNumber = 0;
        const lua_Number value = lua_tonumberx(state, index + i, &isNumber);
        if (isNumber == 0 || !std::isfinite(value)) {
            const char* type = luaL_typename(state, index + i);
            throw ScriptError("argument " + std::to_string(index) +
                              ": a position (or direction) here is three numbers x, y, z (got " + type + kSuffix[i] +
                              ") - e.g. f(x, y, z), or f(p[1], p[2], p[3]) / f(p.x, p.y, p.z) for a table, "
                              "f(a:position()) for an actor");
        }
        values[i] = static_cast<float>(value);
    }
    return {values[0], values[1], values[2]};
}

bool readNumberField(lua_State* state, int index, const char* field, float& out) {
    lua_getfield(state, index, field);
    const bool number = lua_type(state, -1) == LUA_TNUMBER;
    if (number) {
        out = static_cast<float>(lua_tonumber(state, -1));
    }
    lua_pop(state, 1);
    return number;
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
