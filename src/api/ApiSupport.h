#pragma once
/// What the engine's script API tables share: the scene and world of the running script system, number rules
/// (finite numbers narrowed to floats without overflow, saturating integers with NaN as 0), truth values, and
/// pushing vectors and actor arrays. Only for the API's own sources; every function here runs inside an engine
/// function guarded by `EngineLua::guarded`, so it may throw `EngineLua::ScriptError`.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
class GameWorld;
class Scene;
class ScriptSystem;

namespace ScriptApi {

/// The scene of the running script system; throws "no level is running" without one.
Scene& scene();
/// The game world of the running script system, or null (tools and tests run scripts without one).
GameWorld* world();
/// The running script system; throws like `scene` without one.
ScriptSystem& system();

/// A finite number as a float, held to the float range.
float toFloat(double value);
/// A number as a 32-bit integer: truncated, saturated at the type's ends, NaN as 0.
std::int32_t saturateInt32(double value);
/// The same for 64 bits.
std::int64_t saturateInt64(double value);

/// Lua's truth value of an argument (absent, nil and false are false).
bool truth(lua_State* L, int index);
/// Whether the argument is absent or nil.
bool missing(lua_State* L, int index);
/// Whether the argument is a number (numeric strings count, as for Lua's own checks).
bool isNumber(lua_State* L, int index);
/// Whether the argument is a string or a number (what Lua's string check accepts).
bool isText(lua_State* L, int index);

/// Pushes three numbers; returns 3.
int pushVec3(lua_State* L, const glm::vec3& value);
/// Pushes an array of the actors' handles (index from 1; dead actors skipped); returns 1.
int pushActors(lua_State* L, const std::vector<entt::entity>& actors);

/// Adds `function` as `name` to the global table `table` (nothing when the global is not a table).
void addFunctions(lua_State* L, const char* table, const std::vector<std::pair<const char*, int (*)(lua_State*)>>& functions);

} // namespace ScriptApi
