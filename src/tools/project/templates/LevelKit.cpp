// The level building kit. Each call makes whole actors (name, transform,
// mesh and material) in the order it is called, so a level built twice gets
// the same uids and the same file.

#include "tools/project/templates/LevelKit.h"

#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <cmath>

namespace LevelKit {

void prepareEnvironment(Scene& scene) {
    scene.ensureEnvironment();
    for (auto [entity, sun] : scene.registry.view<DirectionalLightComponent>().each()) {
        (void)entity;
        sun.elevation = 44.0f;
        sun.azimuth = 135.0f;
    }
}

entt::entity addMeshActor(Scene& scene, const std::string& name, const std::string& mesh, const glm::vec3& position,
                          const glm::vec3& scale, const glm::vec4& colour, float roughness, bool worldGrid) {
    const entt::entity entity = scene.createEntity(name);
    auto& transform = scene.registry.get<TransformComponent>(entity);
    transform.position = position;
    transform.scale = scale;
    auto& meshComponent = scene.registry.emplace<StaticMeshComponent>(entity);
    meshComponent.mesh = mesh;
    meshComponent.material.baseColor = colour;
    meshComponent.material.roughness = roughness;
    meshComponent.material.worldGrid = worldGrid;
    return entity;
}

entt::entity addCube(Scene& scene, const std::string& name, const glm::vec3& position, const glm::vec3& scale,
                     const glm::vec4& colour, float roughness, bool worldGrid) {
    return addMeshActor(scene, name, "Cube", position, scale, colour, roughness, worldGrid);
}

void addFloorAndWalls(Scene& scene, float halfSize, float wallHeight) {
    const float h = halfSize;
    const float w = wallHeight;
    const entt::entity floor =
        addMeshActor(scene, "Floor", "Plane", {0.0f, 0.0f, 0.0f}, {2 * h, 1.0f, 2 * h}, kFloorGrey, 0.85f, true);
    scene.registry.get<StaticMeshComponent>(floor).castShadows = false;
    if (w <= 0.0f)
        return;
    addCube(scene, "Wall_North", {0.0f, w / 2, -h - 0.5f}, {2 * h + 2, w, 1.0f}, kGrey, 0.75f, true);
    addCube(scene, "Wall_South", {0.0f, w / 2, h + 0.5f}, {2 * h + 2, w, 1.0f}, kGrey, 0.75f, true);
    addCube(scene, "Wall_West", {-h - 0.5f, w / 2, 0.0f}, {1.0f, w, 2 * h}, kGrey, 0.75f, true);
    addCube(scene, "Wall_East", {h + 0.5f, w / 2, 0.0f}, {1.0f, w, 2 * h}, kGrey, 0.75f, true);
}

void addRamp(Scene& scene, const std::string& name, float x, float z1, float z2) {
    const float depth = z1 - z2;
    const float length = std::sqrt(depth * depth + 1.0f);
    const float pitch = std::atan2(1.0f, depth) * 57.29578f;
    const entt::entity ramp =
        addCube(scene, name, {x, 0.35f, (z1 + z2) / 2}, {6.0f, 0.3f, length}, kGrey, 0.65f, true);
    scene.registry.get<TransformComponent>(ramp).rotation = {pitch, 0.0f, 0.0f};
}

void addStairs(Scene& scene, const std::string& prefix) {
    for (int i = 0; i < 6; ++i) {
        const float height = 0.2f * float(i + 1);
        addCube(scene, prefix + "_" + std::to_string(i), {-3.0f, 0.1f * float(i + 1), 2.0f - 0.4f * (float(i) + 0.5f)},
                {2.6f, height, 0.4f}, kGrey, 0.65f, true);
    }
}

void addCrateStack(Scene& scene, const std::string& prefix, const glm::vec3& origin, int rows, float size) {
    int number = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < rows - r; ++c) {
            const float x = origin.x + (float(c) + float(r) / 2 - float(rows - 1) / 2) * (size + 0.02f);
            const glm::vec3 position{x, origin.y + float(r) * size + size / 2, origin.z};
            const glm::vec4& colour = (r + c) % 2 == 0 ? kOrange : kBlue;
            const entt::entity crate = addCube(scene, prefix + "_" + std::to_string(number++), position,
                                               {size, size, size}, colour, 0.55f, false);
            scene.registry.emplace<RigidBodyComponent>(crate);
        }
}

entt::entity addCharacter(Scene& scene, const glm::vec3& position, int view) {
    const char* name = view == 1 ? "FirstPersonCharacter" : view == 2 ? "TopDownCharacter" : "ThirdPersonCharacter";
    const entt::entity character = scene.createEntity(name);
    auto& transform = scene.registry.get<TransformComponent>(character);
    transform.position = position;
    transform.rotation = {0.0f, 180.0f, 0.0f};
    scene.registry.emplace<SkeletalMeshComponent>(character).model = "Mannequin";
    auto& component = scene.registry.emplace<CharacterComponent>(character);
    component.view = static_cast<std::uint8_t>(view);
    component.emotes = {"Wave", "Dance", "Victory", "Clap", "Dab", "Yes", "Angry", "Moonwalk", "Backflip"};
    if (view == 1) {
        component.fov = 90.0f;
        component.leanIntoTurns = false;
    }
    return character;
}

} // namespace LevelKit
