#pragma once
/// The core of the engine script API: the registration of the API on a new state, the script handles of actors,
/// the argument conventions every API function follows, the values the engine hands to scripts, named signals,
/// the timers of Engine.after and Engine.every, and the conversion between Lua values and JSON.
///
/// Debian's Lua is built as C: a Lua error longjmps past C++ destructors. So an engine function is written as a
/// plain C++ function that reports argument errors by throwing `ScriptError` (the argument readers below do) and
/// is registered through `EngineLua::guarded`, which catches every C++ exception and raises the Lua error only
/// after the function's frames are gone. Engine functions never call Lua's own argument checks; the readers here
/// give the same texts.
///
/// Every function works on the current script system (`ScriptSystem::current`): its scene, its world, its signal and
/// timer lists. Main thread, on the script system's Lua state.

#include "ecs/Entity.h"

#include <nlohmann/json_fwd.hpp>

#include <glm/vec3.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

struct lua_State;
struct ScriptValue;
typedef int (*lua_CFunction)(lua_State*);

namespace EngineLua {

/// An error an engine function raises in Lua.
class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The metatable name of actor handles.
inline constexpr const char* kActorMetatable = "KelmorActor";
/// The registry key of the weak handle cache.
inline constexpr const char* kHandleCache = "KelmorActorHandles";

/// The script API tables of the systems above the script core: each slot adds its owner's functions to a new
/// state. The owners fill the slots at start-up; `registerApi` runs the filled ones in this order, and an empty slot
/// adds nothing (its table stays empty). Filled once before any state is made, then only read.
struct ApiTables {
    void (*actorMethods)(lua_State*) = nullptr; ///< the actor methods, into the global "Actor"
    void (*engine)(lua_State*) = nullptr; ///< the functions of "Engine" beside its "log"
    void (*ui)(lua_State*) = nullptr; ///< "UI"
    void (*input)(lua_State*) = nullptr; ///< "Input"
    void (*save)(lua_State*) = nullptr; ///< "Save"
    void (*store)(lua_State*) = nullptr; ///< "Store"
    void (*audio)(lua_State*) = nullptr; ///< "Audio"
    void (*network)(lua_State*) = nullptr; ///< the network methods of "Actor" and the tables "Net" and "Online"
    void (*lighting)(lua_State*) = nullptr; ///< render and light settings on "Actor" and "Engine"
    void (*data)(lua_State*) = nullptr; ///< the global "Data" of data tables; the last step
};
/// The process's slots.
ApiTables& apiTables();

/// Registers the API on a new state: the actor metatable and "Actor", the tables "Engine" (with "log"), "UI",
/// "Input", "Save", "Store" and "Audio", "print" (the same function as Engine.log), an empty "Game", then the
/// network and lighting slots. Run once per state.
void registerApi(lua_State* state);

// ---- Actor handles ------------------------------------------------------------------------------------------

/// Pushes the handle of an actor alive in the current scene (made once and cached while a script holds it), or
/// nil for the null entity or one that is not alive.
void pushActor(lua_State* state, entt::entity entity);
/// `__eq` of handles: both tables with equal integer "entity" fields.
int actorEquals(lua_State* state);
/// The live actor of the handle at a stack index. Throws the standard argument error for a value that is not a
/// table or a table whose "entity" is not an integer, and "this actor no longer exists" for an id outside
/// 0..2^32-1 or an actor that is not alive in the current scene.
entt::entity checkActor(lua_State* state, int index);
/// The per-actor signal name: name + "#" + the entity id as an unsigned decimal number.
std::string actorSignalName(entt::entity entity, const std::string& name);

// ---- Guarded functions and argument readers ---------------------------------------------------------------------

/// Calls `function` as an engine function: a C++ exception it throws becomes a Lua error with its message.
int callGuarded(lua_State* state, int (*function)(lua_State*));
/// The `lua_CFunction` form of `function`, for registration.
template <int (*Function)(lua_State*)> int guarded(lua_State* state) {
    return callGuarded(state, Function);
}
/// Sets `table[name] = function` for the table on top of the stack.
void setFunction(lua_State* state, const char* name, lua_CFunction function);

/// Lua's standard argument error for argument `position` of the running function ("bad argument #n to 'f' (...)",
/// "calling 'f' on bad self" for a method's self), as an exception to throw.
ScriptError argumentError(lua_State* state, int position, const std::string& message);
/// Lua's standard type error ("<expected> expected, got <type>").
ScriptError typeError(lua_State* state, int position, const char* expected);

/// Three numbers at index, index + 1 and index + 2 (numeric strings count; NaN and infinities do not). Throws the
/// position error naming argument `index`.
glm::vec3 checkVec3(lua_State* state, int index);
/// A number field of the table at the index into `out`; false (out unchanged) when it is not a number.
bool readNumberField(lua_State* state, int index, const char* field, float& out);

// Readers with the function's name given: 1-based positions; each throws `ScriptError` ("bad argument #n to
// 'name' (...)") when the argument does not fit. Numbers accept what Lua converts to a number and refuse NaN and
// infinities.

/// A required number.
double checkNumber(lua_State* state, int position, const char* function);
/// A number, or `fallback` when the argument is missing or nil.
double optNumber(lua_State* state, int position, const char* function, double fallback);
/// A required text (a number counts as text).
std::string checkText(lua_State* state, int position, const char* function);
/// A text, or `fallback` when the argument is missing or nil.
std::string optText(lua_State* state, int position, const char* function, const std::string& fallback);

// ---- Values, signals and timers ---------------------------------------------------------------------------------

/// Pushes the values; returns how many were pushed (kinds above 4 are skipped). Whole numbers below 9e15 in
/// magnitude become Lua integers, vec3 values new tables {x, y, z}.
int pushValues(lua_State* state, const std::vector<ScriptValue>& values);
/// Connects the function at `functionIndex` to a signal (owner: the actor at `ownerIndex` when it is a table);
/// pushes the connection id and returns 1.
int connect(lua_State* state, const std::string& signal, int functionIndex, int ownerIndex);
/// Calls the live handlers of a signal with the values from `firstArgument` to the top; pushes the number of
/// handlers called and returns 1. A handler's error is logged and the emission goes on.
int emitSignal(lua_State* state, const std::string& signal, int firstArgument);
/// The body of Engine.after (repeating false) and Engine.every: pushes the timer id and returns 1.
int addTimer(lua_State* state, bool repeating);

// ---- JSON ---------------------------------------------------------------------------------------------------------

/// The thread's current Lua-to-JSON conversion. A caller that wants to know what was lost installs an empty one
/// (`JsonContext::install`) around its conversion and reads the flags afterwards.
struct JsonContext {
    std::vector<const void*> path; ///< the tables being converted, innermost last
    std::size_t tables = 0; ///< tables converted so far
    bool cycle = false; ///< a table was met again inside itself
    bool tooBig = false; ///< the table count passed 1,000,000
    JsonContext* previous = nullptr;

    /// Makes this the thread's current context until `uninstall`.
    void install();
    void uninstall();
    static JsonContext* current();
};

/// The guard of one table level of a conversion: pops the table from the path when it ends and, when this level
/// made the context, frees it and restores the previous one.
class JsonScope {
public:
    explicit JsonScope(const void* table);
    ~JsonScope();
    JsonScope(const JsonScope&) = delete;
    JsonScope& operator=(const JsonScope&) = delete;
    JsonContext& context() { return *context_; }

private:
    JsonContext* context_ = nullptr;
    bool owns_ = false;
};

/// The Lua value at the index as JSON (callers pass depth 0). Never fails: what cannot be converted becomes null.
nlohmann::json toJson(lua_State* state, int index, int depth);
/// Pushes the Lua value of a JSON value (nil when the stack cannot grow).
void pushJson(lua_State* state, const nlohmann::json& value);
/// Pushes the Lua key a JSON object key becomes.
void pushJsonKey(lua_State* state, const std::string& key);
/// Whether a key text reads as a number: in integer form (`integer` set) or float form (`number` set).
bool numericKeyText(const std::string& key, bool& integerForm, std::int64_t& integer, double& number);

// ---- Helpers of single tables -------------------------------------------------------------------------------------

/// Whether Engine.spawn can spawn the kind; the refusal's text in `message`.
bool checkSpawnKind(const std::string& kind, std::string& message);
/// The actor named by the text argument 1 among those with a name and a sequence, or null.
entt::entity findSequenceActor(lua_State* state);

} // namespace EngineLua
