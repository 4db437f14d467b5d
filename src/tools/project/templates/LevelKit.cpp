// The level building kit. Each call makes whole actors (name, transform,
// mesh and material) in the order it is called, so a level built twice gets
// the same uids and the same file.

#include "tools/project/templates/LevelKit.h"

#include "scene/MeshComponents.h"
#include "scene/Scene.h"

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

} // namespace LevelKit
