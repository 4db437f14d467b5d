// The gameplay framework's runtime of a world. The systems it will run (abilities, effects, inventory, perception,
// building, vehicles) arrive later; it binds to each play and answers for a level without them.

#include "gameplay/GameFramework.h"

namespace GameFramework {

namespace {

std::string& storedRoot() {
    static std::string root = ".";
    return root;
}

} // namespace

void setDefinitionsRoot(const std::string& folder) {
    if (folder != storedRoot()) {
        storedRoot() = folder; // no definitions are cached yet: nothing to drop
    }
}

const std::string& definitionsRoot() {
    return storedRoot();
}

void Runtime::begin(GameWorld& world, Scene& scene) {
    world_ = &world;
    scene_ = &scene;
}

void Runtime::tick(const GameInput& input, float dt) {
    (void)input;
    (void)dt;
}

void Runtime::lateTick(const GameInput& input, float dt) {
    (void)input;
    (void)dt;
}

void Runtime::applyCameraEffects(Camera& camera) {
    (void)camera;
}

void Runtime::stop() {
    world_ = nullptr;
    scene_ = nullptr;
}

entt::entity Runtime::vehicleOf(entt::entity actor) const {
    (void)actor;
    return entt::null;
}

entt::entity Runtime::carrierOf(entt::entity actor) const {
    (void)actor;
    return entt::null;
}

void Runtime::exitVehicle(entt::entity actor) {
    (void)actor;
}

void Runtime::leaveCarrier(entt::entity actor, bool jump) {
    (void)actor;
    (void)jump;
}

void Runtime::interact(entt::entity actor, entt::entity target) {
    (void)actor;
    (void)target;
}

} // namespace GameFramework
