#pragma once
/// The graph debugger's host side: breakpoints, node run records, the call frames of running graph functions, and
/// the pause and step state of a graph stopped at a breakpoint. Debug compiles call it through the prelude: the
/// hook `KG.dbg` before every node (it yields the graph's coroutine to stop), `fpush` and `fpop` around every
/// graph function. One set of state for the whole process; main thread only.

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;

namespace KGraph {

enum class StepMode : int { Continue = 0, Step = 1, StepOver = 2, StepOut = 3 };

struct DebugFrame {
    std::string key; ///< the graph
    std::string name; ///< the function or event
    int node = 0; ///< the node it is at; 0 when just pushed
};

/// Empties the run records and frames, clears the pause; breakpoints and the compile switch stay.
void resetDebugger();
void setBreakpoint(const std::string& key, int node, bool on);
bool hasBreakpoint(const std::string& key, int node);
void clearBreakpoints(const std::string& key);
bool isPaused();
std::string pausedGraph();
int pausedNode();
void debugContinue(lua_State* L);
void debugStep(lua_State* L);
void debugStepInto(lua_State* L);
void debugStepOver(lua_State* L);
void debugStepOut(lua_State* L);
/// Seconds since the debugger clock's first use.
double debugClock();
/// The last run time of the node (-1 without a record) and its run count.
double nodeLastRun(const std::string& key, int node);
int64_t nodeRunCount(const std::string& key, int node);
/// The value last recorded on a pin ("None" for nil); `found` false when nothing was recorded.
std::string watchText(lua_State* L, const std::string& key, int node, const std::string& pin, bool* found);
/// The call frames, innermost last; while paused outside any frame one "(later)" frame.
std::vector<DebugFrame> debugStack();

/// The prelude's dbg, fpush and fpop.
int luaDebugHook(lua_State* L);
int luaFramePush(lua_State* L);
int luaFramePop(lua_State* L);

} // namespace KGraph
