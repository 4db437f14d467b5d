// The nine animation methods of actor handles.
//
// Every method first needs a running game (a current script system with its scene) and a live actor in it; then
// the methods that take a path or a mode check that argument at once, while the others read their arguments only
// once the actor qualifies (an actor without skeletal mesh or instance gives its empty result whatever else was
// passed). Numbers go through the engine's finite-number readers and are stored as 32-bit floats, clamped into
// their range. Methods that change an actor's animation add its graph component when it is missing; queries never
// create anything.

#include "anim/lua/AnimLua.h"

#include "anim/AnimGraphRecords.h"
#include "anim/AnimInstance.h"
#include "anim/PhysicsAssets.h"
#include "anim/runtime/ActorAnimation.h"
#include "anim/runtime/AnimComponents.h"
#include "core/JsonNumbers.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lua.h>
}

#include <algorithm>
#include <string>

namespace Anim::Lua {

namespace {

using EngineLua::checkNumber;
using EngineLua::checkText;
using EngineLua::optNumber;
using EngineLua::optText;

Scene& runningScene() {
    Scene* scene = ScriptSystem::currentScene();
    if (ScriptSystem::current() == nullptr || scene == nullptr)
        throw EngineLua::ScriptError("the game is not running");
    return *scene;
}

bool hasMesh(Scene& scene, entt::entity actor) {
    return scene.registry.all_of<SkeletalMeshComponent>(actor);
}

AnimGraphComponent& graphComponent(Scene& scene, entt::entity actor) {
    if (auto* component = scene.registry.try_get<AnimGraphComponent>(actor))
        return *component;
    return scene.registry.emplace<AnimGraphComponent>(actor);
}

int setPhysicsAsset(lua_State* L) {
    const entt::entity actor = checkActor(L);
    Scene& scene = runningScene();
    const std::string path = checkText(L, 2, "set_physics_asset");
    bool result = false;
    if (hasMesh(scene, actor)) {
        graphComponent(scene, actor).physicsAsset = path;
        result = path.empty() || loadPhysicsAsset(path) != nullptr;
    }
    lua_pushboolean(L, result ? 1 : 0);
    return 1;
}

int setRootMotion(lua_State* L) {
    const entt::entity actor = checkActor(L);
    Scene& scene = runningScene();
    const std::string mode = checkText(L, 2, "set_root_motion");
    int32_t parsed = 0;
    bool result = false;
    if (hasMesh(scene, actor) && (mode.empty() || parseRootMotion(mode, parsed))) {
        graphComponent(scene, actor).rootMotion = mode;
        instanceFor(scene, actor, true);
        result = true;
    }
    lua_pushboolean(L, result ? 1 : 0);
    return 1;
}

int rootMotion(lua_State* L) {
    const entt::entity actor = checkActor(L);
    Scene& scene = runningScene();
    glm::vec3 t(0.0f);
    float yaw = 0.0f;
    if (const auto* component = scene.registry.try_get<AnimGraphComponent>(actor); component && component->hasRootMotion) {
        t = component->rootMotionTranslation;
        yaw = component->rootMotionYaw;
    }
    lua_pushnumber(L, t.x);
    lua_pushnumber(L, t.y);
    lua_pushnumber(L, t.z);
    lua_pushnumber(L, yaw);
    return 4;
}

int animControl(lua_State* L) {
    const entt::entity actor = checkActor(L);
    Instance* instance = instanceFor(runningScene(), actor, true);
    if (!instance) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const std::string name = checkText(L, 2, "anim_control");
    Instance::ControlChange change;
    change.target = glm::vec3(Json::toFloat(checkNumber(L, 3, "anim_control")), Json::toFloat(checkNumber(L, 4, "anim_control")),
                              Json::toFloat(checkNumber(L, 5, "anim_control")));
    change.setTarget = true;
    change.world = true;
    if (lua_isnumber(L, 6)) {
        change.weight = Json::toFloat(checkNumber(L, 6, "anim_control"));
        change.setWeight = true;
    }
    instance->setControlOverride(name, change);
    lua_pushboolean(L, 1);
    return 1;
}

int animControlWeight(lua_State* L) {
    const entt::entity actor = checkActor(L);
    if (Instance* instance = instanceFor(runningScene(), actor, true)) {
        const std::string name = checkText(L, 2, "anim_control_weight");
        Instance::ControlChange change;
        change.weight = Json::toFloat(checkNumber(L, 3, "anim_control_weight"));
        change.setWeight = true;
        instance->setControlOverride(name, change);
    }
    return 0;
}

int animControlClear(lua_State* L) {
    const entt::entity actor = checkActor(L);
    if (Instance* instance = instanceFor(runningScene(), actor, false))
        instance->clearControlOverrides(optText(L, 2, "anim_control_clear", ""));
    return 0;
}

int motionMatch(lua_State* L) {
    const entt::entity actor = checkActor(L);
    Instance* instance = instanceFor(runningScene(), actor, false);
    const MotionMatchingState* state = instance ? instance->motionMatchingState(0) : nullptr;
    std::string clip;
    float time = 0.0f, cost = 0.0f;
    lua_Integer jumps = 0;
    if (state) {
        jumps = lua_Integer(state->jumps);
        if (state->database && state->clip >= 0 && size_t(state->clip) < state->database->clips.size()) {
            clip = state->database->clips[size_t(state->clip)].clip;
            time = state->time;
            cost = state->cost;
        }
    }
    lua_pushlstring(L, clip.data(), clip.size());
    lua_pushnumber(L, time);
    lua_pushnumber(L, cost);
    lua_pushinteger(L, jumps);
    return 4;
}

int setMotionTags(lua_State* L) {
    const entt::entity actor = checkActor(L);
    Instance* instance = instanceFor(runningScene(), actor, true);
    if (!instance) {
        lua_pushboolean(L, 0);
        return 1;
    }
    instance->motionTags = optText(L, 2, "set_motion_tags", "");
    instance->hasMotionTags = !instance->motionTags.empty();
    lua_pushboolean(L, 1);
    return 1;
}

int setMotionInput(lua_State* L) {
    const entt::entity actor = checkActor(L);
    Scene& scene = runningScene();
    if (!hasMesh(scene, actor))
        return 0;
    AnimGraphComponent& component = graphComponent(scene, actor);
    if (lua_isnumber(L, 2)) {
        const float x = Json::toFloat(checkNumber(L, 2, "set_motion_input"));
        const float y = Json::toFloat(optNumber(L, 3, "set_motion_input", 0.0));
        const float z = Json::toFloat(optNumber(L, 4, "set_motion_input", 0.0));
        component.desiredVelocity = glm::vec3(x, y, z);
        component.scriptMotionInput = true;
    } else {
        component.desiredVelocity = glm::vec3(0.0f);
        component.scriptMotionInput = false;
        if (component.instance)
            component.instance->hasMotionInput = false;
    }
    return 0;
}

} // namespace

entt::entity checkActor(lua_State* state) {
    runningScene();
    return EngineLua::checkActor(state, 1);
}

void open(lua_State* state) {
    lua_getglobal(state, "Actor");
    if (lua_istable(state, -1)) {
        EngineLua::setFunction(state, "set_physics_asset", EngineLua::guarded<setPhysicsAsset>);
        EngineLua::setFunction(state, "set_root_motion", EngineLua::guarded<setRootMotion>);
        EngineLua::setFunction(state, "root_motion", EngineLua::guarded<rootMotion>);
        EngineLua::setFunction(state, "anim_control", EngineLua::guarded<animControl>);
        EngineLua::setFunction(state, "anim_control_weight", EngineLua::guarded<animControlWeight>);
        EngineLua::setFunction(state, "anim_control_clear", EngineLua::guarded<animControlClear>);
        EngineLua::setFunction(state, "motion_match", EngineLua::guarded<motionMatch>);
        EngineLua::setFunction(state, "set_motion_tags", EngineLua::guarded<setMotionTags>);
        EngineLua::setFunction(state, "set_motion_input", EngineLua::guarded<setMotionInput>);
    }
    lua_pop(state, 1);
}

} // namespace Anim::Lua
