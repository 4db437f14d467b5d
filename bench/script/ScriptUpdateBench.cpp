// The script system's frame against the bare Lua calls it makes: 1,000 actor instances of one class whose
// update and fixed_update do a little arithmetic, one frame of 1/60 s (one fixed step) each; and the same methods
// called by a plain loop of lua_pcall over the instance tables, with the same message handler. The ratio is what
// the script system adds per callback (the instance walk, the entity checks, the method look-ups, the trigger
// check, timers and the deferred-destruction pass).

#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "script/ScriptSystem.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

constexpr int kInstances = 1000;

const char* kClass = R"(
local C = {properties = {speed = 2}}
function C:fixed_update(step) self.x = (self.x or 0) + self.speed * step end
function C:update(dt) self.t = (self.t or 0) + dt end
return C
)";

/// A level of scripted actors in a folder of its own, played by a script system.
struct Level {
    std::filesystem::path folder;
    Scene scene;
    ScriptSystem scripts;

    Level() {
        folder = std::filesystem::temp_directory_path() / ("kelmor-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder / "Scripts");
        std::ofstream(folder / "Scripts/c.lua") << kClass;
        ScriptSystem::setContentRoot(folder.string());
        for (int i = 0; i < kInstances; ++i) {
            const entt::entity actor = scene.createEntity("A");
            scene.registry.emplace<ScriptComponent>(actor).file = "Scripts/c.lua";
        }
        scripts.begin(&scene);
        scripts.update(0.0f); // the starts
    }
    ~Level() {
        scripts.stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void ScriptSystemUpdate(benchmark::State& state) {
    Level level;
    for (auto _ : state) {
        level.scripts.update(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(ScriptSystemUpdate)->Unit(benchmark::kMicrosecond);

int handler(lua_State* L) {
    luaL_traceback(L, L, lua_tostring(L, 1), 1);
    return 1;
}

void BarePcallLoop(benchmark::State& state) {
    Level level;
    lua_State* L = level.scripts.state();
    std::vector<int> refs;
    for (const ScriptSystem::Instance& instance : level.scripts.instances) {
        refs.push_back(instance.ref);
    }
    for (auto _ : state) {
        for (const char* method : {"fixed_update", "update"}) {
            for (const int ref : refs) {
                lua_pushcfunction(L, handler);
                lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
                lua_getfield(L, -1, method);
                lua_insert(L, -2);
                lua_pushnumber(L, 1.0 / 60.0);
                if (lua_pcall(L, 2, 0, -4) != LUA_OK) {
                    lua_pop(L, 1);
                }
                lua_pop(L, 1);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BarePcallLoop)->Unit(benchmark::kMicrosecond);

} // namespace
