#pragma once
/// Shared pieces of the UI script table's files (not for use outside ui/lua/).

#include "ui/lua/UILua.h"

#include "script/EngineLua.h"

#include <lauxlib.h>
#include <lua.h>

#include <cstdint>
#include <string>
#include <vector>

namespace UILua::Internal {

struct TreeHandle {
    int treeId = 0;
};

struct WidgetHandle {
    int treeId = 0;
    std::uint64_t widgetId = 0;
};

/// What `checkWidget` finds.
struct WidgetRef {
    UI::Widget* widget = nullptr;
    UI::Tree* tree = nullptr;
    int treeId = 0;
};

void pushTree(lua_State* L, int treeId);
void pushWidget(lua_State* L, int treeId, std::uint64_t widgetId);
/// Argument 1 as a live tree; throws the bad-argument error or "this widget tree was removed".
UI::Tree& checkTree(lua_State* L, int& treeId);
/// Argument 1 as a live widget; throws the bad-argument error or "this widget was removed".
WidgetRef checkWidget(lua_State* L);
/// The playback options of argument `index`: mode, loops, speed.
void readPlayOptions(lua_State* L, int index, int& mode, int& loops, float& speed);
/// Lua's tostring of the value at the index.
std::string toText(lua_State* L, int index);

/// Releases and erases the event handlers of a tree's widgets (all of them when `widgets` is empty and `all`).
void dropHandlers(lua_State* L, State& state, int treeId, const std::vector<std::uint64_t>& widgets, bool all);

/// The widget methods, into the table on top of the stack.
void addWidgetMethods(lua_State* L);
/// The event, binding and property methods of widgets, into the table on top of the stack.
void addEventMethods(lua_State* L);
/// The tree method on_animation_finished.
int treeOnAnimationFinished(lua_State* L);

} // namespace UILua::Internal
