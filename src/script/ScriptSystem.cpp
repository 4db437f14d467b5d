// The script system.
//
// The model. A game world embeds one script system and drives it through one play: `begin` opens a fresh Lua state
// (no value of an earlier play survives, except what the Game table carries across a level change), registers the
// script tables in one fixed order, runs the enabled plugins' global scripts and makes one instance per scripted
// actor; `update` runs a frame of callbacks (start once, fixed_update per fixed step of exactly 1/60 s, at most 8 a
// frame, update, the trigger_radius check), then tweens, timers, the online table and the deferred destruction;
// `pausedUpdate` runs only paused_update; `stop` ends the instances with on_end_play and closes the state.
//
// The current script system. Every script function of every table finds its scene and world through the current
// script system, which each operation that runs scripts sets on entry. begin, update and pausedUpdate leave it set;
// the engine calls into scripts restore the previous one as each of them states (ScriptCalls.cpp).
//
// The state is restricted: base, math, string, table and utf8 only; no io, os, package, coroutine or debug library,
// and no load, dofile, loadfile or collectgarbage. `require` is the project-module loader (ScriptModules.cpp).
//
// The time limit. One count hook per state fires every 1,000,000 instructions and compares the monotonic clock with
// the start of the current run (a gap of more than half a second between two hook calls means the game had control
// in between, so a new run began). Past the limit it raises an error that unwinds the script like any other. Scripts
// cannot swallow it: their pcall and xpcall pass the time limit's error on with the same text. The same hook
// function forwards line events to the debugger while it is active.

#include "script/ScriptSystem.h"

#include "core/Log.h"
#include "files/plugins/Plugins.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "script/EngineLua.h"
#include "script/LuaRuntime.h"
#include "script/ScriptHooks.h"
#include "script/ScriptInternal.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kFixedStep = 1.0 / 60.0; ///< seconds, exactly
constexpr int kMostFixedSteps = 8;
constexpr int kHookInstructions = 1000000;
constexpr double kDefaultTimeLimit = 10.0; ///< seconds
constexpr const char* kTimeLimitWords = "without giving the game back (an endless loop?) - stopped";

ScriptSystem* gCurrent = nullptr;

/// The time-limit clock (process-wide, main thread).
struct TimeLimitClock {
    double limit = -1.0; ///< seconds; -1 until first read, 0 off
    double lastHookTime = 0.0;
    double runStart = 0.0;
};

TimeLimitClock& timeLimitClock() {
    static TimeLimitClock clock;
    return clock;
}

double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// KELMOR_SCRIPT_TIME_LIMIT as seconds: 10 when unset, 0 for text that is not a number, 0 when negative.
double limitFromEnvironment() {
    const char* text = std::getenv("KELMOR_SCRIPT_TIME_LIMIT");
    if (text == nullptr) {
        return kDefaultTimeLimit;
    }
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\f' || *text == '\v') {
        ++text;
    }
    if (*text == '+') {
        ++text;
    }
    double value = 0.0;
    const char* last = text + std::strlen(text);
    if (std::from_chars(text, last, value).ec != std::errc()) {
        return 0.0;
    }
    return value < 0.0 ? 0.0 : value;
}

// Scripts' pcall and xpcall: Lua's own, except that the time limit's error goes on to the engine call that started
// the script. They hold no C++ object, so Lua may raise and yield through them.
int finishPcall(lua_State* L, int status, lua_KContext extra) {
    if (status != LUA_OK && status != LUA_YIELD) {
        if (ScriptSystem::isTimeLimitError(L, -1)) {
            return lua_error(L);
        }
        lua_pushboolean(L, 0);
        lua_pushvalue(L, -2);
        return 2;
    }
    return lua_gettop(L) - static_cast<int>(extra);
}

int scriptPcall(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushboolean(L, 1);
    lua_insert(L, 1);
    const int status = lua_pcallk(L, lua_gettop(L) - 2, LUA_MULTRET, 0, 0, finishPcall);
    return finishPcall(L, status, 0);
}

/// The message handler xpcall runs: the time limit's error passes unchanged, anything else goes to the script's.
int timeLimitAwareHandler(lua_State* L) {
    if (ScriptSystem::isTimeLimitError(L, 1)) {
        lua_settop(L, 1);
        return 1;
    }
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 1);
    return 1;
}

int scriptXpcall(lua_State* L) {
    const int n = lua_gettop(L);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, timeLimitAwareHandler, 1);
    lua_replace(L, 2);
    lua_pushboolean(L, 1);
    lua_pushvalue(L, 1);
    lua_rotate(L, 3, 2);
    const int status = lua_pcallk(L, n - 2, LUA_MULTRET, 2, 2, finishPcall);
    return finishPcall(L, status, 2);
}

/// A function of an entity that pushes its transform into the world of the current script system.
void teleportInCurrentWorld(entt::entity entity) {
    ScriptSystem* system = ScriptSystem::currentAny();
    if (system != nullptr && system->worldHooks.teleport) {
        system->worldHooks.teleport(entity);
    }
}

/// Registers the script tables, in their fixed order, inside one protected call (a failing allocation closes the
/// state instead of aborting).
int registerTables(lua_State* L) {
    auto* system = static_cast<ScriptSystem*>(lua_touserdata(L, 1));
    const bool scratch = ScriptInternal::isScratch(system);
    const ScriptLibraries& libs = scriptLibraries();
    Scene* scene = system->scene;
    GameWorld* world = system->world;
    lua_settop(L, 0);
    ScriptSystem::openState(L);
    lua_pushcfunction(L, ScriptSystem::require);
    lua_setglobal(L, "require");
    EngineLua::registerApi(L);
    for (const ScriptLibraries::Register slot :
         {libs.schematic, libs.assets, libs.gameplay, libs.animation, libs.physicsEffects, libs.ai, libs.characters,
          libs.plugins, libs.localization}) {
        if (slot != nullptr) {
            slot(L);
        }
    }
    if (!scratch) {
        LuaRuntime::attachState(L);
    }
    if (libs.userInterface) {
        libs.userInterface(L, *system);
    }
    if (libs.tween) {
        libs.tween(L, teleportInCurrentWorld);
    }
    if (libs.systems != nullptr) {
        libs.systems(L);
    }
    if (libs.xr != nullptr) {
        libs.xr(L);
    }
    if (libs.graphRuntime != nullptr) {
        libs.graphRuntime(L);
    }
    if (libs.actorTools != nullptr) {
        libs.actorTools(L, scene, world);
    }
    if (!scratch && libs.clearGraphCaches != nullptr) {
        libs.clearGraphCaches();
    }
    if (libs.world != nullptr) {
        libs.world(L, scene, world);
    }
    if (libs.landscape != nullptr) {
        libs.landscape(L, scene);
    }
    if (libs.variantSets) {
        libs.variantSets(L, scene, teleportInCurrentWorld);
    }
    if (libs.openLibraries) {
        EngineLua::Hooks hooks;
        hooks.scene = scene;
        hooks.pushActor = ScriptSystem::pushActor;
        hooks.checkActor = ScriptSystem::checkActor;
        hooks.syncTransform = teleportInCurrentWorld;
        hooks.pointerState = [system]() {
            return glm::vec3(system->view.pointerX, system->view.pointerY, system->view.pointerDown ? 1.0f : 0.0f);
        };
        hooks.physicsWorld = [system]() -> Physics* {
            return system->worldHooks.physics ? system->worldHooks.physics() : nullptr;
        };
        libs.openLibraries(L, hooks);
    }
    if (libs.online != nullptr) {
        libs.online(L, scene, world);
    }
    if (libs.adaptVectorArguments != nullptr) {
        libs.adaptVectorArguments(L);
    }
    return 0;
}

} // namespace

ScriptLibraries& scriptLibraries() {
    static ScriptLibraries libraries;
    return libraries;
}

ScriptSystem::ScriptSystem() : savedGame_(std::make_unique<nlohmann::json>()) {}

ScriptSystem::~ScriptSystem() {
    scene = nullptr;
    stop();
}

// ---- the current script system ---------------------------------------------------------------------------------

ScriptSystem* ScriptSystem::current() {
    return gCurrent != nullptr && gCurrent->lua != nullptr ? gCurrent : nullptr;
}

ScriptSystem* ScriptSystem::currentAny() {
    return gCurrent;
}

void ScriptSystem::setCurrent(ScriptSystem* system) {
    gCurrent = system;
}

Scene* ScriptSystem::currentScene() {
    return gCurrent != nullptr ? gCurrent->scene : nullptr;
}

GameWorld* ScriptSystem::currentWorld() {
    return gCurrent != nullptr ? gCurrent->world : nullptr;
}

// ---- the restricted state and the time limit ----------------------------------------------------------------------

void ScriptSystem::openState(lua_State* L) {
    luaL_requiref(L, "_G", luaopen_base, 1);
    luaL_requiref(L, LUA_MATHLIBNAME, luaopen_math, 1);
    luaL_requiref(L, LUA_STRLIBNAME, luaopen_string, 1);
    luaL_requiref(L, LUA_TABLIBNAME, luaopen_table, 1);
    luaL_requiref(L, LUA_UTF8LIBNAME, luaopen_utf8, 1);
    lua_pop(L, 5);
    for (const char* name : {"dofile", "loadfile", "load", "require", "collectgarbage"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_pushcfunction(L, scriptPcall);
    lua_setglobal(L, "pcall");
    lua_pushcfunction(L, scriptXpcall);
    lua_setglobal(L, "xpcall");
}

void ScriptSystem::installTimeLimit(lua_State* L) {
    lua_sethook(L, timeLimitHook, LUA_MASKCOUNT, kHookInstructions);
}

void ScriptSystem::resetTimeLimitClock() {
    TimeLimitClock& clock = timeLimitClock();
    clock.lastHookTime = clock.runStart = monotonicSeconds();
}

void ScriptSystem::setTimeLimit(double seconds) {
    timeLimitClock().limit = seconds < 0.0 ? 0.0 : seconds;
}

bool ScriptSystem::isTimeLimitError(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) {
        return false;
    }
    return std::strstr(lua_tostring(L, index), kTimeLimitWords) != nullptr;
}

void ScriptSystem::timeLimitHook(lua_State* L, lua_Debug* ar) {
    if (ar->event == LUA_HOOKLINE) {
        LuaRuntime::lineHook(L, ar);
        return;
    }
    if (ar->event != LUA_HOOKCOUNT) {
        return;
    }
    TimeLimitClock& clock = timeLimitClock();
    const double now = monotonicSeconds();
    if (now - clock.lastHookTime > 0.5) {
        clock.runStart = now; // the game had control in between: a new run
    }
    clock.lastHookTime = now;
    if (clock.limit < 0.0) {
        clock.limit = limitFromEnvironment();
    }
    if (!(clock.limit > 0.0)) {
        return;
    }
    if (now - clock.runStart > clock.limit) {
        clock.runStart = now;
        char message[160];
        std::snprintf(message, sizeof(message), "the script ran for more than %.0f s %s", clock.limit,
                      kTimeLimitWords);
        luaL_error(L, "%s", message);
    }
}

// ---- lifecycle ----------------------------------------------------------------------------------------------------

void ScriptSystem::begin(Scene& playScene, GameWorld& playWorld) {
    start(&playScene, &playWorld);
}

bool ScriptSystem::begin(Scene* playScene) {
    return start(playScene, nullptr);
}

bool ScriptSystem::scratch() const {
    return ScriptInternal::isScratch(this);
}

bool ScriptSystem::start(Scene* playScene, GameWorld* playWorld) {
    stop();
    const bool isScratch = scratch();
    scene = playScene;
    world = playWorld;
    time = 0.0;
    lua = luaL_newstate();
    if (lua == nullptr) {
        Log::print(2, "LogScript", "The script state could not be made (out of memory)");
        return false;
    }
    gCurrent = this;
    installTimeLimit(lua);
    resetTimeLimitClock();
    lua_pushcfunction(lua, registerTables);
    lua_pushlightuserdata(lua, this);
    if (lua_pcall(lua, 1, 0, 0) != LUA_OK) {
        Log::print(2, "LogScript", "The script tables could not be registered: %s",
                   ScriptInternal::textAt(lua, -1, "error").c_str());
        LuaRuntime::detachState(lua);
        lua_close(lua);
        lua = nullptr;
        return false;
    }
    fixedAccumulator = 0.0;
    if (isScratch) {
        return true;
    }
    if (gameCarry == 2 && savedGame_->is_object()) {
        if (lua_getglobal(lua, "Game") == LUA_TTABLE) {
            for (auto it = savedGame_->begin(); it != savedGame_->end(); ++it) {
                EngineLua::pushJsonKey(lua, it.key());
                EngineLua::pushJson(lua, it.value());
                lua_rawset(lua, -3);
            }
        }
        lua_pop(lua, 1);
        Log::print(0, "LogScript", "The Game table came along to this level (%zu value(s))", savedGame_->size());
    }
    *savedGame_ = nullptr;
    gameCarry = 0;
    for (const std::string& path : Plugins::scriptFiles()) {
        loadScript(path);
    }
    if (scene != nullptr) {
        std::vector<entt::entity> scripted;
        for (const entt::entity entity : scene->registry.view<ScriptComponent>()) {
            scripted.push_back(entity);
        }
        for (const entt::entity entity : scripted) {
            createInstance(entity);
        }
    }
    if (!instances.empty()) {
        Log::print(0, "LogScript", "Started %zu script instance(s)", instances.size());
    }
    return true;
}

bool ScriptSystem::enterFrame(float& dt) {
    if (lua == nullptr) {
        return false;
    }
    if (!std::isfinite(dt)) {
        dt = 0.0f;
    }
    gCurrent = this;
    resetTimeLimitClock(); // each frame's scripts get the whole limit
    return true;
}

void ScriptSystem::update(float dt) {
    if (!enterFrame(dt)) {
        return;
    }
    ++frameCount;
    if (frameCount % 120 == 0 && scene != nullptr) {
        pruneConnections();
    }
    lastDt = dt;
    time += dt;
    hudLines.clear();
    hudItems.clear();
    const ScriptLibraries& libs = scriptLibraries();
    if (libs.updateFocus) {
        libs.updateFocus(*this);
    }
    if (!message.empty() && time > messageEnd) {
        message.clear();
    }
    if (libs.updateScreen) {
        libs.updateScreen(*this, dt);
    }

    fixedAccumulator += dt;
    int steps = 0;
    while (fixedAccumulator >= kFixedStep - 1e-9 && steps < kMostFixedSteps) {
        fixedAccumulator -= kFixedStep;
        ++steps;
    }
    if (steps == kMostFixedSteps && fixedAccumulator > kFixedStep) {
        fixedAccumulator = 0.0; // a long frame drops the rest instead of catching up
    }
    runFixedSteps(steps, dt);

    if (libs.updateTweens) {
        libs.updateTweens(lua, scene, dt);
    }
    callTimers();
    if (libs.onlineTick) {
        libs.onlineTick(lua);
    }
    flushDestroyed();
}

void ScriptSystem::runFixedSteps(int steps, float dt) {
    const entt::entity player = worldHooks.player ? worldHooks.player() : entt::null;
    // By index, the length read again after each instance: instances made during the loop run in this frame.
    for (std::size_t i = 0; i < instances.size(); ++i) {
        if (instances[i].global) {
            if (!instances[i].started) {
                instances[i].started = true;
                callMethod(instances[i], "start", 0);
            }
            for (int step = 0; step < steps && !instances[i].failed; ++step) {
                lua_pushnumber(lua, kFixedStep);
                callMethod(instances[i], "fixed_update", 1);
            }
            lua_pushnumber(lua, dt);
            callMethod(instances[i], "update", 1);
            continue;
        }
        const entt::entity entity = instances[i].entity;
        if (!entityExists(entity)) {
            continue;
        }
        if (!instances[i].started) {
            instances[i].started = true;
            callMethod(instances[i], "start", 0);
        }
        for (int step = 0; step < steps && !instances[i].failed && entityExists(entity); ++step) {
            lua_pushnumber(lua, kFixedStep);
            callMethod(instances[i], "fixed_update", 1);
        }
        if (entityExists(entity)) {
            lua_pushnumber(lua, dt);
            callMethod(instances[i], "update", 1);
        }
        checkTrigger(instances[i], player);
    }
}

void ScriptSystem::checkTrigger(Instance& instance, entt::entity player) {
    if (player == entt::null || instance.failed || !entityExists(instance.entity) || !entityExists(player)) {
        return;
    }
    const std::size_t index = static_cast<std::size_t>(&instance - instances.data());
    lua_rawgeti(lua, LUA_REGISTRYINDEX, instance.ref);
    lua_getfield(lua, -1, "trigger_radius");
    const bool isNumber = lua_type(lua, -1) == LUA_TNUMBER;
    const double radius = lua_tonumber(lua, -1);
    lua_pop(lua, 2);
    if (!isNumber || !(radius > 0.0)) {
        return;
    }
    const glm::vec3 actor = scene->registry.get<TransformComponent>(instance.entity).position;
    const glm::vec3 target = scene->registry.get<TransformComponent>(player).position + glm::vec3(0.0f, 0.9f, 0.0f);
    const double distance = glm::length(actor - target);
    const bool inside = radius + 0.4 > distance;
    if (inside == instance.playerInside) {
        return;
    }
    instance.playerInside = inside;
    pushActor(lua, player);
    callMethod(instances[index], inside ? "on_player_enter" : "on_player_exit", 1);
}

void ScriptSystem::pausedUpdate(float dt) {
    if (!enterFrame(dt)) {
        return;
    }
    hudLines.clear();
    hudItems.clear();
    const ScriptLibraries& libs = scriptLibraries();
    if (libs.updateFocus) {
        libs.updateFocus(*this);
    }
    if (libs.updateScreen) {
        libs.updateScreen(*this, dt);
    }
    for (std::size_t i = 0; i < instances.size(); ++i) {
        if (instances[i].failed || !instances[i].started ||
            (!instances[i].global && !entityExists(instances[i].entity))) {
            continue;
        }
        lua_pushnumber(lua, dt);
        callMethod(instances[i], "paused_update", 1);
    }
}

void ScriptSystem::stop() {
    const ScriptLibraries& libs = scriptLibraries();
    if (libs.resetTweens) {
        libs.resetTweens(lua);
    }
    if (gameCarry == 1) {
        gameCarry = 2;
    } else if (gameCarry == 0) {
        *savedGame_ = nullptr;
    }
    if (lua == nullptr) {
        return;
    }
    const bool isScratch = scratch();
    if (!isScratch && worldHooks.fadeScriptSounds) {
        worldHooks.fadeScriptSounds();
    }
    gCurrent = this;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        if (instances[i].started && !instances[i].ended && !instances[i].global &&
            entityExists(instances[i].entity)) {
            instances[i].ended = true;
            callMethod(instances[i], "on_end_play", 0);
        }
    }
    if (libs.forgetState) {
        libs.forgetState(lua, *this);
    }
    LuaRuntime::detachState(lua);
    lua_close(lua);
    lua = nullptr;
    if (!isScratch && libs.closeLibraries) {
        libs.closeLibraries();
    }
    if (gCurrent == this) {
        gCurrent = nullptr;
    }
    instances.clear();
    classes.clear();
    timers.clear();
    signals.clear();
    levelChangePending = false;
    pendingDestroy.clear();
    hudLines.clear();
    hudItems.clear();
    message.clear();
    view.cursorVisible = false;
}

bool ScriptSystem::entityExists(entt::entity entity) const {
    return scene != nullptr && entity != entt::null && scene->registry.valid(entity);
}

// ---- level changes and the Game table ------------------------------------------------------------------------------

void ScriptSystem::requestLevel(const std::string& path) {
    pendingLevel = path;
    levelChangePending = true;
}

bool ScriptSystem::takeLevelChange(std::string& path, bool keepGame) {
    if (!levelChangePending) {
        return false;
    }
    levelChangePending = false;
    path = pendingLevel;
    *savedGame_ = nullptr;
    gameCarry = 0;
    if (keepGame && lua != nullptr) {
        if (lua_getglobal(lua, "Game") == LUA_TTABLE) {
            EngineLua::JsonContext context;
            context.install();
            *savedGame_ = EngineLua::toJson(lua, -1, 0);
            context.uninstall();
            const char* lost = context.cycle    ? "the table holds itself (a cycle): that value was not saved"
                               : context.tooBig ? "the table is too big (over a million values)"
                                                : nullptr;
            if (lost != nullptr) {
                Log::print(1, "LogScript", "The Game table goes to the next level without what could not be kept: %s",
                           lost);
            }
            gameCarry = 1;
        }
        lua_pop(lua, 1);
    }
    return true;
}

const nlohmann::json& ScriptSystem::savedGameValue() const {
    return *savedGame_;
}

// ---- running text ----------------------------------------------------------------------------------------------------

bool ScriptSystem::runString(const std::string& chunk, const std::string& chunkName, std::string& error) {
    error.clear();
    if (lua == nullptr) {
        error = "the script system is not running";
        return false;
    }
    gCurrent = this;
    resetTimeLimitClock();
    const int top = lua_gettop(lua);
    const std::string name = "=" + chunkName;
    if (luaL_loadbufferx(lua, chunk.data(), chunk.size(), name.c_str(), "t") != LUA_OK ||
        LuaRuntime::protectedCall(lua, 0, 0, 0) != LUA_OK) {
        error = ScriptInternal::textAt(lua, -1, "(error object is not a string)");
        lua_settop(lua, top);
        return false;
    }
    lua_settop(lua, top);
    return true;
}

// ---- the HUD -----------------------------------------------------------------------------------------------------------

void ScriptSystem::addPrompt(const std::string& prompt, float progress) {
    HudItem panel;
    panel.kind = 1;
    panel.x = 0.39f;
    panel.y = 0.585f;
    panel.w = 0.22f;
    panel.h = 0.052f;
    panel.r = panel.g = panel.b = 0.06f;
    panel.a = 0.78f;
    panel.value = 8.0f;
    hudItems.push_back(panel);
    HudItem text;
    text.kind = 0;
    text.x = 0.5f;
    text.y = 0.596f;
    text.text = prompt;
    text.size = 20.0f;
    text.align = 1;
    hudItems.push_back(text);
    if (progress > 0.0f) {
        HudItem bar;
        bar.kind = 2;
        bar.x = 0.395f;
        bar.y = 0.629f;
        bar.w = 0.21f;
        bar.h = 0.005f;
        bar.r = 1.0f;
        bar.g = 0.85f;
        bar.b = 0.29f;
        bar.a = 1.0f;
        bar.value = std::min(progress, 1.0f);
        hudItems.push_back(bar);
    }
}
