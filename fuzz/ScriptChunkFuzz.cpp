// Fuzzes script chunks in the script state's restricted libraries under a 0.1 s time limit and a 64 MB memory cap:
// the input is Lua text. Whatever it does (loops, pcall around loops, deep recursion, huge strings), the call comes
// back, and its result converts to JSON and back without change after the first round.

#include "script/EngineLua.h"
#include "script/ScriptSystem.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kCap = 64u << 20;
std::size_t gUsed = 0;

void* cappedAlloc(void*, void* block, std::size_t oldSize, std::size_t newSize) {
    const std::size_t before = block != nullptr ? oldSize : 0;
    if (newSize == 0) {
        gUsed -= before;
        std::free(block);
        return nullptr;
    }
    if (newSize > before && gUsed + (newSize - before) > kCap) {
        return nullptr;
    }
    void* grown = std::realloc(block, newSize);
    if (grown != nullptr) {
        gUsed = gUsed - before + newSize;
    }
    return grown;
}

int openLibraries(lua_State* L) {
    ScriptSystem::openState(L);
    return 0;
}

/// The result (argument 1) to JSON and back twice, inside a protected call (a failing allocation is an ordinary
/// error). The first round drops what JSON cannot hold (functions and cycles become null, and null members are no
/// Lua values); from then on a value keeps its form.
int roundTrip(lua_State* L) {
    EngineLua::pushJson(L, EngineLua::toJson(L, 1, 0));
    const nlohmann::json second = EngineLua::toJson(L, -1, 0);
    EngineLua::pushJson(L, second);
    const bool same = EngineLua::toJson(L, -1, 0) == second;
    lua_pushboolean(L, same ? 1 : 0);
    return 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    ScriptSystem::setTimeLimit(0.1);
    gUsed = 0;
    lua_State* L = lua_newstate(cappedAlloc, nullptr);
    if (L == nullptr) {
        return 0;
    }
    ScriptSystem::installTimeLimit(L);
    lua_pushcfunction(L, openLibraries);
    if (lua_pcall(L, 0, 0, 0) == LUA_OK) {
        ScriptSystem::resetTimeLimitClock();
        const std::string chunk(reinterpret_cast<const char*>(bytes), size);
        if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=fuzz", "t") == LUA_OK &&
            lua_pcall(L, 0, 1, 0) == LUA_OK) {
            lua_pushcfunction(L, roundTrip);
            lua_insert(L, -2);
            if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_toboolean(L, -1) == 0) {
                std::abort();
            }
        }
    }
    lua_close(L);
    return 0;
}
