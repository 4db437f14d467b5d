#pragma once
/// The Schematic functions of the script tables: Engine.spawn_schematic, Engine.class_defaults, Engine.parent_class,
/// Actor.schematic_class, Actor.is_a and Actor.run_construction; and the script system's Schematic slots.

#include "ecs/Entity.h"

#include <string>

struct lua_State;
struct ScriptLibraries;
class Scene;

namespace Schematic {

/// Adds the three Engine and three Actor functions when those globals are tables; the stack is left as found.
void registerLua(lua_State* L);
/// "Actor" always; "Character" and "Pawn" by the actor's components; any other name through the class of the
/// Schematic actor that owns it.
bool actorIsA(Scene& scene, entt::entity actor, const std::string& name);
/// Fills the script system's Schematic slots: registration, construction runs, and emptying the class store when
/// a game starts.
void fillScriptHooks(ScriptLibraries& libraries);

} // namespace Schematic
