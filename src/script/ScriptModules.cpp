// Project modules and script paths.
//
// Scripts name files by paths relative to the content root (the game folder, "." until the program sets it): a class
// script "Scripts/door.lua", a module "util.math", a picture or a sound. `resolvePath` turns such a path into a file
// path; what is read through it must lie in a place scripts may reach (the content root, the open project, an
// enabled plugin, the engine folder): on this platform "/etc/passwd" is an absolute path, and a script must not be
// able to read it, nor anything a link or ".." leads to outside those places. Such paths read as "file not found".
//
// `require` replaces Lua's: a module is a project file found by name (util.math is util/math.lua, in the content
// root or its Scripts folder, or a plugin's Plugins/<Name>/... file), run once per play and cached in the registry
// table "kelmor.modules" (false while it loads, so two modules that need each other are told so). The C++ work runs
// in guarded functions; the loader itself holds no C++ object, so the module's own errors pass through unchanged.

#include "script/ScriptSystem.h"

#include "files/cook/CookedScripts.h"
#include "files/pak/Pak.h"
#include "files/plugins/Plugins.h"
#include "files/project/Projects.h"
#include "script/EngineLua.h"
#include "script/ScriptHooks.h"
#include "script/ScriptInternal.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr const char* kModuleCache = "kelmor.modules";

std::string& contentRoot() {
    static std::string root = ".";
    return root;
}

bool isRegularFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(fs::path(path), error);
}

std::string moduleArgument(lua_State* L) {
    std::size_t size = 0;
    const char* text = lua_tolstring(L, 1, &size);
    return std::string(text, size);
}

/// Pushes nil and a refusal text; require raises it at the script's position.
int refuse(lua_State* L, const std::string& message) {
    lua_pushnil(L);
    lua_pushlstring(L, message.data(), message.size());
    lua_pushnil(L);
    return 3;
}

/// require's search (guarded): argument 1 the module name (a string). Pushes the converted name, the found path
/// relative to the content root (or the plugin path) and the file to read; or nil and the refusal.
int findModule(lua_State* L) {
    std::string name = moduleArgument(L);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) {
        name.resize(name.size() - 4);
    }
    if (name.empty() || name.find("..") != std::string::npos || name.find(':') != std::string::npos ||
        name.find('\0') != std::string::npos || name[0] == '/' || name[0] == '\\') {
        return refuse(L, "require: '" + moduleArgument(L) + "' is not a module of this project");
    }
    std::replace(name.begin(), name.end(), '.', '/');
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string found;
    std::string file;
    for (const std::string& candidate : {name + ".lua", "Scripts/" + name + ".lua"}) {
        const std::string path = (fs::path(contentRoot()) / fs::path(candidate)).string();
        if (isRegularFile(path) && ScriptInternal::readable(path)) {
            found = candidate;
            file = path;
            break;
        }
    }
    if (found.empty() && name.compare(0, 8, "Plugins/") == 0) {
        const std::string relative = name + ".lua";
        const std::string full = Projects::resolvePath(relative);
        if (full != relative && isRegularFile(full) && ScriptInternal::readable(full)) {
            found = relative;
            file = full;
        }
    }
    if (found.empty()) {
        return refuse(L, "require: no module '" + name + "' (looked for " + name +
                             ".lua in the project and in its Scripts folder)");
    }
    lua_pushlstring(L, name.data(), name.size());
    lua_pushlstring(L, found.data(), found.size());
    lua_pushlstring(L, file.data(), file.size());
    return 3;
}

/// require's read (guarded): arguments the found path and the file. Pushes the bytes and whether they are a
/// cooked chunk; or nil and the refusal.
int readModule(lua_State* L) {
    std::size_t size = 0;
    const char* foundText = lua_tolstring(L, 1, &size);
    const std::string found(foundText, size);
    const char* fileText = lua_tolstring(L, 2, &size);
    const std::string file(fileText, size);
    std::string bytes;
    bool cooked = false;
    if (!ScriptInternal::readScriptFile(file, bytes, cooked)) {
        lua_pushnil(L);
        const std::string message = "require: cannot read " + found;
        lua_pushlstring(L, message.data(), message.size());
        return 2;
    }
    lua_pushlstring(L, bytes.data(), bytes.size());
    lua_pushboolean(L, cooked ? 1 : 0);
    return 2;
}

void addScriptsOf(const fs::path& folder, const std::string& prefix, const char* extension,
                  const std::function<bool(const std::string&)>& accept, std::vector<std::string>& out) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& file = it->path();
        if (file.extension() == extension && (!accept || accept(file.string()))) {
            out.push_back(prefix + "/" + file.filename().string());
        }
    }
}

} // namespace

namespace ScriptInternal {

bool readable(const std::string& resolved) {
    std::string relative;
    return Projects::relativeInside(resolved, contentRoot(), relative) || Projects::isContained(resolved);
}

bool readScriptFile(const std::string& resolved, std::string& bytes, bool& cooked) {
    cooked = false;
    if (!readable(resolved)) {
        return false;
    }
    if (Cook::readCookedScript(resolved, bytes)) {
        cooked = true;
        return true;
    }
    return Pak::readFile(resolved, bytes);
}

} // namespace ScriptInternal

void ScriptSystem::setContentRoot(const std::string& folder) {
    contentRoot() = folder;
    if (scriptLibraries().setDefinitionsRoot) {
        scriptLibraries().setDefinitionsRoot(folder);
    }
}

std::string ScriptSystem::contentRootPath() {
    return contentRoot();
}

std::string ScriptSystem::resolvePath(const std::string& path) {
    if (!path.empty() && path[0] == '/') {
        return path;
    }
    const std::string joined = (fs::path(contentRoot()) / fs::path(path)).string();
    std::error_code error;
    if (fs::exists(fs::path(joined), error)) {
        return joined;
    }
    const std::string engine = Projects::resolvePath(path);
    return engine != path ? engine : joined;
}

int ScriptSystem::require(lua_State* L) {
    luaL_checkstring(L, 1);
    lua_settop(L, 1);
    lua_pushcfunction(L, EngineLua::guarded<findModule>);
    lua_pushvalue(L, 1);
    lua_call(L, 1, 3); // 2 name, 3 found, 4 file (or nil, the refusal, nil)
    if (lua_isnil(L, 2)) {
        return luaL_error(L, "%s", lua_tostring(L, 3));
    }
    if (lua_getfield(L, LUA_REGISTRYINDEX, kModuleCache) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, LUA_REGISTRYINDEX, kModuleCache);
    }
    const int modules = 5;
    lua_pushvalue(L, 3);
    lua_rawget(L, modules);
    if (lua_type(L, -1) == LUA_TBOOLEAN && lua_toboolean(L, -1) == 0) {
        return luaL_error(L, "require: '%s' asks for itself (two modules that need each other)", lua_tostring(L, 2));
    }
    if (!lua_isnil(L, -1)) {
        return 1; // a module runs once per play
    }
    lua_pop(L, 1);
    lua_pushcfunction(L, EngineLua::guarded<readModule>);
    lua_pushvalue(L, 3);
    lua_pushvalue(L, 4);
    lua_call(L, 2, 2); // 6 bytes, 7 cooked (or nil, the refusal)
    if (lua_isnil(L, 6)) {
        return luaL_error(L, "%s", lua_tostring(L, 7));
    }
    lua_pushvalue(L, 3);
    lua_pushboolean(L, 0);
    lua_rawset(L, modules);
    std::size_t size = 0;
    const char* bytes = lua_tolstring(L, 6, &size);
    lua_pushfstring(L, "@%s", lua_tostring(L, 3)); // 8
    if (luaL_loadbufferx(L, bytes, size, lua_tostring(L, 8), lua_toboolean(L, 7) != 0 ? "b" : "t") != LUA_OK ||
        lua_pcall(L, 0, 1, 0) != LUA_OK) {
        lua_pushvalue(L, 3);
        lua_pushnil(L);
        lua_rawset(L, modules);
        return lua_error(L);
    }
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    lua_pushvalue(L, 3);
    lua_pushvalue(L, -2);
    lua_rawset(L, modules);
    return 1;
}

std::vector<std::string> ScriptSystem::listScripts() {
    const fs::path root = fs::path(contentRoot());
    std::vector<std::string> out;
    const auto relativeTo = [&root](const std::string& folder) {
        std::string relative;
        const std::string full = Projects::contentPath(root.string(), folder);
        return Projects::relativeInside(full, root.string(), relative) ? relative : folder;
    };
    const std::string scriptsRel = relativeTo("Scripts");
    for (const std::string& folder : {std::string("assets/scripts"), std::string("Scripts"), scriptsRel}) {
        addScriptsOf(root / fs::path(folder), folder, ".lua", nullptr, out);
    }
    const std::string engine = Projects::engineDir();
    if (!engine.empty()) {
        addScriptsOf(fs::path(engine) / "assets" / "scripts", "assets/scripts", ".lua", nullptr, out);
    }
    for (const std::string& file : Plugins::listContentFiles(".lua", "")) {
        out.push_back(file);
    }
    const auto& isClassGraph = scriptLibraries().isClassGraph;
    if (isClassGraph) {
        const std::string graphsRel = relativeTo("Graphs");
        for (const std::string& folder : {std::string("assets/graphs"), std::string("Graphs"), graphsRel}) {
            addScriptsOf(root / fs::path(folder), folder, ".kgraph", isClassGraph, out);
        }
        if (!engine.empty()) {
            addScriptsOf(fs::path(engine) / "assets" / "graphs", "assets/graphs", ".kgraph", isClassGraph, out);
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}
