#pragma once
/// The services of play that the game world calls beside its own: triggers and interactables (in their own files),
/// the breakable props, the game AI host, and the places where systems above the game world (game modules) or
/// without a floor of their own yet (2D physics, XR, the landscape's edit layers, the character faces, learned
/// deformers, physics effects, enhanced input and the systems' script tables) join a play.
///
/// Until their systems fill them, each service does what a level without that system needs: no piece to wobble,
/// no AI task, no module. Process-wide tables are filled once at start-up,
/// then only read. Main thread.

#include "ecs/Entity.h"
#include "gameplay/Interactables.h"
#include "gameplay/Triggers.h"

#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class GameWorld;
class Physics;
class Scene;
class ScriptSystem;
struct Camera;
struct GameInput;

namespace Breakables {

/// The breakable props of a play: instanced meshes split into pieces and their hit wobble.
class State {
public:
    /// Splits the breakable instanced meshes with a piece size above 0.2 m.
    void begin(Scene& scene);
    void tick(Scene& scene, float dt);
    void clear();
    std::size_t pieceCount() const { return pieces_; }

private:
    std::size_t pieces_ = 0;
};

} // namespace Breakables

namespace AI {

/// The game AI host of a world (state trees, smart objects, crowds).
class GameAI {
public:
    static void create(GameWorld& world, Scene& scene);
    static void destroy(GameWorld& world, Scene& scene);
    static void tickWorld(GameWorld& world, Scene& scene, float dt, bool authority);
    /// True when the host knows the task (none yet).
    static bool runTask(GameWorld& world, Scene& scene, entt::entity actor, const std::string& name, float dt,
                        std::int32_t& status);
};

} // namespace AI

namespace GameModules {

/// The C++ game modules' part of a play; filled by the module host.
struct Hooks {
    std::function<void(GameWorld&, Scene&)> beginAll;
    std::function<void(GameWorld&, const GameInput&, float dt)> tickAll;
    std::function<void(GameWorld&)> endAll;
};
Hooks& hooks();

} // namespace GameModules

/// The places where systems without a floor below the game world join a play. Each empty one is skipped.
struct PlayHooks {
    // 2D physics and objects.
    /// Starts 2D physics; fills counts {dynamic, kinematic, static, solid tiles, joints}.
    std::function<void(Scene&, Physics&, std::int32_t counts[5])> addBodies2D;
    std::function<void(Scene&, Physics&, entt::entity)> beginActors2D;
    std::function<void(Scene&, Physics&, float dt)> tickBodies2D;
    std::function<void(Scene&, Physics&)> tickJoints2D;
    std::function<void(Scene&)> stop2D;
    // XR.
    std::function<void(Scene&, GameWorld&, float dt)> tickXrPawn;
    // The character faces, attachments, learned deformers (the landscape's upkeep is called directly).
    std::function<void(Scene&, float dt)> tickFaces;
    /// Places the actors attached to other actors; returns those whose transform it wrote (they are teleported).
    std::function<std::vector<entt::entity>(Scene&)> updateAttachments;
    std::function<void(Scene&)> applyDeformers;
    // Physics effects (fracture, cloth, fluids, hair, wind), one world per game world.
    std::function<void(GameWorld&, Scene&)> beginEffects;
    std::function<void(GameWorld&, float dt, const Camera&)> tickEffects;
    std::function<void(GameWorld&)> stopEffects;
    std::function<void(GameWorld&)> forgetEffects;
    // Enhanced input and the systems' script tables.
    std::function<void()> startInput;
    std::function<void()> resetInput;
    std::function<void(ScriptSystem&)> systemsFrame;
    // Engine events to scripts, after the script update.
    std::function<void(Scene&, ScriptSystem&, float dt)> engineEventsTick;
};

/// The process's table.
PlayHooks& playHooks();
