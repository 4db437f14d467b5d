#pragma once
/// The engine script API: the global tables "Actor" (the actor methods, also the `__index` of the actor handles'
/// metatable "KelmorActor") and "Engine" (engine functions), and the rules every engine function follows.
///
/// Debian's Lua is built as C: a Lua error longjmps past C++ destructors. So an engine function is written as a
/// plain C++ function that reports argument errors by throwing `ScriptError` (the argument readers below do) and
/// is registered through `EngineLua::guarded`, which catches every C++ exception and raises the Lua error only
/// after the function's frames are gone. Engine functions never call Lua's own argument checks.
///
/// Main thread, on the script system's Lua state.

#include "ecs/Entity.h"

#include <stdexcept>
#include <string>

struct lua_State;
typedef int (*lua_CFunction)(lua_State*);

namespace EngineLua {

/// An error an engine function raises in Lua.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The metatable name of actor handles.
inline constexpr const char* kActorMetatable = "KelmorActor";

/// The script API tables of the systems above the script core: each slot adds its owner's functions to a new
/// state. The owners fill the slots at start-up; `registerApi` runs the filled ones in this order, and an empty slot
/// adds nothing. Filled once before any state is made, then only read.
struct ApiTables {
    void (*lighting)(lua_State*) = nullptr; ///< render and light settings on "Actor" and "Engine"
};
/// The process's slots.
ApiTables& apiTables();

/// Makes the global tables "Actor" and "Engine" and the actor metatable, then runs the filled slots of
/// `apiTables()`. Called once on a new state by `ScriptSystem::begin`.
void registerApi(lua_State* state);
/// Pushes an actor handle: a table with the field "entity" (the id as an integer) and the actor metatable.
void pushActor(lua_State* state, entt::entity entity);

/// Calls `function` as an engine function: a C++ exception it throws becomes a Lua error with its message.
int callGuarded(lua_State* state, int (*function)(lua_State*));
/// The `lua_CFunction` form of `function`, for registration.
template <int (*Function)(lua_State*)> int guarded(lua_State* state) {
    return callGuarded(state, Function);
}
/// Sets `table[name] = guarded function` for the table on top of the stack.
void setFunction(lua_State* state, const char* name, lua_CFunction function);

// Argument readers: 1-based positions; each throws `ScriptError` ("bad argument #n to 'name' (...)") when the
// argument does not fit. Numbers accept what Lua converts to a number and refuse NaN and infinities.

/// A required number.
double checkNumber(lua_State* state, int position, const char* function);
/// A number, or `fallback` when the argument is missing or nil.
double optNumber(lua_State* state, int position, const char* function, double fallback);
/// A required text (a number counts as text).
std::string checkText(lua_State* state, int position, const char* function);
/// A text, or `fallback` when the argument is missing or nil.
std::string optText(lua_State* state, int position, const char* function, const std::string& fallback);

} // namespace EngineLua
