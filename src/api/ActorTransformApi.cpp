// Actor methods of the transform, identity, signals, tags, cameras, the behaviour blackboard, triggers and
// interactables.
//
// Every method checks self first ("this actor no longer exists" for a dead one), reads its arguments, then works
// on the components of the running scene. Moves go to the game world when one runs (the body or character
// controller follows the transform); without one only the transform changes. A character is turned by its yaw
// alone: the world wraps it into -180..180 and levels the actor.

#include "api/ActorApi.h"
#include "api/ApiSupport.h"

#include "gameplay/GameWorld.h"
#include "scene/CameraComponents.h"
#include "scene/Components.h"
#include "scene/GameplayComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "script/EngineLua.h"
#include "script/ScriptSystem.h"

extern "C" {
#include <lua.h>
}

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/trigonometric.hpp>

#include <algorithm>
#include <cmath>

namespace ScriptApi::transform_methods {

using EngineLua::checkNumber;
using EngineLua::checkText;

glm::vec3 readVec3(lua_State* L) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    ScriptSystem::readVec3Args(L, x, y, z);
    return {x, y, z};
}

TransformComponent& transformOf(entt::entity actor) {
    return scene().registry.get<TransformComponent>(actor);
}

/// Hands a changed transform to the running world's body or character.
void teleport(entt::entity actor) {
    if (GameWorld* running = world()) {
        running->teleport(scene(), actor);
    }
}

/// After a rotation change: a character is told only its yaw; other actors are teleported.
void applyRotation(entt::entity actor) {
    GameWorld* running = world();
    if (running == nullptr) {
        return;
    }
    Scene& level = scene();
    if (level.registry.all_of<CharacterComponent>(actor)) {
        running->setCharacterYaw(level, actor, level.registry.get<TransformComponent>(actor).rotation.y);
    } else {
        running->teleport(level, actor);
    }
}

template <typename Component> Component& ensure(entt::entity actor) {
    entt::registry& registry = scene().registry;
    if (Component* found = registry.try_get<Component>(actor)) {
        return *found;
    }
    return registry.emplace<Component>(actor);
}

// --- transform -------------------------------------------------------------------------------------------------

int position(lua_State* L) {
    return pushVec3(L, transformOf(ScriptSystem::checkSelf(L)).position);
}

int setPosition(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    transformOf(actor).position = readVec3(L);
    teleport(actor);
    return 0;
}

int translate(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    transformOf(actor).position += readVec3(L);
    teleport(actor);
    return 0;
}

int rotation(lua_State* L) {
    return pushVec3(L, transformOf(ScriptSystem::checkSelf(L)).rotation);
}

int setRotation(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    transformOf(actor).rotation = readVec3(L);
    applyRotation(actor);
    return 0;
}

int rotate(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const glm::vec3 delta = readVec3(L);
    glm::vec3& angles = transformOf(actor).rotation;
    for (int i = 0; i < 3; ++i) {
        angles[i] = std::fmod(angles[i] + delta[i], 360.0f); // keeps the sign of the sum
    }
    applyRotation(actor);
    return 0;
}

int scale(lua_State* L) {
    return pushVec3(L, transformOf(ScriptSystem::checkSelf(L)).scale);
}

int setScale(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    glm::vec3 value;
    if (lua_gettop(L) < 4) {
        value = glm::vec3(toFloat(checkNumber(L, 2, "set_scale")));
    } else {
        value = readVec3(L);
    }
    transformOf(actor).scale = value;
    if (GameWorld* running = world()) {
        running->refreshBody(scene(), actor);
    }
    return 0;
}

int forward(lua_State* L) {
    const glm::vec3 angles = transformOf(ScriptSystem::checkSelf(L)).rotation;
    return pushVec3(L, glm::quat(glm::radians(angles)) * glm::vec3(0.0f, 0.0f, 1.0f));
}

// --- identity ----------------------------------------------------------------------------------------------------

int name(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const NameComponent* component = scene().registry.try_get<NameComponent>(actor);
    const std::string& text = component != nullptr ? component->name : std::string();
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int isValid(lua_State* L) {
    bool valid = false;
    ScriptSystem* running = ScriptSystem::current();
    Scene* level = ScriptSystem::currentScene();
    if (running != nullptr && level != nullptr && lua_type(L, 1) == LUA_TTABLE) {
        lua_getfield(L, 1, "entity");
        int isInteger = 0;
        const lua_Integer id = lua_tointegerx(L, -1, &isInteger);
        lua_pop(L, 1);
        if (isInteger != 0 && id >= 0 && id <= 0xFFFFFFFFll) {
            const auto entity = static_cast<entt::entity>(static_cast<std::uint32_t>(id));
            valid = level->registry.valid(entity) && !running->isPendingDestroy(entity);
        }
    }
    lua_pushboolean(L, valid ? 1 : 0);
    return 1;
}

int destroy(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    system().addPendingEntity(actor);
    return 0;
}

int distanceTo(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const entt::entity other = EngineLua::checkActor(L, 2);
    lua_pushnumber(L, glm::distance(transformOf(actor).position, transformOf(other).position));
    return 1;
}

// --- signals -----------------------------------------------------------------------------------------------------

int on(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string signal = checkText(L, 2, "on");
    if (lua_type(L, 3) != LUA_TFUNCTION) {
        throw EngineLua::typeError(L, 3, "function");
    }
    return EngineLua::connect(L, EngineLua::actorSignalName(actor, signal), 3, 1);
}

int emit(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string signal = checkText(L, 2, "emit");
    return EngineLua::emitSignal(L, EngineLua::actorSignalName(actor, signal), 3);
}

// --- cameras -----------------------------------------------------------------------------------------------------

int setCamera(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    CameraComponent& camera = ensure<CameraComponent>(actor);
    camera.active = lua_type(L, 2) == LUA_TNONE ? true : truth(L, 2);
    if (lua_type(L, 3) == LUA_TNUMBER) {
        camera.priority = saturateInt32(lua_tonumber(L, 3));
    }
    return 0;
}

int cameraOrtho(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const double size = checkNumber(L, 2, "camera_ortho");
    CameraComponent& camera = ensure<CameraComponent>(actor);
    camera.orthographic = true;
    camera.orthoSize = std::max(toFloat(size), 0.01f);
    return 0;
}

int cameraFov(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const double degrees = checkNumber(L, 2, "camera_fov");
    CameraComponent& camera = ensure<CameraComponent>(actor);
    camera.orthographic = false;
    camera.fov = std::clamp(toFloat(degrees), 1.0f, 170.0f);
    return 0;
}

int cameraFollow(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    CameraComponent& camera = ensure<CameraComponent>(actor);
    camera.followPlayer = lua_type(L, 2) == LUA_TNONE ? true : truth(L, 2);
    camera.followOffset = glm::vec3(0.0f);
    camera.followOffsetTaken = false;
    return 0;
}

// --- the behaviour blackboard ------------------------------------------------------------------------------------

/// The actor's blackboard in the running world, made on first use; throws without a world.
AI::Blackboard& blackboardOf(entt::entity actor) {
    GameWorld* running = world();
    if (running == nullptr) {
        throw EngineLua::ScriptError("the blackboard needs the game to be running");
    }
    return running->treeStates[actor].blackboard;
}

int bbSet(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string key = checkText(L, 2, "bb_set");
    AI::Blackboard& board = blackboardOf(actor);
    if (lua_gettop(L) > 4 && isNumber(L, 3) && isNumber(L, 4) && isNumber(L, 5)) {
        board.setVec3(key, EngineLua::checkVec3(L, 3));
    } else if (!missing(L, 3)) {
        if (lua_type(L, 3) == LUA_TBOOLEAN) {
            board.setBool(key, truth(L, 3));
        } else if (lua_type(L, 3) == LUA_TNUMBER) {
            board.setNumber(key, lua_tonumber(L, 3));
        } else {
            board.setText(key, checkText(L, 3, "bb_set"));
        }
    } else {
        board.remove(key);
    }
    return 0;
}

int bbGet(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string key = checkText(L, 2, "bb_get");
    const AI::Blackboard::Value value = blackboardOf(actor).get(key);
    switch (value.kind) {
    case AI::Blackboard::Value::Bool:
        lua_pushboolean(L, value.boolean ? 1 : 0);
        return 1;
    case AI::Blackboard::Value::Number:
        lua_pushnumber(L, value.number);
        return 1;
    case AI::Blackboard::Value::Text:
        lua_pushlstring(L, value.text.data(), value.text.size());
        return 1;
    case AI::Blackboard::Value::Vec3:
        return pushVec3(L, value.vector);
    default:
        lua_pushnil(L);
        return 1;
    }
}

int behaviorState(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    std::string state;
    if (GameWorld* running = world()) {
        const auto found = running->treeStates.find(actor);
        if (found != running->treeStates.end()) {
            state = found->second.trace;
        }
    }
    lua_pushlstring(L, state.data(), state.size());
    return 1;
}

// --- tags ----------------------------------------------------------------------------------------------------------

int addTag(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string tag = checkText(L, 2, "add_tag");
    std::vector<std::string>& tags = ensure<TagsComponent>(actor).tags;
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) {
        tags.push_back(tag);
    }
    return 0;
}

int removeTag(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string tag = checkText(L, 2, "remove_tag");
    if (TagsComponent* component = scene().registry.try_get<TagsComponent>(actor)) {
        std::erase(component->tags, tag);
    }
    return 0;
}

int hasTag(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const std::string tag = checkText(L, 2, "has_tag");
    const TagsComponent* component = scene().registry.try_get<TagsComponent>(actor);
    const bool found =
        component != nullptr && std::find(component->tags.begin(), component->tags.end(), tag) != component->tags.end();
    lua_pushboolean(L, found ? 1 : 0);
    return 1;
}

int tags(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    lua_newtable(L);
    if (const TagsComponent* component = scene().registry.try_get<TagsComponent>(actor)) {
        lua_Integer index = 1;
        for (const std::string& tag : component->tags) {
            lua_pushlstring(L, tag.data(), tag.size());
            lua_rawseti(L, -2, index++);
        }
    }
    return 1;
}

// --- triggers and interactables ----------------------------------------------------------------------------------

/// An optional size argument: absent or nil keeps the value; a number replaces it; anything else raises.
void readSize(lua_State* L, int index, float& field) {
    if (!missing(L, index)) {
        field = toFloat(checkNumber(L, index, "set_trigger"));
    }
}

int setTrigger(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    TriggerComponent& trigger = ensure<TriggerComponent>(actor);
    trigger.enabled = truth(L, 2);
    if (!isText(L, 3)) {
        return 0;
    }
    const std::string shape = checkText(L, 3, "set_trigger");
    if (shape == "sphere") {
        trigger.shape = TriggerComponent::ShapeSphere;
        readSize(L, 4, trigger.size.x);
        if (isText(L, 5)) {
            trigger.tag = checkText(L, 5, "set_trigger");
        }
        return 0;
    }
    trigger.shape = TriggerComponent::ShapeBox;
    readSize(L, 4, trigger.size.x);
    readSize(L, 5, trigger.size.y);
    readSize(L, 6, trigger.size.z);
    if (isText(L, 7)) {
        trigger.tag = checkText(L, 7, "set_trigger");
    }
    return 0;
}

int inside(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    const TriggerComponent* trigger = scene().registry.try_get<TriggerComponent>(actor);
    return pushActors(L, trigger != nullptr ? trigger->inside : std::vector<entt::entity>{});
}

int setInteractable(lua_State* L) {
    const entt::entity actor = ScriptSystem::checkSelf(L);
    InteractableComponent& interactable = ensure<InteractableComponent>(actor);
    interactable.enabled = truth(L, 2);
    if (isText(L, 3)) {
        interactable.prompt = checkText(L, 3, "set_interactable");
    }
    if (lua_type(L, 4) == LUA_TNUMBER) {
        interactable.holdSeconds = toFloat(checkNumber(L, 4, "set_interactable"));
    }
    return 0;
}

} // namespace ScriptApi::transform_methods

namespace ScriptApi {

void registerActorTransform(lua_State* L) {
    using EngineLua::guarded;
    using namespace transform_methods;
    addFunctions(L, "Actor",
                 {{"position", guarded<position>},
                  {"set_position", guarded<setPosition>},
                  {"translate", guarded<translate>},
                  {"rotation", guarded<rotation>},
                  {"set_rotation", guarded<setRotation>},
                  {"rotate", guarded<rotate>},
                  {"scale", guarded<scale>},
                  {"set_scale", guarded<setScale>},
                  {"forward", guarded<forward>},
                  {"name", guarded<name>},
                  {"is_valid", guarded<isValid>},
                  {"destroy", guarded<destroy>},
                  {"distance_to", guarded<distanceTo>},
                  {"on", guarded<on>},
                  {"emit", guarded<emit>},
                  {"set_camera", guarded<setCamera>},
                  {"camera_ortho", guarded<cameraOrtho>},
                  {"camera_fov", guarded<cameraFov>},
                  {"camera_follow", guarded<cameraFollow>},
                  {"bb_set", guarded<bbSet>},
                  {"bb_get", guarded<bbGet>},
                  {"behavior_state", guarded<behaviorState>},
                  {"add_tag", guarded<addTag>},
                  {"remove_tag", guarded<removeTag>},
                  {"has_tag", guarded<hasTag>},
                  {"tags", guarded<tags>},
                  {"set_trigger", guarded<setTrigger>},
                  {"inside", guarded<inside>},
                  {"set_interactable", guarded<setInteractable>}});
}

} // namespace ScriptApi
