// The gameplay systems' places in the runtime (inventories and held items live in Inventory.cpp): weapons and
// projectiles, perception and bots, building, loot spawners, physics joints, vehicles and carriers.
// Until those systems arrive each place does what a level without them needs: nothing begins or ticks, no actor
// sits in a vehicle or rides a carrier, nothing is perceived, dropped or picked up, and an interaction changes
// nothing. A build piece whose health runs out still leaves play (at the end of the frame step) so that damage to
// it is never lost.

#include "gameplay/GameFramework.h"
#include "gameplay/systems/Consumables.h"

#include "scene/Scene.h"

namespace GameFramework {

void Runtime::beginAi() {}
void Runtime::beginPhysicsObjects() {}

void Runtime::tickInventories(const GameInput& input, float dt) {
    (void)input;
    tickItemUses(*this, dt);
}

void Runtime::tickProjectiles(float dt) {
    (void)dt;
}

void Runtime::tickPerception(float dt) {
    (void)dt;
}

void Runtime::tickBuilding(float dt) {
    (void)dt;
}

void Runtime::tickLootSpawners(float dt) {
    (void)dt;
}

void Runtime::tickVehiclesAndJoints(const GameInput& input, float dt) {
    (void)input;
    (void)dt;
}

void Runtime::syncRiders(float dt) {
    (void)dt;
}

void Runtime::resetVehiclesAndJoints() {}

void Runtime::applyCameraEffects(Camera& camera) {
    (void)camera;
}

void Runtime::perceiveDamage(entt::entity victim, entt::entity instigator) {
    (void)victim;
    (void)instigator;
}

void Runtime::destroyPiece(entt::entity piece) {
    collapsePending = true;
    destroyLater(piece);
}

void Runtime::dropItem(entt::entity actor, std::int32_t slot, std::int32_t count) {
    (void)actor;
    (void)slot;
    (void)count;
}

entt::entity Runtime::spawnPickup(const std::string& item, std::int32_t count, const glm::vec3& position,
                                  std::int32_t ammo) {
    (void)item;
    (void)count;
    (void)position;
    (void)ammo;
    return entt::null;
}

entt::entity Runtime::vehicleOf(entt::entity actor) const {
    const auto found = seatVehicle.find(actor);
    return found != seatVehicle.end() ? found->second : entt::entity{entt::null};
}

entt::entity Runtime::carrierOf(entt::entity actor) const {
    const auto found = riderCarrier.find(actor);
    return found != riderCarrier.end() ? found->second : entt::entity{entt::null};
}

void Runtime::exitVehicle(entt::entity actor) {
    (void)actor;
}

void Runtime::leaveCarrier(entt::entity actor, bool jump) {
    (void)actor;
    (void)jump;
}

bool Runtime::interact(entt::entity actor, entt::entity target) {
    (void)actor;
    (void)target;
    return false;
}

} // namespace GameFramework
