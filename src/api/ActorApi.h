#pragma once
/// The engine's script API tables of actors and of the running game: the methods of "Actor" (transform,
/// identity, signals, tags, cameras, blackboard, triggers; appearance, materials, lights, sound, particles;
/// motion, animation, sockets) and the functions of "Engine" (actors, spawning, timers, signals, the clock,
/// traces, the environment, sequences).
///
/// `install` fills the script system's API slots once at start-up; a state made after that gets the tables.
/// Every function is an engine function under `EngineLua::guarded`, working on the current script system's scene
/// and game world. Main thread.

struct lua_State;

namespace ScriptApi {

/// Fills the "Actor" and "Engine" slots of `EngineLua::apiTables` and the script system's tween slots.
void install();

/// The slot functions and their parts (each adds to the global table named, when it is a table).
void registerActorMethods(lua_State* L);
void registerActorTransform(lua_State* L);
void registerActorLook(lua_State* L);
void registerActorMotion(lua_State* L);
void registerEngine(lua_State* L);
void registerEngineActors(lua_State* L);
void registerEngineWorld(lua_State* L);
void registerEngineChecks(lua_State* L);
void registerAudio(lua_State* L);
void registerStore(lua_State* L);

} // namespace ScriptApi
