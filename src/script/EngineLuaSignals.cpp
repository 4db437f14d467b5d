// Values, signals and timers of the engine script API, and the helpers of single tables (the spawn kind check and
// the sequence actor lookup).
//
// Signals and timers belong to the current script system: `connect` and `addTimer` take their ids from its one
// counter, so an id names exactly one connection or one timer. An emission works on a copy of the signal's list, so
// handlers that connect or disconnect while it runs change only later emissions; a handler whose owner actor is gone
// is skipped (and pruned later), one that fails is logged and counted, and nothing reaches the emitter.

#include "script/EngineLua.h"

#include "assets/particles/emitter/ParticlePresets.h"
#include "core/Log.h"
#include "files/pak/Pak.h"
#include "scene/CameraComponents.h"
#include "scene/Scene.h"
#include "script/LuaRuntime.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace EngineLua {

namespace {

ScriptSystem& runningSystem() {
    ScriptSystem* system = ScriptSystem::current();
    if (system == nullptr) {
        throw ScriptError("no script system is running");
    }
    return *system;
}

bool ownerAlive(const Scene* scene, entt::entity owner) {
    return scene != nullptr && scene->registry.valid(owner);
}

constexpr const char* kShapes[] = {"Cube", "Sphere", "Plane", "Cylinder", "Cone", "Rock", "RockHD"};

} // namespace

int pushValues(lua_State* state, const std::vector<ScriptValue>& values) {
    int pushed = 0;
    for (const ScriptValue& value : values) {
        if (value.kind > 4) {
            continue;
        }
        lua_checkstack(state, 2);
        switch (value.kind) {
        case 0:
            lua_pushnil(state);
            break;
        case 1:
            lua_pushboolean(state, value.boolean ? 1 : 0);
            break;
        case 2:
            if (value.number == std::floor(value.number) && std::fabs(value.number) < 9e15) {
                lua_pushinteger(state, static_cast<lua_Integer>(value.number));
            } else {
                lua_pushnumber(state, value.number);
            }
            break;
        case 3:
            lua_pushlstring(state, value.text.data(), value.text.size());
            break;
        default:
            lua_createtable(state, 3, 0);
            lua_pushnumber(state, value.x);
            lua_rawseti(state, -2, 1);
            lua_pushnumber(state, value.y);
            lua_rawseti(state, -2, 2);
            lua_pushnumber(state, value.z);
            lua_rawseti(state, -2, 3);
            break;
        }
        ++pushed;
    }
    return pushed;
}

int connect(lua_State* state, const std::string& signal, int functionIndex, int ownerIndex) {
    functionIndex = lua_absindex(state, functionIndex);
    ownerIndex = lua_absindex(state, ownerIndex);
    if (lua_type(state, functionIndex) != LUA_TFUNCTION) {
        throw typeError(state, functionIndex, "function");
    }
    ScriptSystem::SignalConnection connection;
    if (lua_type(state, ownerIndex) == LUA_TTABLE) {
        connection.owner = checkActor(state, ownerIndex);
        connection.hasOwner = 1;
    }
    ScriptSystem& system = runningSystem();
    connection.id = system.nextId++;
    lua_pushvalue(state, functionIndex);
    connection.ref = luaL_ref(state, LUA_REGISTRYINDEX);
    system.signals[signal].push_back(connection);
    lua_pushinteger(state, connection.id);
    return 1;
}

int emitSignal(lua_State* state, const std::string& signal, int firstArgument) {
    ScriptSystem* system = ScriptSystem::current();
    const int top = lua_gettop(state);
    firstArgument = std::max(1, firstArgument);
    const int count = std::max(0, top - firstArgument + 1);
    int called = 0;
    if (system != nullptr) {
        const auto found = system->signals.find(signal);
        const std::vector<ScriptSystem::SignalConnection> connections =
            found != system->signals.end() ? found->second : std::vector<ScriptSystem::SignalConnection>{};
        for (const ScriptSystem::SignalConnection& connection : connections) {
            if (connection.hasOwner != 0 && !ownerAlive(system->scene, connection.owner)) {
                continue;
            }
            lua_checkstack(state, count + 3);
            lua_pushcfunction(state, ScriptSystem::messageHandler);
            const int handler = lua_gettop(state);
            lua_rawgeti(state, LUA_REGISTRYINDEX, connection.ref);
            for (int i = 0; i < count; ++i) {
                lua_pushvalue(state, firstArgument + i);
            }
            if (LuaRuntime::protectedCall(state, count, 0, handler) != LUA_OK) {
                const char* text = lua_tostring(state, -1);
                Log::print(2, "LogScript", "signal '%s': %s", signal.c_str(), text != nullptr ? text : "error");
                lua_pop(state, 1);
            }
            lua_settop(state, handler - 1);
            ++called;
        }
    }
    lua_pushinteger(state, called);
    return 1;
}

int addTimer(lua_State* state, bool repeating) {
    int isNumber = 0;
    const lua_Number seconds = lua_tonumberx(state, 1, &isNumber);
    if (isNumber == 0) {
        throw typeError(state, 1, "number");
    }
    if (lua_type(state, 2) != LUA_TFUNCTION) {
        throw typeError(state, 2, "function");
    }
    // NaN counts as no delay.
    const double delay = seconds > 0.0 ? seconds : 0.0;
    ScriptSystem::Timer timer;
    timer.interval = repeating ? std::max(delay, 0.001) : 0.0;
    ScriptSystem& system = runningSystem();
    timer.id = system.nextId++;
    if (lua_type(state, 3) == LUA_TTABLE) {
        timer.owner = checkActor(state, 3);
        timer.hasOwner = 1;
    }
    timer.due = system.time + delay;
    lua_pushvalue(state, 2);
    timer.ref = luaL_ref(state, LUA_REGISTRYINDEX);
    system.timers.push_back(timer);
    lua_pushinteger(state, timer.id);
    return 1;
}

bool checkSpawnKind(const std::string& kind, std::string& message) {
    message.clear();
    if (std::find(std::begin(kShapes), std::end(kShapes), kind) != std::end(kShapes)) {
        return true;
    }
    const std::vector<std::string>& presets = Particles::presetNames();
    if (std::find(presets.begin(), presets.end(), kind) != presets.end()) {
        return true;
    }
    if (kind.size() > 4 && kind.compare(kind.size() - 4, 4, ".kfx") == 0) {
        std::error_code error;
        if (Pak::exists(kind) || std::filesystem::exists(ScriptSystem::resolvePath(kind), error)) {
            return true;
        }
        message = "Engine.spawn: no particle effect " + kind;
        return false;
    }
    std::string shapes;
    for (const char* shape : kShapes) {
        shapes += shapes.empty() ? shape : std::string(", ") + shape;
    }
    message = "Engine.spawn: \"" + kind + "\" is not a shape (" + shapes +
              "), a particle effect (Particles presets) or an .kfx file - prefabs: Engine.spawn_prefab, schematics: "
              "Engine.spawn_schematic";
    return false;
}

entt::entity findSequenceActor(lua_State* state) {
    if (lua_type(state, 1) != LUA_TSTRING && lua_type(state, 1) != LUA_TNUMBER) {
        throw typeError(state, 1, "string");
    }
    std::size_t size = 0;
    const char* text = lua_tolstring(state, 1, &size);
    const std::string name(text, size);
    Scene* scene = ScriptSystem::currentScene();
    if (scene == nullptr) {
        return entt::null;
    }
    for (const entt::entity entity : scene->registry.view<NameComponent, SequenceComponent>()) {
        if (scene->registry.get<NameComponent>(entity).name == name) {
            return entity;
        }
    }
    return entt::null;
}

} // namespace EngineLua
