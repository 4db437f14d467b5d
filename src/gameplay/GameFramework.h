#pragma once
/// The gameplay framework's runtime of one game world: abilities, effects, attributes, inventory, perception and
/// bots, building and the safe zone, vehicles and carriers. The world makes one, begins it with every play and
/// ticks it once a frame. Until those systems exist it holds only its binding to the play: no actor sits in a
/// vehicle or rides a carrier, no bot action or condition is known, and the frame does nothing.
///
/// Main thread, inside the world's frame.

#include "ecs/Entity.h"

#include <string>

class GameWorld;
class Scene;
struct Camera;
struct GameInput;

namespace GameFramework {

/// Tells the definitions loader the content folder; it drops its cache when the folder changed.
void setDefinitionsRoot(const std::string& folder);
/// The folder the definitions are read from ("." until set).
const std::string& definitionsRoot();

class Runtime {
public:
    /// Binds the runtime to a play and clears its per-play state.
    void begin(GameWorld& world, Scene& scene);
    void tick(const GameInput& input, float dt);
    /// Held items and vehicles after the camera.
    void lateTick(const GameInput& input, float dt);
    /// The player's lean, recoil and aiming zoom on the camera.
    void applyCameraEffects(Camera& camera);
    void stop();

    /// The vehicle the actor sits in, or null.
    entt::entity vehicleOf(entt::entity actor) const;
    /// The carrier the actor rides, or null.
    entt::entity carrierOf(entt::entity actor) const;
    void exitVehicle(entt::entity actor);
    void leaveCarrier(entt::entity actor, bool jump);
    void interact(entt::entity actor, entt::entity target);

    /// The scene of the play, or null outside one.
    Scene* scene() const { return scene_; }
    GameWorld* world() const { return world_; }

private:
    GameWorld* world_ = nullptr;
    Scene* scene_ = nullptr;
};

} // namespace GameFramework
