// Lua values as Schematic property values. Field reads take the table's metatable into account (the graph
// runtime's vectors and colours are tables with a metatable); a metamethod runs in protected mode, so that its
// error becomes a missing value instead of unwinding through this code.

#include "tools/schematic/SchematicValues.h"

#include "scene/Components.h"
#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "script/ScriptSystem.h"

#include <nlohmann/json.hpp>

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <string>

namespace Schematic {

namespace {

constexpr int kDeepest = 9; ///< a table at this depth converts to null
constexpr std::size_t kMostTables = 1000000;

int indexedGet(lua_State* L) {
    lua_gettable(L, 1); // table at 1, key at 2
    return 1;
}

/// Pushes table[key] as ordinary access gives it (the key is popped). Without a metatable that is a raw read;
/// otherwise the read runs protected and an error gives nil.
void pushField(lua_State* L, int table) {
    if (!lua_getmetatable(L, table)) {
        lua_rawget(L, table);
        return;
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, indexedGet);
    lua_insert(L, -2); // function, key
    lua_pushvalue(L, table);
    lua_insert(L, -2); // function, table, key
    if (lua_pcall(L, 2, 1, 0) != LUA_OK) {
        lua_pop(L, 1);
        lua_pushnil(L);
    }
}

std::string textUpToZero(lua_State* L, int index) {
    std::size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    return std::string(text, strnlen(text, size));
}

/// The actor a table's "entity" field names, by name; null when it is gone or no game runs.
nlohmann::json actorName(lua_State* L) {
    const lua_Integer id = lua_tointeger(L, -1);
    Scene* scene = ScriptSystem::currentScene();
    if (scene == nullptr || id < 0 || id > static_cast<lua_Integer>(UINT32_MAX)) return nullptr;
    const auto entity = static_cast<entt::entity>(static_cast<std::uint32_t>(id));
    if (!scene->registry.valid(entity)) return nullptr;
    const NameComponent* name = scene->registry.try_get<NameComponent>(entity);
    return name ? nlohmann::json(name->name) : nlohmann::json(nullptr);
}

nlohmann::json readTable(lua_State* L, int index, int depth) {
    double x = 0, y = 0, z = 0, a = 0;
    if (numberField(L, index, "x", x) && numberField(L, index, "y", y) && numberField(L, index, "z", z))
        return nlohmann::json::array({x, y, z});
    if (numberField(L, index, "r", x) && numberField(L, index, "g", y) && numberField(L, index, "b", z))
        return nlohmann::json::array({x, y, z, numberField(L, index, "a", a) ? a : 1.0});
    lua_pushstring(L, "entity");
    pushField(L, index);
    if (lua_type(L, -1) == LUA_TNUMBER) {
        nlohmann::json name = actorName(L);
        lua_pop(L, 1);
        return name;
    }
    lua_pop(L, 1);
    const lua_Unsigned length = lua_rawlen(L, index);
    if (length > 0) {
        nlohmann::json array = nlohmann::json::array();
        for (lua_Unsigned i = 1; i <= length; ++i) {
            lua_pushinteger(L, static_cast<lua_Integer>(i));
            pushField(L, index);
            array.push_back(readValue(L, -1, depth + 1));
            lua_pop(L, 1);
        }
        return array;
    }
    nlohmann::json object = nlohmann::json::object();
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING) object[textUpToZero(L, -2)] = readValue(L, -1, depth + 1);
        lua_pop(L, 1);
    }
    return object;
}

} // namespace

bool numberField(lua_State* L, int table, const char* name, double& value) {
    lua_pushstring(L, name);
    pushField(L, table);
    const bool number = lua_type(L, -1) == LUA_TNUMBER;
    if (number) value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return number;
}

nlohmann::json readValue(lua_State* L, int index, int depth) {
    const int i = lua_absindex(L, index);
    switch (lua_type(L, i)) {
    case LUA_TBOOLEAN: return lua_toboolean(L, i) != 0;
    case LUA_TNUMBER:
        if (lua_isinteger(L, i)) return static_cast<std::int64_t>(lua_tointeger(L, i));
        return lua_tonumber(L, i);
    case LUA_TSTRING: return textUpToZero(L, i);
    case LUA_TTABLE: break;
    default: return nullptr;
    }
    if (depth >= kDeepest || lua_checkstack(L, 8) == 0) return nullptr;
    const void* table = lua_topointer(L, i);
    if (EngineLua::JsonContext* context = EngineLua::JsonContext::current()) {
        if (context->tables + 1 > kMostTables) {
            context->tooBig = true;
            return nullptr;
        }
        if (std::find(context->path.begin(), context->path.end(), table) != context->path.end()) {
            ++context->tables;
            context->cycle = true;
            return nullptr;
        }
    }
    EngineLua::JsonScope scope(table);
    ++scope.context().tables;
    return readTable(L, i, depth);
}

} // namespace Schematic
