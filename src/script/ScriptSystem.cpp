// The script system.
//
// A script system owns one Lua state for one scene. `begin` opens the state in protected mode (a failing
// allocation while the libraries and the engine API are registered closes the state and reports false instead of
// aborting), then makes the system the current one: the engine functions find their scene through
// `ScriptSystem::currentScene`, so a function called while no system runs, or while the running one has no scene,
// works on nothing and returns its empty result.
//
// Actor handles are plain tables holding the entity id; they outlive the actors they name. Every actor function
// checks its handle against the scene first (`checkActor`), so a stale handle is an error in the script, never an
// access to a recycled slot: the id carries the slot's version, and a destroyed or reused slot no longer matches.

#include "script/ScriptSystem.h"

#include "scene/Scene.h"
#include "script/EngineLua.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <cstdint>
#include <limits>

namespace {

ScriptSystem* gCurrent = nullptr;

int openState(lua_State* state) {
    luaL_openlibs(state);
    EngineLua::registerApi(state);
    return 0;
}

/// The error object on top of the stack as text; pops it.
std::string popError(lua_State* state) {
    const char* text = lua_tostring(state, -1);
    std::string message = text ? text : "(error object is not a string)";
    lua_pop(state, 1);
    return message;
}

} // namespace

ScriptSystem::~ScriptSystem() {
    end();
}

bool ScriptSystem::begin(Scene* scene) {
    end();
    lua_State* state = luaL_newstate();
    if (state == nullptr) {
        return false;
    }
    lua_pushcfunction(state, openState);
    if (lua_pcall(state, 0, 0, 0) != LUA_OK) {
        lua_close(state);
        return false;
    }
    state_ = state;
    scene_ = scene;
    gCurrent = this;
    return true;
}

void ScriptSystem::end() {
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
    if (state_ != nullptr) {
        lua_close(state_);
        state_ = nullptr;
    }
    scene_ = nullptr;
}

bool ScriptSystem::runString(const std::string& chunk, const std::string& chunkName, std::string& error) {
    error.clear();
    if (state_ == nullptr) {
        error = "the script system is not running";
        return false;
    }
    const std::string name = "=" + chunkName;
    if (luaL_loadbuffer(state_, chunk.data(), chunk.size(), name.c_str()) != LUA_OK ||
        lua_pcall(state_, 0, 0, 0) != LUA_OK) {
        error = popError(state_);
        return false;
    }
    return true;
}

ScriptSystem* ScriptSystem::current() {
    return gCurrent != nullptr && gCurrent->state_ != nullptr ? gCurrent : nullptr;
}

Scene* ScriptSystem::currentScene() {
    const ScriptSystem* system = current();
    return system != nullptr ? system->scene_ : nullptr;
}

entt::entity ScriptSystem::checkActor(lua_State* state, int index) {
    const int position = lua_absindex(state, index);
    if (lua_type(state, position) != LUA_TTABLE) {
        throw EngineLua::ScriptError("bad argument #" + std::to_string(position) + " (an actor expected, got " +
                                     luaL_typename(state, position) + ")");
    }
    lua_pushstring(state, "entity");
    lua_rawget(state, position);
    int isInteger = 0;
    const lua_Integer id = lua_tointegerx(state, -1, &isInteger);
    lua_pop(state, 1);
    Scene* scene = currentScene();
    if (isInteger == 0 || id < 0 || id > static_cast<lua_Integer>(std::numeric_limits<std::uint32_t>::max()) ||
        scene == nullptr) {
        throw EngineLua::ScriptError("this actor no longer exists");
    }
    const auto entity = static_cast<entt::entity>(static_cast<std::uint32_t>(id));
    if (!scene->registry.valid(entity)) {
        throw EngineLua::ScriptError("this actor no longer exists");
    }
    return entity;
}
