// Lua values as Schematic property values, run on a plain Lua state.

#include "scene/Scene.h"
#include "script/ScriptSystem.h"
#include "tools/schematic/SchematicValues.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <lua.hpp>

namespace {

class SchematicValues : public ::testing::Test {
protected:
    void SetUp() override { luaL_openlibs(L); }
    void TearDown() override { lua_close(L); }
    /// The property value of the Lua expression.
    nlohmann::json value(const std::string& expression) {
        const std::string chunk = "return " + expression;
        EXPECT_EQ(LUA_OK, luaL_dostring(L, chunk.c_str())) << lua_tostring(L, -1);
        const int top = lua_gettop(L);
        nlohmann::json read = Schematic::readValue(L, -1, 0);
        EXPECT_EQ(top, lua_gettop(L)) << "the stack changed";
        lua_settop(L, 0);
        return read;
    }
    lua_State* L = luaL_newstate();
};

TEST_F(SchematicValues, TablesAreRecognisedAsVectorsColoursArraysAndMaps) {
    const struct {
        const char* lua;
        const char* json;
    } cases[] = {
        {"{x = 1, y = 2, z = 3}", "[1.0,2.0,3.0]"},
        {"{x = 1, y = 2}", R"({"x":1,"y":2})"},
        {"{r = 1, g = 0.5, b = 0}", "[1.0,0.5,0.0,1.0]"},
        {"{r = 1, g = 0, b = 0, a = 0.25}", "[1.0,0.0,0.0,0.25]"},
        {"{x = 1, y = 2, z = 3, r = 1, g = 1, b = 1}", "[1.0,2.0,3.0]"},
        {"{x = 1, y = 2, z = 3, entity = 5}", "[1.0,2.0,3.0]"},
        {"{r = '1', g = 0, b = 0}", R"({"b":0,"g":0,"r":"1"})"},
        {"{10, 20, 30}", "[10,20,30]"},
        {"{10, 20, name = 'x'}", "[10,20]"},
        {"{[2] = 'two'}", "{}"},
        {"(function() local t = {} t.self = t return t end)()", R"({"self":null})"},
        {"{{{{{{{{{{1}}}}}}}}}}", "[[[[[[[[[null]]]]]]]]]"},
        {"print", "null"},
        {"coroutine.create(print)", "null"},
        {"'a\\0b'", R"("a")"},
        {"setmetatable({}, {__index = function(t, k) return ({x = 1, y = 2, z = 3})[k] end})", "[1.0,2.0,3.0]"},
        {"setmetatable({}, {__index = function() error('boom') end})", "{}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.json, value(c.lua).dump()) << c.lua;
}

TEST_F(SchematicValues, ActorsGoByNameWhileTheGameRuns) {
    Scene scene;
    const entt::entity door = scene.createEntity("Door");
    const std::string actor = "{entity = " + std::to_string(static_cast<std::uint32_t>(door)) + "}";
    EXPECT_TRUE(value(actor).is_null()) << "no game runs";
    ScriptSystem system;
    system.scene = &scene;
    ScriptSystem::setCurrent(&system);
    EXPECT_EQ("Door", value(actor));
    scene.registry.destroy(door);
    EXPECT_TRUE(value(actor).is_null());
    ScriptSystem::setCurrent(nullptr);
}

} // namespace
