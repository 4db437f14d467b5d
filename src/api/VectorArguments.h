#pragma once
/// Table arguments for the vector parameters of script functions: every API function that takes a position,
/// direction, rotation or colour as separate numbers is wrapped so that one table ({1, 2, 3}, {x = .., y = ..,
/// z = ..}, {r = .., g = .., b = .., a = ..}, {pitch = .., yaw = .., roll = ..}) may stand in their place. Which
/// functions and arguments are wrapped comes from the API node library of the visual scripts. Main thread.

#include <string>

struct lua_State;

namespace ScriptApi {

/// The argument map of a function: pairs (argument index, count) of its parameters taking more than two numbers,
/// in argument order; indices of 250 and more are left out.
std::string vectorArgumentMap(const int* counts, int parameterCount);
/// Installs the wrappers on the state's tables; runs after every table was registered.
void adaptVectorArguments(lua_State* L);
/// The C closure of a wrapper (upvalues: the wrapped function, the argument map).
int expandVectorArguments(lua_State* L);

} // namespace ScriptApi
