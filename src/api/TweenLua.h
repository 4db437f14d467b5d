#pragma once
/// The Tween library of scripts: `Tween.to` moves a property of an actor (position, one coordinate, rotation, yaw,
/// roll, scale, alpha or colour) to a target along an easing curve, `Tween.value` feeds an interpolated number or
/// vector to a function each frame; finished tweens call their completion function.
///
/// The tween list, the id counter (from 1, never reset), the state the table was opened on and the transform hook
/// are process-wide; the script system resets the list when a play begins and ends. Main thread only.

#include "ecs/Entity.h"

#include <functional>
#include <string>

struct lua_State;
class Scene;

namespace TweenLua {

/// Creates the global "Tween" on the state and remembers the state (only its updates move tweens).
void open(lua_State* L);
/// The function called after a tween wrote an actor's transform.
void setTransformHook(std::function<void(entt::entity)> hook);
/// Drops every tween; with a state, releases their function references first.
void reset(lua_State* L);
/// Advances every tween by dt seconds (only for the state the table was opened on).
void update(lua_State* L, Scene* scene, float dt);
/// The current value of a property; false when the actor lacks what it needs or the name is none of the ten.
bool readProperty(Scene& scene, entt::entity entity, const std::string& property, float out[4]);
/// The easing index of a name: case, spaces, '-' and '_' ignored; 0 (Linear) when unknown.
int easingByName(const std::string& name);

/// Fills the script system's tween slots.
void registerScriptHooks();

} // namespace TweenLua
