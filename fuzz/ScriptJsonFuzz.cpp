// Fuzzes the conversion between JSON and Lua values: the input is a JSON text. Pushed into a Lua state and
// converted back, round after round, a value keeps its form from the second round on (the first drops what JSON
// and Lua cannot both hold: null members, levels past the 33rd), and the conversion never needs more than the
// stack it checks for.

#include "core/JsonParse.h"
#include "script/EngineLua.h"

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
    nlohmann::json rounds[3];
    for (nlohmann::json& round : rounds) {
        EngineLua::pushJson(L, &round == rounds ? document : *(&round - 1));
        round = EngineLua::toJson(L, -1, 0);
        lua_settop(L, 0);
    }
    lua_close(L);
    if (rounds[1] != rounds[2]) {
        std::abort();
    }
    return 0;
}
