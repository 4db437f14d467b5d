#pragma once
/// The places where the systems above the script core join a script state, and the per-frame services the script
/// system calls into them.
///
/// The script core sits below every system whose Lua tables it registers (gameplay, animation, physics effects, AI,
/// the character maker, user interface, tweens, enhanced input, XR, world partition, landscapes, engine events,
/// online services, ...). It cannot call them, so it declares here what it calls, in the order `ScriptSystem::begin`
/// calls them, and their owners fill the slots at start-up. An empty slot means its system is not there: the step
/// is skipped and a state without those tables goes on.
///
/// The table is process-wide: the program fills it once at start-up, before any script system begins, and nothing
/// changes it after that. Main thread only. A slot function must not throw: it runs inside a Lua call.

#include "ecs/Entity.h"

#include <glm/vec3.hpp>

#include <functional>
#include <string>

struct lua_State;
class GameWorld;
class Physics;
class Scene;
class ScriptSystem;

namespace EngineLua {

/// What the engine libraries of scripts (2D, touch, billing, ads, the Input pointer) are handed when they open.
struct Hooks {
    Scene* scene = nullptr;
    std::function<void(lua_State*, entt::entity)> pushActor;
    std::function<entt::entity(lua_State*, int)> checkActor;
    std::function<void(entt::entity)> syncTransform;
    std::function<glm::vec3()> pointerState; ///< pointer x, y and 1 when down, else 0
    std::function<Physics*()> physicsWorld;
};

} // namespace EngineLua

/// The registration steps of `ScriptSystem::begin` after the engine API, in their fixed order, and the script
/// system's calls into the same systems during play.
struct ScriptLibraries {
    using Register = void (*)(lua_State*);
    using RegisterInPlay = void (*)(lua_State*, Scene*, GameWorld*);

    // --- registration, in this order ---------------------------------------------------------------------------

    Register schematic = nullptr; ///< Engine.spawn_schematic and the Schematic actor methods
    Register assets = nullptr; ///< the table Assets (also as assets)
    Register gameplay = nullptr; ///< Gameplay, Items, Loot, Building, Zone, Perception and their actor methods
    Register animation = nullptr; ///< the animation actor methods
    Register physicsEffects = nullptr;
    Register ai = nullptr; ///< StateTree, SmartObjects, Mass
    Register characters = nullptr;
    Register plugins = nullptr; ///< the table Plugins
    Register localization = nullptr; ///< the table Loc
    // (the debugger is attached here by the core)
    /// Empties the script screen of a system, then registers UI and its metatables for it.
    std::function<void(lua_State*, ScriptSystem&)> userInterface;
    /// The Tween library: reset without a state, open, and its transform hook (an entity whose transform changed).
    std::function<void(lua_State*, std::function<void(entt::entity)> transformHook)> tween;
    Register systems = nullptr; ///< Input (mapping contexts and actions), Camera, Sequence
    Register xr = nullptr;
    Register graphRuntime = nullptr; ///< the runtime of compiled visual scripts
    RegisterInPlay actorTools = nullptr; ///< attach_to_actor ..., sphere_cast, box_overlap, ...
    void (*clearGraphCaches)() = nullptr; ///< the graph runtime's class caches (not for scratch systems)
    RegisterInPlay world = nullptr; ///< data layers, streaming sources, level instances, ...
    void (*landscape)(lua_State*, Scene*) = nullptr;
    std::function<void(lua_State*, Scene*, std::function<void(entt::entity)> teleport)> variantSets;
    std::function<void(lua_State*, const EngineLua::Hooks&)> openLibraries; ///< engine events (2D, touch, billing, ads)
    RegisterInPlay online = nullptr; ///< the table Online
    Register adaptVectorArguments = nullptr; ///< table arguments for vector parameters; always last

    // --- graph assets as scripts -------------------------------------------------------------------------------

    /// Whether a script path names a visual-script graph. Unset: none does.
    std::function<bool(const std::string& path)> isGraphPath;
    /// Compiles a graph (resolved path, script path) to Lua text; false with the compiler's message.
    std::function<bool(const std::string& resolved, const std::string& path, std::string& source,
                       std::string& error)>
        compileGraph;
    /// A Schematic actor's construction around its construct method.
    std::function<void(Scene&, entt::entity)> beginConstruction;
    std::function<void(Scene&, entt::entity, GameWorld*)> endConstruction;
    /// The graph compiler's mode switch (the Schematic copy check sets 0 for its trial).
    std::function<int()> compileMode;
    std::function<void(int)> setCompileMode;
    /// Whether a graph file is a class graph (script pickers list those). Unset: no graph is listed.
    std::function<bool(const std::string& file)> isClassGraph;
    /// Whether an actor is a copy of a Schematic class.
    std::function<bool(Scene&, entt::entity)> isSchematicCopy;

    // --- per frame -----------------------------------------------------------------------------------------------

    std::function<void(ScriptSystem&)> updateFocus; ///< the focus navigation of script screens
    std::function<void(ScriptSystem&, float dt)> updateScreen; ///< bindings, screen update, widget events
    std::function<void(lua_State*, Scene*, float dt)> updateTweens;
    std::function<void(lua_State*)> resetTweens; ///< a null state empties the list without touching one
    std::function<void(lua_State*)> onlineTick;

    // --- at stop -------------------------------------------------------------------------------------------------

    /// Drops what the UI and the Input/Camera/Sequence tables keep for a state, and empties the script screen.
    std::function<void(lua_State*, ScriptSystem&)> forgetState;
    std::function<void()> closeLibraries; ///< the engine libraries (not for scratch systems)

    // --- modules -------------------------------------------------------------------------------------------------

    /// Tells the gameplay definitions the content root (they drop their cache when it changed).
    std::function<void(const std::string& folder)> setDefinitionsRoot;
};

/// The process's slots.
ScriptLibraries& scriptLibraries();
