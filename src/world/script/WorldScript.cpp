// The world functions of `Engine`.
//
// Every function reads the scene and the streamer from its closure's two upvalues and keeps nothing else. Argument
// errors are thrown as the engine's script errors and raised by the guarded call once no C++ frame is left.

#include "world/script/WorldScript.h"

#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "world/Cells.h"
#include "world/DataLayers.h"
#include "world/Splines.h"
#include "world/Streamer.h"
#include "world/WaterBodies.h"
#include "world/WorldGen.h"

#include <lua.h>

#include <glm/geometric.hpp>

#include <algorithm>

namespace World {
namespace {

Scene& sceneOf(lua_State* state) {
    return *static_cast<Scene*>(lua_touserdata(state, lua_upvalueindex(1)));
}

Streamer* streamerOf(lua_State* state) {
    auto* streamer = static_cast<Streamer*>(lua_touserdata(state, lua_upvalueindex(2)));
    return streamer != nullptr && streamer->isActive() ? streamer : nullptr;
}

float number(lua_State* state, int position, const char* function) {
    return float(EngineLua::checkNumber(state, position, function));
}

/// The live actor of a handle argument: a table whose "entity" names an actor alive in the bound scene.
entt::entity checkActor(lua_State* state, int position, const char* function) {
    if (!lua_istable(state, position)) {
        throw EngineLua::argumentError(state, position, "an actor");
    }
    lua_getfield(state, position, "entity");
    const bool integer = lua_isinteger(state, -1) != 0;
    const lua_Integer id = integer ? lua_tointeger(state, -1) : -1;
    lua_pop(state, 1);
    (void)function;
    const Scene& scene = sceneOf(state);
    const entt::entity actor = entt::entity(std::uint32_t(id));
    if (!integer || id < 0 || id > lua_Integer(UINT32_MAX) || !scene.registry.valid(actor)) {
        throw EngineLua::ScriptError("this actor no longer exists");
    }
    return actor;
}

int setDataLayerScript(lua_State* state) {
    const std::string name = EngineLua::checkText(state, 1, "set_data_layer");
    const bool on = lua_toboolean(state, 2) != 0;
    Streamer* streamer = streamerOf(state);
    lua_pushboolean(state, streamer != nullptr && setDataLayer(*streamer, sceneOf(state), name, on));
    return 1;
}

int dataLayerActiveScript(lua_State* state) {
    const std::string name = EngineLua::checkText(state, 1, "data_layer_active");
    const Streamer* streamer = streamerOf(state);
    lua_pushboolean(state, streamer != nullptr && dataLayerActive(*streamer, name));
    return 1;
}

int dataLayersScript(lua_State* state) {
    const auto& layers = sceneOf(state).partition.dataLayers;
    lua_createtable(state, int(layers.size()), 0);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        lua_pushstring(state, layers[i].name.c_str());
        lua_rawseti(state, -2, lua_Integer(i + 1));
    }
    return 1;
}

int worldPartitionScript(lua_State* state) {
    lua_pushboolean(state, sceneOf(state).partition.enabled);
    return 1;
}

int cellLoadedScript(lua_State* state) {
    const float x = number(state, 1, "cell_loaded");
    const float z = number(state, 2, "cell_loaded");
    const Streamer* streamer = streamerOf(state);
    bool loaded = true;
    if (streamer != nullptr && streamer->settings().enabled) {
        const CellKey key = cellKeyAt(x, 0.0f, z, streamer->settings().cellSize);
        loaded = streamer->cellState(key) == CellState::loaded;
    }
    lua_pushboolean(state, loaded);
    return 1;
}

int areaLoadedScript(lua_State* state) {
    const float x = number(state, 1, "area_loaded");
    const float z = number(state, 2, "area_loaded");
    const float radius = float(EngineLua::optNumber(state, 3, "area_loaded", 0.0));
    const Streamer* streamer = streamerOf(state);
    lua_pushboolean(state, streamer == nullptr || streamer->areaLoaded(glm::vec3(x, 0.0f, z), radius));
    return 1;
}

int addStreamingSourceScript(lua_State* state) {
    const std::string name = EngineLua::checkText(state, 1, "add_streaming_source");
    const glm::vec3 position(number(state, 2, "add_streaming_source"), number(state, 3, "add_streaming_source"),
                             number(state, 4, "add_streaming_source"));
    const float radius = float(EngineLua::optNumber(state, 5, "add_streaming_source", 0.0));
    if (Streamer* streamer = streamerOf(state)) {
        streamer->addStreamingSource(name, position, radius);
    }
    return 0;
}

int removeStreamingSourceScript(lua_State* state) {
    const std::string name = EngineLua::checkText(state, 1, "remove_streaming_source");
    if (Streamer* streamer = streamerOf(state)) {
        streamer->removeStreamingSource(name);
    }
    return 0;
}

int streamingStatsScript(lua_State* state) {
    const Streamer* streamer = streamerOf(state);
    const Streamer::Stats stats = streamer != nullptr ? streamer->stats() : Streamer::Stats{};
    const std::pair<const char*, lua_Integer> fields[] = {
        {"cells", stats.cells},          {"loaded", stats.loaded}, {"loading", stats.loading + stats.reading},
        {"actors", stats.streamedActors}, {"hlods", stats.hlodsShown}, {"made", stats.madeTotal},
        {"taken", stats.takenTotal}};
    lua_createtable(state, 0, int(std::size(fields)));
    for (const auto& [name, value] : fields) {
        lua_pushinteger(state, value);
        lua_setfield(state, -2, name);
    }
    return 1;
}

int waterFlowScript(lua_State* state) {
    const float x = number(state, 1, "water_flow");
    const float z = number(state, 2, "water_flow");
    const glm::vec2 flow = WorldGen::waterFlowAt(sceneOf(state), x, z);
    lua_pushnumber(state, flow.x);
    lua_pushnumber(state, flow.y);
    return 2;
}

/// The actor's spline sampled every half metre, in world space.
std::vector<glm::vec3> splineOf(lua_State* state, const char* function) {
    const entt::entity actor = checkActor(state, 1, function);
    const Scene& scene = sceneOf(state);
    const auto* spline = scene.registry.try_get<WorldGen::SplineComponent>(actor);
    if (spline == nullptr) {
        throw EngineLua::ScriptError("the actor has no spline");
    }
    const auto* transform = scene.registry.try_get<TransformComponent>(actor);
    return WorldGen::splinePoints(*spline, transform != nullptr ? transform->matrix() : glm::mat4(1.0f), 0.5f);
}

float lengthOf(const std::vector<glm::vec3>& points) {
    float length = 0.0f;
    for (std::size_t i = 1; i < points.size(); ++i) {
        length += glm::distance(points[i - 1], points[i]);
    }
    return length;
}

int splineLengthScript(lua_State* state) {
    lua_pushnumber(state, lengthOf(splineOf(state, "spline_length")));
    return 1;
}

int splinePointScript(lua_State* state) {
    const std::vector<glm::vec3> points = splineOf(state, "spline_point");
    if (points.empty()) {
        lua_pushnil(state);
        return 1;
    }
    const float fraction = std::clamp(number(state, 2, "spline_point"), 0.0f, 1.0f);
    glm::vec3 at = points.back();
    float remaining = lengthOf(points) * fraction;
    if (points.size() == 1 || fraction <= 0.0f) {
        at = points.front();
    } else {
        for (std::size_t i = 1; i < points.size(); ++i) {
            const float segment = glm::distance(points[i - 1], points[i]);
            if (segment > 0.0f && segment >= remaining) {
                at = points[i - 1] + (points[i] - points[i - 1]) * (remaining / segment);
                break;
            }
            remaining -= segment;
        }
    }
    lua_pushnumber(state, at.x);
    lua_pushnumber(state, at.y);
    lua_pushnumber(state, at.z);
    return 3;
}

struct Function {
    const char* name;
    lua_CFunction function;
    const char* arguments;
    const char* results;
    const char* description;
};

constexpr Function kFunctions[] = {
    {"set_data_layer", EngineLua::guarded<setDataLayerScript>, "name: string, active: boolean",
     "boolean (false: no such layer)", "Switch a data layer's actors in or out of the game"},
    {"data_layer_active", EngineLua::guarded<dataLayerActiveScript>, "name: string", "boolean",
     "Whether a data layer is on"},
    {"data_layers", EngineLua::guarded<dataLayersScript>, "", "table of strings", "The level's data layers"},
    {"world_partition", EngineLua::guarded<worldPartitionScript>, "", "boolean",
     "Whether the level is cut into streamed cells"},
    {"cell_loaded", EngineLua::guarded<cellLoadedScript>, "x: number, z: number", "boolean",
     "Whether the cell at that place is loaded (true when nothing streams)"},
    {"area_loaded", EngineLua::guarded<areaLoadedScript>, "x: number, z: number, radius: number", "boolean",
     "Whether every cell within the radius is loaded"},
    {"add_streaming_source", EngineLua::guarded<addStreamingSourceScript>,
     "name: string, x: number, y: number, z: number, radius?: number", "",
     "Keep the world loaded around a place too (a teleport's target)"},
    {"remove_streaming_source", EngineLua::guarded<removeStreamingSourceScript>, "name: string", "",
     "Stop keeping the world loaded there"},
    {"streaming_stats", EngineLua::guarded<streamingStatsScript>, "",
     "table {cells, loaded, loading, actors, hlods, made, taken}", "What the streamer has loaded"},
    {"water_flow", EngineLua::guarded<waterFlowScript>, "x: number, z: number", "number, number",
     "The river current at a place (metres a second on x and z)"},
    {"spline_point", EngineLua::guarded<splinePointScript>, "actor: actor, fraction: number",
     "number, number, number", "The place at a fraction (0..1) of the length of an actor's spline"},
    {"spline_length", EngineLua::guarded<splineLengthScript>, "actor: actor", "number",
     "The length of an actor's spline in metres"},
};

} // namespace

void registerScript(lua_State* state, Scene* scene, Streamer* streamer) {
    lua_getglobal(state, "Engine");
    if (!lua_istable(state, -1)) {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setglobal(state, "Engine");
    }
    for (const Function& entry : kFunctions) {
        lua_pushlightuserdata(state, scene);
        lua_pushlightuserdata(state, streamer);
        lua_pushcclosure(state, entry.function, 2);
        lua_setfield(state, -2, entry.name);
    }
    lua_pop(state, 1);
}

const std::vector<ScriptHelp>& scriptHelp() {
    static const std::vector<ScriptHelp> help = [] {
        std::vector<ScriptHelp> list;
        for (const Function& entry : kFunctions) {
            list.push_back({std::string("Engine.") + entry.name, entry.arguments, entry.results, entry.description});
        }
        return list;
    }();
    return help;
}

} // namespace World
