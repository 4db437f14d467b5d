// The script table `Assets` (also `assets`): read-only questions to the asset registry. A call made while the
// registry has no content roots and a project is open sets the registry up and scans it first, so the first
// `Assets.find` of a run already finds the project's assets; `Assets.types` and `Assets.collection` never scan.
//
// Every function runs through `EngineLua::guarded` and takes its arguments before it looks anything up.

#include "tools/lua/ToolsLua.h"

#include "files/project/Projects.h"
#include "script/EngineLua.h"
#include "tools/registry/AssetRegistry.h"
#include "tools/registry/AssetTypes.h"
#include "tools/registry/Collections.h"
#include "tools/registry/Search.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <algorithm>

namespace AssetRegistry {

namespace {

using EngineLua::checkText;
using EngineLua::optText;

void pushText(lua_State* state, const std::string& text) {
    lua_pushstring(state, text.c_str());
}

void pushList(lua_State* state, const std::vector<std::string>& items) {
    lua_createtable(state, int(std::min<std::size_t>(items.size(), 1 << 24)), 0);
    lua_Integer index = 1;
    for (const std::string& item : items) {
        pushText(state, item);
        lua_rawseti(state, -2, index++);
    }
}

void pushPaths(lua_State* state, const std::vector<const Asset*>& records) {
    std::vector<std::string> paths;
    for (const Asset* record : records) {
        paths.push_back(record->path);
    }
    pushList(state, paths);
}

/// Sets the registry up for the open project and scans it, once, when it has no content roots yet.
Registry& ensureScanned() {
    Registry& registry = instance();
    if (registry.roots.empty() && Projects::isOpen() && registry.configure()) {
        registry.rescan(true);
    }
    return registry;
}

const Asset* luaAsset(lua_State* state, const char* function) {
    const std::string text = checkText(state, 1, function);
    Registry& registry = ensureScanned();
    if (const Asset* exact = registry.find(text)) {
        return exact;
    }
    return registry.resolveReference(text, nullptr);
}

int assetsFind(lua_State* state) {
    const std::string search = optText(state, 1, "find", std::string());
    Registry& registry = ensureScanned();
    pushPaths(state, registry.search(parseQuery(search), std::string(), true, &collections(), &favorites()));
    return 1;
}

int assetsList(lua_State* state) {
    const std::string folder = optText(state, 1, "list", std::string());
    const bool recursive = lua_gettop(state) <= 1 || lua_toboolean(state, 2) != 0;
    Registry& registry = ensureScanned();
    pushPaths(state, registry.assetsInFolder(folder, recursive));
    return 1;
}

void setText(lua_State* state, const char* key, const std::string& value) {
    pushText(state, value);
    lua_setfield(state, -2, key);
}

int assetsInfo(lua_State* state) {
    const Asset* asset = luaAsset(state, "info");
    if (asset == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    const Registry& registry = instance();
    lua_createtable(state, 0, 15);
    const std::string& name = asset->fileName;
    setText(state, "path", asset->path);
    setText(state, "name",
            asset->extension.size() <= name.size() ? name.substr(0, name.size() - asset->extension.size()) : name);
    setText(state, "type", asset->typeName);
    setText(state, "folder", asset->folder);
    setText(state, "extension", asset->extension);
    setText(state, "root", rootName(int32_t(asset->rootKind)));
    setText(state, "plugin", asset->pluginName);
    setText(state, "modified", dateText(asset->writeTime));
    lua_pushinteger(state, lua_Integer(std::min<uint64_t>(asset->size, uint64_t(INT64_MAX))));
    lua_setfield(state, -2, "size");
    lua_pushboolean(state, asset->readOnly);
    lua_setfield(state, -2, "read_only");
    lua_pushboolean(state, asset->builtIn);
    lua_setfield(state, -2, "built_in");
    lua_createtable(state, 0, int(std::min<std::size_t>(asset->details.size(), 1 << 16)));
    for (const auto& [key, value] : asset->details) {
        setText(state, key.c_str(), value);
    }
    lua_setfield(state, -2, "info");
    pushList(state, asset->uses);
    lua_setfield(state, -2, "references");
    pushList(state, registry.referencers(*asset, false));
    lua_setfield(state, -2, "referencers");
    pushList(state, asset->missing);
    lua_setfield(state, -2, "missing");
    return 1;
}

int relations(lua_State* state, const char* function, bool uses) {
    const Asset* asset = luaAsset(state, function);
    const bool all = lua_toboolean(state, 2) != 0;
    if (asset == nullptr) {
        lua_newtable(state);
        return 1;
    }
    const Registry& registry = instance();
    pushList(state, uses ? registry.dependencies(*asset, all) : registry.referencers(*asset, all));
    return 1;
}

int assetsReferences(lua_State* state) {
    return relations(state, "references", true);
}

int assetsReferencers(lua_State* state) {
    return relations(state, "referencers", false);
}

int assetsExists(lua_State* state) {
    lua_pushboolean(state, luaAsset(state, "exists") != nullptr);
    return 1;
}

int assetsTypes(lua_State* state) {
    std::vector<std::string> names;
    for (const AssetType& kind : types()) {
        names.push_back(kind.name);
    }
    pushList(state, names);
    return 1;
}

int assetsFolders(lua_State* state) {
    pushList(state, ensureScanned().folders);
    return 1;
}

int assetsCollection(lua_State* state) {
    const std::string name = checkText(state, 1, "collection");
    const Collection* collection = collections().find(name);
    if (collection == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    pushList(state, collection->assets);
    return 1;
}

} // namespace

void openLua(lua_State* state) {
    luaL_checkversion(state);
    lua_createtable(state, 0, 9);
    EngineLua::setFunction(state, "find", EngineLua::guarded<assetsFind>);
    EngineLua::setFunction(state, "list", EngineLua::guarded<assetsList>);
    EngineLua::setFunction(state, "info", EngineLua::guarded<assetsInfo>);
    EngineLua::setFunction(state, "references", EngineLua::guarded<assetsReferences>);
    EngineLua::setFunction(state, "referencers", EngineLua::guarded<assetsReferencers>);
    EngineLua::setFunction(state, "exists", EngineLua::guarded<assetsExists>);
    EngineLua::setFunction(state, "types", EngineLua::guarded<assetsTypes>);
    EngineLua::setFunction(state, "folders", EngineLua::guarded<assetsFolders>);
    EngineLua::setFunction(state, "collection", EngineLua::guarded<assetsCollection>);
    lua_pushvalue(state, -1);
    lua_setglobal(state, "Assets");
    lua_setglobal(state, "assets");
}

} // namespace AssetRegistry
