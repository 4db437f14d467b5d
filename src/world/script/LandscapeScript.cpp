// The script table `Landscape`.
//
// Every function reads its scene from its closure's only upvalue and keeps nothing else, and runs through the
// engine's guarded call: argument errors are thrown as the engine's script errors and raised as Lua errors once no
// C++ object is alive. Paint layers are named by number (zero-based, a number without an exact integer value
// meaning 0), by one of the four fixed names, or by the name of one of layers 4 to 7 of the landscape at hand.

#include "world/script/LandscapeScript.h"

#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "script/ScriptHooks.h"
#include "world/landscape/LandscapeStream.h"

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <cmath>

namespace Landscape {
namespace {

constexpr const char* kFixedNames[4] = {"Grass", "Rock", "Dirt", "Snow"};

Scene* sceneOf(lua_State* state) {
    return static_cast<Scene*>(lua_touserdata(state, lua_upvalueindex(1)));
}

/// The layer an argument names (see the top of the file), or -1.
int layerIndexArg(lua_State* state, int position, const LandscapeComponent* land) {
    if (lua_type(state, position) == LUA_TNUMBER) {
        int exact = 0;
        const lua_Integer value = lua_tointegerx(state, position, &exact);
        return value >= -1 && value <= 7 ? int(value) : -1;
    }
    if (lua_type(state, position) != LUA_TSTRING) {
        throw EngineLua::typeError(state, position, "string");
    }
    const std::string name = lua_tostring(state, position);
    for (int i = 0; i < 4; ++i) {
        if (name == kFixedNames[i]) {
            return i;
        }
    }
    for (int i = 4; land && i < 8; ++i) {
        if (land->layerNames[std::size_t(i)] == name) {
            return i;
        }
    }
    return -1;
}

/// The landscape under a world point, outside holes, most recently added first; null when none.
const LandscapeComponent* landscapeAt(Scene& scene, float x, float z, float& localX, float& localZ, float& baseY) {
    const auto* storage = std::as_const(scene.registry).storage<LandscapeComponent>();
    if (!storage) {
        return nullptr;
    }
    for (const entt::entity entity : *storage) {
        const TransformComponent* transform = scene.registry.try_get<TransformComponent>(entity);
        const LandscapeComponent& land = storage->get(entity);
        if (!transform || land.resolution < 2 ||
            land.heights.size() != std::size_t(land.resolution) * std::size_t(land.resolution)) {
            continue;
        }
        const float dx = x - transform->position.x;
        const float dz = z - transform->position.z;
        if (std::fabs(dx) <= land.size / 2.0f && std::fabs(dz) <= land.size / 2.0f && !land.isHole(dx, dz)) {
            localX = dx;
            localZ = dz;
            baseY = transform->position.y;
            return &land;
        }
    }
    return nullptr;
}

/// The template of the most recently added streamed landscape, else the most recently added landscape.
LandscapeComponent* currentLandscape(Scene& scene) {
    const auto* streams = std::as_const(scene.registry).storage<LandscapeStreamComponent>();
    if (streams && streams->size() > 0) {
        return &scene.registry.get<LandscapeStreamComponent>(*streams->begin()).look;
    }
    const auto* lands = std::as_const(scene.registry).storage<LandscapeComponent>();
    if (lands && lands->size() > 0) {
        return &scene.registry.get<LandscapeComponent>(*lands->begin());
    }
    return nullptr;
}

float numberArg(lua_State* state, int position, const char* name) {
    return float(EngineLua::checkNumber(state, position, name));
}

int height(lua_State* state) {
    const float x = numberArg(state, 1, "height");
    const float z = numberArg(state, 2, "height");
    Scene* scene = sceneOf(state);
    float lx = 0.0f, lz = 0.0f, y = 0.0f;
    const LandscapeComponent* land = scene ? landscapeAt(*scene, x, z, lx, lz, y) : nullptr;
    if (!land) {
        lua_pushnil(state);
    } else {
        lua_pushnumber(state, lua_Number(y + land->heightAt(lx, lz)));
    }
    return 1;
}

int layerWeight(lua_State* state) {
    const float x = numberArg(state, 1, "layer_weight");
    const float z = numberArg(state, 2, "layer_weight");
    Scene* scene = sceneOf(state);
    float lx = 0.0f, lz = 0.0f, y = 0.0f;
    const LandscapeComponent* land = scene ? landscapeAt(*scene, x, z, lx, lz, y) : nullptr;
    const int layer = layerIndexArg(state, 3, land);
    lua_pushnumber(state, land ? lua_Number(weightAt(*land, lx, lz, layer)) : 0.0);
    return 1;
}

int editLayers(lua_State* state) {
    Scene* scene = sceneOf(state);
    const LandscapeLayersComponent* layers = nullptr;
    if (scene) {
        const auto* streams = std::as_const(scene->registry).storage<LandscapeStreamComponent>();
        if (streams && streams->size() > 0) {
            layers = &streams->get(*streams->begin()).layers;
        } else if (const auto* lands = std::as_const(scene->registry).storage<LandscapeComponent>()) {
            for (const entt::entity entity : *lands) {
                if (!scene->registry.all_of<LandscapePieceComponent>(entity)) {
                    if ((layers = scene->registry.try_get<LandscapeLayersComponent>(entity))) {
                        break;
                    }
                }
            }
        }
    }
    lua_createtable(state, layers ? int(layers->layers.size()) : 0, 0);
    for (std::size_t i = 0; layers && i < layers->layers.size(); ++i) {
        const std::string& name = layers->layers[i].name;
        lua_pushlstring(state, name.data(), name.size());
        lua_rawseti(state, -2, lua_Integer(i) + 1);
    }
    return 1;
}

int layerTextureColor(lua_State* state) {
    Scene* scene = sceneOf(state);
    const LandscapeComponent* land = scene ? currentLandscape(*scene) : nullptr;
    const int layer = layerIndexArg(state, 1, land);
    lua_pushnumber(state, land && layer >= 0 ? lua_Number(land->layerTextureColor[std::size_t(layer)]) : 0.0);
    return 1;
}

int setLayerTextureColor(lua_State* state) {
    Scene* scene = sceneOf(state);
    const LandscapeComponent* land = scene ? currentLandscape(*scene) : nullptr;
    const int layer = layerIndexArg(state, 1, land);
    const float value = std::clamp(numberArg(state, 2, "set_layer_texture_color"), 0.0f, 1.0f);
    if (layer < 0 || layer > 7 || !scene) {
        lua_pushboolean(state, 0);
        return 1;
    }
    for (auto [entity, stream] : scene->registry.view<LandscapeStreamComponent>().each()) {
        stream.look.layerTextureColor[std::size_t(layer)] = value;
    }
    for (auto [entity, each] : scene->registry.view<LandscapeComponent>().each()) {
        each.layerTextureColor[std::size_t(layer)] = value;
    }
    lua_pushboolean(state, 1);
    return 1;
}

int piecesLoaded(lua_State* state) {
    Scene* scene = sceneOf(state);
    lua_pushinteger(state, scene ? lua_Integer(scene->registry.view<LandscapePieceComponent>().size_hint()) : 0);
    return 1;
}

int isStreamedScript(lua_State* state) {
    Scene* scene = sceneOf(state);
    lua_pushboolean(state, scene && scene->registry.view<LandscapeStreamComponent>().size_hint() > 0);
    return 1;
}

} // namespace

float weightAt(const LandscapeComponent& landscape, float x, float z, int layer) {
    const int r = landscape.resolution;
    if (layer < 0 || layer > 7 || r <= 1) {
        return 0.0f;
    }
    const std::vector<std::uint8_t>& bytes = layer < 4 ? landscape.weights : landscape.weights2;
    const std::size_t n = std::size_t(r);
    if (bytes.size() != n * n * 4) {
        return 0.0f;
    }
    const float cell = landscape.size / float(r - 1);
    const float top = float(r - 1) - 0.001f;
    const float gx = std::clamp((x + landscape.size / 2.0f) / cell, 0.0f, top);
    const float gz = std::clamp((z + landscape.size / 2.0f) / cell, 0.0f, top);
    const std::size_t ix = std::size_t(gx);
    const std::size_t iz = std::size_t(gz);
    const float fx = gx - float(ix);
    const float fz = gz - float(iz);
    const auto at = [&](std::size_t c, std::size_t row) {
        return float(bytes[(row * n + c) * 4 + std::size_t(layer % 4)]) / 255.0f;
    };
    const float nearRow = at(ix, iz) * (1.0f - fx) + at(ix + 1, iz) * fx;
    const float farRow = at(ix, iz + 1) * (1.0f - fx) + at(ix + 1, iz + 1) * fx;
    return nearRow * (1.0f - fz) + farRow * fz;
}

void registerScript(lua_State* state, Scene* scene) {
    static constexpr struct {
        const char* name;
        lua_CFunction function;
    } kFunctions[] = {
        {"height", EngineLua::guarded<height>},
        {"layer_weight", EngineLua::guarded<layerWeight>},
        {"edit_layers", EngineLua::guarded<editLayers>},
        {"layer_texture_color", EngineLua::guarded<layerTextureColor>},
        {"set_layer_texture_color", EngineLua::guarded<setLayerTextureColor>},
        {"pieces_loaded", EngineLua::guarded<piecesLoaded>},
        {"is_streamed", EngineLua::guarded<isStreamedScript>},
    };
    lua_createtable(state, 0, int(std::size(kFunctions)));
    for (const auto& entry : kFunctions) {
        lua_pushlightuserdata(state, scene);
        lua_pushcclosure(state, entry.function, 1);
        lua_setfield(state, -2, entry.name);
    }
    lua_setglobal(state, "Landscape");
}

void registerScriptHooks() {
    scriptLibraries().landscape = registerScript;
}

} // namespace Landscape
