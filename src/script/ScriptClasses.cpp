// Script classes, instances and hot reload.
//
// A script file is a class: run once per play as chunk "@" + its path (so that errors start with the path and the
// line), it returns a table of methods with an optional `properties` table of defaults. The class table gets a
// metatable whose `__index` is the global Actor, so a method the class lacks falls back to the engine's actor method
// of that name. An actor's instance is a table holding `entity` (which makes it an actor handle), the class's
// property defaults (one level deep, table values shared), then the values of its ScriptComponent, with the
// metatable {__index = class, __eq = actorEquals}.
//
// Every callback goes through `callMethod`: a missing method is skipped, an error is logged, recorded as the script's
// last error and marks the instance failed, and a failed instance gets no further call until a hot reload of its
// script. A class that failed is cached as -2 for the play, so other actors with the same script cause no further
// log line.

#include "script/ScriptSystem.h"

#include "core/Log.h"
#include "files/cook/CookedScripts.h"
#include "files/pak/Pak.h"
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
}

#include <algorithm>
#include <map>

namespace ScriptInternal {

namespace {

std::map<std::string, std::string>& errorMap() {
    static std::map<std::string, std::string> errors;
    return errors;
}

std::vector<const ScriptSystem*>& scratchSet() {
    static std::vector<const ScriptSystem*> systems;
    return systems;
}

} // namespace

void setError(const std::string& path, const std::string& error) {
    errorMap()[path] = error;
}

void eraseError(const std::string& path) {
    errorMap().erase(path);
}

std::string errorOf(const std::string& path) {
    const auto found = errorMap().find(path);
    return found != errorMap().end() ? found->second : std::string();
}

void addScratch(const ScriptSystem* system) {
    scratchSet().push_back(system);
}

void removeScratch(const ScriptSystem* system) {
    std::erase(scratchSet(), system);
}

bool isScratch(const ScriptSystem* system) {
    return std::find(scratchSet().begin(), scratchSet().end(), system) != scratchSet().end();
}

std::string textAt(lua_State* L, int index, const char* fallback) {
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        return fallback;
    }
    std::size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    return std::string(text, size);
}

int runChunk(lua_State* L, const std::string& source, const std::string& path, bool cooked, int handler) {
    const std::string name = "@" + path;
    const int loaded = luaL_loadbufferx(L, source.data(), source.size(), name.c_str(), cooked ? "b" : "t");
    if (loaded != LUA_OK) {
        return loaded;
    }
    return lua_pcall(L, 0, 1, handler);
}

} // namespace ScriptInternal

namespace ScriptInternal {

bool readSource(const std::string& path, const std::string& resolved, std::string& source, std::string& error,
                bool& cooked) {
    cooked = false;
    if (!readable(resolved)) {
        error = "file not found";
        return false;
    }
    if (Cook::readCookedScript(resolved, source)) {
        cooked = true;
        return true;
    }
    const ScriptLibraries& libs = scriptLibraries();
    if (libs.isGraphPath && libs.isGraphPath(path)) {
        if (!libs.compileGraph) {
            error = "file not found";
            return false;
        }
        return libs.compileGraph(resolved, path, source, error);
    }
    if (Pak::readFile(resolved, source)) {
        return true;
    }
    error = "file not found";
    return false;
}

} // namespace ScriptInternal

bool ScriptSystem::loadSource(const std::string& path, const std::string& resolvedPath, std::string& source,
                              std::string& error) {
    bool cooked = false;
    return ScriptInternal::readSource(path, resolvedPath, source, error, cooked);
}

int ScriptSystem::messageHandler(lua_State* L) {
    const int type = lua_type(L, 1);
    const char* message =
        type == LUA_TSTRING || type == LUA_TNUMBER ? lua_tostring(L, 1) : "(error object is not a string)";
    luaL_traceback(L, L, message, 1);
    return 1;
}

std::int32_t ScriptSystem::loadClass(const std::string& path) {
    const auto cached = classes.find(path);
    if (cached != classes.end()) {
        return cached->second;
    }
    std::int32_t result = -2;
    std::string source;
    std::string error;
    bool cooked = false;
    if (!ScriptInternal::readSource(path, resolvePath(path), source, error, cooked)) {
        if (error == "file not found") {
            Log::print(2, "LogScript", "Script not found: %s", path.c_str());
        } else {
            Log::print(2, "LogScript", "%s", error.c_str());
        }
        ScriptInternal::setError(path, error);
    } else {
        const int top = lua_gettop(lua);
        lua_pushcfunction(lua, messageHandler);
        const int status = ScriptInternal::runChunk(lua, source, path, cooked, top + 1);
        if (status != LUA_OK) {
            const std::string message = ScriptInternal::textAt(lua, -1, "error");
            ScriptInternal::setError(path, message);
            Log::print(2, "LogScript", "%s", message.c_str());
        } else if (lua_type(lua, -1) != LUA_TTABLE) {
            ScriptInternal::setError(path, "the script must return a table (see the samples)");
            Log::print(2, "LogScript", "%s: the script must return a table", path.c_str());
        } else {
            ScriptInternal::eraseError(path);
            lua_createtable(lua, 0, 1);
            lua_getglobal(lua, "Actor");
            lua_setfield(lua, -2, "__index");
            lua_setmetatable(lua, -2);
            result = luaL_ref(lua, LUA_REGISTRYINDEX);
        }
        lua_settop(lua, top);
    }
    classes[path] = result;
    return result;
}

bool ScriptSystem::loadScript(const std::string& path) {
    for (const Instance& instance : instances) {
        if (instance.global && instance.path == path) {
            return true;
        }
    }
    std::string source;
    bool cooked = false;
    if (!ScriptInternal::readScriptFile(resolvePath(path), source, cooked)) {
        Log::print(2, "LogScript", "Script not found: %s", path.c_str());
        ScriptInternal::setError(path, "file not found");
        return false;
    }
    ScriptSystem* previous = currentAny();
    setCurrent(this);
    const int top = lua_gettop(lua);
    lua_pushcfunction(lua, messageHandler);
    if (ScriptInternal::runChunk(lua, source, path, cooked, top + 1) != LUA_OK) {
        const std::string message = ScriptInternal::textAt(lua, -1, "error");
        ScriptInternal::setError(path, message);
        Log::print(2, "LogScript", "%s", message.c_str());
        lua_settop(lua, top);
        setCurrent(previous);
        return false;
    }
    ScriptInternal::eraseError(path);
    if (lua_type(lua, -1) == LUA_TTABLE) {
        Instance instance;
        instance.path = path;
        instance.global = true;
        instance.ref = luaL_ref(lua, LUA_REGISTRYINDEX);
        instances.push_back(instance);
    }
    lua_settop(lua, top);
    setCurrent(previous);
    return true;
}

void ScriptSystem::createInstance(entt::entity entity) {
    if (lua == nullptr || scene == nullptr || !scene->registry.valid(entity)) {
        return;
    }
    const ScriptComponent* component = scene->registry.try_get<ScriptComponent>(entity);
    if (component == nullptr || component->file.empty() || instanceOf(entity) != nullptr) {
        return;
    }
    const std::string path = component->file;
    const std::int32_t cls = loadClass(path);
    // The class chunk is script code: it may have changed the registry.
    if (cls == -2 || !scene->registry.valid(entity) ||
        (component = scene->registry.try_get<ScriptComponent>(entity)) == nullptr) {
        return;
    }
    const int top = lua_gettop(lua);
    lua_newtable(lua);
    const int self = lua_gettop(lua);
    lua_pushinteger(lua, static_cast<lua_Integer>(entt::to_integral(entity)));
    lua_setfield(lua, self, "entity");
    lua_rawgeti(lua, LUA_REGISTRYINDEX, cls);
    const int classIndex = lua_gettop(lua);
    if (lua_getfield(lua, classIndex, "properties") == LUA_TTABLE) {
        lua_pushnil(lua);
        while (lua_next(lua, -2) != 0) {
            lua_pushvalue(lua, -2);
            lua_insert(lua, -2);
            lua_settable(lua, self);
        }
    }
    lua_pop(lua, 1);
    if (component->properties.is_object()) {
        for (auto it = component->properties.begin(); it != component->properties.end(); ++it) {
            if (it.value().is_null()) {
                continue;
            }
            EngineLua::pushJson(lua, it.value());
            lua_setfield(lua, self, it.key().c_str());
        }
    }
    lua_createtable(lua, 0, 2);
    lua_pushvalue(lua, classIndex);
    lua_setfield(lua, -2, "__index");
    lua_pushcfunction(lua, EngineLua::actorEquals);
    lua_setfield(lua, -2, "__eq");
    lua_setmetatable(lua, self);
    lua_pushvalue(lua, self);
    Instance instance;
    instance.entity = entity;
    instance.path = path;
    instance.ref = luaL_ref(lua, LUA_REGISTRYINDEX);
    lua_settop(lua, top);
    instances.push_back(instance);
    const std::size_t index = instances.size() - 1;

    ScriptSystem* previous = currentAny();
    setCurrent(this);
    callMethod(instances[index], "__init", 0);
    const ScriptLibraries& libs = scriptLibraries();
    if (libs.isSchematicCopy && libs.isSchematicCopy(*scene, entity)) {
        if (libs.beginConstruction) {
            libs.beginConstruction(*scene, entity);
        }
        if (index < instances.size() && instances[index].entity == entity) {
            callMethod(instances[index], "construct", 0);
        }
        if (libs.endConstruction) {
            libs.endConstruction(*scene, entity, world);
        }
    }
    if (previous != nullptr) {
        setCurrent(previous);
    }
}

bool ScriptSystem::callMethod(Instance& instance, const std::string& name, int nargs) {
    const int base = lua_gettop(lua) - nargs;
    if (instance.failed) {
        lua_settop(lua, base);
        return false;
    }
    // The list may grow during the call (an actor spawned by the method): keep the index, not the reference.
    const std::size_t index = static_cast<std::size_t>(&instance - instances.data());
    lua_pushcfunction(lua, messageHandler);
    const int handler = lua_gettop(lua);
    lua_rawgeti(lua, LUA_REGISTRYINDEX, instance.ref);
    lua_getfield(lua, -1, name.c_str());
    if (lua_type(lua, -1) != LUA_TFUNCTION) {
        lua_settop(lua, base);
        return false;
    }
    // Arguments, handler, self, function -> handler, function, self, arguments.
    lua_insert(lua, handler + 1);
    lua_rotate(lua, base + 1, 3);
    const int status = LuaRuntime::protectedCall(lua, nargs + 1, 0, base + 1);
    if (status == LUA_OK) {
        lua_settop(lua, base);
        return true;
    }
    const std::string message = ScriptInternal::textAt(lua, -1, "error");
    Log::print(2, "LogScript", "%s", message.c_str());
    Instance& failed = instances[index];
    ScriptInternal::setError(failed.path, message);
    failed.failed = true;
    lua_settop(lua, base);
    return false;
}

void ScriptSystem::hotReload(const std::string& path) {
    if (lua == nullptr) {
        return;
    }
    const auto cached = classes.find(path);
    if (cached == classes.end() || cached->second == -2) {
        return;
    }
    std::string source;
    std::string error;
    bool cooked = false;
    if (!ScriptInternal::readSource(path, resolvePath(path), source, error, cooked)) {
        ScriptInternal::setError(path, error);
        Log::print(2, "LogScript", "Hot reload failed: %s", error.c_str());
        return;
    }
    const int top = lua_gettop(lua);
    lua_pushcfunction(lua, messageHandler);
    const int status = ScriptInternal::runChunk(lua, source, path, cooked, top + 1);
    if (status != LUA_OK || lua_type(lua, -1) != LUA_TTABLE) {
        const std::string entry = ScriptInternal::textAt(lua, -1, "the script must return a table");
        ScriptInternal::setError(path, entry);
        Log::print(2, "LogScript", "Hot reload failed: %s", entry.c_str());
        lua_settop(lua, top);
        return;
    }
    const int fresh = lua_gettop(lua);
    lua_rawgeti(lua, LUA_REGISTRYINDEX, cached->second);
    const int cls = lua_gettop(lua);
    lua_pushnil(lua);
    while (lua_next(lua, fresh) != 0) {
        if (lua_type(lua, -1) == LUA_TFUNCTION) {
            lua_pushvalue(lua, -2);
            lua_insert(lua, -2);
            lua_rawset(lua, cls);
        } else {
            lua_pop(lua, 1);
        }
    }
    lua_settop(lua, top);
    ScriptInternal::eraseError(path);
    for (Instance& instance : instances) {
        if (instance.path == path) {
            instance.failed = false;
        }
    }
    Log::print(0, "LogScript", "Hot reloaded %s", path.c_str());
}

std::string ScriptSystem::lastError(const std::string& path) {
    return ScriptInternal::errorOf(path);
}

std::size_t ScriptSystem::globalScriptCount() const {
    return static_cast<std::size_t>(
        std::count_if(instances.begin(), instances.end(), [](const Instance& instance) { return instance.global; }));
}

ScriptSystem::Instance* ScriptSystem::instanceOf(entt::entity entity) {
    for (Instance& instance : instances) {
        if (!instance.global && instance.entity == entity) {
            return &instance;
        }
    }
    return nullptr;
}
