// The Engine table's traces, destruction and openable props, and the level's look: time of day, weather, clouds,
// the environment components as tables, and sequences.
//
// The environment getters and setters work on the level's own components (`Scene::sun`, `sky`, `fog`,
// `postProcess` make the environment actors when missing); the weather is the last `WeatherComponent` of the
// scene, made on an actor named "Weather" by the first setter that needs it.

#include "api/ActorApi.h"
#include "api/ApiSupport.h"

#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/CameraComponents.h"
#include "scene/Components.h"
#include "scene/EnvironmentComponents.h"
#include "scene/LightComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/data/Components.h"
#include "script/EngineLua.h"
#include "script/LuaJson.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lua.h>
}

#include <nlohmann/json.hpp>

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace ScriptApi::engine_world {

using EngineLua::checkNumber;
using EngineLua::checkText;
using EngineLua::optNumber;

// --- traces and destruction ----------------------------------------------------------------------------------------

Physics* physicsWorld() {
    GameWorld* running = world();
    return running != nullptr ? running->physics.get() : nullptr;
}

int raycast(lua_State* L) {
    const glm::vec3 origin = EngineLua::checkVec3(L, 1);
    const glm::vec3 direction = EngineLua::checkVec3(L, 4);
    const float distance = toFloat(optNumber(L, 7, "raycast", 1000.0));
    const auto layers = static_cast<std::uint8_t>(saturateInt32(optNumber(L, 8, "raycast", 255.0)) & 0xFF);
    Physics* physics = physicsWorld();
    RayHit hit;
    if (physics == nullptr || glm::length(direction) < 0.000001f ||
        !physics->rayCastLayers(origin, direction, distance, hit, layers)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_pushboolean(L, 1);
    pushVec3(L, hit.point);
    pushVec3(L, hit.normal);
    const auto entity = static_cast<entt::entity>(static_cast<std::uint32_t>(hit.userData & 0xFFFFFFFFu));
    Scene& level = scene();
    if (level.registry.valid(entity) && level.registry.all_of<NameComponent>(entity)) {
        EngineLua::pushActor(L, entity);
    } else {
        lua_pushnil(L);
    }
    return 8;
}

int waterAt(lua_State* L) {
    const float x = toFloat(checkNumber(L, 1, "water_at"));
    const float z = toFloat(checkNumber(L, 2, "water_at"));
    const float height = scene().waterHeightAt(x, z);
    if (height <= -5e8f) {
        lua_pushnil(L);
    } else {
        lua_pushnumber(L, height);
    }
    return 1;
}

int overlap(lua_State* L) {
    (void)EngineLua::checkVec3(L, 1);
    (void)checkNumber(L, 4, "overlap");
    lua_newtable(L); // sphere overlaps are not open to scripts yet
    return 1;
}

int damage(lua_State* L) {
    (void)EngineLua::checkVec3(L, 1);
    (void)EngineLua::checkVec3(L, 4);
    (void)optNumber(L, 7, "damage", 1000.0);
    (void)optNumber(L, 8, "damage", 50.0);
    // Breakable props take no damage from scripts yet: nothing is struck.
    lua_pushboolean(L, 0);
    lua_pushboolean(L, 0);
    lua_pushnumber(L, 0.0);
    lua_pushnumber(L, 0.0);
    return 4;
}

int explode(lua_State* L) {
    (void)EngineLua::checkVec3(L, 1);
    (void)optNumber(L, 4, "explode", 5.0);
    (void)optNumber(L, 5, "explode", 200.0);
    lua_pushinteger(L, 0);
    return 1;
}

int openOrClose(lua_State* L) {
    (void)ScriptSystem::checkSelf(L);
    (void)optNumber(L, 2, "open", 0.0);
    lua_pushboolean(L, 0); // openable props are not driven from scripts yet
    return 1;
}

// --- time of day, weather and clouds -------------------------------------------------------------------------------

int timeOfDay(lua_State* L) {
    lua_pushnumber(L, scene().sun().timeOfDay);
    return 1;
}

int setTimeOfDay(lua_State* L) {
    const float hours = toFloat(checkNumber(L, 1, "set_time_of_day"));
    DirectionalLightComponent& sun = scene().sun();
    sun.useTimeOfDay = true;
    sun.timeOfDay = std::fmod(std::fmod(hours, 24.0f) + 24.0f, 24.0f);
    return 0;
}

int isNight(lua_State* L) {
    lua_pushboolean(L, scene().nightFactor() > 0.5f ? 1 : 0);
    return 1;
}

WeatherComponent* weatherComponent() {
    auto& storage = scene().registry.storage<WeatherComponent>();
    return storage.empty() ? nullptr : &storage.element(storage.size() - 1);
}

void setNumberField(lua_State* L, const char* name, float value) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
}

void setBoolField(lua_State* L, const char* name, bool value) {
    lua_pushboolean(L, value ? 1 : 0);
    lua_setfield(L, -2, name);
}

int weather(lua_State* L) {
    const WeatherComponent fallback{0.0f, 0.0f, 0.0f, 0.0f, 0.6f, true};
    const WeatherComponent* stored = weatherComponent();
    const WeatherComponent& w = stored != nullptr ? *stored : fallback;
    lua_createtable(L, 0, 6);
    setNumberField(L, "rain", w.rain);
    setNumberField(L, "snow", w.snow);
    setNumberField(L, "wetness", w.wetness >= 0.0f ? w.wetness : w.rain);
    setNumberField(L, "snow_cover", w.snowCover >= 0.0f ? w.snowCover : 0.85f * w.snow);
    setNumberField(L, "puddles", w.puddles);
    setBoolField(L, "particles", w.particles);
    return 1;
}

/// A number field of the table at index 1 into `out` through `rule`; untouched when not a number.
template <typename Rule> void numberField(lua_State* L, const char* name, float& out, const Rule& rule) {
    if (lua_getfield(L, 1, name) == LUA_TNUMBER) {
        out = rule(toFloat(lua_tonumber(L, -1)));
    }
    lua_pop(L, 1);
}

void boolField(lua_State* L, const char* name, bool& out) {
    if (lua_getfield(L, 1, name) == LUA_TBOOLEAN) {
        out = truth(L, -1);
    }
    lua_pop(L, 1);
}

int setWeather(lua_State* L) {
    if (lua_type(L, 1) != LUA_TTABLE) {
        throw EngineLua::typeError(L, 1, "table");
    }
    WeatherComponent* w = weatherComponent();
    if (w == nullptr) {
        Scene& level = scene();
        w = &level.registry.emplace<WeatherComponent>(level.createEntity("Weather"));
    }
    const auto unit = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    const auto atMostOne = [](float v) { return std::min(v, 1.0f); };
    numberField(L, "rain", w->rain, unit);
    numberField(L, "snow", w->snow, unit);
    numberField(L, "wetness", w->wetness, atMostOne);
    numberField(L, "snow_cover", w->snowCover, atMostOne);
    numberField(L, "puddles", w->puddles, unit);
    boolField(L, "particles", w->particles);
    return 0;
}

int clouds(lua_State* L) {
    const SkyAtmosphereComponent& sky = scene().sky();
    lua_createtable(L, 0, 6);
    setNumberField(L, "coverage", sky.cloudCoverage);
    setNumberField(L, "density", sky.cloudDensity);
    setNumberField(L, "bottom", sky.cloudBottom);
    setNumberField(L, "top", sky.cloudTop);
    setNumberField(L, "wind", sky.windSpeed);
    setBoolField(L, "enabled", sky.clouds);
    return 1;
}

int setClouds(lua_State* L) {
    if (lua_type(L, 1) != LUA_TTABLE) {
        throw EngineLua::typeError(L, 1, "table");
    }
    SkyAtmosphereComponent& sky = scene().sky();
    const auto same = [](float v) { return v; };
    numberField(L, "coverage", sky.cloudCoverage, [](float v) { return std::clamp(v, 0.0f, 1.0f); });
    numberField(L, "density", sky.cloudDensity, [](float v) { return std::max(v, 0.0f); });
    numberField(L, "bottom", sky.cloudBottom, same);
    numberField(L, "wind", sky.windSpeed, same);
    numberField(L, "top", sky.cloudTop, same);
    sky.cloudTop = std::max(sky.cloudTop, sky.cloudBottom + 100.0f);
    boolField(L, "enabled", sky.clouds);
    return 0;
}

// --- environment components as tables ------------------------------------------------------------------------------

/// The level's entity of an environment component, made with the environment when missing.
template <typename Component> entt::entity environmentActor() {
    Scene& level = scene();
    (void)level.environmentComponent<Component>();
    auto& storage = level.registry.storage<Component>();
    return storage.data()[storage.size() - 1];
}

template <typename Component> int getEnvironment(lua_State* L, const char* name) {
    const nlohmann::json value = Components::read(scene(), environmentActor<Component>(), name);
    if (value.is_null()) {
        lua_newtable(L);
    } else {
        LuaJson::push(L, value);
    }
    return 1;
}

template <typename Component> int setEnvironment(lua_State* L, const char* name) {
    if (lua_type(L, 1) != LUA_TTABLE) {
        throw EngineLua::typeError(L, 1, "table");
    }
    const nlohmann::json values = LuaJson::fromLua(L, 1);
    const std::string error = Components::write(scene(), environmentActor<Component>(), name, values);
    lua_pushboolean(L, error.empty() ? 1 : 0);
    return 1;
}

int fog(lua_State* L) { return getEnvironment<HeightFogComponent>(L, "heightFog"); }
int sky(lua_State* L) { return getEnvironment<SkyAtmosphereComponent>(L, "skyAtmosphere"); }
int sun(lua_State* L) { return getEnvironment<DirectionalLightComponent>(L, "directionalLight"); }
int post(lua_State* L) { return getEnvironment<PostProcessComponent>(L, "postProcess"); }
int setFog(lua_State* L) { return setEnvironment<HeightFogComponent>(L, "heightFog"); }
int setSky(lua_State* L) { return setEnvironment<SkyAtmosphereComponent>(L, "skyAtmosphere"); }
int setSun(lua_State* L) { return setEnvironment<DirectionalLightComponent>(L, "directionalLight"); }
int setPost(lua_State* L) { return setEnvironment<PostProcessComponent>(L, "postProcess"); }

// --- sequences -------------------------------------------------------------------------------------------------------

int playSequence(lua_State* L) {
    const entt::entity actor = EngineLua::findSequenceActor(L);
    GameWorld* running = world();
    if (actor == entt::null || running == nullptr) {
        lua_pushboolean(L, 0);
        return 1;
    }
    running->playSequence(scene(), actor);
    lua_pushboolean(L, 1);
    return 1;
}

int stopSequence(lua_State* L) {
    const entt::entity actor = EngineLua::findSequenceActor(L);
    if (GameWorld* running = world(); running != nullptr && actor != entt::null) {
        running->stopSequence(scene(), actor);
    }
    return 0;
}

int isSequencePlaying(lua_State* L) {
    const entt::entity actor = EngineLua::findSequenceActor(L);
    const bool playing = actor != entt::null && scene().registry.get<SequenceComponent>(actor).playing;
    lua_pushboolean(L, playing ? 1 : 0);
    return 1;
}

// --- presets and material collections -------------------------------------------------------------------------------

int setPreset(lua_State* L) {
    (void)checkText(L, 1, "set_preset");
    lua_pushboolean(L, 0); // no look preset is known to scripts yet
    return 1;
}

int materialCollection(lua_State* L) {
    (void)checkText(L, 1, "material_collection");
    (void)checkText(L, 2, "material_collection");
    return 0; // no material parameter collection exists yet: no values
}

int setMaterialCollection(lua_State* L) {
    (void)checkText(L, 1, "set_material_collection");
    (void)checkText(L, 2, "set_material_collection");
    (void)checkNumber(L, 3, "set_material_collection");
    lua_pushboolean(L, 0);
    return 1;
}

} // namespace ScriptApi::engine_world

namespace ScriptApi {

void registerEngineWorld(lua_State* L) {
    using EngineLua::guarded;
    using namespace engine_world;
    addFunctions(L, "Engine",
                 {{"overlap", guarded<overlap>},
                  {"raycast", guarded<raycast>},
                  {"water_at", guarded<waterAt>},
                  {"damage", guarded<damage>},
                  {"explode", guarded<explode>},
                  {"open", guarded<openOrClose>},
                  {"close", guarded<openOrClose>},
                  {"time_of_day", guarded<timeOfDay>},
                  {"set_time_of_day", guarded<setTimeOfDay>},
                  {"is_night", guarded<isNight>},
                  {"weather", guarded<weather>},
                  {"set_weather", guarded<setWeather>},
                  {"clouds", guarded<clouds>},
                  {"set_clouds", guarded<setClouds>},
                  {"fog", guarded<fog>},
                  {"sky", guarded<sky>},
                  {"sun", guarded<sun>},
                  {"post", guarded<post>},
                  {"set_fog", guarded<setFog>},
                  {"set_sky", guarded<setSky>},
                  {"set_sun", guarded<setSun>},
                  {"set_post", guarded<setPost>},
                  {"play_sequence", guarded<playSequence>},
                  {"stop_sequence", guarded<stopSequence>},
                  {"is_sequence_playing", guarded<isSequencePlaying>},
                  {"set_preset", guarded<setPreset>},
                  {"material_collection", guarded<materialCollection>},
                  {"set_material_collection", guarded<setMaterialCollection>}});
}

} // namespace ScriptApi
