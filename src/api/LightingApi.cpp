// The script API of render and light settings.
//
// Five actor methods change an actor's light and mesh lighting settings; ten engine functions read and change the
// level's GI methods, the built lighting's size, the ray-traced lighting switch, the upscaler, the screen
// percentage and frame generation. Every function first looks for the scene of the running script system: without
// one it returns its empty result at once, raising nothing and changing nothing. Then come the argument checks
// (an argument error is the only error a function raises; NaN and infinities count as such, since a NaN would
// pass every clamp below), then the work.
//
// Upscaler, screen percentage and frame-generation changes are not applied here: each posts a request of the
// fields it names (the others left unchanged) for the renderer to take at its next frame.

#include "render/lighting/BuiltLighting.h"
#include "render/lighting/LightingShared.h"
#include "render/renderer/KelmorRT.h"
#include "render/upscale/SuperResolution.h"
#include "scene/LightComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "api/LightingApi.h"
#include "script/EngineLua.h"
#include "script/ScriptSystem.h"

#include "core/AsciiText.h"

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

using EngineLua::checkNumber;
using EngineLua::checkText;
using EngineLua::optNumber;
using EngineLua::optText;

/// A finite script number as a float, clamped to the float range first.
float toFloat(double value) {
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -kMax, kMax));
}

/// The actor's component of a type, or null.
template <typename Component> Component* componentOf(Scene& scene, entt::entity actor) {
    return scene.registry.try_get<Component>(actor);
}

// --- actor methods -------------------------------------------------------------------------------------------

int setLightMobility(lua_State* L) {
    Scene* scene = ScriptSystem::currentScene();
    if (scene == nullptr) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const entt::entity actor = ScriptSystem::checkActor(L, 1);
    const int mobility = Lighting::parseMobility(checkText(L, 2, "set_light_mobility"));
    if (mobility < 0) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const auto value = static_cast<std::uint8_t>(mobility);
    bool changed = false;
    if (auto* light = componentOf<PointLightComponent>(*scene, actor)) {
        light->mobility = value;
        changed = true;
    }
    if (auto* light = componentOf<SpotLightComponent>(*scene, actor)) {
        light->mobility = value;
        changed = true;
    }
    if (auto* light = componentOf<RectLightComponent>(*scene, actor)) {
        light->mobility = value;
        changed = true;
    }
    if (auto* light = componentOf<DirectionalLightComponent>(*scene, actor)) {
        light->mobility = value;
        changed = true;
    }
    if (auto* mesh = componentOf<StaticMeshComponent>(*scene, actor)) {
        // A mesh is static or movable: stationary means static for it.
        mesh->mobility = mobility == MobilityMovable ? MobilityMovable : MobilityStatic;
        changed = true;
    }
    lua_pushboolean(L, changed ? 1 : 0);
    return 1;
}

int lightMobility(lua_State* L) {
    Scene* scene = ScriptSystem::currentScene();
    if (scene == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    const entt::entity actor = ScriptSystem::checkActor(L, 1);
    int mobility = -1;
    if (const auto* light = componentOf<PointLightComponent>(*scene, actor)) {
        mobility = light->mobility;
    } else if (const auto* spot = componentOf<SpotLightComponent>(*scene, actor)) {
        mobility = spot->mobility;
    } else if (const auto* rect = componentOf<RectLightComponent>(*scene, actor)) {
        mobility = rect->mobility;
    } else if (const auto* sun = componentOf<DirectionalLightComponent>(*scene, actor)) {
        mobility = sun->mobility;
    } else if (const auto* mesh = componentOf<StaticMeshComponent>(*scene, actor)) {
        mobility = mesh->mobility;
    }
    if (mobility < 0) {
        lua_pushnil(L);
    } else {
        lua_pushstring(L, Lighting::mobilityName(mobility));
    }
    return 1;
}

int setSourceRadius(lua_State* L) {
    Scene* scene = ScriptSystem::currentScene();
    if (scene == nullptr) {
        return 0;
    }
    const entt::entity actor = ScriptSystem::checkActor(L, 1);
    const float radius = std::max(toFloat(checkNumber(L, 2, "set_source_radius")), 0.0f);
    if (auto* light = componentOf<PointLightComponent>(*scene, actor)) {
        light->sourceRadius = radius;
    }
    if (auto* spot = componentOf<SpotLightComponent>(*scene, actor)) {
        spot->sourceRadius = radius;
    }
    if (auto* sun = componentOf<DirectionalLightComponent>(*scene, actor)) {
        sun->sourceAngle = std::clamp(radius, 0.2f, 20.0f);
    }
    return 0;
}

int setContactShadow(lua_State* L) {
    Scene* scene = ScriptSystem::currentScene();
    if (scene == nullptr) {
        return 0;
    }
    const entt::entity actor = ScriptSystem::checkActor(L, 1);
    const float length = std::max(toFloat(checkNumber(L, 2, "set_contact_shadow")), 0.0f);
    if (auto* light = componentOf<PointLightComponent>(*scene, actor)) {
        light->contactShadowLength = length;
    }
    if (auto* spot = componentOf<SpotLightComponent>(*scene, actor)) {
        spot->contactShadowLength = length;
    }
    if (auto* rect = componentOf<RectLightComponent>(*scene, actor)) {
        rect->contactShadowLength = length;
    }
    if (auto* sun = componentOf<DirectionalLightComponent>(*scene, actor)) {
        sun->contactShadows = length > 0.0f;
    }
    return 0;
}

template <typename Light> void applyLightFunction(Light* light, const std::string& name, float scale, glm::vec2 pan) {
    if (light != nullptr) {
        light->lightFunction = name;
        light->lightFunctionScale = scale;
        light->lightFunctionPan = pan;
    }
}

int setLightFunction(lua_State* L) {
    Scene* scene = ScriptSystem::currentScene();
    if (scene == nullptr) {
        return 0;
    }
    const entt::entity actor = ScriptSystem::checkActor(L, 1);
    const char* name = "set_light_function";
    const std::string function = optText(L, 2, name, "");
    const float scale = std::max(toFloat(optNumber(L, 3, name, 1.0)), 0.01f);
    const glm::vec2 pan(toFloat(optNumber(L, 4, name, 0.0)), toFloat(optNumber(L, 5, name, 0.0)));
    applyLightFunction(componentOf<PointLightComponent>(*scene, actor), function, scale, pan);
    applyLightFunction(componentOf<SpotLightComponent>(*scene, actor), function, scale, pan);
    return 0;
}

// --- engine functions ----------------------------------------------------------------------------------------

int setGI(lua_State* L) {
    Scene* scene = ScriptSystem::currentScene();
    if (scene == nullptr) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const std::string word = AsciiText::lowerCase(checkText(L, 1, "set_gi"));
    PostProcessComponent& post = scene->postProcess();
    if (word == "probes") {
        post.dynamicGI = true;
        lua_pushboolean(L, 1);
        return 1;
    }
    int method = 0;
    if (!Lighting::parseGIMethod(word, method)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    post.dynamicGI = method == Lighting::GIMethodProbesSSGI || method == Lighting::GIMethodVoxel;
    post.screenSpaceGI = method != Lighting::GIMethodNone;
    lua_pushboolean(L, 1);
    return 1;
}

int gi(lua_State* L) {
    Scene* scene = ScriptSystem::currentScene();
    const char* name = "none";
    if (scene != nullptr) {
        const PostProcessComponent& post = scene->postProcess();
        if (post.dynamicGI && post.screenSpaceGI) {
            name = "probes+ssgi";
        } else if (post.dynamicGI) {
            name = "probes";
        } else if (post.screenSpaceGI) {
            name = "ssgi";
        }
    }
    lua_pushstring(L, name);
    return 1;
}

int lightingBuilt(lua_State* L) {
    Scene* scene = ScriptSystem::currentScene();
    const Lighting::BuiltData* built = scene != nullptr ? scene->builtLighting.get() : nullptr;
    if (built == nullptr) {
        lua_pushboolean(L, 0);
        lua_pushinteger(L, 0);
        lua_pushinteger(L, 0);
        return 3;
    }
    // The probe count saturates: three 32-bit counts may multiply beyond 64 bits.
    lua_Integer probes = 1;
    for (const int32_t count : built->count) {
        if (count <= 0) {
            probes = 0;
            break;
        }
        probes = probes > std::numeric_limits<lua_Integer>::max() / count ? std::numeric_limits<lua_Integer>::max()
                                                                          : probes * count;
    }
    lua_pushboolean(L, 1);
    lua_pushinteger(L, static_cast<lua_Integer>(built->lightmaps.size()));
    lua_pushinteger(L, probes);
    return 3;
}

int setRayTracing(lua_State* L) {
    if (ScriptSystem::currentScene() == nullptr) {
        return 0;
    }
    KelmorRT::settings().enabled = lua_toboolean(L, 1) != 0;
    return 0;
}

int rayTracing(lua_State* L) {
    const bool on = ScriptSystem::currentScene() != nullptr && KelmorRT::settings().enabled &&
                    KelmorRT::readProjectSettings().kelmorRT;
    lua_pushboolean(L, on ? 1 : 0);
    return 1;
}

int setUpscaler(lua_State* L) {
    if (ScriptSystem::currentScene() == nullptr) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const std::string word = AsciiText::lowerCase(optText(L, 1, "set_upscaler", "tsr"));
    SuperResolution::Request request;
    if (word == "off" || word == "none") {
        request.upscaler = 0;
    } else if (word == "tsr" || word == "ksr" || word == "temporal") {
        request.upscaler = 1;
    } else if (word == "fsr" || word == "fsr1") {
        request.upscaler = 2;
    } else {
        lua_pushboolean(L, 0);
        return 1;
    }
    const int qualityType = lua_type(L, 2);
    if (qualityType == LUA_TSTRING || qualityType == LUA_TNUMBER) {
        uint8_t mode = 0;
        if (!SuperResolution::parseMode(checkText(L, 2, "set_upscaler"), mode)) {
            lua_pushboolean(L, 0);
            return 1;
        }
        request.screenPercentage = SuperResolution::modePercent(mode);
    }
    SuperResolution::postRequest(request);
    lua_pushboolean(L, 1);
    return 1;
}

int upscaler(lua_State* L) {
    if (ScriptSystem::currentScene() == nullptr) {
        lua_pushstring(L, "off");
        lua_pushnumber(L, 0.0);
        lua_pushinteger(L, 0);
        lua_pushinteger(L, 0);
        return 4;
    }
    const UpscalerStatus& status = SuperResolution::lastStatus();
    lua_pushstring(L, status.upscaler == 1 ? "tsr" : status.upscaler == 2 ? "fsr1" : "off");
    lua_pushnumber(L, static_cast<lua_Number>(status.screenPercentage));
    lua_pushinteger(L, static_cast<lua_Integer>(status.renderWidth));
    lua_pushinteger(L, static_cast<lua_Integer>(status.renderHeight));
    return 4;
}

int setScreenPercentage(lua_State* L) {
    if (ScriptSystem::currentScene() == nullptr) {
        return 0;
    }
    SuperResolution::Request request;
    request.screenPercentage =
        static_cast<float>(std::clamp(optNumber(L, 1, "set_screen_percentage", 100.0), 33.0, 100.0));
    SuperResolution::postRequest(request);
    return 0;
}

int setFrameGeneration(lua_State* L) {
    if (ScriptSystem::currentScene() == nullptr) {
        return 0;
    }
    const int type = lua_type(L, 1);
    const bool on = type == LUA_TNONE || type == LUA_TNIL || lua_toboolean(L, 1) != 0;
    SuperResolution::Request request;
    request.frameGeneration = on ? 1 : 0;
    SuperResolution::postRequest(request);
    return 0;
}

int frameGeneration(lua_State* L) {
    if (ScriptSystem::currentScene() == nullptr) {
        lua_pushboolean(L, 0);
        lua_pushnumber(L, 0.0);
        lua_pushnumber(L, 0.0);
        return 3;
    }
    const UpscalerStatus& status = SuperResolution::lastStatus();
    lua_pushboolean(L, status.frameGenerationActive ? 1 : 0);
    lua_pushnumber(L, static_cast<lua_Number>(status.latencyMs));
    lua_pushnumber(L, static_cast<lua_Number>(status.shownFps));
    return 3;
}

/// Pushes the global `name` and reports whether it is a table (the value stays pushed either way).
bool pushGlobalTable(lua_State* L, const char* name) {
    return lua_getglobal(L, name) == LUA_TTABLE;
}

} // namespace

namespace EngineLua {

void registerLightingApi(lua_State* L) {
    if (pushGlobalTable(L, "Actor")) {
        setFunction(L, "set_light_mobility", guarded<setLightMobility>);
        setFunction(L, "light_mobility", guarded<lightMobility>);
        setFunction(L, "set_source_radius", guarded<setSourceRadius>);
        setFunction(L, "set_contact_shadow", guarded<setContactShadow>);
        setFunction(L, "set_light_function", guarded<setLightFunction>);
    }
    lua_pop(L, 1);
    if (pushGlobalTable(L, "Engine")) {
        setFunction(L, "set_gi", guarded<setGI>);
        setFunction(L, "gi", guarded<gi>);
        setFunction(L, "lighting_built", guarded<lightingBuilt>);
        setFunction(L, "set_ray_tracing", guarded<setRayTracing>);
        setFunction(L, "ray_tracing", guarded<rayTracing>);
        setFunction(L, "set_upscaler", guarded<setUpscaler>);
        setFunction(L, "upscaler", guarded<upscaler>);
        setFunction(L, "set_screen_percentage", guarded<setScreenPercentage>);
        setFunction(L, "set_frame_generation", guarded<setFrameGeneration>);
        setFunction(L, "frame_generation", guarded<frameGeneration>);
    }
    lua_pop(L, 1);
}

} // namespace EngineLua
