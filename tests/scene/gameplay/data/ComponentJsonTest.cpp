#include "scene/gameplay/data/ComponentJson.h"

#include "scene/Scene.h"
#include "scene/SceneHooks.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "scene/gameplay/MovementComponents.h"
#include "scene/gameplay/SenseComponents.h"

#include "LogSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The program registers the gameplay blocks with the scene at start-up; so do these tests.
const bool hooksRegistered = [] {
    GameFramework::registerSceneHooks(Scene::hooks());
    return true;
}();

void countUpdate(int& count, entt::registry&, entt::entity) {
    ++count;
}

/// An actor read from an entity object holding one block.
class GameplayBlocks : public ::testing::Test {
protected:
    entt::entity actorWith(const char* key, const json& block) {
        return scene.entityFromJson(json{{"name", "Actor"}, {"uid", 7}, {key, block}}, false);
    }

    template <typename C> const C& read(const char* key, const json& block) {
        const entt::entity actor = actorWith(key, block);
        const C* component = scene.registry.try_get<C>(actor);
        EXPECT_NE(component, nullptr) << key << ": " << block.dump();
        static const C fallback{};
        return component ? *component : fallback;
    }

    Scene scene;
};

TEST_F(GameplayBlocks, AnActorWithoutBlocksGetsNone) {
    const entt::entity actor = scene.createEntity("Plain");
    const json object = scene.writeEntity(actor);
    for (const char* key : {"abilitySystem", "viewModel", "inventory", "pickup", "perception", "coverPoint", "navLink",
                            "buildArea", "buildPiece", "safeZone", "lootContainer", "lootSpawner", "constraint",
                            "vehicle", "carrier", "characterMovement"}) {
        EXPECT_FALSE(object.contains(key)) << key;
    }
    const entt::entity back = scene.entityFromJson(object, false);
    EXPECT_FALSE(scene.registry.any_of<AbilitySystemComponent>(back));
    EXPECT_FALSE(scene.registry.any_of<InventoryComponent>(back));
}

TEST_F(GameplayBlocks, AbilitySystemAndItems) {
    const auto& system = read<AbilitySystemComponent>(
        "abilitySystem",
        {{"attributes", json::array({json::object(), json::object({{"name", "stamina"}, {"base", 40}})})},
         {"abilities", "Dash, Roll;Jump"},
         {"startEffects", json::array({"Haste", 3, "Burning"})},
         {"resistances", {{"Fire", 0.5}}},
         {"team", 257}});
    ASSERT_EQ(system.attributes.size(), 2u);
    EXPECT_EQ(system.attributes[0].name, "health");
    EXPECT_EQ(system.attributes[0].base, 100.0f);
    EXPECT_EQ(system.attributes[0].current, 100.0f);
    EXPECT_EQ(system.attributes[1].current, 40.0f);
    EXPECT_EQ(system.attributes[1].effectiveMax, 100.0f);
    EXPECT_EQ(system.attributes[1].sinceInterrupt, 1e9f);
    EXPECT_EQ(system.abilities, (std::vector<std::string>{"Dash", "Roll", "Jump"}));
    EXPECT_EQ(system.startEffects, (std::vector<std::string>{"Haste", "Burning"}));
    EXPECT_EQ(system.resistances.at("Fire"), 0.5f);
    EXPECT_EQ(system.team, 1);
    EXPECT_TRUE(system.ragdollOnDeath);
    EXPECT_EQ(system.destroyAfterDeath, -1.0f);
    // Attributes as an object of objects, in key order; a lone object counts as one element.
    EXPECT_EQ(read<AbilitySystemComponent>("abilitySystem",
                                           {{"attributes", {{"b", {{"name", "B"}}}, {"a", {{"name", "A"}}}}}})
                  .attributes.at(0)
                  .name,
              "A");

    const auto& inventory = read<InventoryComponent>("inventory", json::object());
    EXPECT_EQ(inventory.slots, 5);
    EXPECT_TRUE(inventory.items.empty());
    EXPECT_EQ(inventory.socket, "hand_r");
    EXPECT_EQ(inventory.pickupRadius, 1.4f);
    EXPECT_TRUE(inventory.autoPickup);
    EXPECT_EQ(read<InventoryComponent>("inventory", {{"slots", -3}}).slots, 0);
    const auto& stocked = read<InventoryComponent>(
        "inventory", {{"slots", 1},
                      {"items", json::array({json::object({{"item", "Pistol"}}), json::object()})},
                      {"pool", {{"LightAmmo", 30.7}}}});
    ASSERT_EQ(stocked.items.size(), 2u);
    EXPECT_EQ(stocked.items[0].ammo, -1);
    EXPECT_EQ(stocked.items[0].count, 0);
    EXPECT_EQ(stocked.pool.at("LightAmmo"), 30);

    EXPECT_EQ(read<PickupComponent>("pickup", {{"count", 2.9}}).count, 2);
    EXPECT_THROW(actorWith("pickup", {{"count", "2"}}), json::type_error);
}

TEST_F(GameplayBlocks, ViewModelAndCoverPointTouchNothingOnAWrongBlock) {
    const entt::entity actor = actorWith("viewModel", {{"reach", 2}});
    EXPECT_EQ(scene.registry.get<ViewModelComponent>(actor).reach, 2.0f);
    scene.readComponents(actor, json{{"viewModel", 5}});
    EXPECT_EQ(scene.registry.get<ViewModelComponent>(actor).reach, 2.0f);
    const entt::entity none = actorWith("viewModel", 5);
    EXPECT_FALSE(scene.registry.any_of<ViewModelComponent>(none));
    scene.readComponents(actor, json{{"viewModel", json::object()}});
    EXPECT_EQ(scene.registry.get<ViewModelComponent>(actor).reach, 0.55f);
    EXPECT_EQ(scene.registry.get<ViewModelComponent>(actor).offset, glm::vec3(0.16f, -0.18f, 0.32f));

    EXPECT_FALSE(read<CoverPointComponent>("coverPoint", {{"enabled", false}}).enabled);
    const entt::entity covered = actorWith("coverPoint", json::object());
    scene.registry.get<CoverPointComponent>(covered).occupant = covered;
    EXPECT_THROW(scene.readComponents(covered, json{{"coverPoint", 1}}), json::type_error);
    EXPECT_EQ(scene.registry.get<CoverPointComponent>(covered).occupant, covered); // not touched
    const std::size_t before = scene.registry.alive();
    EXPECT_THROW(actorWith("coverPoint", 1), json::type_error);
    EXPECT_EQ(scene.registry.alive(), before);
}

TEST_F(GameplayBlocks, PerceptionAndNavLink) {
    const auto& senses = read<PerceptionComponent>("perception", json::object());
    EXPECT_TRUE(senses.enabled);
    EXPECT_EQ(senses.sightRadius, 30.0f);
    EXPECT_EQ(senses.loseSightRadius, 36.0f);
    EXPECT_EQ(senses.interval, 0.15f);
    EXPECT_EQ(senses.target, entt::null);
    EXPECT_THROW(actorWith("perception", {{"targetTag", 4}}), json::type_error);
    EXPECT_EQ(read<NavLinkComponent>("navLink", {{"end", 6}}).end, glm::vec3(6.0f));
    EXPECT_EQ(read<NavLinkComponent>("navLink", {{"end", json::array({2, 0})}}).end, glm::vec3(0, 0, 4));
    EXPECT_EQ(read<NavLinkComponent>("navLink", {{"kind", 300}}).kind, 44);
    EXPECT_EQ(read<NavLinkComponent>("navLink", {{"kind", 1e30}}).kind, 255);
}

TEST_F(GameplayBlocks, BuildingZoneAndLoot) {
    const auto& area = read<BuildAreaComponent>(
        "buildArea",
        {{"cellSize", 0.1}, {"storeyHeight", -2}, {"health", json::array({200})}, {"cost", json::array({1, 2, 3, 4})}});
    EXPECT_EQ(area.cellSize, 0.5f);
    EXPECT_EQ(area.storeyHeight, 0.5f);
    EXPECT_EQ(area.health, (std::array<float, 3>{200.0f, 300.0f, 450.0f}));
    EXPECT_EQ(area.cost, (std::array<std::int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(area.resource[2], "Metal");
    EXPECT_THROW(actorWith("buildArea", {{"resource", json::array({"Wood", 7})}}), json::type_error);

    EXPECT_EQ(read<BuildPieceComponent>("buildPiece", {{"cell", json::array({1, 2})}}).cell, glm::ivec3(0));
    EXPECT_EQ(read<BuildPieceComponent>("buildPiece", {{"cell", json::array({1, 2, 3})}}).cell, glm::ivec3(1, 2, 3));
    const auto& piece = read<BuildPieceComponent>("buildPiece", {{"editMask", -1}, {"area", 1e300}, {"team", -1}});
    EXPECT_EQ(piece.piece, "Wall");
    EXPECT_EQ(piece.built, 1.0f);
    EXPECT_EQ(piece.editMask, 0u);
    EXPECT_EQ(piece.area, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(piece.team, 255);

    const auto& zone = read<SafeZoneComponent>(
        "safeZone", {{"phases", json::array({json::object()})}, {"damageInterval", 0}, {"startRadius", 400}});
    ASSERT_EQ(zone.phases.size(), 1u);
    EXPECT_EQ(zone.phases[0].wait, 30.0f);
    EXPECT_EQ(zone.phases[0].radius, 50.0f);
    EXPECT_EQ(zone.phases[0].damage, 1.0f);
    EXPECT_EQ(zone.damageInterval, 0.05f);
    EXPECT_EQ(zone.radius, 400.0f);
    EXPECT_EQ(zone.phase, -1);
    EXPECT_THROW(actorWith("safeZone", {{"phases", json::array({1})}}), json::type_error);

    EXPECT_EQ(read<LootContainerComponent>("lootContainer", json::object()).throwDistance, 1.4f);
    EXPECT_EQ(read<LootSpawnerComponent>("lootSpawner", json::object()).pending, -1);
}

TEST_F(GameplayBlocks, JointsVehiclesCarriersAndMovement) {
    Log::clear();
    EXPECT_EQ(read<ConstraintComponent>("constraint", {{"type", "Slider"}}).type, ConstraintType::Slider);
    EXPECT_EQ(read<ConstraintComponent>("constraint", {{"type", "rope"}}).type, ConstraintType::Hinge);
    EXPECT_EQ(TestSupport::countLogged(
                  "Physics Joint: there is no type 'rope' (fixed, hinge, ball, slider, spring) - a hinge"),
              1);
    EXPECT_EQ(read<ConstraintComponent>("constraint", {{"type", 9}}).type, ConstraintType::Spring);
    EXPECT_EQ(read<ConstraintComponent>("constraint", {{"type", -2}}).type, ConstraintType::Fixed);
    const auto& hinge = read<ConstraintComponent>("constraint", json::object());
    EXPECT_EQ(hinge.type, ConstraintType::Hinge);
    EXPECT_EQ(hinge.axis, glm::vec3(0, 1, 0));
    EXPECT_EQ(hinge.restLength, -1.0f);

    const auto& car = read<VehicleComponent>(
        "vehicle", {{"passengerSeats", json::array({json::array({1, 0.6, -1}), json::array({2, 0}), 5})}});
    EXPECT_EQ(car.passengerSeats, (std::vector<glm::vec3>{glm::vec3(1.0f, 0.6f, -1.0f)}));
    EXPECT_THROW(actorWith("vehicle", {{"passengerSeats", json::array({json::array({1, "x", 2})})}}), json::type_error);

    const auto& carrier = read<CarrierComponent>("carrier", json::object());
    EXPECT_EQ(carrier.exitOffset, glm::vec3(0, -4, 0));
    EXPECT_TRUE(carrier.hideRiders && carrier.glideOnExit && carrier.canLeave);

    const auto& movement = read<CharacterMovementComponent>(
        "characterMovement", {{"canLean", true}, {"leanAngle", 20}, {"mantleMinHeight", 2}, {"mantleMaxHeight", 1}});
    EXPECT_TRUE(movement.canLean);
    EXPECT_EQ(movement.leanAngle, 20.0f);
    EXPECT_EQ(movement.leanDistance, 0.45f);
    EXPECT_EQ(movement.mantleMinHeight, 2.0f);
    EXPECT_EQ(movement.glideClip, "Glide");
    EXPECT_EQ(movement.state.grounded, 1);
    EXPECT_EQ(movement.standIndex, -1);
    EXPECT_THROW(actorWith("characterMovement", {{"canSwim", 1}}), json::type_error);
}

TEST_F(GameplayBlocks, ReadingReplacesEveryFieldOfAnExistingComponent) {
    const entt::entity actor = actorWith("characterMovement", {{"crouchedHeight", 1.0}, {"swimClip", "Paddle"}});
    scene.registry.get<CharacterMovementComponent>(actor).standIndex = 4;
    int updates = 0;
    scene.registry.on_update<CharacterMovementComponent>().connect<&countUpdate>(updates);
    scene.readComponents(actor, json{{"characterMovement", {{"canSwim", false}}}});
    const auto& movement = scene.registry.get<CharacterMovementComponent>(actor);
    EXPECT_EQ(movement.crouchedHeight, 1.2f);
    EXPECT_EQ(movement.swimClip, "Swim");
    EXPECT_FALSE(movement.canSwim);
    EXPECT_EQ(movement.standIndex, -1);
    EXPECT_EQ(updates, 1);

    // A failure in the middle keeps what was read before it.
    EXPECT_THROW(scene.readComponents(actor, json{{"characterMovement", {{"crouchSpeed", 3}, {"canProne", "no"}}}}),
                 json::type_error);
    EXPECT_EQ(scene.registry.get<CharacterMovementComponent>(actor).crouchSpeed, 3.0f);
}

TEST_F(GameplayBlocks, WritingFollowsEachBlocksRules) {
    const entt::entity actor = scene.createEntity("Writer");
    scene.registry.emplace<AbilitySystemComponent>(actor);
    scene.registry.emplace<VehicleComponent>(actor);
    scene.registry.emplace<PerceptionComponent>(actor);
    scene.registry.emplace<SafeZoneComponent>(actor);
    ConstraintComponent slider;
    slider.type = ConstraintType::Slider;
    scene.registry.emplace<ConstraintComponent>(actor, slider);
    json object = scene.writeEntity(actor);
    EXPECT_EQ(object["abilitySystem"],
              json::parse(R"({"attributes": [], "destroyAfterDeath": -1.0, "ragdollOnDeath": true, "team": 0})"));
    EXPECT_FALSE(object["vehicle"].contains("passengerSeats"));
    EXPECT_FALSE(object["vehicle"].contains("maxSpeed"));
    EXPECT_EQ(object["vehicle"].size(), 18u);
    EXPECT_EQ(object["perception"]["targetTag"], "");
    EXPECT_EQ(object["safeZone"]["phases"], json::array());
    EXPECT_EQ(object["constraint"]["type"], 3);
    EXPECT_TRUE(object["constraint"]["type"].is_number_unsigned());

    scene.registry.get<VehicleComponent>(actor).maxSpeed = 90.0f;
    object = scene.writeEntity(actor);
    EXPECT_EQ(object["vehicle"]["maxSpeed"], 90.0);
    EXPECT_EQ(object["vehicle"]["passengerSeats"], json::array());
}

} // namespace
