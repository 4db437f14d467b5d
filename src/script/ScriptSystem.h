#pragma once
/// The script system: one Lua 5.4 state for one scene, with the engine script API registered in it. While it runs
/// (from `begin` to `end`) it is the process's current script system, the one whose scene the engine functions
/// work on. Only the least of it exists so far: the state, its scene, the current-system lookup, running a chunk,
/// and the actor check the engine functions share.
///
/// Owned by whoever runs the game world; main thread only (the Lua state and the scene belong to that thread).

#include "ecs/Entity.h"

#include <string>

struct lua_State;
class Scene;

class ScriptSystem {
public:
    ScriptSystem() = default;
    ~ScriptSystem(); ///< ends the system when it still runs
    ScriptSystem(const ScriptSystem&) = delete;
    ScriptSystem& operator=(const ScriptSystem&) = delete;

    /// Opens a Lua state with the standard libraries and the engine script API (`EngineLua::registerApi`) for
    /// `scene` (may be null) and makes this the current script system. False when the state cannot be made.
    /// A system that already runs is ended first.
    bool begin(Scene* scene);
    /// Closes the state; the current script system is none afterwards when it was this one.
    void end();

    /// The Lua state while running, else null.
    lua_State* state() const { return state_; }
    /// The scene this system works on (null when none).
    Scene* scene() const { return scene_; }

    /// Runs a chunk of Lua text; false with the error message when it does not load or raises.
    bool runString(const std::string& chunk, const std::string& chunkName, std::string& error);

    /// The running script system (one that has a Lua state), or null.
    static ScriptSystem* current();
    /// The scene of the running script system, or null.
    static Scene* currentScene();

    /// The entity of the actor handle at a stack index: its "entity" field, which must name an actor alive in
    /// the current scene. Otherwise throws `EngineLua::ScriptError` with "this actor no longer exists" (an
    /// argument that is not an actor handle gets its own message), which the engine functions' wrapper raises
    /// as the Lua error. Call only from inside that wrapper.
    static entt::entity checkActor(lua_State* state, int index);

private:
    lua_State* state_ = nullptr;
    Scene* scene_ = nullptr;
};
