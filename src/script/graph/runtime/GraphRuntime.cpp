// The graph runtime's host. `openRuntime` loads the prelude as the chunk "=KelmorGraph" and calls it with the
// coroutine library and the four host functions (the debugger's hook, the graph loader and the frame push and
// pop). The loader resolves a graph path through the graph path rule (inside the project, its enabled plugins or
// the engine folder; anything else is unreadable), compiles it and runs the module text for its class table.

#include "script/graph/runtime/GraphRuntime.h"

#include "script/graph/runtime/GraphDebugger.h"

#include "script/EngineLua.h"
#include "script/ScriptHooks.h"
#include "script/graph/GraphClasses.h"
#include "script/graph/PinTypes.h"
#include "script/graph/compiler/GraphCompiler.h"

#include <lua.hpp>

namespace KGraph {

namespace {

/// The compile of a graph path as text: false with the error lines of `compileFile`'s form.
bool compileGraphPath(const std::string& file, std::string& lua, std::string& error) {
    Asset asset;
    if (!loadGraphFile(file, asset)) {
        error = "cannot read " + file;
        return false;
    }
    CompileOptions options;
    options.debug = debugCompiles() != 0;
    options.key = file;
    CompileResult result = compile(asset, options);
    lua = std::move(result.lua);
    if (result.ok) return true;
    error = errorLines(result, file);
    return false;
}

int loadGraph(lua_State* L) {
    const std::string file = luaL_checkstring(L, 1);
    std::string lua, error;
    if (!compileGraphPath(file, lua, error)) throw EngineLua::ScriptError(error);
    const std::string chunk = "@" + file;
    if (luaL_loadbufferx(L, lua.data(), lua.size(), chunk.c_str(), "t") != LUA_OK) {
        throw EngineLua::ScriptError(lua_tostring(L, -1) ? lua_tostring(L, -1) : "the module does not load");
    }
    return 1; // the loaded chunk: luaLoadGraph runs it outside the guard
}

} // namespace

int luaLoadGraph(lua_State* L) {
    // The compile and the load run guarded; the module then runs unprotected, so its errors reach the caller.
    lua_settop(L, 1);
    lua_pushcfunction(L, EngineLua::guarded<loadGraph>);
    lua_pushvalue(L, 1);
    const int status = lua_pcall(L, 1, LUA_MULTRET, 0);
    if (status != LUA_OK) return lua_error(L); // the message as it came, no position added
    if (lua_gettop(L) < 2 || !lua_isfunction(L, 2)) {
        lua_pushstring(L, "the graph loader gave no module");
        return lua_error(L);
    }
    lua_settop(L, 2);
    lua_call(L, 0, 1);
    if (!lua_istable(L, -1)) {
        lua_pushfstring(L, "%s did not make a class", lua_tostring(L, 1));
        return lua_error(L);
    }
    return 1;
}

void openRuntime(lua_State* L) {
    resetDebugger();
    const std::string_view text = preludeText();
    if (luaL_loadbufferx(L, text.data(), text.size(), "=KelmorGraph", nullptr) != LUA_OK) {
        lua_pop(L, 1);
        return;
    }
    luaL_requiref(L, "coroutine", luaopen_coroutine, 0);
    lua_pushcfunction(L, luaDebugHook);
    lua_pushcfunction(L, luaLoadGraph);
    lua_pushcfunction(L, luaFramePush);
    lua_pushcfunction(L, luaFramePop);
    if (lua_pcall(L, 5, 0, 0) != LUA_OK) lua_pop(L, 1);
}

void fillScriptHooks(ScriptLibraries& hooks) {
    hooks.graphRuntime = openRuntime;
    hooks.isGraphPath = [](const std::string& path) { return isGraphPath(path); };
    hooks.compileGraph = [](const std::string& resolved, const std::string& path, std::string& source,
                            std::string& error) { return compileFile(resolved, path, source, error); };
    hooks.compileMode = [] { return debugCompiles(); };
    hooks.setCompileMode = [](int mode) { setDebugCompiles(mode); };
    hooks.isClassGraph = [](const std::string& file) { return isClassGraphFile(file); };
}

bool isClassGraphFile(const std::string& file) {
    Asset asset;
    return asset.readFile(file) && asset.kind == Asset::Class;
}

} // namespace KGraph
