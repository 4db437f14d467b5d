// The Schematic script functions. Each goes through the guarded wrapper, except the outer half of
// Actor.run_construction, which raises the Construction Script's own error value again and holds no C++ object.

#include "tools/schematic/SchematicLua.h"

#include "core/JsonNumbers.h"
#include "core/Log.h"
#include "gameplay/GameWorld.h"
#include "scene/GameplayComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/SchematicComponents.h"
#include "script/EngineLua.h"
#include "script/ScriptHooks.h"
#include "script/ScriptSystem.h"
#include "script/graph/PinTypes.h"
#include "tools/schematic/SchematicActors.h"
#include "tools/schematic/SchematicClass.h"
#include "tools/schematic/SchematicSpawn.h"
#include "tools/schematic/SchematicValues.h"

#include <nlohmann/json.hpp>

#include <lua.hpp>

#include <algorithm>
#include <cstring>

namespace Schematic {

namespace {

Scene& runningScene() {
    Scene* scene = ScriptSystem::currentScene();
    if (scene == nullptr) throw EngineLua::ScriptError("the game is not running");
    return *scene;
}

constexpr int kDeepestValue = 200; ///< deeper values become nil

/// A JSON value as Lua (nil for null; objects without their null members; nil past the depth the stack allows).
void pushJsonValue(lua_State* L, const nlohmann::json& value, int depth = 0) {
    if (depth > kDeepestValue || !lua_checkstack(L, 4)) {
        lua_pushnil(L); // the level above made room for this one
        return;
    }
    switch (value.type()) {
    case nlohmann::json::value_t::boolean: lua_pushboolean(L, value.get<bool>()); return;
    case nlohmann::json::value_t::number_integer: lua_pushinteger(L, value.get<std::int64_t>()); return;
    case nlohmann::json::value_t::number_unsigned:
        lua_pushinteger(L, static_cast<lua_Integer>(value.get<std::uint64_t>()));
        return;
    case nlohmann::json::value_t::number_float: lua_pushnumber(L, value.get<double>()); return;
    case nlohmann::json::value_t::string: {
        const std::string& text = value.get_ref<const std::string&>();
        lua_pushlstring(L, text.data(), strnlen(text.data(), text.size()));
        return;
    }
    case nlohmann::json::value_t::array: {
        lua_createtable(L, static_cast<int>(std::min<std::size_t>(value.size(), 1 << 20)), 0);
        lua_Integer i = 1;
        for (const nlohmann::json& element : value) {
            pushJsonValue(L, element, depth + 1);
            lua_rawseti(L, -2, i++);
        }
        return;
    }
    case nlohmann::json::value_t::object: {
        lua_newtable(L);
        for (const auto& member : value.items()) {
            pushJsonValue(L, member.value(), depth + 1);
            lua_setfield(L, -2, member.key().c_str());
        }
        return;
    }
    default: lua_pushnil(L); return;
    }
}

/// A variable's value (its type's default when null), turned into the variable's type by KG.prop when the graph
/// runtime is there.
void pushValue(lua_State* L, const KGraph::Variable& variable) {
    const nlohmann::json value = variable.value.is_null() ? KGraph::defaultValue(variable.type) : variable.value;
    lua_getglobal(L, "KG");
    const int kgType = lua_type(L, -1);
    if (kgType == LUA_TTABLE) {
        lua_getfield(L, -1, "prop");
    } else {
        lua_pushnil(L);
    }
    lua_remove(L, -2);
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        pushJsonValue(L, value);
        return;
    }
    pushJsonValue(L, value);
    lua_pushstring(L, KGraph::typeName(variable.type).c_str());
    lua_pushnil(L);
    if (lua_pcall(L, 3, 1, 0) != LUA_OK) {
        lua_pop(L, 1);
        pushJsonValue(L, value);
    }
}

int spawnSchematic(lua_State* L) {
    Scene& scene = runningScene();
    const std::string path = EngineLua::checkText(L, 1, "spawn_schematic");
    const glm::vec3 position(Json::toFloat(EngineLua::optNumber(L, 2, "spawn_schematic", 0.0)),
                             Json::toFloat(EngineLua::optNumber(L, 3, "spawn_schematic", 0.0)),
                             Json::toFloat(EngineLua::optNumber(L, 4, "spawn_schematic", 0.0)));
    const float yaw = Json::toFloat(EngineLua::optNumber(L, 5, "spawn_schematic", 0.0));
    nlohmann::json properties = lua_type(L, 6) == LUA_TTABLE ? readValue(L, 6, 0) : nlohmann::json::object();
    if (!properties.is_object()) properties = nlohmann::json::object();
    std::string error;
    const entt::entity actor = spawnByPath(scene, path, position, yaw, properties, &error);
    if (actor == entt::null) {
        Log::print(1, "LogScript", "Engine.spawn_schematic(%s): %s", path.c_str(), error.c_str());
        lua_pushnil(L);
        return 1;
    }
    if (GameWorld* world = ScriptSystem::currentWorld()) {
        std::vector<entt::entity> actors{actor};
        for (entt::entity part : partsOf(scene, actor, true)) actors.push_back(part);
        world->beginActors(scene, actors);
    }
    ScriptSystem::pushActor(L, actor);
    return 1;
}

int classDefaults(lua_State* L) {
    const std::string path = EngineLua::checkText(L, 1, "class_defaults");
    const std::shared_ptr<Class> cls = loadClass(path);
    if (!cls) {
        lua_pushnil(L);
        return 1;
    }
    std::vector<KGraph::Variable> variables = cls->asset.inherited.variables;
    const nlohmann::json& defaults = cls->asset.class_defaults;
    for (KGraph::Variable& variable : variables) {
        if (defaults.is_object() && defaults.contains(variable.name)) variable.value = defaults[variable.name];
    }
    variables.insert(variables.end(), cls->asset.variables.begin(), cls->asset.variables.end());
    lua_newtable(L);
    for (const KGraph::Variable& variable : variables) {
        pushValue(L, variable);
        lua_setfield(L, -2, variable.name.c_str());
    }
    return 1;
}

int parentClass(lua_State* L) {
    const std::shared_ptr<Class> cls = loadClass(EngineLua::checkText(L, 1, "parent_class"));
    if (cls) {
        lua_pushstring(L, cls->asset.parent.c_str());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int schematicClass(lua_State* L) {
    Scene& scene = runningScene();
    const std::string file = classOf(scene, ScriptSystem::checkActor(L, 1));
    if (file.empty()) {
        lua_pushnil(L);
    } else {
        lua_pushstring(L, file.c_str());
    }
    return 1;
}

int isA(lua_State* L) {
    Scene& scene = runningScene();
    const std::string name = EngineLua::checkText(L, 2, "is_a");
    lua_pushboolean(L, actorIsA(scene, ScriptSystem::checkActor(L, 1), name));
    return 1;
}

/// The body of Actor.run_construction: gives (true, result) or (false, the Construction Script's error value).
int runConstructionBody(lua_State* L) {
    Scene& scene = runningScene();
    const entt::entity owner = ownerOf(scene, ScriptSystem::checkActor(L, 1));
    lua_settop(L, 0);
    lua_pushboolean(L, 1);
    if (owner == entt::null) {
        lua_pushboolean(L, 0);
        return 2;
    }
    lua_getglobal(L, "Engine");
    lua_getfield(L, -1, "script"); // Engine is a table: the check of registerLua
    lua_remove(L, -2);
    ScriptSystem::pushActor(L, owner);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK || !lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 0);
        return 2;
    }
    lua_getfield(L, -1, "construct");
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 2);
        lua_pushboolean(L, 0);
        return 2;
    }
    lua_insert(L, -2); // construct, instance
    beginConstruction(scene, owner);
    const bool failed = lua_pcall(L, 1, 0, 0) != LUA_OK;
    endConstruction(scene, owner, ScriptSystem::currentWorld());
    if (failed) {
        lua_pushboolean(L, 0);
        lua_replace(L, 1);
        return 2; // false, the error value
    }
    lua_pushboolean(L, 1);
    return 2;
}

/// Actor.run_construction: runs the guarded body, then raises the script's error value when it failed.
int runConstruction(lua_State* L) {
    lua_pushcfunction(L, EngineLua::guarded<runConstructionBody>);
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, 2);
    if (!lua_toboolean(L, -2)) return lua_error(L);
    return 1;
}

void setFunctions(lua_State* L, const char* global, std::initializer_list<std::pair<const char*, lua_CFunction>> list) {
    lua_getglobal(L, global);
    if (lua_istable(L, -1)) {
        for (const auto& [name, function] : list) EngineLua::setFunction(L, name, function);
    }
    lua_pop(L, 1);
}

} // namespace

bool actorIsA(Scene& scene, entt::entity actor, const std::string& name) {
    if (!scene.registry.valid(actor) || name.empty()) return false;
    if (name == "Actor") return true;
    if (name == "Character") return scene.registry.all_of<CharacterComponent>(actor);
    if (name == "Pawn") return scene.registry.any_of<CharacterComponent, WanderAIComponent>(actor);
    const std::string file = classOf(scene, actor);
    return !file.empty() && isA(file, name);
}

void registerLua(lua_State* L) {
    setFunctions(L, "Engine",
                 {{"spawn_schematic", EngineLua::guarded<spawnSchematic>},
                  {"class_defaults", EngineLua::guarded<classDefaults>},
                  {"parent_class", EngineLua::guarded<parentClass>}});
    setFunctions(L, "Actor",
                 {{"schematic_class", EngineLua::guarded<schematicClass>},
                  {"is_a", EngineLua::guarded<isA>},
                  {"run_construction", runConstruction}});
}

void fillScriptHooks(ScriptLibraries& libraries) {
    libraries.schematic = registerLua;
    libraries.isSchematicCopy = [](Scene& scene, entt::entity actor) {
        return scene.registry.valid(actor) && scene.registry.all_of<SchematicComponent>(actor);
    };
    libraries.beginConstruction = beginConstruction;
    libraries.endConstruction = endConstruction;
    libraries.clearGraphCaches = clearClassCache; // a game's start reads every class afresh
}

} // namespace Schematic
