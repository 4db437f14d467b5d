// The kit's gameplay actors: pickups, chests, houses and towers that hold
// loot, cars, cover points and combat bots. The kit only sets component
// values; the gameplay systems give them meaning. Nothing is random: loot
// spawners are numbered in the order they are made.

#include "tools/project/templates/LevelKit.h"

#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/gameplay/AbilityComponents.h"
#include "scene/gameplay/ItemComponents.h"
#include "scene/gameplay/JointComponents.h"
#include "scene/gameplay/MatchComponents.h"
#include "scene/gameplay/MovementComponents.h"
#include "scene/gameplay/SenseComponents.h"

#include <glm/gtc/quaternion.hpp>

namespace LevelKit {

namespace {

void setYaw(Scene& scene, entt::entity entity, float yaw) {
    scene.registry.get<TransformComponent>(entity).rotation = {0.0f, yaw, 0.0f};
}

entt::entity placed(Scene& scene, const std::string& name, const glm::vec3& position) {
    const entt::entity entity = scene.createEntity(name);
    scene.registry.get<TransformComponent>(entity).position = position;
    return entity;
}

} // namespace

void addPickup(Scene& scene, const std::string& item, int count, const glm::vec3& position, const glm::vec3& size,
               const glm::vec4& colour) {
    const entt::entity box =
        addCube(scene, "Pickup_" + item, position + glm::vec3(0.0f, 0.5f, 0.0f), size, colour, 0.4f, false);
    auto& mesh = scene.registry.get<StaticMeshComponent>(box);
    mesh.material.emissive = glm::vec3(colour);
    mesh.material.emissiveStrength = 0.4f;
    mesh.collision = false;
    auto& pickup = scene.registry.emplace<PickupComponent>(box);
    pickup.item = item;
    pickup.count = count;
    pickup.respawn = 30.0f;
}

void addChest(Scene& scene, const std::string& name, const glm::vec3& position, float yaw) {
    const entt::entity chest =
        addCube(scene, name, position + glm::vec3(0.0f, 0.4f, 0.0f), {1.2f, 0.8f, 0.7f}, kBrown, 0.7f, false);
    setYaw(scene, chest, yaw);
    scene.registry.emplace<LootContainerComponent>(chest).table = "Chest";
}

void LootSpawnerMaker::add(const glm::vec3& position) {
    const entt::entity spawner = placed(scene_, "LootSpawner_" + std::to_string(++number_), position);
    auto& component = scene_.registry.emplace<LootSpawnerComponent>(spawner);
    component.table = "Floor";
    component.respawn = 0.0f;
}

void HouseMaker::add(const std::string& name, const glm::vec3& position, float yaw) {
    const float half = yaw * 0.0174533f / 2;
    const glm::quat turn(std::cos(half), 0.0f, std::sin(half), 0.0f); // w, x, y, z
    const auto at = [&](const glm::vec3& local) { return position + turn * local; };
    struct Piece {
        const char* name;
        glm::vec3 point;
        glm::vec3 scale;
    };
    const Piece pieces[] = {
        {"Back", {0, 1.5f, -4}, {8, 3, 0.3f}},       {"Left", {-4, 1.5f, 0}, {0.3f, 3, 8}},
        {"Right", {4, 1.5f, 0}, {0.3f, 3, 8}},       {"FrontL", {-2.6f, 1.5f, 4}, {2.8f, 3, 0.3f}},
        {"FrontR", {2.6f, 1.5f, 4}, {2.8f, 3, 0.3f}}, {"Lintel", {0, 2.6f, 4}, {2.4f, 0.8f, 0.3f}},
        {"Roof", {0, 3.15f, 0}, {8.6f, 0.3f, 8.6f}},
    };
    for (const Piece& piece : pieces) {
        const glm::vec4& colour = std::string(piece.name) == "Roof" ? roof_ : kGrey;
        setYaw(scene_, addCube(scene_, name + "_" + piece.name, at(piece.point), piece.scale, colour, 0.75f, true), yaw);
    }
    const entt::entity chest =
        addCube(scene_, name + "_Chest", at({0, 0.4f, -3}), {1.2f, 0.8f, 0.7f}, kBrown, 0.7f, false);
    setYaw(scene_, chest, yaw);
    scene_.registry.emplace<LootContainerComponent>(chest).table = "Chest";
    spawners_.add(at({2, 0, 1}));
}

void TowerMaker::add(const std::string& name, const glm::vec3& position) {
    const float x = position.x;
    const float z = position.z;
    addCube(scene_, name, {x, 3, z}, {4, 6, 4}, tower_, 0.8f, true);
    const entt::entity ladder = placed(scene_, name + "_Ladder", {x, 0, z + 2.6f});
    auto& link = scene_.registry.emplace<NavLinkComponent>(ladder);
    link.end = {0.0f, 6.05f, -1.6f};
    link.kind = NavLinkComponent::Ladder;
    for (int i = 0; i < 12; ++i)
        addCube(scene_, name + "_Rung_" + std::to_string(i), {x, 0.25f + 0.5f * float(i), z + 2.05f},
                {0.9f, 0.06f, 0.08f}, rung_, 0.6f, false);
    spawners_.add({x, 6, z});
}

void addVehicle(Scene& scene, const std::string& name, const glm::vec3& position, float yaw) {
    const entt::entity body =
        addCube(scene, name, {position.x, 0.9f, position.z}, {1.8f, 0.9f, 4.2f}, kRed, 0.35f, false);
    setYaw(scene, body, yaw);
    auto& vehicle = scene.registry.emplace<VehicleComponent>(body);
    vehicle.seat = {-0.4f, 0.6f, 0.3f};
    vehicle.passengerSeats = {{0.4f, 0.6f, 0.3f}, {-0.4f, 0.6f, -0.8f}, {0.4f, 0.6f, -0.8f}};
}

void addCoverPoint(Scene& scene, const std::string& name, const glm::vec3& position) {
    scene.registry.emplace<CoverPointComponent>(placed(scene, name, position));
}

void addCombatBot(Scene& scene, const std::string& name, const glm::vec3& position, float yaw,
                  const std::string& weapon, const std::string& ammunition) {
    const entt::entity bot = placed(scene, name, position);
    setYaw(scene, bot, yaw);
    scene.registry.emplace<SkeletalMeshComponent>(bot).model = "Mannequin";
    auto& wander = scene.registry.emplace<WanderAIComponent>(bot);
    wander.walkSpeed = 1.3f;
    wander.runSpeed = 3.0f;
    wander.animWalkSpeed = 1.31f;
    wander.animRunSpeed = 3.08f;
    auto& abilities = scene.registry.emplace<AbilitySystemComponent>(bot);
    Attribute health;
    health.name = "health";
    health.base = 100.0f;
    health.min = 0.0f;
    health.max = 100.0f;
    health.current = 100.0f;
    abilities.attributes = {health};
    abilities.team = 2;
    abilities.destroyAfterDeath = 6.0f;
    auto& inventory = scene.registry.emplace<InventoryComponent>(bot);
    inventory.items = {{weapon, 1, -1}, {"Bandage", 2, -1}};
    inventory.pool = {{ammunition, 90}};
    inventory.socket = "RightHand";
    inventory.dropOnDeath = true;
    auto& perception = scene.registry.emplace<PerceptionComponent>(bot);
    perception.sightRadius = 28.0f;
    perception.loseSightRadius = 34.0f;
    auto& tree = scene.registry.emplace<BehaviorTreeComponent>(bot);
    tree.tree = "assets/behaviors/CombatBot.kbt";
    tree.interval = 0.15f;
    scene.registry.emplace<TagsComponent>(bot).tags = {"Bot"};
}

} // namespace LevelKit
