// The graph debugger's host state. A debug compile calls `KG.dbg(key, node)` before each node; the hook counts
// the run, moves the innermost frame to the node and decides whether to stop (a breakpoint, or the step mode and
// the depth of call frames). Stopping yields the graph's coroutine (`KG.entry` runs every graph event in one); a
// resume continues it through `KG.resume`. The hook yields only where Lua can: elsewhere the graph runs on.
//
// The Lua-facing functions keep no C++ object alive when they yield or raise: their work is done in helpers that
// return plain values first.

#include "script/graph/runtime/GraphDebugger.h"

#include <lua.hpp>

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <utility>

namespace KGraph {

namespace {

struct RunRecord {
    int64_t count = 0;
    double lastRun = -1.0;
};

struct State {
    std::set<std::pair<std::string, int>> breakpoints;
    std::map<std::pair<std::string, int>, RunRecord> runs;
    std::vector<DebugFrame> frames;
    bool paused = false;
    std::string pausedKey;
    int pausedNode = 0;
    StepMode mode = StepMode::Continue;
    std::size_t stepDepth = 0;
};

State& state() {
    static State s;
    return s;
}

std::string keyArgument(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) return std::string();
    std::size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    return std::string(text, size);
}

/// The hook's work; true when the graph must stop here.
bool hookStops(lua_State* L) noexcept {
    try {
        State& s = state();
        const std::string key = keyArgument(L, 1);
        const int node = lua_isinteger(L, 2) ? static_cast<int>(lua_tointeger(L, 2))
                         : lua_type(L, 2) == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, 2))
                                                          : 0;
        RunRecord& record = s.runs[{key, node}];
        ++record.count;
        record.lastRun = debugClock();
        if (!s.frames.empty() && s.frames.back().key == key) s.frames.back().node = node;
        if (s.paused) return false;
        const std::size_t depth = s.frames.size();
        bool stop = false;
        switch (s.mode) {
        case StepMode::Step: stop = true; break;
        case StepMode::StepOver: stop = depth <= s.stepDepth || s.breakpoints.count({key, node}); break;
        case StepMode::StepOut: stop = depth < s.stepDepth || s.breakpoints.count({key, node}); break;
        default: stop = s.breakpoints.count({key, node}) > 0; break;
        }
        if (!stop || !lua_isyieldable(L)) return false;
        s.paused = true;
        s.mode = StepMode::Continue;
        s.pausedKey = key;
        s.pausedNode = node;
        return true;
    } catch (...) {
        return false;
    }
}

void resumeWith(lua_State* L, StepMode mode) {
    State& s = state();
    if (!s.paused || !L) return;
    s.paused = false;
    s.mode = mode;
    s.stepDepth = s.frames.size();
    s.pausedKey.clear();
    s.pausedNode = 0;
    lua_getglobal(L, "KG");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "resume");
        lua_remove(L, -2);
        if (lua_pcall(L, 0, 0, 0) != LUA_OK) lua_pop(L, 1);
    } else {
        lua_pop(L, 1);
    }
    if (!s.paused) s.mode = StepMode::Continue;
}

} // namespace

void resetDebugger() {
    State& s = state();
    s.runs.clear();
    s.frames.clear();
    s.paused = false;
    s.pausedKey.clear();
    s.pausedNode = 0;
    s.mode = StepMode::Continue;
}

void setBreakpoint(const std::string& key, int node, bool on) {
    if (on) {
        state().breakpoints.insert({key, node});
    } else {
        state().breakpoints.erase({key, node});
    }
}

bool hasBreakpoint(const std::string& key, int node) {
    return state().breakpoints.count({key, node}) > 0;
}

void clearBreakpoints(const std::string& key) {
    auto& set = state().breakpoints;
    for (auto it = set.begin(); it != set.end();) it = it->first == key ? set.erase(it) : std::next(it);
}

bool isPaused() {
    return state().paused;
}

std::string pausedGraph() {
    return state().paused ? state().pausedKey : std::string();
}

int pausedNode() {
    return state().paused ? state().pausedNode : 0;
}

void debugContinue(lua_State* L) {
    resumeWith(L, StepMode::Continue);
}
void debugStep(lua_State* L) {
    resumeWith(L, StepMode::Step);
}
void debugStepInto(lua_State* L) {
    resumeWith(L, StepMode::Step);
}
void debugStepOver(lua_State* L) {
    resumeWith(L, StepMode::StepOver);
}
void debugStepOut(lua_State* L) {
    resumeWith(L, StepMode::StepOut);
}

double debugClock() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double nodeLastRun(const std::string& key, int node) {
    auto found = state().runs.find({key, node});
    return found == state().runs.end() ? -1.0 : found->second.lastRun;
}

int64_t nodeRunCount(const std::string& key, int node) {
    auto found = state().runs.find({key, node});
    return found == state().runs.end() ? 0 : found->second.count;
}

std::string watchText(lua_State* L, const std::string& key, int node, const std::string& pin, bool* found) {
    if (found) *found = false;
    if (!L) return std::string();
    const int top = lua_gettop(L);
    std::string out;
    lua_getglobal(L, "KG");
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, "watch_text");
        lua_pushlstring(L, key.data(), key.size());
        lua_pushinteger(L, node);
        lua_pushlstring(L, pin.data(), pin.size());
        if (lua_pcall(L, 3, 1, 0) == LUA_OK && (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)) {
            std::size_t size = 0;
            const char* text = lua_tolstring(L, -1, &size);
            out.assign(text, size);
            if (found) *found = true;
        }
    }
    lua_settop(L, top);
    return out;
}

std::vector<DebugFrame> debugStack() {
    const State& s = state();
    std::vector<DebugFrame> frames = s.frames;
    if (s.paused) {
        if (frames.empty()) {
            frames.push_back({s.pausedKey, "(later)", s.pausedNode});
        } else if (frames.back().key == s.pausedKey) {
            frames.back().node = s.pausedNode;
        }
    }
    return frames;
}

int luaDebugHook(lua_State* L) {
    if (hookStops(L)) return lua_yield(L, 0);
    return 0;
}

int luaFramePush(lua_State* L) {
    std::size_t depth = 0;
    try {
        state().frames.push_back({keyArgument(L, 1), keyArgument(L, 2), 0});
        depth = state().frames.size();
    } catch (...) {
        depth = state().frames.size();
    }
    lua_pushinteger(L, static_cast<lua_Integer>(depth));
    return 1;
}

int luaFramePop(lua_State* L) {
    const lua_Integer depth = luaL_checkinteger(L, 1);
    auto& frames = state().frames;
    if (depth >= 1 && static_cast<std::size_t>(depth) <= frames.size()) frames.resize(static_cast<std::size_t>(depth) - 1);
    return 0;
}

} // namespace KGraph
