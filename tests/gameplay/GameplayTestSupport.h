#pragma once
// Levels for the game world's tests: actors made in a scene, models made in memory and published in the model
// cache (no files, no GL), and a world that plays the scene and stops at the end of the test.

#include "assets/mesh/Mesh.h"
#include "assets/model/Model.h"
#include "anim/Animator.h"
#include "gameplay/GameWorld.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace GameplayTest {

/// A model of one box mesh of the given size, its base on the ground, with `nodes` nodes (the first holds the
/// mesh) and the named clips (with their stored speeds), published in the model cache under `name`.
inline void publishBox(const std::string& name, const glm::vec3& size, int nodes = 1,
                       const std::vector<std::pair<std::string, float>>& clips = {}) {
    auto model = std::make_shared<ModelAsset>();
    model->name = name;
    model->path = name;
    const std::shared_ptr<Mesh> cube = Mesh::cube();
    auto mesh = std::make_shared<Mesh>();
    mesh->indices = cube->indices;
    for (MeshVertex vertex : cube->vertices) {
        vertex.position = (vertex.position + glm::vec3(0.0f, 0.5f, 0.0f)) * size;
        mesh->vertices.push_back(vertex);
    }
    for (int i = 0; i < nodes; ++i) {
        ModelNode node;
        node.name = "Node" + std::to_string(i);
        node.mesh = i == 0 ? 0 : -1;
        node.parent = i == 0 ? -1 : 0;
        model->nodes.push_back(node);
        if (i > 0) {
            model->nodes[0].children.push_back(i);
        }
    }
    model->roots = {0};
    ImportedMesh imported;
    imported.parts.push_back(ModelMeshPart{mesh, 0});
    model->meshes.push_back(std::move(imported));
    for (const auto& [clipName, speed] : clips) {
        AnimClip clip;
        clip.name = clipName;
        clip.speed = speed;
        clip.duration = 1.0f;
        model->clips.push_back(clip);
    }
    Scene::cacheModel(name, model);
}

/// The scene's animator hook, as the program sets it at start-up.
inline void useAnimators() {
    Scene::hooks().bindAnimator = bindAnimator;
}

/// An actor with a transform at `position`.
inline entt::entity actor(Scene& scene, const std::string& name, const glm::vec3& position) {
    const entt::entity entity = scene.createEntity(name);
    scene.registry.get<TransformComponent>(entity).position = position;
    return entity;
}

/// A character with an (empty) skeletal mesh.
inline entt::entity character(Scene& scene, const std::string& name, const glm::vec3& position,
                              const std::string& model = "") {
    const entt::entity entity = actor(scene, name, position);
    scene.registry.emplace<CharacterComponent>(entity);
    scene.registry.emplace<SkeletalMeshComponent>(entity).model = model;
    return entity;
}

/// A static mesh actor of a built-in shape.
inline entt::entity shape(Scene& scene, const std::string& mesh, const glm::vec3& position,
                          const glm::vec3& scale = glm::vec3(1.0f)) {
    const entt::entity entity = actor(scene, mesh, position);
    scene.registry.get<TransformComponent>(entity).scale = scale;
    scene.registry.emplace<StaticMeshComponent>(entity).mesh = mesh;
    return entity;
}

/// A world that stops its play when the test ends.
/// The text a recording script gathered in its global `events` since the last call (then emptied).
inline std::string takeRecordedEvents(GameWorld& world) {
    std::string out;
    world.scripts.evalConsole("events or ''", out);
    std::string ignored;
    world.scripts.evalConsole("events = nil", ignored);
    return out;
}

struct PlayingWorld {
    GameWorld world;
    ~PlayingWorld() { world.stop(); }
};

} // namespace GameplayTest
