// The Engine table: actors, spawning, timers, signals, the game clock, pause and time scale, HUD lines and
// messages, level changes, game modules and sounds.
//
// Lookups walk the name (or tag) storage from its last element to its first and skip actors waiting for
// destruction. Functions that need a game world answer their documented value without one. Texts joined from
// several values are built on the Lua stack (luaL_tolstring may raise through a __tostring metamethod, and no
// C++ object may be alive when it does).

#include "api/ActorApi.h"
#include "api/ApiSupport.h"
#include "api/TweenLua.h"
#include "api/UiInputApi.h"
#include "api/VectorArguments.h"

#include "assets/particles/emitter/ParticlePresets.h"
#include "audio/engine/AudioState.h"
#include "audio/engine/AudioVoices.h"
#include "core/Log.h"
#include "gameplay/GameWorld.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "script/ScriptHooks.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace ScriptApi::engine_actors {

using EngineLua::checkNumber;
using EngineLua::checkText;
using EngineLua::optNumber;

/// Joins the arguments from `first` to the top as Engine.log does (tostring, two spaces) into one string pushed
/// on the stack.
void pushJoined(lua_State* L, int first) {
    const int top = lua_gettop(L);
    luaL_checkstack(L, 2 * (top - first + 1) + 1, "too many values");
    int pieces = 0;
    for (int i = first; i <= top; ++i) {
        if (i > first) {
            lua_pushliteral(L, "  ");
            ++pieces;
        }
        luaL_tolstring(L, i, nullptr);
        ++pieces;
    }
    lua_concat(L, pieces); // zero pieces push the empty string
}

std::string popText(lua_State* L) {
    std::size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    std::string copy(text != nullptr ? text : "", text != nullptr ? size : 0);
    lua_pop(L, 1);
    return copy;
}

// --- clock and actors ----------------------------------------------------------------------------------------------

int time(lua_State* L) {
    lua_pushnumber(L, system().time);
    return 1;
}

int delta(lua_State* L) {
    lua_pushnumber(L, system().lastDt);
    return 1;
}

/// The actors holding a component, last stored first, that are not waiting for destruction and pass `test`.
template <typename Component, typename Test> std::vector<entt::entity> collect(const Test& test, bool first) {
    ScriptSystem& running = system();
    std::vector<entt::entity> found;
    for (const entt::entity actor : scene().registry.storage<Component>()) {
        if (!running.isPendingDestroy(actor) && test(scene().registry.get<Component>(actor))) {
            found.push_back(actor);
            if (first) {
                break;
            }
        }
    }
    return found;
}

int find(lua_State* L) {
    const std::string name = checkText(L, 1, "find");
    const auto found = collect<NameComponent>([&](const NameComponent& c) { return c.name == name; }, true);
    if (found.empty()) {
        lua_pushnil(L);
    } else {
        EngineLua::pushActor(L, found.front());
    }
    return 1;
}

int findAll(lua_State* L) {
    const std::string prefix = checkText(L, 1, "find_all");
    return pushActors(L, collect<NameComponent>(
                             [&](const NameComponent& c) { return c.name.compare(0, prefix.size(), prefix) == 0 &&
                                                                  c.name.size() >= prefix.size(); },
                             false));
}

int findTagged(lua_State* L) {
    const std::string tag = checkText(L, 1, "find_tagged");
    return pushActors(L, collect<TagsComponent>(
                             [&](const TagsComponent& c) {
                                 return std::find(c.tags.begin(), c.tags.end(), tag) != c.tags.end();
                             },
                             false));
}

int player(lua_State* L) {
    GameWorld* running = world();
    if (running == nullptr) {
        lua_pushnil(L);
    } else {
        EngineLua::pushActor(L, running->player);
    }
    return 1;
}

int script(lua_State* L) {
    ScriptSystem& running = system();
    if (lua_type(L, 1) != LUA_TTABLE) {
        throw EngineLua::typeError(L, 1, "table");
    }
    lua_getfield(L, 1, "entity");
    int isInteger = 0;
    const lua_Integer id = lua_tointegerx(L, -1, &isInteger);
    lua_pop(L, 1);
    if (isInteger != 0 && id >= 0 && id <= 0xFFFFFFFFll) {
        const auto entity = static_cast<entt::entity>(static_cast<std::uint32_t>(id));
        for (const ScriptSystem::Instance& instance : running.instances) {
            if (instance.global || instance.entity != entity || instance.ref < 0) {
                continue;
            }
            if (lua_rawgeti(L, LUA_REGISTRYINDEX, instance.ref) == LUA_TTABLE) {
                return 1;
            }
            lua_pop(L, 1);
        }
    }
    lua_pushnil(L);
    return 1;
}

int view(lua_State* L) {
    GameWorld* running = world();
    if (running == nullptr) {
        return 0;
    }
    const float yaw = glm::radians(running->viewYaw);
    const float pitch = glm::radians(running->viewPitch);
    pushVec3(L, running->lastEye);
    return 3 + pushVec3(L, glm::vec3(-std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                     -std::cos(yaw) * std::cos(pitch)));
}

int activeCamera(lua_State* L) {
    // The camera manager does not name its camera to scripts yet.
    lua_pushnil(L);
    return 1;
}

// --- spawning ------------------------------------------------------------------------------------------------------

/// Entry `index` of the option table at the top into `field`: nil keeps it, a number sets it, else raises.
void readOptionEntry(lua_State* L, int index, float& field) {
    const int type = lua_rawgeti(L, -1, index);
    if (type == LUA_TNUMBER) {
        field = toFloat(lua_tonumber(L, -1));
    } else if (type != LUA_TNIL) {
        lua_pop(L, 1);
        throw EngineLua::ScriptError(std::string("bad argument #5 to 'spawn' (number expected in the option "
                                                 "table, got ") +
                                     lua_typename(L, type) + ")");
    }
    lua_pop(L, 1);
}

void readShapeOptions(lua_State* L, Scene& level, entt::entity actor, StaticMeshComponent& mesh) {
    TransformComponent& transform = level.registry.get<TransformComponent>(actor);
    if (lua_getfield(L, 5, "scale") == LUA_TNUMBER) {
        transform.scale = glm::vec3(toFloat(lua_tonumber(L, -1)));
    } else if (lua_type(L, -1) == LUA_TTABLE) {
        for (int i = 0; i < 3; ++i) {
            readOptionEntry(L, i + 1, transform.scale[i]);
        }
    }
    lua_pop(L, 1);
    if (lua_getfield(L, 5, "color") == LUA_TTABLE) {
        for (int i = 0; i < 3; ++i) {
            readOptionEntry(L, i + 1, mesh.material.baseColor[i]);
        }
    }
    lua_pop(L, 1);
    if (lua_getfield(L, 5, "collision") != LUA_TNIL) {
        mesh.collision = truth(L, -1);
    }
    lua_pop(L, 1);
    lua_getfield(L, 5, "physics");
    const bool physics = truth(L, -1);
    lua_pop(L, 1);
    if (physics) {
        mesh.collision = true;
        RigidBodyComponent& body = level.registry.emplace_or_replace<RigidBodyComponent>(actor);
        if (lua_getfield(L, 5, "mass") == LUA_TNUMBER) {
            body.mass = toFloat(lua_tonumber(L, -1));
        }
        lua_pop(L, 1);
    }
}

int spawn(lua_State* L) {
    const std::string kind = checkText(L, 1, "spawn");
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ScriptSystem::readVec3Args(L, x, y, z);
    std::string message;
    if (!EngineLua::checkSpawnKind(kind, message)) {
        Log::print(2, "LogScript", "%s", message.c_str());
        lua_pushnil(L);
        lua_pushlstring(L, message.data(), message.size());
        return 2;
    }
    Scene& level = scene();
    const entt::entity actor = level.createEntity(kind);
    level.registry.get<TransformComponent>(actor).position = glm::vec3(x, y, z);
    if (kind.size() > 4 && kind.compare(kind.size() - 4, 4, ".kfx") == 0) {
        level.registry.get<NameComponent>(actor).name = std::filesystem::path(kind).stem().string();
        level.registry.emplace<ParticleSystemComponent>(actor).asset = kind;
        EngineLua::pushActor(L, actor);
        return 1;
    }
    const std::vector<std::string>& presets = Particles::presetNames();
    if (std::find(presets.begin(), presets.end(), kind) != presets.end()) {
        level.registry.emplace<ParticleSystemComponent>(actor).preset = kind;
        EngineLua::pushActor(L, actor);
        return 1;
    }
    StaticMeshComponent& mesh = level.registry.emplace<StaticMeshComponent>(actor);
    mesh.mesh = kind;
    mesh.collision = true;
    if (lua_type(L, 5) == LUA_TTABLE) {
        readShapeOptions(L, level, actor, level.registry.get<StaticMeshComponent>(actor));
    }
    GameWorld* running = world();
    if (running != nullptr && level.registry.get<StaticMeshComponent>(actor).collision) {
        running->beginActors(level, {actor});
    }
    EngineLua::pushActor(L, actor);
    return 1;
}

int spawnPrefab(lua_State* L) {
    (void)checkText(L, 1, "spawn_prefab");
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ScriptSystem::readVec3Args(L, x, y, z);
    (void)optNumber(L, 5, "spawn_prefab", 0.0);
    lua_pushnil(L); // prefabs cannot be placed from scripts yet
    return 1;
}

// --- timers and signals ----------------------------------------------------------------------------------------------

int after(lua_State* L) {
    return EngineLua::addTimer(L, false);
}

int every(lua_State* L) {
    return EngineLua::addTimer(L, true);
}

int cancel(lua_State* L) {
    ScriptSystem& running = system();
    int isInteger = 0;
    const lua_Integer handle = lua_tointegerx(L, 1, &isInteger);
    if (isInteger == 0) {
        throw EngineLua::typeError(L, 1, "number");
    }
    const auto id = static_cast<std::int32_t>(static_cast<std::uint32_t>(handle));
    for (auto it = running.timers.begin(); it != running.timers.end(); ++it) {
        if (it->id == id) {
            const std::int32_t ref = it->ref;
            running.timers.erase(it);
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
            lua_pushboolean(L, 1);
            return 1;
        }
    }
    for (auto& [signal, connections] : running.signals) {
        for (auto it = connections.begin(); it != connections.end(); ++it) {
            if (it->id == id) {
                const std::int32_t ref = it->ref;
                connections.erase(it);
                luaL_unref(L, LUA_REGISTRYINDEX, ref);
                lua_pushboolean(L, 1);
                return 1;
            }
        }
    }
    lua_pushboolean(L, 0);
    return 1;
}

int on(lua_State* L) {
    const std::string signal = checkText(L, 1, "on");
    return EngineLua::connect(L, signal, 2, 3);
}

int emit(lua_State* L) {
    const std::string signal = checkText(L, 1, "emit");
    return EngineLua::emitSignal(L, signal, 2);
}

// --- pause, time scale, HUD, messages, levels ----------------------------------------------------------------------

int setPaused(lua_State* L) {
    if (GameWorld* running = world()) {
        running->paused = truth(L, 1);
    }
    return 0;
}

int paused(lua_State* L) {
    GameWorld* running = world();
    lua_pushboolean(L, running != nullptr && running->paused ? 1 : 0);
    return 1;
}

int setTimeScale(lua_State* L) {
    const double scale = checkNumber(L, 1, "set_time_scale");
    GameWorld* running = world();
    if (running == nullptr) {
        lua_pushnumber(L, 1.0);
        return 1;
    }
    running->timeScale = std::clamp(toFloat(scale), 0.01f, 20.0f);
    lua_pushnumber(L, running->timeScale);
    return 1;
}

int timeScale(lua_State* L) {
    GameWorld* running = world();
    lua_pushnumber(L, running != nullptr ? running->timeScale : 1.0f);
    return 1;
}

int hud(lua_State* L) {
    ScriptSystem& running = system();
    pushJoined(L, 1);
    running.hudLines.push_back(popText(L));
    return 0;
}

int message(lua_State* L) {
    ScriptSystem& running = system();
    std::string text = checkText(L, 1, "message");
    const double seconds = optNumber(L, 2, "message", 3.0);
    running.message = std::move(text);
    running.messageEnd = running.time + seconds;
    return 0;
}

int loadLevel(lua_State* L) {
    ScriptSystem& running = system();
    running.requestLevel(checkText(L, 1, "load_level"));
    return 0;
}

int reloadLevel(lua_State* L) {
    system().requestLevel(std::string());
    return 0;
}

int hasModule(lua_State* L) {
    (void)checkText(L, 1, "has_module");
    lua_pushboolean(L, 0); // no C++ game module runs in a script's reach yet
    return 1;
}

int callModule(lua_State* L) {
    (void)checkText(L, 1, "call_module");
    (void)checkText(L, 2, "call_module");
    lua_pushnil(L);
    return 1;
}

int playSound(lua_State* L) {
    const std::string sound = checkText(L, 1, "play_sound");
    Audio::PlayRequest request;
    request.volume = toFloat(optNumber(L, 2, "play_sound", 1.0));
    request.tag = "script";
    Audio::play(sound, request);
    return 0;
}

int captureColor(lua_State* L) {
    (void)checkText(L, 1, "capture_color");
    (void)optNumber(L, 2, "capture_color", 0.5);
    (void)optNumber(L, 3, "capture_color", 0.5);
    lua_pushnil(L); // render targets cannot be read back from scripts yet
    return 1;
}

} // namespace ScriptApi::engine_actors

namespace ScriptApi {

void registerEngineActors(lua_State* L) {
    using EngineLua::guarded;
    using namespace engine_actors;
    addFunctions(L, "Engine",
                 {{"time", guarded<time>},
                  {"delta", guarded<delta>},
                  {"find", guarded<find>},
                  {"find_all", guarded<findAll>},
                  {"find_tagged", guarded<findTagged>},
                  {"player", guarded<player>},
                  {"script", guarded<script>},
                  {"view", guarded<view>},
                  {"active_camera", guarded<activeCamera>},
                  {"spawn", guarded<spawn>},
                  {"spawn_prefab", guarded<spawnPrefab>},
                  {"after", guarded<after>},
                  {"every", guarded<every>},
                  {"cancel", guarded<cancel>},
                  {"on", guarded<on>},
                  {"emit", guarded<emit>},
                  {"set_paused", guarded<setPaused>},
                  {"paused", guarded<paused>},
                  {"set_time_scale", guarded<setTimeScale>},
                  {"time_scale", guarded<timeScale>},
                  {"hud", guarded<hud>},
                  {"message", guarded<message>},
                  {"load_level", guarded<loadLevel>},
                  {"reload_level", guarded<reloadLevel>},
                  {"has_module", guarded<hasModule>},
                  {"call_module", guarded<callModule>},
                  {"play_sound", guarded<playSound>},
                  {"capture_color", guarded<captureColor>}});
}

void registerActorMethods(lua_State* L) {
    registerActorTransform(L);
    registerActorLook(L);
    registerActorMotion(L);
}

void registerEngine(lua_State* L) {
    registerEngineActors(L);
    registerEngineWorld(L);
    registerEngineChecks(L);
}

void install() {
    EngineLua::apiTables().actorMethods = registerActorMethods;
    EngineLua::apiTables().engine = registerEngine;
    TweenLua::registerScriptHooks();
    scriptLibraries().adaptVectorArguments = adaptVectorArguments;
    EngineLua::apiTables().ui = registerUi;
    EngineLua::apiTables().input = registerInput;
    EngineLua::apiTables().audio = registerAudio;
    EngineLua::apiTables().store = registerStore;
    scriptLibraries().updateFocus = updateFocus;
}

} // namespace ScriptApi
