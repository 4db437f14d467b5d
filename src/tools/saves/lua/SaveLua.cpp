// The Save table. A table that holds itself or passes a million values is refused before anything is written;
// the save slots check the names and keep the previous version of every slot.

#include "tools/saves/lua/SaveLua.h"

#include "core/Log.h"
#include "script/EngineLua.h"
#include "tools/saves/SaveGame.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <lua.h>
}

namespace SaveLua {

namespace {

int write(lua_State* L) {
    const std::string slot = EngineLua::checkText(L, 1, "write");
    if (lua_type(L, 2) != LUA_TTABLE) {
        throw EngineLua::typeError(L, 2, "table");
    }
    EngineLua::JsonContext context;
    context.install();
    nlohmann::json value;
    try {
        value = EngineLua::toJson(L, 2, 0);
    } catch (...) {
        context.uninstall();
        throw;
    }
    context.uninstall();
    const char* refused = context.cycle    ? "the table holds itself (a cycle): that value was not saved"
                          : context.tooBig ? "the table is too big (over a million values)"
                                           : nullptr;
    if (refused != nullptr) {
        Log::print(2, "LogScript", "Save.write(\"%s\"): %s", slot.c_str(), refused);
        lua_pushboolean(L, 0);
        lua_pushstring(L, refused);
        return 2;
    }
    lua_pushboolean(L, SaveGame::write(slot, value) ? 1 : 0);
    return 1;
}

int read(lua_State* L) {
    const std::string slot = EngineLua::checkText(L, 1, "read");
    nlohmann::json value;
    if (!SaveGame::read(slot, value)) {
        lua_pushnil(L);
        return 1;
    }
    EngineLua::pushJson(L, value);
    return 1;
}

int exists(lua_State* L) {
    lua_pushboolean(L, SaveGame::exists(EngineLua::checkText(L, 1, "exists")) ? 1 : 0);
    return 1;
}

int remove(lua_State* L) {
    lua_pushboolean(L, SaveGame::remove(EngineLua::checkText(L, 1, "delete")) ? 1 : 0);
    return 1;
}

int list(lua_State* L) {
    const std::vector<std::string> slots = SaveGame::list();
    lua_createtable(L, static_cast<int>(slots.size()), 0);
    lua_Integer index = 1;
    for (const std::string& slot : slots) {
        lua_pushlstring(L, slot.data(), slot.size());
        lua_rawseti(L, -2, index++);
    }
    return 1;
}

} // namespace

void registerApi(lua_State* L) {
    if (lua_getglobal(L, "Save") == LUA_TTABLE) {
        EngineLua::setFunction(L, "write", EngineLua::guarded<write>);
        EngineLua::setFunction(L, "read", EngineLua::guarded<read>);
        EngineLua::setFunction(L, "exists", EngineLua::guarded<exists>);
        EngineLua::setFunction(L, "delete", EngineLua::guarded<remove>);
        EngineLua::setFunction(L, "list", EngineLua::guarded<list>);
    }
    lua_pop(L, 1);
}

void registerScriptHooks() {
    EngineLua::apiTables().save = registerApi;
}

} // namespace SaveLua
