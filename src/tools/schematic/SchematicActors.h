#pragma once
/// Schematic actors in a scene: which actor an entity belongs to, an actor's class and parts, the actors of a
/// class, and construction runs. A run opens when an actor's Construction Script starts: the actors its previous run
/// made are destroyed and every actor created until the run ends is captured; the end turns them into the actor's
/// constructed parts (transient, attached, brought into play). Runs nest. Main thread only.

#include "ecs/Entity.h"

#include <string>
#include <vector>

class GameWorld;
class Scene;

namespace entt {
class registry;
}

namespace Schematic {

/// The open runs' capture lists, innermost last, and the registry whose actor creation they follow (that of the
/// outermost run's scene).
struct CaptureStack {
    std::vector<std::vector<entt::entity>> lists;
    entt::registry* registry = nullptr;
};

/// The Schematic actor an entity belongs to: itself when it has a class, else its part record's owner, else what
/// its attach parent belongs to (at most 64 actors examined). The null entity for none.
entt::entity ownerOf(Scene& scene, entt::entity entity);
/// The class path of the entity's Schematic actor; empty for none.
std::string classOf(Scene& scene, entt::entity entity);
/// The actor's parts, with or without those its construction runs made, last packed first.
std::vector<entt::entity> partsOf(Scene& scene, entt::entity actor, bool includeConstructed);
/// The Schematic actors of a class (every class for an empty path), by uid.
std::vector<entt::entity> actorsOfClass(Scene& scene, const std::string& path);

/// Opens a run: destroys the actor's constructed parts (through the world while it plays this scene) and pushes a
/// new capture list.
void beginConstruction(Scene& scene, entt::entity actor);
/// Ends the innermost run: its captured actors become the actor's constructed parts and enter play when the world
/// plays. Nothing without an open run; nothing is marked when the actor is gone.
void endConstruction(Scene& scene, entt::entity actor, GameWorld* world);
CaptureStack& captureStack();
/// The listener on actor creation while runs are open: appends the actor to the innermost list.
void captureCreated(entt::registry& registry, entt::entity entity);

} // namespace Schematic
