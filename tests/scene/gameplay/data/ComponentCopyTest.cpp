#include "scene/gameplay/data/ComponentJson.h"

#include "scene/Scene.h"
#include "scene/SceneHooks.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "scene/gameplay/MovementComponents.h"
#include "scene/gameplay/SenseComponents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NoticeRecorder {
    std::vector<std::string>* events;
    void updated(entt::registry&, entt::entity) { events->push_back("update"); }
    void made(entt::registry&, entt::entity) { events->push_back("construct"); }
};

/// A copy keeps the settings and the play state that belongs to the actor alone; it starts afresh what ties the
/// source to other actors, physics objects or running work.
class GameplayCopies : public ::testing::Test {
protected:
    GameplayCopies() {
        GameFramework::registerSceneHooks(Scene::hooks());
        source = scene.createEntity("Source");
        target = scene.createEntity("Target");
        other = scene.createEntity("Other");
    }

    template <typename C> const C& copied() { return scene.registry.get<C>(target); }

    Scene scene;
    entt::entity source, target, other;
};

TEST_F(GameplayCopies, TheResetTable) {
    auto& registry = scene.registry;
    auto& view = registry.emplace<ViewModelComponent>(source);
    view.reach = 0.9f;
    view.pulled = 0.2f;
    view.placed = true;

    auto& system = registry.emplace<AbilitySystemComponent>(source);
    system.attributes.push_back(Attribute{});
    system.attributes[0].base = 0.0f;
    system.attributes[0].current = 0.0f;
    system.abilities = {"Dash"};
    system.resistances = {{"Fire", 0.5f}};
    system.team = 3;
    system.activeEffects.resize(2);
    system.grantedTags = {"State.Dead"};
    system.cooldowns = {{"Dash", 1.0f}};
    system.runningAbilities.resize(1);
    system.dead = true;
    system.sinceDeath = 2.5f;
    system.lastInstigator = other;
    system.nextEffectId = 9;

    auto& inventory = registry.emplace<InventoryComponent>(source);
    inventory.items = {{"Pistol", 1, 12}};
    inventory.heldActor = other;
    inventory.heldItem = "Pistol";
    inventory.useLeft = 1.0f;
    inventory.usingItem = "Bandage";
    inventory.fireCooldown = 0.3f;
    inventory.heldHidden = true;

    auto& pickup = registry.emplace<PickupComponent>(source);
    pickup.taken = true;
    pickup.respawnTimer = 4.0f;
    pickup.restRecorded = true;

    auto& senses = registry.emplace<PerceptionComponent>(source);
    senses.perceived.resize(2);
    senses.target = other;
    senses.updateTimer = 0.1f;

    registry.emplace<CoverPointComponent>(source).occupant = other;
    auto& piece = registry.emplace<BuildPieceComponent>(source);
    piece.inGrid = true;
    auto& zone = registry.emplace<SafeZoneComponent>(source);
    zone.phase = 2;
    zone.phaseState = 1;
    zone.radius = 80.0f;
    registry.emplace<LootContainerComponent>(source).opened = true;
    auto& spawner = registry.emplace<LootSpawnerComponent>(source);
    spawner.pending = 1;
    spawner.respawnTimer = 6.0f;
    spawner.spawned = {other};
    auto& joint = registry.emplace<ConstraintComponent>(source);
    joint.joint = 4;
    joint.broken = true;
    joint.other = 77;
    auto& car = registry.emplace<VehicleComponent>(source);
    car.body = 2;
    car.physicsVehicle = 3;
    car.occupants = {other};
    car.wheels = {other, other};
    car.throttle = 1.0f;
    car.passengerSeats = {glm::vec3(1.0f)};
    registry.emplace<CarrierComponent>(source).riders = {other};
    auto& movement = registry.emplace<CharacterMovementComponent>(source);
    movement.canLean = true;
    movement.state.mode = 3;
    movement.state.grounded = 0;
    movement.standIndex = 5;
    movement.wantsCrouch = true;

    GameFramework::copyComponents(scene, source, target);

    EXPECT_EQ(copied<ViewModelComponent>().reach, 0.9f);
    EXPECT_EQ(copied<ViewModelComponent>().pulled, 0.0f);
    EXPECT_FALSE(copied<ViewModelComponent>().placed);

    const auto& systemCopy = copied<AbilitySystemComponent>();
    EXPECT_EQ(systemCopy.abilities, system.abilities);
    EXPECT_EQ(systemCopy.resistances, system.resistances);
    EXPECT_EQ(systemCopy.team, 3);
    EXPECT_EQ(systemCopy.attributes[0].current, 0.0f); // a dead source's values stay
    EXPECT_TRUE(systemCopy.activeEffects.empty());
    EXPECT_TRUE(systemCopy.grantedTags.empty());
    EXPECT_TRUE(systemCopy.cooldowns.empty());
    EXPECT_TRUE(systemCopy.runningAbilities.empty());
    EXPECT_FALSE(systemCopy.dead);
    EXPECT_EQ(systemCopy.sinceDeath, 2.5f);
    EXPECT_EQ(systemCopy.lastInstigator, other);
    EXPECT_EQ(systemCopy.nextEffectId, 9u);

    const auto& inventoryCopy = copied<InventoryComponent>();
    EXPECT_EQ(inventoryCopy.items.at(0).ammo, 12);
    EXPECT_EQ(inventoryCopy.heldActor, entt::null);
    EXPECT_TRUE(inventoryCopy.heldItem.empty());
    EXPECT_EQ(inventoryCopy.useLeft, -1.0f);
    EXPECT_TRUE(inventoryCopy.usingItem.empty());
    EXPECT_EQ(inventoryCopy.fireCooldown, 0.0f);
    EXPECT_TRUE(inventoryCopy.heldHidden);

    EXPECT_FALSE(copied<PickupComponent>().taken);
    EXPECT_EQ(copied<PickupComponent>().respawnTimer, 4.0f);
    EXPECT_FALSE(copied<PickupComponent>().restRecorded);

    EXPECT_TRUE(copied<PerceptionComponent>().perceived.empty());
    EXPECT_EQ(copied<PerceptionComponent>().target, entt::null);
    EXPECT_EQ(copied<PerceptionComponent>().updateTimer, 0.1f);
    EXPECT_EQ(copied<CoverPointComponent>().occupant, entt::null);
    EXPECT_TRUE(copied<BuildPieceComponent>().inGrid);

    EXPECT_EQ(copied<SafeZoneComponent>().phase, -1);
    EXPECT_EQ(copied<SafeZoneComponent>().phaseState, 0);
    EXPECT_EQ(copied<SafeZoneComponent>().radius, 80.0f);
    EXPECT_TRUE(copied<LootContainerComponent>().opened);
    EXPECT_EQ(copied<LootSpawnerComponent>().pending, -1);
    EXPECT_EQ(copied<LootSpawnerComponent>().respawnTimer, 6.0f);
    EXPECT_TRUE(copied<LootSpawnerComponent>().spawned.empty());

    EXPECT_EQ(copied<ConstraintComponent>().other, 77u);
    EXPECT_EQ(copied<ConstraintComponent>().joint, -1);
    EXPECT_FALSE(copied<ConstraintComponent>().broken);
    const auto& carCopy = copied<VehicleComponent>();
    EXPECT_EQ(carCopy.body, -1);
    EXPECT_EQ(carCopy.physicsVehicle, -1);
    EXPECT_TRUE(carCopy.occupants.empty());
    EXPECT_TRUE(carCopy.wheels.empty());
    EXPECT_EQ(carCopy.throttle, 1.0f);
    EXPECT_EQ(carCopy.passengerSeats.size(), 1u);
    EXPECT_TRUE(copied<CarrierComponent>().riders.empty());

    const auto& movementCopy = copied<CharacterMovementComponent>();
    EXPECT_TRUE(movementCopy.canLean);
    EXPECT_EQ(movementCopy.state.mode, 0);
    EXPECT_EQ(movementCopy.state.grounded, 1);
    EXPECT_EQ(movementCopy.standIndex, -1);
    EXPECT_FALSE(movementCopy.wantsCrouch);
}

TEST_F(GameplayCopies, TheTargetKeepsWhatTheSourceLacksAndGetsUpdateNotices) {
    scene.registry.emplace<InventoryComponent>(target).slots = 2;
    scene.registry.emplace<InventoryComponent>(source).slots = 9;
    scene.registry.emplace<PickupComponent>(target).item = "Mine";
    std::vector<std::string> events;
    NoticeRecorder listener{&events};
    scene.registry.on_update<InventoryComponent>().connect<&NoticeRecorder::updated>(listener);
    scene.registry.on_construct<InventoryComponent>().connect<&NoticeRecorder::made>(listener);
    GameFramework::copyComponents(scene, source, target);
    EXPECT_EQ(copied<InventoryComponent>().slots, 9);
    EXPECT_EQ(copied<PickupComponent>().item, "Mine");
    EXPECT_EQ(events, (std::vector<std::string>{"update"}));
    EXPECT_EQ(scene.registry.get<InventoryComponent>(source).slots, 9);
}

TEST_F(GameplayCopies, TheScenesActorCopyCarriesThem) {
    scene.registry.emplace<CarrierComponent>(source).riders = {other};
    scene.registry.get_or_emplace<CarrierComponent>(source).exitSpeed = 3.0f;
    const entt::entity copy = scene.copyActor(source);
    ASSERT_NE(copy, entt::null);
    EXPECT_EQ(scene.registry.get<CarrierComponent>(copy).exitSpeed, 3.0f);
    EXPECT_TRUE(scene.registry.get<CarrierComponent>(copy).riders.empty());
}

} // namespace
