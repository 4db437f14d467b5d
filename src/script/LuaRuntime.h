#pragma once
/// Protected script calls and the script debugger's run control.
///
/// Every call from engine code into script code goes through `LuaRuntime::protectedCall`, which keeps the contract
/// of Lua's protected call. While the debugger is active for the calling state, the function runs in a fresh
/// coroutine that the debugger can park at a stop (a breakpoint, a step, a pause request, an error): the engine call
/// then returns at once as a success with nil results, the game goes on, and a run command resumes the parked
/// coroutine later. The debugger is one process-wide record (`DebuggerState`) to which any number of Lua states
/// are attached; a front end drives it through the functions below, which are its programming interface.
///
/// A Lua thread has one hook slot. The script system installs its own hook function on a state (the count event of
/// its time limit) and forwards the line events to `LuaRuntime::lineHook`; the debugger adds or removes only the
/// line event on the hook that is there. Where the line events go is set with `setLineHandler` by the owner of the
/// breakpoints.
///
/// Main thread only: the state has no lock, and it holds Lua threads by plain pointer (only the parked coroutine is
/// kept alive, through a registry reference in its state's main thread).

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
struct lua_Debug;

namespace LuaRuntime {

/// Where the next stop happens; applied by the line hook.
enum class StepMode : std::uint32_t {
    None = 0, ///< only at breakpoints
    Into = 1, ///< the next line of any coroutine the debugger runs
    Over = 2, ///< the next line of the stepped coroutine at a depth of at most the step's
    Out = 3, ///< the next line of the stepped coroutine below the step's depth
    Pause = 4, ///< the next line of any coroutine the debugger runs
};

struct Breakpoint {
    std::string file; ///< the script path as the front end gave it
    std::int32_t line = 0; ///< 1-based
    bool enabled = true;
    std::string condition; ///< empty: unconditional
    std::uint64_t hits = 0; ///< times reached with the condition met
};

/// The last error of a call the debugger ran.
struct LastError {
    std::string file; ///< the script path found in the message, empty when none
    std::string message;
    std::int32_t line = 0;
    std::uint64_t serial = 0; ///< grows by one with every recorded error
};

/// The debugger. Whenever `paused` is set, `pausedThread`, `pausedMainThread` and `pausedRef` are set too;
/// `pausedAtError` implies `paused`.
struct DebuggerState {
    std::vector<Breakpoint> breakpoints; ///< in the order they were added
    std::vector<std::uint8_t> lineFlags; ///< 1 where an enabled breakpoint has that line
    bool breakOnError = false;
    StepMode stepMode = StepMode::None;
    lua_State* stepThread = nullptr; ///< the coroutine being stepped, not owned
    std::int32_t stepDepth = 0;
    std::vector<lua_State*> states; ///< attached states, each by its main thread
    std::vector<lua_State*> running; ///< coroutines being resumed now, innermost last
    bool hooksInstalled = false; ///< the activity rule at the last refresh
    bool paused = false;
    bool pausedAtError = false;
    lua_State* pausedMainThread = nullptr;
    lua_State* pausedThread = nullptr;
    std::int32_t pausedRef = -2; ///< registry reference keeping pausedThread alive; -2 none
    std::string pausedFile;
    std::string pauseReason; ///< "Breakpoint", "Step", "Pause" or "Error: " + message
    std::int32_t pausedLine = 0;
    std::uint64_t pauseCount = 0;
    LastError lastError;
    std::uint64_t missedStops = 0;
    bool hookBusy = false; ///< set while the line hook works (it runs Lua code for conditions)
};

/// Calls the function below the top of L with its nargs arguments; nresults values (all for -1) replace them on
/// success (status 0), one error value on failure (the failing status). msgh is the stack index of a message
/// handler, 0 for none. Writes nothing to the log.
int protectedCall(lua_State* L, int nargs, int nresults, int msgh);

DebuggerState& debugger();
void attachState(lua_State* L); ///< L: the main thread of a state
void detachState(lua_State* L);
/// Rebuilds the line flags and installs or removes the line event by the activity rule.
void refreshHooks();
void setBreakOnError(bool on);
bool breakOnError();
/// A step is pending, break-on-error is on, or a breakpoint is enabled.
bool debuggerActive();

bool isPaused();
bool isPausedAtError();
std::string pausedFile(); ///< empty when not paused
std::string pauseReason(); ///< empty when not paused
std::int32_t pausedLine(); ///< 0 when not paused
std::uint64_t pauseCount();
const LastError& lastError();
std::uint64_t missedStops();

/// Resumes a parked coroutine with a step mode (see the run commands), or arms a pause when none is parked.
void resumePaused(StepMode mode);
void continueExecution();
void stepInto();
void stepOver();
void stepOut();
void requestPause();
/// Ends any pause without resuming the parked coroutine; no step stays pending.
void stopDebugging();

/// Parks the failed coroutine co for inspection; the thread object of co is at the top of L.
void pauseAtError(lua_State* L, lua_State* co, const std::string& message);
/// The first "path.lua:line:" location in an error message. False (file and line untouched) when none is there.
bool parseErrorLocation(const std::string& message, std::string& file, std::int32_t& line);

/// The line events of the attached states. The handler decides about stops; it may yield the running coroutine
/// (after setting the pause fields). Null: line events do nothing.
using LineHandler = void (*)(lua_State* L, lua_Debug* ar);
void setLineHandler(LineHandler handler);
/// Called by the hook function installed on a state for its line events.
void lineHook(lua_State* L, lua_Debug* ar);

} // namespace LuaRuntime
