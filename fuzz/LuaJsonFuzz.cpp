// Fuzzes the gameplay tables' conversion between JSON and Lua values: the input is a JSON text, pushed into a Lua
// state and converted back, round after round. Neither direction may raise or throw, the stack holds exactly the
// pushed value, and after the first rounds (which drop what both sides cannot hold: nulls, deep levels, number
// keys, empty objects that come back as arrays) a value keeps its form.

#include "core/JsonParse.h"
#include "script/LuaJson.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    nlohmann::json document;
    std::string error;
    if (!Json::parse(std::string_view(reinterpret_cast<const char*>(bytes), size), document, error)) {
        return 0;
    }
    lua_State* L = luaL_newstate();
    nlohmann::json rounds[5];
    for (int i = 0; i < 5; ++i) {
        LuaJson::push(L, i == 0 ? document : rounds[i - 1]);
        if (lua_gettop(L) != 1) {
            std::abort();
        }
        rounds[i] = LuaJson::fromLua(L, -1);
        lua_settop(L, 0);
    }
    lua_close(L);
    if (rounds[3] != rounds[4]) {
        std::abort();
    }
    return 0;
}
