// The actor tools' script functions: four methods of actor handles (attach, detach, parent, children) and six
// functions of `Engine` that ask the running game world about its physics and its picture (sphere casts, box
// overlaps, layer masks, the pointer, screen rays and picking). Each function is a closure over the `Scene` and the
// `GameWorld` of the level in play (two light userdata upvalues). Every argument is checked before anything in the
// scene or the world changes; errors are raised through `EngineLua::guarded`, after the call's C++ objects are gone.

#include "tools/lua/ToolsLua.h"

#include "api/datatable/DataApi.h"
#include "core/AsciiText.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "script/ScriptSystem.h"
#include "tools/actors/ActorTools.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdio>

namespace ActorTools {

namespace {

using EngineLua::ScriptError;

Scene& sceneOf(lua_State* state) {
    return *static_cast<Scene*>(lua_touserdata(state, lua_upvalueindex(1)));
}

GameWorld* worldOf(lua_State* state) {
    return static_cast<GameWorld*>(lua_touserdata(state, lua_upvalueindex(2)));
}

/// The handle check: a table whose integer "entity" names an actor alive in the bound scene.
entt::entity checkHandle(lua_State* state, int index) {
    if (!lua_istable(state, index)) {
        throw EngineLua::typeError(state, index, "table");
    }
    lua_getfield(state, index, "entity");
    int isInteger = 0;
    const lua_Integer id = lua_tointegerx(state, -1, &isInteger);
    lua_pop(state, 1);
    if (isInteger == 0) {
        throw EngineLua::argumentError(state, index, "the handle's entity is not an integer");
    }
    const entt::entity entity = entt::entity(std::uint32_t(id));
    if (id < 0 || id > lua_Integer(UINT32_MAX) || !sceneOf(state).registry.valid(entity)) {
        throw ScriptError("this actor no longer exists");
    }
    return entity;
}

/// Pushes the actor's handle, or nil.
void pushHandle(lua_State* state, entt::entity entity) {
    Scene& scene = sceneOf(state);
    if (entity == entt::null || !scene.registry.valid(entity)) {
        lua_pushnil(state);
        return;
    }
    if (ScriptSystem::currentScene() == &scene) {
        ScriptSystem::pushActor(state, entity);
        return;
    }
    lua_createtable(state, 0, 1);
    lua_pushinteger(state, lua_Integer(entt::to_integral(entity)));
    lua_setfield(state, -2, "entity");
    luaL_setmetatable(state, EngineLua::kActorMetatable);
}

int actorAttach(lua_State* state) {
    const entt::entity self = checkHandle(state, 1);
    const entt::entity parent = checkHandle(state, 2);
    lua_pushboolean(state, attach(sceneOf(state), self, parent));
    return 1;
}

int actorDetach(lua_State* state) {
    const entt::entity self = checkHandle(state, 1);
    lua_pushboolean(state, detach(sceneOf(state), self));
    return 1;
}

int actorParent(lua_State* state) {
    const entt::entity self = checkHandle(state, 1);
    pushHandle(state, parentOf(sceneOf(state), self));
    return 1;
}

int actorChildren(lua_State* state) {
    const entt::entity self = checkHandle(state, 1);
    const std::vector<entt::entity> children = childrenOf(sceneOf(state), self);
    lua_createtable(state, int(children.size()), 0);
    lua_Integer index = 1;
    for (const entt::entity child : children) {
        pushHandle(state, child);
        if (lua_isnil(state, -1)) {
            lua_pop(state, 1);
            continue;
        }
        lua_rawseti(state, -2, index++);
    }
    return 1;
}

/// Three numbers from `first` on, with the vector message naming the first failing one.
glm::vec3 checkVector(lua_State* state, int first) {
    glm::vec3 value;
    static const char* suffixes[3] = {"", " for y", " for z"};
    for (int i = 0; i < 3; ++i) {
        int isNumber = 0;
        const lua_Number number = lua_tonumberx(state, first + i, &isNumber);
        if (isNumber == 0) {
            char message[400];
            std::snprintf(message, sizeof message,
                          "argument %d: a position (or direction) here is three numbers x, y, z (got %s%s) - e.g. "
                          "f(x, y, z), or f(p[1], p[2], p[3]) / f(p.x, p.y, p.z) for a table, f(a:position()) for "
                          "an actor",
                          first, luaL_typename(state, first + i), suffixes[i]);
            throw ScriptError(message);
        }
        value[i] = float(number);
    }
    return value;
}

lua_Integer optLayers(lua_State* state, int index, const char* function) {
    return lua_Integer(EngineLua::optNumber(state, index, function, 255.0));
}

/// The actor that owns a body: its entity when alive with a name.
entt::entity actorOfBody(Scene& scene, std::uint64_t userData) {
    const entt::entity entity = entt::entity(std::uint32_t(userData & 0xffffffffu));
    return scene.registry.valid(entity) && scene.registry.all_of<NameComponent>(entity) ? entity
                                                                                        : entt::entity(entt::null);
}

Physics* physicsOf(lua_State* state) {
    GameWorld* world = worldOf(state);
    return world != nullptr ? world->physics.get() : nullptr;
}

int engineLayerMask(lua_State* state) {
    lua_Integer mask = 0;
    const int count = lua_gettop(state);
    for (int i = 1; i <= count; ++i) {
        if (lua_type(state, i) == LUA_TNUMBER) {
            // A fraction selects the layer below it; a number outside 0..7 (or no number at all) is refused.
            const lua_Number number = std::floor(lua_tonumber(state, i));
            if (!(number >= 0.0 && number <= 7.0)) {
                const bool whole = std::fabs(number) < 9.0e15;
                const std::string shown = whole ? std::to_string(lua_Integer(number)) : lua_tostring(state, i);
                throw ScriptError("layer_mask: there is no layer " + shown + " (0 to 7)");
            }
            mask |= lua_Integer(1) << lua_Integer(number);
            continue;
        }
        if (lua_type(state, i) != LUA_TSTRING) {
            throw EngineLua::typeError(state, i, "string");
        }
        const std::string given = lua_tostring(state, i);
        const std::string wanted = AsciiText::lowerCase(given);
        int found = -1;
        for (int layer = 0; layer < 8 && found < 0; ++layer) {
            if (AsciiText::lowerCase(Physics::layerName(layer)) == wanted) {
                found = layer;
            }
        }
        if (found < 0) {
            throw ScriptError("layer_mask: there is no collision layer called '" + given + "'");
        }
        mask |= lua_Integer(1) << found;
    }
    lua_pushinteger(state, mask);
    return 1;
}

int engineSphereCast(lua_State* state) {
    const glm::vec3 origin = checkVector(state, 1);
    const glm::vec3 direction = checkVector(state, 4);
    const float radius = float(EngineLua::checkNumber(state, 7, "sphere_cast"));
    const float distance = float(EngineLua::optNumber(state, 8, "sphere_cast", 1000.0));
    const lua_Integer layers = optLayers(state, 9, "sphere_cast");
    const Physics* physics = physicsOf(state);
    RayHit hit;
    if (physics == nullptr || !physics->sphereCast(origin, direction, radius, distance, hit, std::uint8_t(layers))) {
        lua_pushboolean(state, 0);
        return 1;
    }
    lua_pushboolean(state, 1);
    for (int i = 0; i < 3; ++i) {
        lua_pushnumber(state, hit.point[i]);
    }
    for (int i = 0; i < 3; ++i) {
        lua_pushnumber(state, hit.normal[i]);
    }
    pushHandle(state, actorOfBody(sceneOf(state), hit.userData));
    lua_pushnumber(state, hit.distance);
    return 9;
}

int engineBoxOverlap(lua_State* state) {
    const glm::vec3 centre = checkVector(state, 1);
    const glm::vec3 half = glm::abs(checkVector(state, 4));
    const float yaw = float(EngineLua::optNumber(state, 7, "box_overlap", 0.0)) * 0.017453292f;
    const Physics* physics = physicsOf(state);
    std::vector<std::uint64_t> bodies;
    if (physics != nullptr) {
        physics->overlapBox(centre, half, glm::quat(std::cos(yaw * 0.5f), 0.0f, std::sin(yaw * 0.5f), 0.0f), &bodies);
    }
    std::vector<entt::entity> actors;
    for (const std::uint64_t body : bodies) {
        const entt::entity actor = actorOfBody(sceneOf(state), body);
        if (actor != entt::null && std::find(actors.begin(), actors.end(), actor) == actors.end()) {
            actors.push_back(actor);
        }
    }
    lua_createtable(state, int(actors.size()), 0);
    lua_Integer index = 1;
    for (const entt::entity actor : actors) {
        pushHandle(state, actor);
        if (lua_isnil(state, -1)) {
            lua_pop(state, 1);
            continue;
        }
        lua_rawseti(state, -2, index++);
    }
    return 1;
}

int enginePointer(lua_State* state) {
    GameWorld* world = worldOf(state);
    const GameWorld::Picture picture = world != nullptr ? world->picture : GameWorld::Picture();
    lua_pushnumber(state, picture.pointerX);
    lua_pushnumber(state, picture.pointerY);
    lua_pushboolean(state, picture.clicked);
    return 3;
}

/// The ray through a point of the picture (fractions from the top-left corner); false when there is none.
bool screenRay(const GameWorld* world, float u, float v, glm::vec3& origin, glm::vec3& direction) {
    const GameWorld::Picture picture = world != nullptr ? world->picture : GameWorld::Picture();
    const float aspect = picture.height > 0.0f ? picture.width / picture.height : 1.7777778f;
    const Camera camera = world != nullptr ? world->camera : Camera();
    const glm::mat4 inverse = glm::inverse(camera.projection(aspect) * camera.view());
    const float x = 2.0f * u - 1.0f;
    const float y = 1.0f - 2.0f * v;
    const glm::vec4 nearPoint = inverse * glm::vec4(x, y, -1.0f, 1.0f);
    const glm::vec4 farPoint = inverse * glm::vec4(x, y, 1.0f, 1.0f);
    if (std::fabs(nearPoint.w) < 1e-12f || std::fabs(farPoint.w) < 1e-12f) {
        return false;
    }
    origin = glm::vec3(nearPoint) / nearPoint.w;
    const glm::vec3 along = glm::vec3(farPoint) / farPoint.w - origin;
    const float length = glm::length(along);
    if (!(length >= 1e-9f)) {
        return false;
    }
    direction = along / length;
    return true;
}

int engineScreenRay(lua_State* state) {
    const float x = float(EngineLua::checkNumber(state, 1, "screen_ray"));
    const float y = float(EngineLua::checkNumber(state, 2, "screen_ray"));
    glm::vec3 origin, direction;
    if (!screenRay(worldOf(state), x, y, origin, direction)) {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        lua_pushnumber(state, origin[i]);
    }
    for (int i = 0; i < 3; ++i) {
        lua_pushnumber(state, direction[i]);
    }
    return 6;
}

int enginePick(lua_State* state) {
    const lua_Integer layers = optLayers(state, 3, "pick");
    const Physics* physics = physicsOf(state);
    if (physics == nullptr) {
        lua_pushnil(state);
        return 1;
    }
    const float y = float(EngineLua::checkNumber(state, 2, "pick"));
    const float x = float(EngineLua::checkNumber(state, 1, "pick"));
    glm::vec3 origin, direction;
    RayHit hit;
    if (!screenRay(worldOf(state), x, y, origin, direction) ||
        !physics->rayCastLayers(origin, direction, 100000.0f, hit, std::uint8_t(layers))) {
        lua_pushnil(state);
        return 1;
    }
    pushHandle(state, actorOfBody(sceneOf(state), hit.userData));
    for (int i = 0; i < 3; ++i) {
        lua_pushnumber(state, hit.point[i]);
    }
    return 4;
}

/// Adds the functions to the global table `name` when it is a table.
void addTo(lua_State* state, const char* name, Scene* scene, GameWorld* world,
           std::initializer_list<std::pair<const char*, lua_CFunction>> functions) {
    lua_getglobal(state, name);
    if (lua_istable(state, -1)) {
        for (const auto& [key, function] : functions) {
            lua_pushlightuserdata(state, scene);
            lua_pushlightuserdata(state, world);
            lua_pushcclosure(state, function, 2);
            lua_setfield(state, -2, key);
        }
    }
    lua_pop(state, 1);
}

} // namespace

void registerScript(lua_State* state, Scene* scene, GameWorld* world) {
    if (scene != nullptr) {
        addTo(state, "Actor", scene, world,
              {{"attach_to_actor", EngineLua::guarded<actorAttach>},
               {"detach_from_actor", EngineLua::guarded<actorDetach>},
               {"parent", EngineLua::guarded<actorParent>},
               {"children", EngineLua::guarded<actorChildren>}});
        addTo(state, "Engine", scene, world,
              {{"sphere_cast", EngineLua::guarded<engineSphereCast>},
               {"box_overlap", EngineLua::guarded<engineBoxOverlap>},
               {"layer_mask", EngineLua::guarded<engineLayerMask>},
               {"pointer", EngineLua::guarded<enginePointer>},
               {"screen_ray", EngineLua::guarded<engineScreenRay>},
               {"pick", EngineLua::guarded<enginePick>}});
    }
    DataTables::registerLua(state);
}

} // namespace ActorTools
