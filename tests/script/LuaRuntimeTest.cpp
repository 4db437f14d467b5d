#include "script/LuaRuntime.h"

#include "LogSupport.h"

#include <gtest/gtest.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <string>

namespace {

/// The handler the engine's callers push: the message and the traceback.
int traceHandler(lua_State* L) {
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
}

class LuaRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        L_ = luaL_newstate();
        luaL_openlibs(L_);
        LuaRuntime::stopDebugging();
        LuaRuntime::setBreakOnError(false);
    }
    void TearDown() override {
        LuaRuntime::stopDebugging();
        LuaRuntime::setBreakOnError(false);
        LuaRuntime::setLineHandler(nullptr);
        LuaRuntime::detachState(L_);
        lua_close(L_);
    }
    /// Defines a global function from Lua text in a chunk named after a script file.
    void define(const std::string& source) {
        ASSERT_EQ(luaL_loadbuffer(L_, source.data(), source.size(), "@Scripts/test.lua"), LUA_OK);
        ASSERT_EQ(lua_pcall(L_, 0, 0, 0), LUA_OK);
    }
    /// Calls the global `name` through protectedCall with a handler (when asked); returns the status.
    int call(const char* name, int nresults, bool handler = true) {
        lua_settop(L_, 0);
        if (handler) {
            lua_pushcfunction(L_, traceHandler);
        }
        lua_getglobal(L_, name);
        return LuaRuntime::protectedCall(L_, 0, nresults, handler ? 1 : 0);
    }
    lua_State* L_ = nullptr;
};

TEST_F(LuaRuntimeTest, ResultsAndErrorsOnBothRoads) {
    define("function three() return 1, 2, 3 end\n"
           "function fails() error({}) end\n"
           "function says() error('no way') end");
    for (const bool debugger : {false, true}) {
        SCOPED_TRACE(debugger ? "debugger road" : "plain road");
        if (debugger) {
            LuaRuntime::attachState(L_);
            LuaRuntime::setBreakOnError(true); // active: calls run as coroutines
            LuaRuntime::stopDebugging();
        }
        struct Case {
            int nresults;
            int expectedTop; // on top of the handler
            int lastValue; // the last value: the number, or -1 for nil
        };
        for (const Case& c : {Case{1, 1, 1}, Case{5, 5, -1}, Case{-1, 3, 3}, Case{0, 0, 0}}) {
            ASSERT_EQ(call("three", c.nresults), LUA_OK);
            EXPECT_EQ(lua_gettop(L_) - 1, c.expectedTop) << c.nresults;
            if (c.expectedTop > 0) {
                if (c.lastValue < 0) {
                    EXPECT_TRUE(lua_isnil(L_, -1));
                    EXPECT_EQ(lua_tointeger(L_, 4), 3);
                } else {
                    EXPECT_EQ(lua_tointeger(L_, -1), c.lastValue);
                }
            }
        }
        // A table raised as the error: the fixed text, with a traceback only when a handler was given.
        if (debugger) {
            LuaRuntime::setBreakOnError(false);
            LuaRuntime::debugger().breakpoints.push_back({"none.lua", 999, true, "", 0});
            LuaRuntime::refreshHooks();
            const std::uint64_t serial = LuaRuntime::lastError().serial;
            ASSERT_NE(call("fails", 0), LUA_OK);
            const std::string withTrace = lua_tostring(L_, -1);
            EXPECT_EQ(withTrace.rfind("(error object is not a string)\nstack traceback:", 0), 0u) << withTrace;
            ASSERT_NE(call("fails", 0, false), LUA_OK);
            EXPECT_STREQ(lua_tostring(L_, -1), "(error object is not a string)");
            EXPECT_EQ(LuaRuntime::lastError().serial, serial + 2);
            EXPECT_EQ(LuaRuntime::lastError().message, "(error object is not a string)");
            ASSERT_NE(call("says", 0, false), LUA_OK);
            EXPECT_STREQ(lua_tostring(L_, -1), "Scripts/test.lua:3: no way");
            EXPECT_EQ(LuaRuntime::lastError().file, "Scripts/test.lua");
            EXPECT_EQ(LuaRuntime::lastError().line, 3);
            LuaRuntime::debugger().breakpoints.clear();
            LuaRuntime::refreshHooks();
        } else {
            ASSERT_NE(call("says", 0, false), LUA_OK);
            EXPECT_STREQ(lua_tostring(L_, -1), "Scripts/test.lua:3: no way");
        }
    }
}

TEST_F(LuaRuntimeTest, AnInactiveOrUnattachedDebuggerTakesThePlainRoad) {
    define("function yields() coroutine.yield(1) end");
    // Plain road: a yield outside a coroutine is Lua's error.
    ASSERT_NE(call("yields", 0, false), LUA_OK);
    EXPECT_NE(std::string(lua_tostring(L_, -1)).find("attempt to yield from outside a coroutine"), std::string::npos);
    LuaRuntime::setBreakOnError(true); // active, but this state is not attached
    EXPECT_TRUE(LuaRuntime::debugger().hooksInstalled);
    ASSERT_NE(call("yields", 0, false), LUA_OK);
    EXPECT_NE(std::string(lua_tostring(L_, -1)).find("attempt to yield from outside a coroutine"), std::string::npos);
}

TEST_F(LuaRuntimeTest, BreakOnErrorPausesAtTheFailingLine) {
    define("local function inner()\n"
           "  error('broken')\n"
           "end\n"
           "function outer() inner() end");
    LuaRuntime::attachState(L_);
    LuaRuntime::setBreakOnError(true);
    const std::uint64_t pauses = LuaRuntime::pauseCount();
    ASSERT_NE(call("outer", 0), LUA_OK);
    const std::string text = lua_tostring(L_, -1);
    EXPECT_EQ(text.rfind("Scripts/test.lua:2: broken\nstack traceback:", 0), 0u) << text;
    EXPECT_TRUE(LuaRuntime::isPaused());
    EXPECT_TRUE(LuaRuntime::isPausedAtError());
    EXPECT_EQ(LuaRuntime::pauseReason(), "Error: Scripts/test.lua:2: broken");
    EXPECT_EQ(LuaRuntime::pausedFile(), "Scripts/test.lua");
    EXPECT_EQ(LuaRuntime::pausedLine(), 2);
    EXPECT_EQ(LuaRuntime::pauseCount(), pauses + 1);
    // While paused every call takes the plain road.
    ASSERT_NE(call("outer", 0), LUA_OK);
    EXPECT_EQ(LuaRuntime::pauseCount(), pauses + 1);
    // Continue only clears the pause; step into clears it and arms a step.
    LuaRuntime::continueExecution();
    EXPECT_FALSE(LuaRuntime::isPaused());
    EXPECT_EQ(LuaRuntime::debugger().stepMode, LuaRuntime::StepMode::None);
    ASSERT_NE(call("outer", 0), LUA_OK);
    LuaRuntime::stepInto();
    EXPECT_FALSE(LuaRuntime::isPaused());
    EXPECT_EQ(LuaRuntime::debugger().stepMode, LuaRuntime::StepMode::Into);
    // Detaching the paused state ends the pause without touching its registry.
    ASSERT_NE(call("outer", 0), LUA_OK);
    ASSERT_TRUE(LuaRuntime::isPaused());
    LuaRuntime::detachState(L_);
    EXPECT_FALSE(LuaRuntime::isPaused());
    EXPECT_EQ(LuaRuntime::debugger().pausedRef, -2);
}

/// A line handler that stops at every line of "stop.lua" marked by a global flag, like a breakpoint would.
void stopAtLines(lua_State* L, lua_Debug* ar) {
    LuaRuntime::DebuggerState& d = LuaRuntime::debugger();
    lua_getinfo(L, "S", ar);
    if (d.paused || std::string(ar->source) != "@stop.lua") {
        return;
    }
    lua_getglobal(L, "stops");
    const bool stop = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    if (!stop) {
        return;
    }
    d.paused = true;
    d.pausedThread = L;
    d.pauseReason = "Breakpoint";
    d.pausedLine = ar->currentline;
    ++d.pauseCount;
    lua_yield(L, 0);
}

TEST_F(LuaRuntimeTest, AStopParksTheCoroutineAndRunCommandsResumeIt) {
    const std::string source = "function run()\n"
                               "  progress = 1\n"
                               "  progress = 2\n"
                               "  return 7\n"
                               "end";
    ASSERT_EQ(luaL_loadbuffer(L_, source.data(), source.size(), "@stop.lua"), LUA_OK);
    ASSERT_EQ(lua_pcall(L_, 0, 0, 0), LUA_OK);
    LuaRuntime::setLineHandler(stopAtLines);
    LuaRuntime::attachState(L_);
    LuaRuntime::debugger().stepMode = LuaRuntime::StepMode::Pause; // active
    LuaRuntime::refreshHooks();
    lua_pushboolean(L_, 1);
    lua_setglobal(L_, "stops");

    // The engine call comes back at once as a success with nil results.
    ASSERT_EQ(call("run", 2), LUA_OK);
    EXPECT_EQ(lua_gettop(L_), 3);
    EXPECT_TRUE(lua_isnil(L_, 2) && lua_isnil(L_, 3));
    ASSERT_TRUE(LuaRuntime::isPaused());
    const int ref = LuaRuntime::debugger().pausedRef;
    EXPECT_NE(ref, -2);
    lua_getglobal(L_, "progress");
    EXPECT_TRUE(lua_isnil(L_, -1));

    // A second stop inside the resumed run keeps the same reference.
    LuaRuntime::stepInto();
    ASSERT_TRUE(LuaRuntime::isPaused());
    EXPECT_EQ(LuaRuntime::debugger().pausedRef, ref);
    lua_getglobal(L_, "progress");
    EXPECT_EQ(lua_tointeger(L_, -1), 1);

    // Without further stops, continue runs the rest inside the command and drops its results.
    lua_pushboolean(L_, 0);
    lua_setglobal(L_, "stops");
    LuaRuntime::continueExecution();
    EXPECT_FALSE(LuaRuntime::isPaused());
    EXPECT_EQ(LuaRuntime::debugger().pausedMainThread, nullptr);
    lua_getglobal(L_, "progress");
    EXPECT_EQ(lua_tointeger(L_, -1), 2);
}

TEST_F(LuaRuntimeTest, StrayYieldsAreAbsorbedUpToAThousand) {
    ASSERT_EQ(luaL_dostring(L_, "function yields(n) for i = 1, n do coroutine.yield(i) end count = n end"), LUA_OK);
    LuaRuntime::attachState(L_);
    LuaRuntime::setBreakOnError(true);
    for (const int n : {1000, 1001}) {
        lua_settop(L_, 0);
        lua_getglobal(L_, "yields");
        lua_pushinteger(L_, n);
        ASSERT_EQ(LuaRuntime::protectedCall(L_, 1, 0, 0), LUA_OK);
        lua_getglobal(L_, "count");
        if (n == 1000) {
            EXPECT_EQ(lua_tointeger(L_, -1), 1000); // ran to its end
            EXPECT_EQ(LuaRuntime::debugger().pausedMainThread, nullptr);
        } else {
            EXPECT_NE(LuaRuntime::debugger().pausedMainThread, nullptr); // held, not paused
            EXPECT_FALSE(LuaRuntime::isPaused());
        }
        lua_pushnil(L_);
        lua_setglobal(L_, "count");
    }
    LuaRuntime::stopDebugging();
    EXPECT_EQ(LuaRuntime::debugger().pausedMainThread, nullptr);
}

TEST_F(LuaRuntimeTest, RequestPauseArmsAStepOnlyWhenNothingIsParked) {
    LuaRuntime::continueExecution();
    LuaRuntime::stepOver();
    EXPECT_EQ(LuaRuntime::debugger().stepMode, LuaRuntime::StepMode::None);
    LuaRuntime::requestPause();
    EXPECT_EQ(LuaRuntime::debugger().stepMode, LuaRuntime::StepMode::Pause);
    EXPECT_TRUE(LuaRuntime::debuggerActive());
    LuaRuntime::stopDebugging();
    EXPECT_FALSE(LuaRuntime::debuggerActive());
}

TEST(ParseErrorLocation, FindsTheFirstScriptLocation) {
    struct Case {
        const char* message;
        bool found;
        const char* file;
        int line;
    };
    const Case cases[] = {
        {"no location here", false, "keep", 42},
        {"Scripts/a.lua:12: bad", true, "Scripts/a.lua", 12},
        {"error\n   \tScripts/b.lua:7: in function", true, "Scripts/b.lua", 7},
        {"[string \"x = 1\"]:3: oops", false, "keep", 42},
        {"Scripts/c.lua:0: odd", false, "Scripts/c.lua", 0},
        {"Scripts/d.lua:5: Scripts/e.lua:9: quoted", true, "Scripts/d.lua", 5},
        {"...ng/path/f.lua:3: shortened", true, "...ng/path/f.lua", 3},
        {"x:12 no second colon", false, "keep", 42},
        {"Scripts/g.lua:99999999999999999999: huge", true, "Scripts/g.lua", 2147483647},
    };
    for (const Case& c : cases) {
        std::string file = "keep";
        std::int32_t line = 42;
        EXPECT_EQ(LuaRuntime::parseErrorLocation(c.message, file, line), c.found) << c.message;
        EXPECT_EQ(file, c.file) << c.message;
        EXPECT_EQ(line, c.line) << c.message;
    }
}

} // namespace
