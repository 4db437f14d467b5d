// Protected script calls and the debugger's run control.
//
// Two roads. With the debugger inactive (the usual case) a protected call is Lua's own, behind one flag test, and
// no state carries a line hook. While it is active, a call made by an attached state runs its function in a new
// coroutine: the line hook (owned by the breakpoints) may then yield that coroutine at a stop after setting the
// pause fields, and the call parks it (a registry reference in its state's main thread keeps it alive) and returns
// a success with nil results. A run command resumes the parked coroutine later, from the main thread, and drops
// whatever it returns. Yields that no stop asked for (a script yielding outside a coroutine of its own) are
// absorbed: the coroutine is resumed with no values, up to 1,000 times, and the 1,001st is held like a park.
//
// Re-entrancy: while a coroutine is parked, or while the line hook evaluates a condition, every protected call
// takes the plain road, so no second stop can happen before the current pause ends.

#include "script/LuaRuntime.h"

#include "core/Log.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>

namespace LuaRuntime {

namespace {

constexpr int kStrayYieldLimit = 1000;
constexpr int kDepthCountLimit = 10000;

LineHandler gLineHandler = nullptr;

bool contains(const std::vector<lua_State*>& list, const lua_State* value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

lua_State* mainThreadOf(lua_State* L) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    lua_State* main = lua_tothread(L, -1);
    lua_pop(L, 1);
    return main;
}

/// The error value at the top of a thread as text, else the fallback.
std::string errorText(lua_State* co, const char* fallback) {
    const int type = lua_type(co, -1);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        std::size_t length = 0;
        const char* text = lua_tolstring(co, -1, &length);
        return std::string(text, length);
    }
    return fallback;
}

void recordError(const std::string& message) {
    LastError& last = debugger().lastError;
    last.message = message;
    last.file.clear();
    last.line = 0;
    parseErrorLocation(message, last.file, last.line);
    ++last.serial;
}

/// Adds or removes the line event on one thread, keeping the hook function and the other events there.
void setLineEvent(lua_State* L, bool on) {
    if (L == nullptr) {
        return;
    }
    lua_Hook hook = lua_gethook(L);
    int mask = lua_gethookmask(L);
    const int count = lua_gethookcount(L);
    mask = on ? (mask | LUA_MASKLINE) : (mask & ~LUA_MASKLINE);
    if (hook == nullptr) {
        hook = [](lua_State* thread, lua_Debug* ar) {
            if (ar->event == LUA_HOOKLINE) {
                lineHook(thread, ar);
            }
        };
    }
    if (mask == 0) {
        lua_sethook(L, nullptr, 0, 0);
    } else {
        lua_sethook(L, hook, mask, count);
    }
}

void clearPause(DebuggerState& d) {
    d.pausedRef = -2;
    d.paused = false;
    d.pausedAtError = false;
    d.pausedMainThread = nullptr;
    d.pausedThread = nullptr;
}

void releasePausedRef(DebuggerState& d) {
    if (d.pausedMainThread != nullptr && d.pausedRef != -2) {
        luaL_unref(d.pausedMainThread, LUA_REGISTRYINDEX, d.pausedRef);
    }
}

void popRunning(lua_State* co) {
    std::vector<lua_State*>& running = debugger().running;
    const auto found = std::find(running.rbegin(), running.rend(), co);
    if (found != running.rend()) {
        running.erase(std::next(found).base());
    }
}

/// Resumes co until it finishes, fails or stops; stray yields are absorbed up to the limit. Returns the status of
/// the last resume and whether it ended at a stop (or at the stray-yield limit) with the coroutine held.
int resumeAbsorbing(lua_State* co, lua_State* from, int nargs, int& nresults, bool& held) {
    held = false;
    int strays = 0;
    int status = lua_resume(co, from, nargs, &nresults);
    while (status == LUA_YIELD) {
        const DebuggerState& d = debugger();
        if (d.paused && d.pausedThread == co) {
            held = true;
            return status;
        }
        if (++strays > kStrayYieldLimit) {
            held = true;
            return status;
        }
        lua_pop(co, nresults);
        status = lua_resume(co, from, 0, &nresults);
    }
    return status;
}

int stackDepth(lua_State* co) {
    lua_Debug ar;
    int depth = 0;
    while (depth < kDepthCountLimit && lua_getstack(co, depth, &ar) != 0) {
        ++depth;
    }
    return depth;
}

} // namespace

DebuggerState& debugger() {
    static DebuggerState state;
    return state;
}

bool debuggerActive() {
    const DebuggerState& d = debugger();
    if (d.stepMode != StepMode::None || d.breakOnError) {
        return true;
    }
    return std::any_of(d.breakpoints.begin(), d.breakpoints.end(),
                       [](const Breakpoint& breakpoint) { return breakpoint.enabled; });
}

void refreshHooks() {
    DebuggerState& d = debugger();
    d.lineFlags.clear();
    for (const Breakpoint& breakpoint : d.breakpoints) {
        if (!breakpoint.enabled || breakpoint.line <= 0) {
            continue;
        }
        if (d.lineFlags.size() < static_cast<std::size_t>(breakpoint.line) + 1) {
            d.lineFlags.resize(static_cast<std::size_t>(breakpoint.line) + 1, 0);
        }
        d.lineFlags[static_cast<std::size_t>(breakpoint.line)] = 1;
    }
    const bool active = debuggerActive();
    for (lua_State* state : d.states) {
        setLineEvent(state, active);
    }
    if (d.paused) {
        setLineEvent(d.pausedThread, active);
    }
    d.hooksInstalled = active;
}

void attachState(lua_State* L) {
    DebuggerState& d = debugger();
    if (!contains(d.states, L)) {
        d.states.push_back(L);
    }
    if (debuggerActive()) {
        setLineEvent(L, true);
    }
}

void detachState(lua_State* L) {
    DebuggerState& d = debugger();
    std::erase(d.states, L);
    if (d.pausedMainThread == L) {
        clearPause(d); // the registry goes with the state: nothing to release
    }
    if (d.stepMode == StepMode::Into || d.stepMode == StepMode::Over || d.stepMode == StepMode::Out) {
        d.stepMode = StepMode::None;
    }
    d.running.clear();
    refreshHooks();
}

void setBreakOnError(bool on) {
    debugger().breakOnError = on;
    refreshHooks();
}

bool breakOnError() {
    return debugger().breakOnError;
}

int protectedCall(lua_State* L, int nargs, int nresults, int msgh) {
    DebuggerState& d = debugger();
    if (!d.hooksInstalled || d.paused || d.hookBusy || !contains(d.states, mainThreadOf(L))) {
        return lua_pcall(L, nargs, nresults, msgh);
    }
    // The function and its arguments move to a new coroutine; its thread object takes the function's place.
    lua_State* co = lua_newthread(L);
    lua_insert(L, -(nargs + 2));
    const int threadIndex = lua_gettop(L) - nargs - 1;
    lua_xmove(L, co, nargs + 1);
    d.running.push_back(co);
    int returned = 0;
    bool held = false;
    const int status = resumeAbsorbing(co, L, nargs, returned, held);
    popRunning(co);
    if (held) {
        // Park: the engine caller sees a success with nil results.
        lua_State* main = mainThreadOf(L);
        d.pausedMainThread = main;
        lua_pushvalue(L, threadIndex);
        lua_xmove(L, main, 1);
        d.pausedRef = luaL_ref(main, LUA_REGISTRYINDEX);
        d.pausedThread = co;
        lua_remove(L, threadIndex);
        for (int i = 0; i < nresults; ++i) {
            lua_pushnil(L);
        }
        return LUA_OK;
    }
    if (status != LUA_OK) {
        const std::string message = errorText(co, "(error object is not a string)");
        recordError(message);
        if (d.breakOnError && !d.paused) {
            lua_pushvalue(L, threadIndex);
            pauseAtError(L, co, message);
            lua_pop(L, 1);
        }
        if (msgh != 0) {
            luaL_traceback(L, co, message.c_str(), 0);
        } else {
            lua_pushlstring(L, message.data(), message.size());
        }
        lua_remove(L, threadIndex);
        return status;
    }
    if (nresults == LUA_MULTRET) {
        luaL_checkstack(L, returned, "too many results");
        lua_xmove(co, L, returned);
        lua_remove(L, threadIndex);
        return LUA_OK;
    }
    if (returned > nresults) {
        lua_pop(co, returned - nresults);
        returned = nresults;
    }
    lua_xmove(co, L, returned);
    lua_remove(L, threadIndex);
    for (int i = returned; i < nresults; ++i) {
        lua_pushnil(L);
    }
    return LUA_OK;
}

void pauseAtError(lua_State* L, lua_State* co, const std::string& message) {
    DebuggerState& d = debugger();
    lua_State* main = mainThreadOf(L);
    d.pausedMainThread = main;
    lua_pushvalue(L, -1);
    lua_xmove(L, main, 1);
    d.pausedRef = luaL_ref(main, LUA_REGISTRYINDEX);
    d.pausedThread = co;
    d.paused = true;
    d.pausedAtError = true;
    d.pauseReason = "Error: " + message;
    d.pausedFile.clear();
    d.pausedLine = 0;
    lua_Debug ar;
    for (int level = 0; lua_getstack(co, level, &ar) != 0; ++level) {
        if (lua_getinfo(co, "Sl", &ar) == 0) {
            continue;
        }
        if (ar.source != nullptr && ar.source[0] == '@' && ar.currentline > 0) {
            d.pausedFile = ar.source + 1;
            d.pausedLine = ar.currentline;
            break;
        }
    }
    ++d.pauseCount;
}

void resumePaused(StepMode mode) {
    DebuggerState& d = debugger();
    if (!d.paused) {
        if (mode == StepMode::Pause) {
            d.stepMode = StepMode::Pause;
            refreshHooks();
        }
        return;
    }
    if (d.pausedAtError) {
        releasePausedRef(d);
        clearPause(d);
        if (mode == StepMode::Into) {
            d.stepMode = StepMode::Into;
        }
        refreshHooks();
        return; // the failed coroutine is never resumed
    }
    lua_State* co = d.pausedThread;
    lua_State* main = d.pausedMainThread;
    const int ref = d.pausedRef;
    d.stepMode = mode;
    d.stepThread = co;
    d.stepDepth = stackDepth(co);
    d.paused = false;
    d.pausedThread = nullptr;
    d.pausedRef = -2;
    refreshHooks();
    d.running.push_back(co);
    int returned = 0;
    bool held = false;
    const int status = resumeAbsorbing(co, main, 0, returned, held);
    popRunning(co);
    if (held) {
        d.pausedRef = ref; // a new stop keeps the old reference
        d.pausedMainThread = main;
        return;
    }
    if (status == LUA_OK) {
        lua_pop(co, returned);
        luaL_unref(main, LUA_REGISTRYINDEX, ref);
        d.stepMode = StepMode::None;
        d.pausedMainThread = nullptr;
        refreshHooks();
        return;
    }
    const std::string message = errorText(co, "error");
    recordError(message);
    Log::print(2, "LogScript", "%s", message.c_str());
    if (d.breakOnError) {
        lua_rawgeti(main, LUA_REGISTRYINDEX, ref);
        pauseAtError(main, co, message);
        lua_pop(main, 1);
        luaL_unref(main, LUA_REGISTRYINDEX, ref);
        return;
    }
    luaL_unref(main, LUA_REGISTRYINDEX, ref);
    d.stepMode = StepMode::None;
    d.pausedMainThread = nullptr;
    refreshHooks();
}

void continueExecution() {
    resumePaused(StepMode::None);
}

void stepInto() {
    resumePaused(StepMode::Into);
}

void stepOver() {
    resumePaused(StepMode::Over);
}

void stepOut() {
    resumePaused(StepMode::Out);
}

void requestPause() {
    resumePaused(StepMode::Pause);
}

void stopDebugging() {
    DebuggerState& d = debugger();
    releasePausedRef(d);
    clearPause(d);
    d.stepMode = StepMode::None;
    refreshHooks();
}

bool isPaused() {
    return debugger().paused;
}

bool isPausedAtError() {
    return debugger().paused && debugger().pausedAtError;
}

std::string pausedFile() {
    return debugger().paused ? debugger().pausedFile : std::string();
}

std::string pauseReason() {
    return debugger().paused ? debugger().pauseReason : std::string();
}

std::int32_t pausedLine() {
    return debugger().paused ? debugger().pausedLine : 0;
}

std::uint64_t pauseCount() {
    return debugger().pauseCount;
}

const LastError& lastError() {
    return debugger().lastError;
}

std::uint64_t missedStops() {
    return debugger().missedStops;
}

bool parseErrorLocation(const std::string& message, std::string& file, std::int32_t& line) {
    for (std::size_t p = message.find(':'); p != std::string::npos; p = message.find(':', p + 1)) {
        std::size_t q = p + 1;
        std::int64_t value = 0;
        while (q < message.size() && message[q] >= '0' && message[q] <= '9') {
            value = std::min<std::int64_t>(value * 10 + (message[q] - '0'), INT32_MAX);
            ++q;
        }
        if (q == p + 1 || q >= message.size() || message[q] != ':') {
            continue;
        }
        std::string prefix = message.substr(0, p);
        const std::size_t newline = prefix.rfind('\n');
        if (newline != std::string::npos) {
            prefix.erase(0, newline + 1);
        }
        const std::size_t first = prefix.find_first_not_of(" \t\r\f\v");
        prefix.erase(0, first == std::string::npos ? prefix.size() : first);
        if (!prefix.empty() && prefix.find(".lua") != std::string::npos) {
            file = prefix;
            line = static_cast<std::int32_t>(value);
            return line > 0;
        }
    }
    return false;
}

void setLineHandler(LineHandler handler) {
    gLineHandler = handler;
}

void lineHook(lua_State* L, lua_Debug* ar) {
    if (gLineHandler != nullptr) {
        gLineHandler(L, ar);
    }
}

} // namespace LuaRuntime
