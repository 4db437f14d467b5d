#include "script/EngineLua.h"

#include "LogSupport.h"
#include "scene/CameraComponents.h"
#include "scene/Scene.h"
#include "script/ScriptSystem.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cmath>
#include <string>

namespace {

// Test functions in the shape of API functions, run through the guard.
int checkActorFn(lua_State* L) {
    lua_pushinteger(L, entt::to_integral(EngineLua::checkActor(L, 1)));
    return 1;
}
int checkVec3Fn(lua_State* L) {
    const glm::vec3 v = EngineLua::checkVec3(L, 2);
    lua_pushnumber(L, v.x + v.y + v.z);
    return 1;
}
int onFn(lua_State* L) {
    return EngineLua::connect(L, EngineLua::checkText(L, 1, "on"), 2, 3);
}
int emitFn(lua_State* L) {
    return EngineLua::emitSignal(L, EngineLua::checkText(L, 1, "emit"), 2);
}
int afterFn(lua_State* L) {
    return EngineLua::addTimer(L, false);
}
int everyFn(lua_State* L) {
    return EngineLua::addTimer(L, true);
}
int sequenceFn(lua_State* L) {
    const entt::entity found = EngineLua::findSequenceActor(L);
    EngineLua::pushActor(L, found);
    return 1;
}

class EngineLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        a_ = scene_.createEntity("A");
        b_ = scene_.createEntity("B");
        ASSERT_TRUE(scripts_.begin(&scene_));
        L_ = scripts_.state();
        lua_newtable(L_);
        EngineLua::setFunction(L_, "check_actor", EngineLua::guarded<checkActorFn>);
        EngineLua::setFunction(L_, "vec", EngineLua::guarded<checkVec3Fn>);
        EngineLua::setFunction(L_, "on", EngineLua::guarded<onFn>);
        EngineLua::setFunction(L_, "emit", EngineLua::guarded<emitFn>);
        EngineLua::setFunction(L_, "after", EngineLua::guarded<afterFn>);
        EngineLua::setFunction(L_, "every", EngineLua::guarded<everyFn>);
        EngineLua::setFunction(L_, "sequence", EngineLua::guarded<sequenceFn>);
        lua_setglobal(L_, "T");
        EngineLua::pushActor(L_, a_);
        lua_setglobal(L_, "a");
        EngineLua::pushActor(L_, b_);
        lua_setglobal(L_, "b");
    }
    void TearDown() override { scripts_.stop(); }

    void run(const std::string& chunk) {
        std::string error;
        EXPECT_TRUE(scripts_.runString(chunk, "test", error)) << chunk << "\n" << error;
    }
    std::string fail(const std::string& chunk) {
        std::string error;
        EXPECT_FALSE(scripts_.runString(chunk, "test", error)) << chunk;
        return error;
    }
    /// The JSON of a Lua expression.
    nlohmann::json json(const std::string& expression) {
        const std::string chunk = "return " + expression;
        EXPECT_EQ(luaL_dostring(L_, chunk.c_str()), LUA_OK) << lua_tostring(L_, -1);
        nlohmann::json value = EngineLua::toJson(L_, -1, 0);
        lua_settop(L_, 0);
        return value;
    }
    /// Pushes a JSON text as Lua and stores it in the global "v".
    void fromJson(const std::string& text) {
        EngineLua::pushJson(L_, nlohmann::json::parse(text));
        lua_setglobal(L_, "v");
    }

    Scene scene_;
    ScriptSystem scripts_;
    lua_State* L_ = nullptr;
    entt::entity a_{}, b_{};
};

TEST_F(EngineLuaTest, HandlesAreCachedEqualAndGoStale) {
    run(R"(
        assert(getmetatable(a).__index == Actor)
        assert(a ~= b and a ~= 5 and not (a == {}))
        local copy = setmetatable({entity = a.entity}, getmetatable(a))
        assert(copy == a, "two tables of one entity are equal")
        assert(setmetatable({entity = a.entity + 0.0}, getmetatable(a)) ~= a, "a float entity is no handle")
        a.note = "kept"
    )");
    // Pushing the same live entity again gives the same table while a script holds it.
    EngineLua::pushActor(L_, a_);
    lua_setglobal(L_, "again");
    run("assert(rawequal(again, a) and again.note == 'kept')");
    // Once nothing holds it, the cache lets it go: a new push makes a new table.
    run("a = nil again = nil");
    lua_gc(L_, LUA_GCCOLLECT);
    EngineLua::pushActor(L_, a_);
    lua_setglobal(L_, "a");
    run("assert(a.note == nil)");

    // A destroyed actor pushes nil and its old handle is refused, also after its slot was reused.
    run("old = b");
    scene_.destroyEntity(b_);
    const entt::entity reused = scene_.createEntity("Reused");
    EXPECT_EQ(entt::to_entity(reused), entt::to_entity(b_));
    EngineLua::pushActor(L_, b_);
    EXPECT_TRUE(lua_isnil(L_, -1));
    lua_pop(L_, 1);
    EngineLua::pushActor(L_, entt::null);
    EXPECT_TRUE(lua_isnil(L_, -1));
    lua_pop(L_, 1);
    EXPECT_NE(fail("T.check_actor(old)").find("this actor no longer exists"), std::string::npos);
}

TEST_F(EngineLuaTest, ActorChecksGiveTheirTexts) {
    const std::string id = std::to_string(entt::to_integral(a_));
    struct Case {
        std::string call;
        const char* message;
    };
    const Case cases[] = {
        {"T.check_actor(5)", "bad argument #1 to 'check_actor' (table expected, got number)"},
        {"T.check_actor()", "bad argument #1 to 'check_actor' (table expected, got no value)"},
        {"T.check_actor({})", "bad argument #1 to 'check_actor' (number expected, got nil)"},
        {"T.check_actor({entity = 1.5})", "bad argument #1 to 'check_actor' (number has no integer representation)"},
        {"T.check_actor({entity = -1})", "this actor no longer exists"},
        {"T.check_actor({entity = 2^32 + " + id + "})", "this actor no longer exists"},
        {"T.check_actor({entity = math.tointeger(2^32) + " + id + "})", "this actor no longer exists"},
        {"T.check_actor({entity = 1048575})", "this actor no longer exists"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(fail(c.call).find(c.message), std::string::npos) << c.call << ": " << fail(c.call);
    }
    run("assert(T.check_actor({entity = " + id + "}) == " + id + ")");
    run("assert(T.check_actor({entity = '" + id + "'}) == " + id + ")");
}

TEST_F(EngineLuaTest, PositionsAreThreeFiniteNumbers) {
    run("assert(T.vec(nil, 1, '2', 3) == 6)");
    const std::string prefix = "argument 2: a position (or direction) here is three numbers x, y, z (got ";
    const std::string suffix = ") - e.g. f(x, y, z), or f(p[1], p[2], p[3]) / f(p.x, p.y, p.z) for a table, "
                               "f(a:position()) for an actor";
    struct Case {
        const char* call;
        const char* got;
    };
    const Case cases[] = {
        {"T.vec(nil, 1, nil, 3)", "nil for y"},
        {"T.vec(nil, {}, 2, 3)", "table"},
        {"T.vec(nil, 1, 2)", "no value for z"},
        {"T.vec(nil, 0/0, 2, 3)", "number"},
        {"T.vec(nil, 1, math.huge, 3)", "number for y"},
        {"T.vec(nil, 1, 2, 'x')", "string for z"},
    };
    for (const Case& c : cases) {
        const std::string error = fail(c.call);
        EXPECT_NE(error.find(prefix + c.got + suffix), std::string::npos) << c.call << ": " << error;
    }
}

TEST_F(EngineLuaTest, ValuesPushAsTheirLuaKinds) {
    std::vector<ScriptValue> values(7);
    values[0].kind = 2;
    values[0].number = 3.0;
    values[1].kind = 2;
    values[1].number = 9e15;
    values[2].kind = 2;
    values[2].number = std::nan("");
    values[3].kind = 4;
    values[3].x = 1.0f;
    values[3].y = 2.0f;
    values[3].z = 3.0f;
    values[4].kind = 9; // skipped
    values[5].kind = 3;
    values[5].text = std::string("a\0b", 3);
    values[6].kind = 1;
    values[6].boolean = true;
    lua_settop(L_, 0);
    EXPECT_EQ(EngineLua::pushValues(L_, values), 6);
    EXPECT_TRUE(lua_isinteger(L_, 1));
    EXPECT_EQ(lua_tointeger(L_, 1), 3);
    EXPECT_FALSE(lua_isinteger(L_, 2));
    EXPECT_FALSE(lua_isinteger(L_, 3));
    EXPECT_TRUE(std::isnan(lua_tonumber(L_, 3)));
    EXPECT_EQ(lua_rawlen(L_, 4), 3u);
    std::size_t size = 0;
    lua_tolstring(L_, 5, &size);
    EXPECT_EQ(size, 3u);
    EXPECT_TRUE(lua_toboolean(L_, 6));
    lua_settop(L_, 0);
}

TEST_F(EngineLuaTest, SignalsSkipGoneOwnersAndSurviveFailingHandlers) {
    Log::clear();
    run(R"(
        calls = {}
        T.on("hit", function(x) calls[#calls + 1] = "first " .. x end)
        T.on("hit", function() error("handler broke") end)
        T.on("hit", function(x) calls[#calls + 1] = "owned " .. x end, b)
        T.on("hit", function(x) T.on("hit", function() calls[#calls + 1] = "late" end) end)
        assert(T.emit("hit", 7) == 4)
        assert(#calls == 2 and calls[1] == "first 7" and calls[2] == "owned 7")
        assert(T.emit("nothing") == 0)
    )");
    EXPECT_EQ(TestSupport::countLogged("signal 'hit': test:4: handler broke"), 1);
    scene_.destroyEntity(b_);
    run(R"(
        calls = {}
        assert(T.emit("hit", 8) == 4, "the owned handler is skipped and not counted; the late one joined")
        assert(#calls == 2 and calls[2] == "late")
    )");
    EXPECT_EQ(scripts_.signals["hit"].size(), 6u); // each emission added a late handler
    scripts_.pruneConnections();
    EXPECT_EQ(scripts_.signals["hit"].size(), 5u);
    // Ids come from one counter shared with the timers.
    run("local s = T.on('x', print) local t = T.after(1, print) assert(t == s + 1)");
    EXPECT_NE(fail("T.on('x', 5)").find("bad argument #2 to 'on' (function expected, got number)"),
              std::string::npos);
}

TEST_F(EngineLuaTest, TimersFireByTheScriptClock) {
    run(R"(
        fired = {}
        T.after(-5, function() fired[#fired + 1] = "after" end)
        T.every(0, function() fired[#fired + 1] = "every" end)
        T.after(0.5, function() fired[#fired + 1] = "owned" end, b)
    )");
    ASSERT_EQ(scripts_.timers.size(), 3u);
    EXPECT_EQ(scripts_.timers[1].interval, 0.001);
    EXPECT_EQ(scripts_.timers[1].due, 0.0);
    scripts_.update(0.0f);
    run("assert(#fired == 2 and fired[1] == 'after' and fired[2] == 'every', #fired)");
    scene_.destroyEntity(b_);
    scripts_.update(1.0f);
    run("assert(#fired == 3 and fired[3] == 'every', 'once per update, the owned one dropped')");
    EXPECT_EQ(scripts_.timers.size(), 1u);

    // A repeating timer far behind catches up to within one interval, then runs at its pace.
    scripts_.timers.clear();
    run("count = 0 T.every(1, function() count = count + 1 end)");
    scripts_.timers[0].due = scripts_.time - 10.0;
    for (int frame = 0; frame < 4; ++frame) {
        scripts_.update(1.0f / 60.0f);
    }
    run("assert(count == 3, count)");
    for (int frame = 0; frame < 60; ++frame) {
        scripts_.update(1.0f / 60.0f);
    }
    run("assert(count == 4, count)");
}

TEST_F(EngineLuaTest, LuaToJsonKeepsPlainData) {
    EXPECT_EQ(json("{}"), nlohmann::json::object());
    EXPECT_EQ(json("{1, 2, 'x'}"), nlohmann::json::parse(R"([1, 2, "x"])"));
    EXPECT_EQ(json("{[1] = 1, [2] = 2, [4] = 4}"), nlohmann::json::parse(R"({"1": 1, "2": 2, "4": 4})"));
    EXPECT_EQ(json("{[1.5] = true}"), nlohmann::json::parse(R"({"1.5": true})"));
    EXPECT_EQ(json("{['10'] = 1, ['\\\\x'] = 2, ['1e3'] = 3, ['007'] = 4, name = 5}"),
              nlohmann::json::parse(R"({"\\10": 1, "\\\\x": 2, "\\1e3": 3, "007": 4, "name": 5})"));
    EXPECT_EQ(json("{[true] = 1, f = print, n = 2.5, i = 3}"),
              nlohmann::json::parse(R"({"f": null, "n": 2.5, "i": 3})"));
    EXPECT_TRUE(json("{[0.1] = 1}").contains("0.10000000000000001"));

    // A cycle becomes null with the flag; 33 levels convert and the 34th is null.
    EngineLua::JsonContext context;
    context.install();
    const nlohmann::json cyclic = json("(function() local t = {x = 1} t.self = t return t end)()");
    context.uninstall();
    EXPECT_TRUE(context.cycle);
    EXPECT_FALSE(context.tooBig);
    EXPECT_TRUE(cyclic["self"].is_null());
    EXPECT_EQ(cyclic["x"], 1);
    const nlohmann::json shared = json("(function() local s = {1} return {s, s} end)()");
    EXPECT_EQ(shared, nlohmann::json::parse("[[1], [1]]"));
    const auto nested = [this](int levels) {
        return json("(function() local t = {} local top = t for i = 2, " + std::to_string(levels) +
                    " do t.k = {} t = t.k end return top end)()");
    };
    nlohmann::json deep = nested(33);
    int depth = 0;
    for (const nlohmann::json* p = &deep; p->is_object() && p->contains("k"); p = &(*p)["k"]) {
        ++depth;
    }
    EXPECT_EQ(depth, 32); // the 33rd table is there (an empty object)
    deep = nested(34);
    const nlohmann::json* p = &deep;
    for (int i = 0; i < 33; ++i) {
        p = &(*p)["k"];
    }
    EXPECT_TRUE(p->is_null());
    EXPECT_EQ(EngineLua::JsonContext::current(), nullptr);
}

TEST_F(EngineLuaTest, JsonToLuaRestoresKeysAndValues) {
    fromJson(R"({"10": "int", "007": "text", "1e3": "float", "\\10": "escaped", "\\\\x": "slash", "-5": "neg",
                 "list": [1, 2.5, true, null, "s"], "o": {"a": {"b": 1}}, "big": 18446744073709551615})");
    run(R"(
        assert(v[10] == "int" and v["10"] == "escaped")
        assert(v["007"] == "text" and v[1000] == "float" and math.type(next({[1e3] = 1})) == "integer")
        assert(v["\\x"] == "slash" and v[-5] == "neg")
        assert(v.list[2] == 2.5 and v.list[3] == true and v.list[4] == nil and v.list[5] == "s")
        assert(math.type(v.list[1]) == "integer" and v.o.a.b == 1)
    )");
    // Round trip of a table with every kind of key.
    run("t = {1, 2, [10] = 'i', ['10'] = 's', [2.5] = 'f', ['\\\\a'] = 'b', x = {y = false}}");
    lua_getglobal(L_, "t");
    const nlohmann::json out = EngineLua::toJson(L_, -1, 0);
    lua_pop(L_, 1);
    EngineLua::pushJson(L_, out);
    lua_setglobal(L_, "back");
    run(R"(
        for k, val in pairs(t) do if type(val) ~= "table" then assert(back[k] == val, tostring(k)) end end
        for k in pairs(back) do assert(t[k] ~= nil, tostring(k)) end
        assert(back.x.y == false)
    )");
    // Number-like key texts.
    struct Case {
        const char* key;
        bool number;
        bool integer;
    };
    for (const Case& c : {Case{"12", true, true}, Case{"-3", true, true}, Case{"0", true, true},
                          Case{"007", false, false}, Case{"1234567890123456789", false, false},
                          Case{"1.5", true, false}, Case{"1e3", true, false}, Case{"+2", true, false},
                          Case{"1E3", false, false}, Case{"nan", false, false}, Case{"1e999", false, false},
                          Case{"-", false, false}, Case{"", false, false}, Case{" 1", false, false}}) {
        bool integerForm = false;
        std::int64_t integer = 0;
        double number = 0.0;
        EXPECT_EQ(EngineLua::numericKeyText(c.key, integerForm, integer, number), c.number) << c.key;
        if (c.number) {
            EXPECT_EQ(integerForm, c.integer) << c.key;
        }
    }
}

TEST_F(EngineLuaTest, SpawnKindsAndSequenceActors) {
    std::string message;
    EXPECT_TRUE(EngineLua::checkSpawnKind("Sphere", message));
    EXPECT_TRUE(EngineLua::checkSpawnKind("Sparks Shower", message));
    EXPECT_FALSE(EngineLua::checkSpawnKind("sphere", message));
    EXPECT_EQ(message, "Engine.spawn: \"sphere\" is not a shape (Cube, Sphere, Plane, Cylinder, Cone, Rock, "
                       "RockHD), a particle effect (Particles presets) or an .kfx file - prefabs: "
                       "Engine.spawn_prefab, schematics: Engine.spawn_schematic");
    EXPECT_FALSE(EngineLua::checkSpawnKind("Effects/none.kfx", message));
    EXPECT_EQ(message, "Engine.spawn: no particle effect Effects/none.kfx");

    scene_.registry.emplace<SequenceComponent>(a_);
    const entt::entity intro = scene_.createEntity("Intro");
    scene_.registry.emplace<SequenceComponent>(intro);
    EngineLua::pushActor(L_, intro);
    lua_setglobal(L_, "intro");
    run("assert(T.sequence('A') == a and T.sequence('Intro') == intro and T.sequence('B') == nil and "
        "T.sequence('intro') == nil)");
}

} // namespace
