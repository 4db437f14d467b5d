// The graph nodes of the script API against the functions a Lua state really has: every function that the
// engine's registration puts into one of the script tables has a node of the same table and name. The state is
// made the way the script system makes it, with the tables of the systems registered so far.

#include "script/graph/NodeCatalogue.h"

#include "api/LightingApi.h"
#include "script/EngineLua.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <set>
#include <string>

namespace {

TEST(ApiRegistration, EveryRegisteredFunctionHasANode) {
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    EngineLua::registerApi(L);
    EngineLua::registerLightingApi(L);

    std::set<std::string> nodes;
    std::set<std::string> tables;
    for (const KGraph::ApiFunction& function : KGraph::apiNodeLibrary()) {
        nodes.insert(function.table + "." + function.function);
        tables.insert(function.table);
    }
    std::string missing;
    int registered = 0;
    for (const std::string& table : tables) {
        if (lua_getglobal(L, table.c_str()) == LUA_TTABLE) {
            lua_pushnil(L);
            while (lua_next(L, -2) != 0) {
                if (lua_type(L, -2) == LUA_TSTRING && lua_type(L, -1) == LUA_TFUNCTION) {
                    const std::string name = table + "." + lua_tostring(L, -2);
                    ++registered;
                    if (!nodes.count(name)) {
                        missing += " " + name;
                    }
                }
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_close(L);
    EXPECT_GT(registered, 0);
    EXPECT_TRUE(missing.empty()) << "script functions without a graph node:" << missing;
}

} // namespace
