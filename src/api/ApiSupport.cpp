// The shared rules of the engine's script API tables.

#include "api/ApiSupport.h"

#include "script/EngineLua.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace ScriptApi {

Scene& scene() {
    Scene* current = ScriptSystem::currentScene();
    if (current == nullptr) {
        throw EngineLua::ScriptError("no level is running");
    }
    return *current;
}

GameWorld* world() {
    return ScriptSystem::currentWorld();
}

ScriptSystem& system() {
    ScriptSystem* current = ScriptSystem::current();
    if (current == nullptr) {
        throw EngineLua::ScriptError("no level is running");
    }
    return *current;
}

float toFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    if (std::isnan(value)) {
        return 0.0f;
    }
    return static_cast<float>(std::clamp(value, -kMax, kMax));
}

namespace {

template <typename Integer> Integer saturate(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // The limits as doubles: the upper one rounds up to 2^31 (2^63), which already does not fit.
    constexpr double kLow = static_cast<double>(std::numeric_limits<Integer>::min());
    constexpr double kHigh = -kLow;
    if (value <= kLow) {
        return std::numeric_limits<Integer>::min();
    }
    if (value >= kHigh) {
        return std::numeric_limits<Integer>::max();
    }
    return static_cast<Integer>(value);
}

} // namespace

std::int32_t saturateInt32(double value) {
    return saturate<std::int32_t>(value);
}

std::int64_t saturateInt64(double value) {
    return saturate<std::int64_t>(value);
}

bool truth(lua_State* L, int index) {
    return lua_toboolean(L, index) != 0;
}

bool missing(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TNONE || lua_type(L, index) == LUA_TNIL;
}

bool isNumber(lua_State* L, int index) {
    return lua_isnumber(L, index) != 0;
}

bool isText(lua_State* L, int index) {
    return lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER;
}

int pushVec3(lua_State* L, const glm::vec3& value) {
    lua_pushnumber(L, value.x);
    lua_pushnumber(L, value.y);
    lua_pushnumber(L, value.z);
    return 3;
}

int pushActors(lua_State* L, const std::vector<entt::entity>& actors) {
    lua_createtable(L, static_cast<int>(std::min<std::size_t>(actors.size(), 1u << 20)), 0);
    lua_Integer index = 1;
    for (const entt::entity actor : actors) {
        EngineLua::pushActor(L, actor);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            continue;
        }
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

void addFunctions(lua_State* L, const char* table,
                  const std::vector<std::pair<const char*, int (*)(lua_State*)>>& functions) {
    if (lua_getglobal(L, table) == LUA_TTABLE) {
        for (const auto& [name, function] : functions) {
            EngineLua::setFunction(L, name, function);
        }
    }
    lua_pop(L, 1);
}

} // namespace ScriptApi
