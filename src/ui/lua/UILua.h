#pragma once
/// The UI's script table: the global "UI", the handles of trees (`KelmorUITree`) and widgets (`KelmorUIWidget`),
/// widget event handlers and property bindings, and the glue through which the script system begins, runs and ends
/// a play's screen.
///
/// A handle holds ids only (a tree's screen-entry id, a widget's id) and every method looks them up again, so a
/// handle of a removed tree or widget raises "this widget tree was removed" / "this widget was removed". Each Lua
/// main state has one `UILua::State` record (handlers, bindings, compiled expressions) in a process-wide map. Every
/// Lua function is registered through `EngineLua::guarded`. Main thread only.

#include "ui/Screen.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

struct lua_State;
class ScriptSystem;

namespace UILua {

inline constexpr const char* kTreeMetatable = "KelmorUITree";
inline constexpr const char* kWidgetMetatable = "KelmorUIWidget";

struct State {
    UI::Screen* screen = nullptr; ///< none: the game UI is not running
    std::map<std::tuple<int, std::uint64_t, int>, int> handlers; ///< (tree, widget, kind) to registry reference
    std::map<int, int> finishedHandlers;                          ///< tree id to registry reference
    std::map<std::tuple<int, std::uint64_t, std::string>, int> functionBindings;
    std::map<std::string, int> compiledExpressions; ///< -2 for a failed expression
};

/// The record of the state's main thread, made empty when there is none.
State& stateFor(lua_State* L);
/// Forgets the record of the state (about to close).
void forgetState(lua_State* L);

/// Takes the record (emptying its maps), sets its screen and registers the metatables and the table UI.
void registerApi(lua_State* L, UI::Screen& screen);

/// Delivers the screen's pending events to their handlers; the number of handlers called.
int callHandler(lua_State* L, UI::Screen& screen);
/// Evaluates every binding of the shown trees; the number applied.
int updateBindings(lua_State* L, UI::Screen& screen);

/// Lua value to JSON by the UI's rules (numbers become floats, sequences arrays, other tables objects).
nlohmann::json toJson(lua_State* L, int index, int depth);
/// JSON to Lua by the UI's rules (every number a float).
void pushJson(lua_State* L, const nlohmann::json& value);

// ---- the script system's play -----------------------------------------------------------------------------------

/// The screen of a script system (made on first use; dropped with `dropScreen`).
UI::Screen& screenOf(const ScriptSystem& system);
/// The UI input of a script system's frame, filled by the host before the script system's update.
UI::Input& inputOf(const ScriptSystem& system);
/// The viewport of a script system's screen, pixels, set by the host (default 1920 x 1080).
void setViewport(const ScriptSystem& system, float width, float height);
/// Forgets a script system's screen and input (it is being destroyed).
void dropScreen(const ScriptSystem& system);

/// Fills the UI's slots of the script system (begin, frame, end of play). Called once at start-up.
void registerScriptHooks();

/// One frame of a screen: bindings, the screen's update, the input's typed text and wheel emptied, the handlers.
void runFrame(lua_State* L, UI::Screen& screen, UI::Input& input, glm::vec2 viewport, float dt);

} // namespace UILua
