// The levels of the 3D templates: an arena of the kit's floor and walls with
// blocks, stairs, ramps and crates to climb and push, and the player. The
// scripts and graphs they name are referred to by path only.

#include "tools/project/templates/TemplateLevels.h"

#include "tools/project/templates/LevelKit.h"

#include "anim/runtime/AnimComponents.h"
#include "scene/GameplayComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/ScriptComponent.h"

#include <string>

namespace TemplateLevels {

namespace {

using LevelKit::kBlue;
using LevelKit::kGrey;
using LevelKit::kOrange;

void arena(Scene& scene, float halfSize, float wallHeight) {
    LevelKit::prepareEnvironment(scene);
    LevelKit::addFloorAndWalls(scene, halfSize, wallHeight);
}

void block(Scene& scene, const char* name, const glm::vec3& position, const glm::vec3& scale) {
    LevelKit::addCube(scene, name, position, scale, kBlue, 0.6f, true);
}

void pillar(Scene& scene, const char* name, const glm::vec3& position, const glm::vec3& scale) {
    LevelKit::addMeshActor(scene, name, "Cylinder", position, scale, kBlue, 0.6f, true);
}

void stairsWithLanding(Scene& scene) {
    LevelKit::addStairs(scene, "Stairs");
    LevelKit::addCube(scene, "Stairs_Top", {-3.0f, 0.6f, -1.4f}, {2.6f, 1.2f, 2.0f}, kGrey, 0.65f, true);
}

entt::entity scripted(Scene& scene, const std::string& name, const glm::vec3& position, const char* script) {
    const entt::entity actor = scene.createEntity(name);
    scene.registry.get<TransformComponent>(actor).position = position;
    scene.registry.emplace<ScriptComponent>(actor).file = script;
    return actor;
}

} // namespace

void buildFirstPerson(Scene& scene) {
    arena(scene, 25.0f, 3.0f);
    block(scene, "Block_A", {-9, 1, -10}, {4, 2, 4});
    block(scene, "Block_B", {10, 1.5f, -12}, {5, 3, 3});
    block(scene, "Platform", {0, 0.5f, -18}, {10, 1, 4});
    LevelKit::addCrateStack(scene, "Crates_Centre", {0, 0, -4}, 5, 0.6f);
    LevelKit::addCrateStack(scene, "Crates_Left", {-8, 2, -10}, 3, 0.5f);
    LevelKit::addCrateStack(scene, "Crates_Platform", {0, 1, -18}, 4, 0.5f);
    for (int i = 0; i < 6; ++i) {
        const glm::vec3 position{4.8f * float(i) - 12.0f, 0.4f, 4.0f + 2.5f * float(i % 2)};
        const entt::entity crate = LevelKit::addCube(scene, "Crate_" + std::to_string(i), position, {0.8f, 0.8f, 0.8f},
                                                     i % 2 == 0 ? kOrange : kBlue, 0.55f, false);
        scene.registry.emplace<RigidBodyComponent>(crate);
    }
    scripted(scene, "FirstPersonGun", {0, 1, 15}, "assets/graphs/FirstPersonGun.kgraph");
    LevelKit::addCharacter(scene, {0, 0, 15}, 1);
}

void buildThirdPerson(Scene& scene) {
    arena(scene, 30.0f, 3.0f);
    block(scene, "Block_A", {-10, 1, -6}, {4, 2, 4});
    block(scene, "Block_B", {-10, 2, -14}, {4, 4, 4});
    block(scene, "Block_C", {-17, 3, -14}, {4, 6, 4});
    block(scene, "Platform", {10, 0.5f, -8}, {6, 1, 6});
    block(scene, "Platform_High", {10, 1, -14}, {6, 2, 6});
    LevelKit::addRamp(scene, "Ramp", 10.0f, -1.6f, -5.0f);
    stairsWithLanding(scene);
    pillar(scene, "Pillar_A", {17, 2.5f, 10}, {1.5f, 5, 1.5f});
    pillar(scene, "Pillar_B", {-17, 1.5f, 13}, {1.2f, 3, 1.2f});
    LevelKit::addCrateStack(scene, "Crate", {9, 0, 9}, 4, 0.6f);
    const entt::entity player = LevelKit::addCharacter(scene, {0, 0, 12}, 0);
    auto& graph = scene.registry.emplace<AnimGraphComponent>(player);
    graph.graph = "Content/Animations/MotionMatching.kanim";
    graph.enabled = false;
}

void buildTopDown(Scene& scene) {
    arena(scene, 24.0f, 2.5f);
    LevelKit::addCube(scene, "Wall_A", {-8, 1.25f, -6}, {10, 2.5f, 1}, kGrey, 0.75f, true);
    LevelKit::addCube(scene, "Wall_B", {8, 1.25f, 4}, {10, 2.5f, 1}, kGrey, 0.75f, true);
    LevelKit::addCube(scene, "Wall_C", {0, 1.25f, -15}, {1, 2.5f, 10}, kGrey, 0.75f, true);
    pillar(scene, "Pillar_A", {12, 1.5f, -10}, {2, 3, 2});
    pillar(scene, "Pillar_B", {-12, 1.5f, 10}, {2, 3, 2});
    block(scene, "Block_A", {-15, 0.75f, -15}, {4, 1.5f, 4});
    block(scene, "Block_B", {15, 0.75f, 15}, {3, 1.5f, 6});
    block(scene, "Block_C", {16, 0.5f, -2}, {4, 1, 4});
    LevelKit::addCrateStack(scene, "Crate", {-6, 0, 16}, 3, 0.6f);
    LevelKit::addCharacter(scene, {0, 0, 12}, 2);
}

void buildUserInterface(Scene& scene) {
    arena(scene, 24.0f, 3.0f);
    block(scene, "Block_A", {-9, 1, -8}, {4, 2, 4});
    block(scene, "Block_B", {9, 0.5f, -6}, {6, 1, 6});
    pillar(scene, "Pillar_A", {14, 2, 8}, {1.5f, 4, 1.5f});
    LevelKit::addRamp(scene, "Ramp", 9.0f, 0.4f, -3.0f);
    LevelKit::addCrateStack(scene, "Crate", {-10, 0, 8}, 3, 0.6f);
    const glm::vec3 bases[] = {{-4, 0, 6}, {4, 0, 6},     {0, 0, 0},    {-9, 2, -8},
                               {9, 1, -6}, {-15, 0, -15}, {15, 0, -15}, {0, 0, -14}};
    int number = 1;
    for (const glm::vec3& base : bases) {
        const entt::entity coin =
            scripted(scene, "Coin_" + std::to_string(number++), base + glm::vec3(0, 0.9f, 0), "assets/scripts/Coin.lua");
        auto& transform = scene.registry.get<TransformComponent>(coin);
        transform.rotation = {90, 0, 0};
        transform.scale = {0.5f, 0.06f, 0.5f};
        auto& mesh = scene.registry.emplace<StaticMeshComponent>(coin);
        mesh.mesh = "Cylinder";
        mesh.collision = false;
        mesh.material.baseColor = {1.0f, 0.77f, 0.34f, 1.0f};
        mesh.material.metallic = 1.0f;
        mesh.material.roughness = 0.25f;
        mesh.material.emissive = {1.0f, 0.62f, 0.2f};
        mesh.material.emissiveStrength = 0.25f;
    }
    scripted(scene, "GameUI", {0, 2, 14}, "assets/scripts/GameUI.lua");
    LevelKit::addCharacter(scene, {0, 0, 12}, 0);
}

void buildMultiplayer(Scene& scene) {
    arena(scene, 30.0f, 3.0f);
    block(scene, "Block_A", {-10, 1, -6}, {4, 2, 4});
    block(scene, "Block_B", {-10, 2, -14}, {4, 4, 4});
    block(scene, "Platform_High", {10, 1.5f, -14}, {6, 3, 6});
    LevelKit::addRamp(scene, "Ramp", 10.0f, -1.6f, -5.0f);
    stairsWithLanding(scene);
    pillar(scene, "Pillar_A", {17, 2.5f, 10}, {1.5f, 5, 1.5f});
    const entt::entity platform =
        LevelKit::addCube(scene, "MovingPlatform", {6, 0.15f, 4}, {4, 0.3f, 4}, kOrange, 0.6f, true);
    scene.registry.emplace<ScriptComponent>(platform).file = "assets/scripts/NetMover.lua";
    auto& replicated = scene.registry.emplace<ReplicatedComponent>(platform);
    replicated.alwaysRelevant = true;
    replicated.netPriority = 2.0f;
    scripted(scene, "MultiplayerMenu", {0, 1, 14}, "assets/scripts/MultiplayerMenu.lua");
    LevelKit::addCharacter(scene, {0, 0, 12}, 0);
}

void buildVR(Scene& scene) {
    arena(scene, 12.0f, 3.0f);
    const entt::entity pawn = scripted(scene, "VRPawn", {0, 0, 4}, "assets/scripts/VRHands.lua");
    scene.registry.get<TransformComponent>(pawn).rotation = {0, 180, 0};
    scene.registry.emplace<TagsComponent>(pawn).tags.push_back("VRPawn");
    const entt::entity start = scene.createEntity("PlayerStart");
    auto& startTransform = scene.registry.get<TransformComponent>(start);
    startTransform.position = {0, 0, 4};
    startTransform.rotation = {0, 180, 0};
    scene.registry.emplace<PlayerStartComponent>(start).player = 0;

    const glm::vec4 cyan{0.2f, 0.75f, 1.0f, 1.0f};
    const entt::entity marker = LevelKit::addMeshActor(scene, "TeleportMarker", "Cylinder", {0, 0.02f, 0},
                                                       {0.6f, 0.02f, 0.6f}, cyan, 0.4f, false);
    auto& markerMesh = scene.registry.get<StaticMeshComponent>(marker);
    markerMesh.castShadows = false;
    markerMesh.visible = false;
    markerMesh.collision = false;
    markerMesh.material.emissive = glm::vec3(cyan);
    markerMesh.material.emissiveStrength = 1.5f;

    LevelKit::addCube(scene, "Table", {0, 0.45f, 2.6f}, {1.6f, 0.9f, 0.8f}, kGrey, 0.7f, true);
    const glm::vec4 colours[4] = {kBlue, kOrange, {0.3f, 0.7f, 0.35f, 1}, {0.85f, 0.25f, 0.25f, 1}};
    for (int i = 0; i < 4; ++i)
        scene.registry.emplace<RigidBodyComponent>(LevelKit::addCube(scene, "Grab_Cube_" + std::to_string(i),
                                                                     {0.4f * float(i) - 0.6f, 1, 2.6f},
                                                                     {0.15f, 0.15f, 0.15f}, colours[i], 0.55f, false));
    for (int j = 0; j < 3; ++j)
        scene.registry.emplace<RigidBodyComponent>(
            LevelKit::addMeshActor(scene, "Grab_Ball_" + std::to_string(j), "Sphere", {0.4f * float(j) - 0.4f, 1, 2.85f},
                                   {0.14f, 0.14f, 0.14f}, colours[3 - j], 0.35f, false));
    LevelKit::addCrateStack(scene, "Crates", {0, 0, -4}, 4, 0.4f);
    block(scene, "Platform_A", {-7, 0.5f, -6}, {4, 1, 4});
    block(scene, "Platform_B", {7, 1, -6}, {4, 2, 4});
    for (int k = 0; k < 4; ++k)
        LevelKit::addCube(scene, "Steps_" + std::to_string(k),
                          {7, 0.125f * float(k + 1), -2.6f - 0.35f * (float(k) + 0.5f)}, {2, 0.25f * float(k + 1), 0.35f},
                          kGrey, 0.65f, true);
    for (int i = 0; i < 3; ++i)
        scene.registry.emplace<RigidBodyComponent>(LevelKit::addCube(scene, "Crate_Platform_" + std::to_string(i),
                                                                     {0.6f * float(i) - 7.6f, 1.2f, -6},
                                                                     {0.4f, 0.4f, 0.4f}, i % 2 == 0 ? kOrange : kBlue,
                                                                     0.55f, false));
}

} // namespace TemplateLevels
