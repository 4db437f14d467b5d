#pragma once
// A small island for the match tests: a square of land (a box whose top is at y = 5) in an infinite sea at y = 0,
// with the instanced meshes a test asks for (chests, doors, cables, loot floors, car parts) added before the
// match starts. Everything lives in the test's own scene and physics world.

#include "game/data/Catalog.h"
#include "game/match/Match.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <memory>
#include <string>
#include <vector>

namespace matchtest {

struct Island {
    Scene scene;
    GameWorld world;
    tavrok::Catalog catalog;
    std::unique_ptr<tavrok::Match> match;

    /// `land`: half the side of the square of land in metres (0: none, only sea); `sea`: false leaves no water.
    explicit Island(float land = 150.0f, bool sea = true)
    {
        catalog.load("/nonexistent-game-folder/assets");
        world.physics = std::make_unique<Physics>();
        if (land > 0.0f)
            world.physics->addBox({land, 5.0f, land}, {0.0f, 0.0f, 0.0f}, glm::quat(1, 0, 0, 0), BodyDesc{});
        if (sea) {
            const entt::entity water = scene.createEntity("Sea");
            scene.registry.emplace<WaterComponent>(water).infinite = true;
        }
        match = std::make_unique<tavrok::Match>(&scene, &world, &catalog);
    }
    ~Island()
    {
        match->clear();
    }

    /// An instanced-mesh actor with one instance per position (identity rotation, scale 1).
    entt::entity addInstances(const std::string& name, const std::string& model, const std::vector<glm::vec3>& at)
    {
        const entt::entity actor = scene.createEntity(name);
        InstancedMeshComponent& mesh = scene.registry.emplace<InstancedMeshComponent>(actor);
        mesh.model = model;
        for (const glm::vec3& p : at) {
            MeshInstance instance;
            instance.position = p;
            mesh.instances.push_back(instance);
        }
        return actor;
    }

    void start(int bots, std::uint32_t seed = 1234, const std::string& mode = "bt")
    {
        world.physics->step(0.0f);
        tavrok::MatchSetup setup;
        setup.bots = bots;
        setup.seed = seed;
        setup.mode = mode;
        setup.startHour = 12.0f;
        match->start(setup);
    }

    tavrok::Fighter& fighter(int i) { return match->fighters[static_cast<std::size_t>(i)]; }
};

} // namespace matchtest
