// Console evaluation and script checks: services for tools that work with scripts without playing a level (or
// beside one): a console line evaluated in the running game's state, a syntax check of Lua text, a script's
// declared properties read in a sandbox, and a trial of an actor's Schematic class in a scratch script system.

#include "script/ScriptSystem.h"

#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "script/ScriptHooks.h"
#include "script/ScriptInternal.h"

#include <nlohmann/json.hpp>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

/// Builds the sandbox a script's properties are read in (runs inside a protected call).
int openSandbox(lua_State* L) {
    ScriptSystem::openState(L);
    if (scriptLibraries().graphRuntime != nullptr) {
        scriptLibraries().graphRuntime(L);
    }
    lua_pushcfunction(L, ScriptSystem::require);
    lua_setglobal(L, "require");
    for (const char* name : {"Engine", "Input", "Save", "Actor", "Game", "UI"}) {
        lua_newtable(L);
        lua_setglobal(L, name);
    }
    if (scriptLibraries().localization != nullptr) {
        scriptLibraries().localization(L);
    }
    return 0;
}

/// Owns a throw-away Lua state.
class LuaStateGuard {
public:
    LuaStateGuard() : state_(luaL_newstate()) {}
    ~LuaStateGuard() {
        if (state_ != nullptr) {
            lua_close(state_);
        }
    }
    LuaStateGuard(const LuaStateGuard&) = delete;
    LuaStateGuard& operator=(const LuaStateGuard&) = delete;
    lua_State* get() const { return state_; }

private:
    lua_State* state_;
};

} // namespace

bool ScriptSystem::evalConsole(const std::string& line, std::string& out) {
    out.clear();
    if (lua == nullptr) {
        out = "no game is running";
        return false;
    }
    setCurrent(this);
    resetTimeLimitClock();
    const int top = lua_gettop(lua);
    const std::string expression = "return " + line;
    if (luaL_loadbufferx(lua, expression.data(), expression.size(), "=console", "t") != LUA_OK) {
        lua_pop(lua, 1);
        if (luaL_loadbufferx(lua, line.data(), line.size(), "=console", "t") != LUA_OK) {
            out = ScriptInternal::textAt(lua, -1, "syntax error");
            lua_settop(lua, top);
            return false;
        }
    }
    if (lua_pcall(lua, 0, LUA_MULTRET, 0) != LUA_OK) {
        out = ScriptInternal::textAt(lua, -1, "error");
        lua_settop(lua, top);
        return false;
    }
    const int results = lua_gettop(lua);
    for (int i = top + 1; i <= results; ++i) {
        std::size_t size = 0;
        const char* text = luaL_tolstring(lua, i, &size);
        if (i > top + 1) {
            out += "  ";
        }
        out.append(text, size);
        lua_pop(lua, 1);
    }
    lua_settop(lua, top);
    return true;
}

bool ScriptSystem::checkSyntax(const std::string& source, const std::string& name, std::string& error) {
    LuaStateGuard state;
    if (state.get() == nullptr) {
        error = "out of memory";
        return false;
    }
    const std::string chunk = "@" + name;
    if (luaL_loadbufferx(state.get(), source.data(), source.size(), chunk.c_str(), "t") != LUA_OK) {
        error = ScriptInternal::textAt(state.get(), -1, "syntax error");
        return false;
    }
    return true;
}

bool ScriptSystem::readProperties(const std::string& path, nlohmann::json& properties, std::string& error,
                                  std::vector<std::string>* names) {
    properties = nlohmann::json::object();
    if (names != nullptr) {
        names->clear();
    }
    error.clear();
    std::string source;
    bool cooked = false;
    if (!ScriptInternal::readSource(path, resolvePath(path), source, error, cooked)) {
        if (error == "file not found") {
            error = "cannot read " + path;
        }
        return false;
    }
    LuaStateGuard sandbox;
    lua_State* L = sandbox.get();
    if (L == nullptr) {
        error = "out of memory";
        return false;
    }
    installTimeLimit(L);
    resetTimeLimitClock();
    lua_pushcfunction(L, openSandbox);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        error = ScriptInternal::textAt(L, -1, "error");
        return false;
    }
    const std::string chunk = "@" + path;
    if (luaL_loadbufferx(L, source.data(), source.size(), chunk.c_str(), cooked ? "b" : "t") != LUA_OK ||
        lua_pcall(L, 0, 1, 0) != LUA_OK) {
        error = ScriptInternal::textAt(L, -1, "error");
        return false;
    }
    if (lua_type(L, -1) == LUA_TTABLE && lua_getfield(L, -1, "properties") == LUA_TTABLE) {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0) {
            if (lua_type(L, -2) == LUA_TSTRING) {
                std::size_t size = 0;
                const char* text = lua_tolstring(L, -2, &size);
                const std::string key(text, size);
                if (names != nullptr) {
                    names->push_back(key);
                }
                switch (lua_type(L, -1)) {
                case LUA_TBOOLEAN:
                    properties[key] = lua_toboolean(L, -1) != 0;
                    break;
                case LUA_TNUMBER:
                    properties[key] = static_cast<double>(lua_tonumber(L, -1));
                    break;
                case LUA_TSTRING:
                    properties[key] = ScriptInternal::textAt(L, -1, "");
                    break;
                default:
                    break;
                }
            }
            lua_pop(L, 1);
        }
    }
    return true;
}

bool ScriptSystem::checkSchematicCopy(Scene& scene, GameWorld& world, entt::entity entity, std::string* error) {
    const ScriptLibraries& libs = scriptLibraries();
    const ScriptComponent* component =
        scene.registry.valid(entity) ? scene.registry.try_get<ScriptComponent>(entity) : nullptr;
    const bool schematic = component != nullptr && libs.isSchematicCopy && libs.isSchematicCopy(scene, entity);
    if (!schematic) {
        if (error != nullptr) {
            *error = "not a copy of a Schematic class";
        }
        return false;
    }
    const std::string path = component->file;
    ScriptSystem* previous = currentAny();
    const int mode = libs.compileMode ? libs.compileMode() : 0;
    if (libs.setCompileMode) {
        libs.setCompileMode(0);
    }
    bool ok = false;
    {
        auto trial = std::make_unique<ScriptSystem>();
        ScriptInternal::addScratch(trial.get());
        trial->begin(scene, world);
        trial->createInstance(entity);
        ok = !trial->instances.empty() && !trial->instances.back().failed;
        trial->stop();
        ScriptInternal::removeScratch(trial.get());
    }
    if (!ok && error != nullptr) {
        *error = lastError(path);
        if (error->empty()) {
            *error = "the class " + path + " cannot be read";
        }
    }
    if (libs.setCompileMode) {
        libs.setCompileMode(mode);
    }
    setCurrent(previous);
    return ok;
}
