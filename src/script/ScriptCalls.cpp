// Engine calls into scripts: behaviour tasks, gameplay events, signals, calls on an actor's instance, animation
// notifies, the deferred destruction of actors, the pruning of handlers whose owner is gone, and the timers.
//
// Every operation sets the current script system before it runs Lua code (script functions find their scene and
// world through it) and restores the previous one as it says; each does nothing (false or 0) without a Lua state.
// Errors never leave these operations: they are logged, and for instance methods they mark the instance failed.
//
// Deferred destruction: an actor a script destroys while scripts run is only queued. At the end of the update (and
// after each call on an instance) the queue is flushed: level-instance actors take the actors they spawned along,
// every queued actor's instance ends with on_end_play, then the game world removes the actors.

#include "script/ScriptSystem.h"

#include "core/Log.h"
#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "script/LuaRuntime.h"
#include "script/ScriptInternal.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>

namespace {

/// Sets the current script system for the length of a call and puts the previous one back (or leaves this one
/// when there was none, as the calls that say so want).
class CurrentScope {
public:
    CurrentScope(ScriptSystem* system, bool keepWhenNone)
        : previous_(ScriptSystem::currentAny()), keepWhenNone_(keepWhenNone) {
        ScriptSystem::setCurrent(system);
    }
    ~CurrentScope() {
        if (previous_ != nullptr || !keepWhenNone_) {
            ScriptSystem::setCurrent(previous_);
        }
    }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    ScriptSystem* previous_;
    bool keepWhenNone_;
};

void pushEventValues(lua_State* L, const std::vector<ScriptSystem::EventValue>& values) {
    lua_checkstack(L, static_cast<int>(values.size()) + 2);
    for (const ScriptSystem::EventValue& value : values) {
        switch (value.kind) {
        case 1:
            lua_pushnumber(L, value.number);
            break;
        case 2:
            lua_pushlstring(L, value.text.data(), value.text.size());
            break;
        case 3:
            lua_pushboolean(L, value.number != 0.0 ? 1 : 0);
            break;
        case 4:
            ScriptSystem::pushActor(L, value.actor);
            break;
        default:
            lua_pushnil(L);
            break;
        }
    }
}

void pushText(lua_State* L, const std::string& text) {
    lua_pushlstring(L, text.data(), text.size());
}

} // namespace

void ScriptSystem::pushActor(lua_State* L, entt::entity entity) {
    EngineLua::pushActor(L, entity);
}

entt::entity ScriptSystem::checkActor(lua_State* L, int index) {
    return EngineLua::checkActor(L, index);
}

entt::entity ScriptSystem::checkSelf(lua_State* L) {
    return EngineLua::checkActor(L, 1);
}

void ScriptSystem::readVec3Args(lua_State* L, float& x, float& y, float& z) {
    const glm::vec3 v = EngineLua::checkVec3(L, 2);
    x = v.x;
    y = v.y;
    z = v.z;
}

bool ScriptSystem::runTask(entt::entity entity, const std::string& name, float dt, std::int32_t& status) {
    if (lua == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < instances.size(); ++i) {
        if (instances[i].global || instances[i].entity != entity || instances[i].failed || instances[i].ref == -1) {
            continue;
        }
        CurrentScope scope(this, false);
        const int top = lua_gettop(lua);
        lua_pushcfunction(lua, messageHandler);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, instances[i].ref);
        lua_getfield(lua, -1, name.c_str());
        if (lua_type(lua, -1) != LUA_TFUNCTION) {
            lua_settop(lua, top);
            continue;
        }
        lua_insert(lua, top + 2); // handler, function, self
        lua_pushnumber(lua, dt);
        if (LuaRuntime::protectedCall(lua, 2, 1, top + 1) != LUA_OK) {
            const std::string message = ScriptInternal::textAt(lua, -1, "error");
            Log::print(2, "LogScript", "%s", message.c_str());
            ScriptInternal::setError(instances[i].path, message);
            instances[i].failed = true;
            lua_settop(lua, top);
            return false;
        }
        const int type = lua_type(lua, -1);
        if (type == LUA_TBOOLEAN) {
            status = lua_toboolean(lua, -1) != 0 ? 1 : 0;
        } else if (type == LUA_TSTRING || type == LUA_TNUMBER) {
            const std::string text = ScriptInternal::textAt(lua, -1, "");
            status = text == "success" ? 1 : text == "failure" ? 0 : 2;
        } else {
            status = 2;
        }
        lua_settop(lua, top);
        return true;
    }
    return false;
}

void ScriptSystem::dispatchEvent(entt::entity entity, const std::string& method, const std::string& signal,
                                 const std::vector<EventValue>& values, bool alsoPlain) {
    if (lua == nullptr || scene == nullptr) {
        return;
    }
    CurrentScope scope(this, false);
    const int top = lua_gettop(lua);
    if (!method.empty() && entityExists(entity)) {
        if (Instance* instance = instanceOf(entity)) {
            pushEventValues(lua, values);
            callMethod(*instance, method, static_cast<int>(values.size()));
        }
    }
    lua_settop(lua, top);
    if (!signal.empty()) {
        pushEventValues(lua, values);
        EngineLua::emitSignal(lua, EngineLua::actorSignalName(entity, signal), top + 1);
        lua_settop(lua, top);
        if (alsoPlain) {
            pushActor(lua, entity);
            pushEventValues(lua, values);
            EngineLua::emitSignal(lua, signal, top + 1);
            lua_settop(lua, top);
        }
    }
}

int ScriptSystem::emitSignal(const std::string& name, const std::vector<ScriptValue>& values) {
    if (lua == nullptr) {
        return 0;
    }
    CurrentScope scope(this, true);
    const int top = lua_gettop(lua);
    EngineLua::pushValues(lua, values);
    EngineLua::emitSignal(lua, name, top + 1);
    const int count = static_cast<int>(lua_tointeger(lua, -1));
    lua_settop(lua, top);
    return count;
}

int ScriptSystem::emitSignalNoArgs(const std::string& name) {
    if (lua == nullptr) {
        return 0;
    }
    CurrentScope scope(this, false);
    lua_settop(lua, 0);
    EngineLua::emitSignal(lua, name, 1);
    const int count = static_cast<int>(lua_tointeger(lua, -1));
    lua_settop(lua, 0);
    return count;
}

int ScriptSystem::emitActorSignal(const std::string& name, entt::entity entity) {
    if (lua == nullptr) {
        return 0;
    }
    CurrentScope scope(this, false);
    lua_settop(lua, 0);
    pushActor(lua, entity);
    EngineLua::emitSignal(lua, EngineLua::actorSignalName(entity, name), 1);
    const int count = static_cast<int>(lua_tointeger(lua, -1));
    lua_settop(lua, 0);
    return count;
}

bool ScriptSystem::callEntity(entt::entity entity, const std::string& name, const std::vector<ScriptValue>& values) {
    if (lua == nullptr) {
        return false;
    }
    Instance* instance = instanceOf(entity);
    if (instance == nullptr) {
        return false;
    }
    CurrentScope scope(this, true);
    const int pushed = EngineLua::pushValues(lua, values);
    return callMethod(*instance, name, pushed);
}

bool ScriptSystem::callClassFunction(entt::entity entity, const std::string& name,
                                     const std::vector<ScriptValue>& values) {
    if (lua == nullptr || name.rfind("__", 0) == 0) {
        return false;
    }
    Instance* instance = instanceOf(entity);
    if (instance == nullptr) {
        return false;
    }
    // The class is the `__index` of the instance's metatable; its own fields only.
    const int top = lua_gettop(lua);
    lua_rawgeti(lua, LUA_REGISTRYINDEX, instance->ref);
    bool defined = false;
    if (lua_getmetatable(lua, -1) != 0) {
        lua_pushliteral(lua, "__index");
        lua_rawget(lua, -2);
        if (lua_type(lua, -1) == LUA_TTABLE) {
            lua_pushlstring(lua, name.data(), name.size());
            lua_rawget(lua, -2);
            defined = lua_type(lua, -1) == LUA_TFUNCTION;
        }
    }
    lua_settop(lua, top);
    return defined && callEntity(entity, name, values);
}

bool ScriptSystem::callInstance(entt::entity entity, const std::string& name) {
    return callAndFlush(entity, name, nullptr);
}

bool ScriptSystem::callInstanceWithActor(entt::entity entity, const std::string& name, entt::entity other) {
    return callAndFlush(entity, name, &other);
}

bool ScriptSystem::callAndFlush(entt::entity entity, const std::string& name, const entt::entity* other) {
    if (lua == nullptr) {
        return false;
    }
    setCurrent(this);
    Instance* instance = instanceOf(entity);
    if (instance == nullptr) {
        return false;
    }
    if (other != nullptr) {
        pushActor(lua, *other);
    }
    const bool result = callMethod(*instance, name, other != nullptr ? 1 : 0);
    flushDestroyed();
    return result;
}

void ScriptSystem::animNotify(entt::entity entity, const std::string& name, const std::string& kind,
                              const std::string& payload) {
    if (lua == nullptr || !entityExists(entity)) {
        return;
    }
    CurrentScope scope(this, false);
    if (Instance* instance = instanceOf(entity)) {
        pushText(lua, name);
        pushText(lua, kind);
        pushText(lua, payload);
        callMethod(*instance, "on_anim_notify", 3);
    }
    lua_settop(lua, 0);
    pushText(lua, name);
    pushText(lua, kind);
    pushText(lua, payload);
    EngineLua::emitSignal(lua, EngineLua::actorSignalName(entity, "anim_notify"), 1);
    lua_settop(lua, 0);
    flushDestroyed();
}

bool ScriptSystem::hasMethod(entt::entity entity, const std::string& name) {
    if (lua == nullptr) {
        return false;
    }
    const Instance* instance = instanceOf(entity);
    if (instance == nullptr || instance->failed) {
        return false;
    }
    lua_rawgeti(lua, LUA_REGISTRYINDEX, instance->ref);
    lua_getfield(lua, -1, name.c_str());
    const bool function = lua_type(lua, -1) == LUA_TFUNCTION;
    lua_pop(lua, 2);
    return function;
}

void ScriptSystem::addPendingEntity(entt::entity entity) {
    if (!isPendingDestroy(entity)) {
        pendingDestroy.push_back(entity);
    }
}

bool ScriptSystem::isPendingDestroy(entt::entity entity) const {
    return std::find(pendingDestroy.begin(), pendingDestroy.end(), entity) != pendingDestroy.end();
}

void ScriptSystem::flushDestroyed() {
    if (pendingDestroy.empty()) {
        return;
    }
    // By index: the list grows while it is walked (level instances add their actors).
    for (std::size_t i = 0; i < pendingDestroy.size(); ++i) {
        const entt::entity entity = pendingDestroy[i];
        if (entityExists(entity) && worldHooks.levelInstanceActors) {
            for (const entt::entity spawned : worldHooks.levelInstanceActors(entity)) {
                addPendingEntity(spawned);
            }
        }
        if (lua == nullptr) {
            continue;
        }
        for (std::size_t k = 0; k < instances.size(); ++k) {
            if (!instances[k].global && instances[k].entity == entity && instances[k].started &&
                !instances[k].ended && entityExists(entity)) {
                instances[k].ended = true;
                callMethod(instances[k], "on_end_play", 0);
            }
        }
    }
    const std::vector<entt::entity> queued = std::move(pendingDestroy);
    pendingDestroy.clear();
    for (const entt::entity entity : queued) {
        if (!entityExists(entity)) {
            continue;
        }
        if (worldHooks.destroyActor) {
            worldHooks.destroyActor(entity);
        } else {
            scene->destroyEntity(entity);
        }
    }
    if (lua != nullptr && scene != nullptr) {
        pruneConnections();
    }
}

void ScriptSystem::pruneConnections() {
    if (lua == nullptr || scene == nullptr) {
        return;
    }
    for (auto it = signals.begin(); it != signals.end();) {
        std::vector<SignalConnection>& list = it->second;
        for (auto connection = list.begin(); connection != list.end();) {
            if (connection->hasOwner != 0 && !entityExists(connection->owner)) {
                luaL_unref(lua, LUA_REGISTRYINDEX, connection->ref);
                connection = list.erase(connection);
            } else {
                ++connection;
            }
        }
        it = list.empty() ? signals.erase(it) : std::next(it);
    }
}

void ScriptSystem::callTimers() {
    std::vector<std::int32_t> due;
    for (const Timer& timer : timers) {
        if (timer.due <= time) {
            due.push_back(timer.id);
        }
    }
    for (const std::int32_t id : due) {
        const auto found =
            std::find_if(timers.begin(), timers.end(), [id](const Timer& timer) { return timer.id == id; });
        if (found == timers.end()) {
            continue; // a callback removed it
        }
        const std::int32_t ref = found->ref;
        if (found->hasOwner != 0 && !entityExists(found->owner)) {
            timers.erase(found);
            luaL_unref(lua, LUA_REGISTRYINDEX, ref);
            continue;
        }
        const bool oneShot = !(found->interval > 0.0);
        if (oneShot) {
            timers.erase(found);
        } else {
            found->due = std::max(found->due + found->interval, time - found->interval);
        }
        const int top = lua_gettop(lua);
        lua_pushcfunction(lua, messageHandler);
        lua_rawgeti(lua, LUA_REGISTRYINDEX, ref);
        if (LuaRuntime::protectedCall(lua, 0, 0, top + 1) != LUA_OK) {
            Log::print(2, "LogScript", "%s", ScriptInternal::textAt(lua, -1, "error").c_str());
        }
        lua_settop(lua, top);
        if (oneShot) {
            luaL_unref(lua, LUA_REGISTRYINDEX, ref);
        }
    }
}
