// Actor methods of motion, animation, sockets and components.
//
// Movement goes through the running game world; without one (only tools and scratch systems run scripts so)
// the movement methods do nothing and those with a result answer false. Animation goes through the actor's
// animation instance: the reading methods never make one, the driving ones add a graph component to an actor
// with a skeletal mesh when needed. Components are reached by their level-file names.

#include "api/ActorApi.h"
#include "api/ApiSupport.h"

#include "anim/AnimAssets.h"
#include "anim/AnimGraphRecords.h"
#include "anim/AnimInstance.h"
#include "anim/runtime/ActorAnimation.h"
#include "anim/runtime/AnimComponents.h"
#include "anim/runtime/Sockets.h"
#include "assets/model/Model.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "scene/gameplay/data/Components.h"
#include "script/EngineLua.h"
#include "script/LuaJson.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lua.h>
}

#include <nlohmann/json.hpp>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <glm/trigonometric.hpp>

namespace ScriptApi::motion_methods {

using EngineLua::checkNumber;
using EngineLua::checkText;
using EngineLua::optNumber;
using EngineLua::optText;

template <typename Component> Component* find(entt::entity actor) {
    return scene().registry.try_get<Component>(actor);
}

glm::vec3 readVec3(lua_State* L) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ScriptSystem::readVec3Args(L, x, y, z);
    return {x, y, z};
}

int pushResult(lua_State* L, bool ok, const char* message) {
    lua_pushboolean(L, ok ? 1 : 0);
    if (ok || message == nullptr) {
        return 1;
    }
    lua_pushstring(L, message);
    return 2;
}

// --- movement ------------------------------------------------------------------------------------------------------

int addImpulse(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const glm::vec3 impulse = readVec3(L);
    if (GameWorld* running = world()) {
        running->addImpulse(scene(), actor, impulse);
    }
    return 0;
}

int launch(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const glm::vec3 velocity = readVec3(L);
    if (GameWorld* running = world()) {
        running->launch(scene(), actor, velocity);
    }
    return 0;
}

int jump(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const CharacterComponent* character = find<CharacterComponent>(actor);
    if (character == nullptr) {
        return pushResult(L, false, "not a character (it has no Character component)");
    }
    GameWorld* running = world();
    if (running == nullptr || !running->physics || character->controllerId < 0) {
        return pushResult(L, false, "the game is not running");
    }
    if (!character->onGround) {
        return pushResult(L, false, "in the air");
    }
    glm::vec3 velocity = running->physics->characterVelocity(character->controllerId);
    velocity.y = character->jumpSpeed;
    running->launch(scene(), actor, velocity);
    return pushResult(L, true, nullptr);
}

int moveTo(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const glm::vec3 target = readVec3(L);
    const bool run = truth(L, 5);
    GameWorld* running = world();
    if (find<WanderAIComponent>(actor) == nullptr) {
        return pushResult(L, false,
                          "move_to needs a Wander AI component on the actor, or a character that is not the "
                          "player's (Details > Add Component > Wander AI, or set_component(\"wanderAI\", {}))");
    }
    if (running == nullptr) {
        return pushResult(L, false, "the game is not running");
    }
    running->moveTo(scene(), actor, target, run);
    return pushResult(L, true, nullptr);
}

int stop(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    if (GameWorld* running = world()) {
        running->stopMoving(scene(), actor);
    }
    return 0;
}

int isMoving(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    bool moving = false;
    if (const auto* wander = find<WanderAIComponent>(actor)) {
        moving = wander->pathIndex < wander->pathPoints.size();
    } else if (const auto* character = find<CharacterComponent>(actor)) {
        moving = character->pathIndex >= 0 &&
                 static_cast<std::size_t>(character->pathIndex) < character->pathPoints.size();
    }
    lua_pushboolean(L, moving ? 1 : 0);
    return 1;
}

int ragdoll(lua_State* L) {
    ScriptSystem::checkSelf(L);
    if (lua_gettop(L) > 3) {
        (void)readVec3(L);
    }
    lua_pushboolean(L, 0); // the game world has no ragdolls yet
    return 1;
}

int getUp(lua_State* L) {
    ScriptSystem::checkSelf(L);
    return 0;
}

// --- animation -----------------------------------------------------------------------------------------------------

Anim::Instance* instance(entt::entity actor, bool create) {
    return Anim::instanceFor(scene(), actor, create);
}

int animSet(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "anim_set");
    const float value = lua_type(L, 3) == LUA_TBOOLEAN ? (truth(L, 3) ? 1.0f : 0.0f)
                                                       : toFloat(checkNumber(L, 3, "anim_set"));
    if (Anim::Instance* graph = instance(actor, true)) {
        graph->setParameter(name, value);
    }
    return 0;
}

int animGet(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "anim_get");
    const Anim::Instance* graph = instance(actor, false);
    lua_pushnumber(L, graph != nullptr ? graph->floatParameter(name, 0.0f) : 0.0f);
    return 1;
}

int animTrigger(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "anim_trigger");
    if (Anim::Instance* graph = instance(actor, true)) {
        graph->fireTrigger(name);
    }
    return 0;
}

int animState(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string machine = optText(L, 2, "anim_state", "");
    const Anim::Instance* graph = instance(actor, false);
    std::string state;
    float seconds = 0.0f;
    if (graph != nullptr) {
        state = graph->currentStateName(machine);
        seconds = state.empty() ? 0.0f : graph->timeInState(machine);
    }
    lua_pushlstring(L, state.data(), state.size());
    lua_pushnumber(L, seconds);
    return 2;
}

int animCurve(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "anim_curve");
    const Anim::Instance* graph = instance(actor, false);
    lua_pushnumber(L, graph != nullptr ? graph->curveValue(name, 0.0f) : 0.0f);
    return 1;
}

int setAnimGraph(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string path = checkText(L, 2, "set_anim_graph");
    if (find<SkeletalMeshComponent>(actor) == nullptr) {
        lua_pushboolean(L, 0);
        return 1;
    }
    entt::registry& registry = scene().registry;
    auto* component = registry.try_get<AnimGraphComponent>(actor);
    if (component == nullptr) {
        component = &registry.emplace<AnimGraphComponent>(actor);
    }
    component->graph = path;
    lua_pushboolean(L, path.empty() || Anim::loadGraph(path) != nullptr ? 1 : 0);
    return 1;
}

int setMlDeformer(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string path = checkText(L, 2, "set_ml_deformer");
    (void)optNumber(L, 3, "set_ml_deformer", 1.0);
    // Without a skeletal mesh: false. Learned deformers do not load yet, so only the empty path succeeds.
    lua_pushboolean(L, find<SkeletalMeshComponent>(actor) != nullptr && path.empty() ? 1 : 0);
    return 1;
}

int addClipsFrom(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string path = checkText(L, 2, "add_clips_from");
    auto* mesh = find<SkeletalMeshComponent>(actor);
    if (mesh == nullptr) {
        lua_pushinteger(L, 0);
        return 1;
    }
    if (std::find(mesh->clipLibraries.begin(), mesh->clipLibraries.end(), path) == mesh->clipLibraries.end()) {
        mesh->clipLibraries.push_back(path);
    }
    Scene::ensureAnimator(*mesh);
    const std::shared_ptr<ModelAsset> model = Scene::loadModel(mesh->model);
    lua_pushinteger(L, model != nullptr ? static_cast<lua_Integer>(model->clips.size()) : 0);
    return 1;
}

int playMontage(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string path = checkText(L, 2, "play_montage");
    const float rate = toFloat(optNumber(L, 3, "play_montage", 1.0));
    const std::string section = optText(L, 4, "play_montage", "");
    std::shared_ptr<const Anim::Montage> montage = Anim::loadMontage(path);
    Anim::Instance* graph = montage != nullptr ? instance(actor, true) : nullptr;
    if (graph == nullptr) {
        lua_pushboolean(L, 0);
        return 1;
    }
    graph->playMontage(std::move(montage), rate, section);
    lua_pushboolean(L, 1);
    return 1;
}

int playAnimation(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string clip = checkText(L, 2, "play_animation");
    const float blendIn = toFloat(optNumber(L, 3, "play_animation", 0.25));
    const float blendOut = toFloat(optNumber(L, 4, "play_animation", 0.25));
    const float rate = toFloat(optNumber(L, 5, "play_animation", 1.0));
    const bool loop = truth(L, 6);
    const std::string slot = optText(L, 7, "play_animation", "DefaultSlot");
    Anim::Instance* graph = instance(actor, true);
    if (graph == nullptr || graph->model == nullptr || graph->model->findClip(clip) < 0) {
        lua_pushboolean(L, 0);
        return 1;
    }
    graph->playAnimation(clip, blendIn, blendOut, rate, loop, slot);
    lua_pushboolean(L, 1);
    return 1;
}

int stopMontage(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = optText(L, 2, "stop_montage", "");
    const float blendOut = toFloat(optNumber(L, 3, "stop_montage", -1.0));
    if (Anim::Instance* graph = instance(actor, false)) {
        graph->stopMontages(name, blendOut);
    }
    return 0;
}

int montageJump(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string section = checkText(L, 2, "montage_jump");
    const std::string name = optText(L, 3, "montage_jump", "");
    Anim::Instance* graph = instance(actor, false);
    lua_pushboolean(L, graph != nullptr && graph->jumpToSection(section, name) ? 1 : 0);
    return 1;
}

int montageSetNext(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string section = checkText(L, 2, "montage_set_next");
    const std::string next = checkText(L, 3, "montage_set_next");
    const std::string name = optText(L, 4, "montage_set_next", "");
    if (Anim::Instance* graph = instance(actor, false)) {
        graph->setNextSection(section, next, name);
    }
    return 0;
}

int montagePlaying(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = optText(L, 2, "montage_playing", "");
    const Anim::Instance* graph = instance(actor, false);
    bool playing = false;
    std::string section;
    float position = 0.0f;
    if (graph != nullptr) {
        playing = graph->isMontagePlaying(name);
        if (const Anim::MontagePlayback* playback = graph->findMontage(name);
            playback != nullptr && playback->montage != nullptr) {
            position = playback->position;
            const std::int32_t index = playback->montage->sectionAt(position);
            if (index >= 0 && static_cast<std::size_t>(index) < playback->montage->sections.size()) {
                section = playback->montage->sections[static_cast<std::size_t>(index)].name;
            }
        }
    }
    lua_pushboolean(L, playing ? 1 : 0);
    lua_pushlstring(L, section.data(), section.size());
    lua_pushnumber(L, position);
    return 3;
}

// --- sockets -------------------------------------------------------------------------------------------------------

int attachToSocket(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const glm::vec3 offset = lua_gettop(L) > 5 ? EngineLua::checkVec3(L, 4) : glm::vec3(0.0f);
    const glm::vec3 turn = lua_gettop(L) > 8 ? EngineLua::checkVec3(L, 7) : glm::vec3(0.0f);
    const std::string socket = checkText(L, 3, "attach_to_socket");
    const entt::entity parent = EngineLua::checkActor(L, 2);
    lua_pushboolean(L, Anim::attachToSocket(scene(), actor, parent, socket, offset, turn) ? 1 : 0);
    return 1;
}

int detach(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    Anim::detachFromSocket(scene(), actor);
    return 0;
}

int socketTransform(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string socket = checkText(L, 2, "socket_transform");
    glm::mat4 matrix(1.0f);
    if (!Anim::socketWorldMatrix(scene(), actor, socket, matrix, true)) {
        return 0;
    }
    // The rotation without scale, as the transform's angles: R = Rz(roll) * Ry(yaw) * Rx(pitch).
    glm::mat3 rotation(matrix);
    for (int i = 0; i < 3; ++i) {
        const float length = glm::length(rotation[i]);
        if (length > 0.0f) {
            rotation[i] /= length;
        }
    }
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
    glm::extractEulerAngleZYX(glm::mat4(rotation), roll, yaw, pitch);
    pushVec3(L, glm::vec3(matrix[3]));
    return 3 + pushVec3(L, glm::degrees(glm::vec3(pitch, yaw, roll)));
}

// --- components ------------------------------------------------------------------------------------------------------

int component(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "component");
    const nlohmann::json value = Components::read(scene(), actor, name);
    LuaJson::push(L, value);
    return 1;
}

int hasComponent(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "has_component");
    lua_pushboolean(L, Components::has(scene(), actor, name) ? 1 : 0);
    return 1;
}

/// Writes the script component (a merge patch over its values, read back through the scene's reader), then ends
/// the actor's instances of another file and starts the new one. The message; empty on success.
std::string writeScript(entt::entity actor, const nlohmann::json& fields) {
    Scene& level = scene();
    nlohmann::json current = level.writeEntity(actor).value("script", nlohmann::json::object());
    if (!current.is_object()) {
        current = nlohmann::json::object();
    }
    if (fields.is_object()) {
        current.merge_patch(fields);
    } else if (!fields.is_null()) {
        current = fields;
    }
    ScriptComponent read;
    try {
        const entt::entity scratch = level.registry.create();
        level.registry.emplace<TransformComponent>(scratch);
        try {
            level.readComponents(scratch, nlohmann::json{{"script", current}});
            if (const auto* made = level.registry.try_get<ScriptComponent>(scratch)) {
                read = *made;
            }
        } catch (...) {
            level.registry.destroy(scratch);
            throw;
        }
        level.registry.destroy(scratch);
    } catch (const std::exception& error) {
        return std::string("the values of script do not read: ") + error.what();
    }
    level.registry.emplace_or_replace<ScriptComponent>(actor, read);
    ScriptSystem& running = system();
    for (std::size_t i = 0; i < running.instances.size(); ++i) {
        ScriptSystem::Instance& old = running.instances[i];
        if (old.global || old.entity != actor || old.path == read.file) {
            continue;
        }
        if (old.started && !old.ended) {
            old.ended = true;
            running.callMethod(running.instances[i], "on_end_play", 0);
        }
        running.instances[i].failed = true; // retired: no more calls
        running.instances[i].entity = entt::null;
    }
    running.createInstance(actor);
    return {};
}

int setComponent(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "set_component");
    const nlohmann::json fields = missing(L, 3) ? nlohmann::json::object() : LuaJson::fromLua(L, 3);
    const std::string message =
        name == "script" ? writeScript(actor, fields) : Components::write(scene(), actor, name, fields);
    return pushResult(L, message.empty(), message.c_str());
}

int removeComponent(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string name = checkText(L, 2, "remove_component");
    const std::string message = Components::remove(scene(), actor, name);
    return pushResult(L, message.empty(), message.c_str());
}

} // namespace ScriptApi::motion_methods

namespace ScriptApi {

void registerActorMotion(lua_State* L) {
    using EngineLua::guarded;
    using namespace motion_methods;
    addFunctions(L, "Actor",
                 {{"add_impulse", guarded<addImpulse>},
                  {"launch", guarded<launch>},
                  {"jump", guarded<jump>},
                  {"move_to", guarded<moveTo>},
                  {"stop", guarded<stop>},
                  {"is_moving", guarded<isMoving>},
                  {"ragdoll", guarded<ragdoll>},
                  {"get_up", guarded<getUp>},
                  {"anim_set", guarded<animSet>},
                  {"anim_get", guarded<animGet>},
                  {"anim_trigger", guarded<animTrigger>},
                  {"anim_state", guarded<animState>},
                  {"anim_curve", guarded<animCurve>},
                  {"set_anim_graph", guarded<setAnimGraph>},
                  {"set_ml_deformer", guarded<setMlDeformer>},
                  {"add_clips_from", guarded<addClipsFrom>},
                  {"play_montage", guarded<playMontage>},
                  {"play_animation", guarded<playAnimation>},
                  {"stop_montage", guarded<stopMontage>},
                  {"montage_jump", guarded<montageJump>},
                  {"montage_set_next", guarded<montageSetNext>},
                  {"montage_playing", guarded<montagePlaying>},
                  {"attach_to_socket", guarded<attachToSocket>},
                  {"detach", guarded<detach>},
                  {"socket_transform", guarded<socketTransform>},
                  {"component", guarded<component>},
                  {"has_component", guarded<hasComponent>},
                  {"set_component", guarded<setComponent>},
                  {"remove_component", guarded<removeComponent>}});
}

} // namespace ScriptApi
