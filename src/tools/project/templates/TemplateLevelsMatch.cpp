// The two gameplay levels: the Shooter's arena with cover, bots, loot, a
// building area and a closing safe zone, and the BattleTavrok field with
// houses, towers, a pool, cars, a drop ship and a lobby. Both equip the
// player with abilities and an inventory; the rules live in the scripts the
// levels name.

#include "tools/project/templates/TemplateLevels.h"

#include "tools/project/templates/LevelKit.h"

#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"
#include "scene/WaterComponents.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "scene/gameplay/MovementComponents.h"

#include <cmath>

namespace TemplateLevels {

namespace {

using LevelKit::kBlue;
using LevelKit::kGrey;

Attribute attribute(const char* name, float base, float regen, float regenDelay) {
    Attribute a;
    a.name = name;
    a.base = base;
    a.min = 0.0f;
    a.max = 100.0f;
    a.regen = regen;
    a.regenDelay = regenDelay;
    a.current = base;
    return a;
}

/// Health, shield and stamina, and the Dash ability.
AbilitySystemComponent& equipAbilities(Scene& scene, entt::entity player, float shield) {
    auto& abilities = scene.registry.emplace<AbilitySystemComponent>(player);
    abilities.attributes = {attribute("health", 100, 0, 0), attribute("shield", shield, 0, 0),
                            attribute("stamina", 100, 20, 1)};
    abilities.abilities.push_back("Dash");
    return abilities;
}

void tagPlayer(Scene& scene, entt::entity player) {
    scene.registry.emplace<TagsComponent>(player).tags.push_back("Player");
}

void safeZone(Scene& scene, float startRadius, bool autoStart, const std::vector<SafeZonePhase>& phases,
              const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const entt::entity zone = scene.createEntity("SafeZone");
    auto& component = scene.registry.emplace<SafeZoneComponent>(zone);
    component.startRadius = startRadius;
    component.autoStart = autoStart;
    component.phases = phases;
    auto& mist = scene.registry.emplace<MistWallComponent>(zone);
    mist.radius = startRadius;
    mist.colorA = a;
    mist.colorB = b;
    mist.colorC = c;
}

entt::entity placed(Scene& scene, const std::string& name, const glm::vec3& position) {
    const entt::entity entity = scene.createEntity(name);
    scene.registry.get<TransformComponent>(entity).position = position;
    return entity;
}

/// The offset `distance` along +z turned by 90° × index about y.
glm::vec3 quarterTurn(float distance, int index) {
    const float angle = glm::radians(90.0f * float(index));
    return {distance * std::sin(angle), 0.0f, distance * std::cos(angle)};
}

} // namespace

void buildShooter(Scene& scene) {
    LevelKit::prepareEnvironment(scene);
    LevelKit::addFloorAndWalls(scene, 40.0f, 3.0f);
    const glm::vec4 sandbag{0.7f, 0.62f, 0.45f, 1.0f};
    LevelKit::addCube(scene, "Cover_A", {-8, 0.6f, 6}, {4, 1.2f, 0.6f}, sandbag, 0.8f, true);
    LevelKit::addCube(scene, "Cover_B", {9, 0.6f, 2}, {0.6f, 1.2f, 4}, sandbag, 0.8f, true);
    LevelKit::addCube(scene, "Cover_C", {-2, 0.6f, -12}, {5, 1.2f, 0.6f}, sandbag, 0.8f, true);
    LevelKit::addCube(scene, "Cover_D", {14, 0.6f, -14}, {0.6f, 1.2f, 5}, sandbag, 0.8f, true);
    LevelKit::addCube(scene, "Block_A", {-20, 1.5f, -8}, {4, 3, 4}, kBlue, 0.6f, true);
    LevelKit::addCube(scene, "Block_B", {20, 1.5f, 6}, {4, 3, 6}, kBlue, 0.6f, true);
    LevelKit::addCube(scene, "Tower_Floor", {-22, 3.1f, 18}, {8, 0.3f, 8}, kGrey, 0.7f, true);
    for (int i = 0; i < 4; ++i)
        LevelKit::addCube(scene, "Tower_Leg_" + std::to_string(i),
                          {i % 2 == 0 ? -25.6f : -18.4f, 1.5f, i < 2 ? 14.4f : 21.6f}, {0.6f, 3, 0.6f}, kGrey, 0.7f,
                          true);
    const entt::entity ramp =
        LevelKit::addCube(scene, "Tower_Ramp", {-15, 1.475f, 18}, {6.823672f, 0.3f, 2.5f}, kGrey, 0.65f, true);
    scene.registry.get<TransformComponent>(ramp).rotation = {0.0f, 0.0f, -28.44293f};
    LevelKit::addCube(scene, "Platform", {24, 1, -22}, {8, 2, 8}, {0.32f, 0.5f, 0.32f, 1}, 0.8f, true);
    LevelKit::addCrateStack(scene, "Crate", {4, 0, 20}, 3, 0.6f);
    const std::pair<char, glm::vec3> covers[] = {{'A', {-8, 0, 5}},   {'B', {-8, 0, 7}},  {'C', {10, 0, 2}},
                                                 {'D', {8, 0, 2}},    {'E', {-2, 0, -13}}, {'F', {-2, 0, -11}},
                                                 {'G', {15, 0, -14}}};
    for (const auto& [letter, position] : covers)
        LevelKit::addCoverPoint(scene, std::string("CoverPoint_") + letter, position);
    auto& link = scene.registry.emplace<NavLinkComponent>(placed(scene, "NavLink_Platform", {20.6f, 2, -22}));
    link.end = {-2.6f, -2.0f, 0.0f};
    link.kind = NavLinkComponent::Ladder;

    const entt::entity player = LevelKit::addCharacter(scene, {0, 0, 30}, 0);
    equipAbilities(scene, player, 25.0f).team = 1;
    auto& inventory = scene.registry.emplace<InventoryComponent>(player);
    inventory.items = {{"Pistol", 1, -1}, {"Bandage", 2, -1}};
    inventory.pool = {{"LightAmmo", 36}, {"Wood", 60}};
    inventory.socket = "RightHand";
    tagPlayer(scene, player);

    LevelKit::addCombatBot(scene, "Bot_1", {-16, 0, -24}, 20.0f, "Rifle", "HeavyAmmo");
    LevelKit::addCombatBot(scene, "Bot_2", {18, 0, -10}, -40.0f, "Pistol", "LightAmmo");
    const glm::vec4 ammo{0.85f, 0.7f, 0.3f, 1};
    LevelKit::addPickup(scene, "Rifle", 1, {-4, 0, 22}, {0.08f, 0.16f, 0.8f}, {0.25f, 0.55f, 1, 1});
    LevelKit::addPickup(scene, "Shotgun", 1, {6, 0, 12}, {0.1f, 0.16f, 0.7f}, {0.7f, 0.3f, 1, 1});
    LevelKit::addPickup(scene, "HeavyAmmo", 60, {-6, 0, 20}, {0.2f, 0.25f, 0.2f}, ammo);
    LevelKit::addPickup(scene, "Shells", 12, {8, 0, 13}, {0.2f, 0.25f, 0.2f}, ammo);
    LevelKit::addPickup(scene, "ShieldPotion", 1, {0, 0, 8}, {0.15f, 0.3f, 0.15f}, {0.2f, 0.5f, 1, 1});
    LevelKit::addChest(scene, "Chest_A", {-22, 3.25f, 18}, 90.0f);
    LevelKit::addChest(scene, "Chest_B", {24, 2, -22}, -90.0f);
    const glm::vec3 spawners[] = {{-12, 0, -4}, {12, 0, 16}, {-26, 0, -26}, {28, 0, 28}, {0, 0, -26}};
    int number = 1;
    for (const glm::vec3& position : spawners) {
        auto& spawner = scene.registry.emplace<LootSpawnerComponent>(
            placed(scene, "LootSpawner_" + std::to_string(number++), position));
        spawner.table = "Floor";
        spawner.respawn = 45.0f;
    }
    scene.registry.emplace<BuildAreaComponent>(placed(scene, "BuildArea", {24, 0, 20})).size = {28, 18, 28};
    safeZone(scene, 62.0f, true, {{45, 30, 32, 1}, {30, 25, 14, 3}, {20, 20, 3, 8}}, {0.12f, 0.24f, 0.55f},
             {0.35f, 0.6f, 0.95f}, {0.75f, 0.9f, 1.0f});
    scene.registry.emplace<ScriptComponent>(placed(scene, "ShooterGame", {0, 2, 32})).file =
        "assets/scripts/ShooterGame.lua";
}

void buildBattleTavrok(Scene& scene) {
    LevelKit::prepareEnvironment(scene);
    const glm::vec4 sand{0.7f, 0.62f, 0.45f, 1}, brick{0.45f, 0.22f, 0.18f, 1}, stone{0.5f, 0.5f, 0.52f, 1};
    LevelKit::LootSpawnerMaker spawners(scene);
    LevelKit::HouseMaker houses(scene, brick, spawners);
    LevelKit::TowerMaker towers(scene, stone, sand, spawners);

    const entt::entity field = LevelKit::addMeshActor(scene, "Field", "Plane", {0, 0, 0}, {220, 1, 220},
                                                      {0.3f, 0.42f, 0.27f, 1}, 0.9f, true);
    scene.registry.get<StaticMeshComponent>(field).castShadows = false;
    for (int i = 0; i < 4; ++i) {
        const entt::entity edge = LevelKit::addCube(scene, "Edge_" + std::to_string(i),
                                                    quarterTurn(105.5f, i) + glm::vec3(0, 0.75f, 0), {212, 1.5f, 1},
                                                    kGrey, 0.8f, true);
        scene.registry.get<TransformComponent>(edge).rotation = {0.0f, 90.0f * float(i), 0.0f};
    }
    houses.add("House_A", {-55, 0, -45}, 0);
    houses.add("House_B", {-30, 0, 35}, 180);
    houses.add("House_C", {25, 0, 50}, 90);
    houses.add("House_D", {60, 0, 10}, -90);
    houses.add("House_E", {5, 0, -10}, 45);
    houses.add("House_F", {-70, 0, 15}, 90);
    towers.add("Tower_North", {-10, 0, -70});
    towers.add("Tower_East", {75, 0, -55});
    towers.add("Tower_West", {-80, 0, 70});
    for (int j = 0; j < 4; ++j) {
        const entt::entity rim = LevelKit::addCube(scene, "Pool_Rim_" + std::to_string(j),
                                                   glm::vec3(40, 0.9f, -35) + quarterTurn(6.25f, j), {13, 1.8f, 0.5f},
                                                   {0.75f, 0.78f, 0.8f, 1}, 0.5f, true);
        scene.registry.get<TransformComponent>(rim).rotation = {0.0f, 90.0f * float(j), 0.0f};
    }
    auto& water = scene.registry.emplace<WaterComponent>(placed(scene, "Pool_Water", {40, 1.6f, -35}));
    water.size = 12.0f;
    water.waveHeight = 0.05f;
    auto& ladder = scene.registry.emplace<NavLinkComponent>(placed(scene, "Pool_Ladder", {40, 0, -29.6f}));
    ladder.end = {0.0f, 1.82f, 1.5f};
    ladder.kind = NavLinkComponent::Ladder;
    spawners.add({40, 0, -27});
    const glm::vec2 rocks[] = {{-20, -30}, {35, 20}, {-45, 60}, {70, 60}, {-80, -75}, {15, 80}};
    for (int k = 1; k <= 6; ++k) {
        const float s = 2.2f + 0.8f * float((k - 1) % 3);
        const glm::vec2 at = rocks[k - 1];
        LevelKit::addMeshActor(scene, "Rock_" + std::to_string(k), "Sphere", {at.x, 0.3f * s, at.y},
                               {1.3f * s, s, s}, stone, 0.9f, false);
    }
    LevelKit::addCrateStack(scene, "Crate", {-5, 0, 20}, 3, 0.7f);
    LevelKit::addVehicle(scene, "Car_A", {-15, 0, 60}, 90.0f);
    LevelKit::addVehicle(scene, "Car_B", {50, 0, -75}, 0.0f);
    scene.registry.emplace<BuildAreaComponent>(placed(scene, "BuildArea", {0, 0, 0})).size = {210, 40, 210};
    safeZone(scene, 125.0f, false, {{45, 30, 70, 1}, {30, 25, 35, 2}, {25, 20, 15, 4}, {20, 15, 0, 8}},
             {0.35f, 0.12f, 0.55f}, {0.6f, 0.3f, 0.9f}, {0.9f, 0.75f, 1.0f});

    const entt::entity ship =
        LevelKit::addCube(scene, "DropShip", {-125, 70, -33}, {4, 2.5f, 12}, {0.2f, 0.3f, 0.55f, 1}, 0.4f, false);
    scene.registry.get<TransformComponent>(ship).rotation = {0.0f, 90.0f, 0.0f};
    auto& hull = scene.registry.get<StaticMeshComponent>(ship);
    hull.collision = false;
    hull.material.emissive = {0.3f, 0.6f, 1.0f};
    hull.material.emissiveStrength = 0.3f;
    scene.registry.emplace<CarrierComponent>(ship).exitOffset = {0.0f, -3.0f, 0.0f};
    auto& shipNet = scene.registry.emplace<ReplicatedComponent>(ship);
    shipNet.alwaysRelevant = true;
    shipNet.netPriority = 3.0f;

    LevelKit::addCube(scene, "Lobby", {0, 0.25f, 92}, {20, 0.5f, 10}, sand, 0.8f, true);
    const entt::entity player = LevelKit::addCharacter(scene, {0, 0.5f, 92}, 0);
    equipAbilities(scene, player, 0.0f).destroyAfterDeath = -1.0f;
    auto& inventory = scene.registry.emplace<InventoryComponent>(player);
    inventory.slots = 5;
    inventory.pool = {{"Wood", 50}};
    inventory.socket = "RightHand";
    inventory.dropOnDeath = true;
    tagPlayer(scene, player);
    scene.registry.emplace<CharacterMovementComponent>(player);

    const entt::entity game = placed(scene, "BattleTavrokGame", {0, 2, 95});
    scene.registry.emplace<ScriptComponent>(game).file = "assets/scripts/BattleTavrokGame.lua";
    scene.registry.emplace<ReplicatedComponent>(game).alwaysRelevant = true;
}

} // namespace TemplateLevels
