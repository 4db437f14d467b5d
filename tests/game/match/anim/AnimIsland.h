#pragma once
// A flat box island (top at y = 0, 400 m wide) with a match and fighters placed by hand, and a fighter body built in
// code: the game's humanoid skeleton with a few clips, published in the scene's model cache.

#include "../../poses/PoseTestModels.h"

#include "anim/Animator.h"
#include "game/data/Catalog.h"
#include "game/match/Match.h"
#include "gameplay/GameWorld.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <memory>
#include <string>

namespace animtest {

inline constexpr float kDt = 1.0f / 60.0f;

/// The body model: clips idle, jog, sprint, freefall, glide, idle_rifle, fire_rifle, death_a, death_b.
inline std::shared_ptr<ModelAsset> bodyModel(const std::vector<std::string>& without = {}) {
    auto model = PoseTest::fighter(without);
    PoseTest::addTurnClip(*model, "idle", "spine_01", 4.0f, 2.0f);
    PoseTest::addTurnClip(*model, "jog", "thigh_l", 30.0f, 0.8f);
    PoseTest::addTurnClip(*model, "sprint", "thigh_l", 50.0f, 0.6f);
    PoseTest::addTurnClip(*model, "freefall", "calf_l", 20.0f, 1.0f);
    PoseTest::addTurnClip(*model, "glide", "calf_r", 20.0f, 1.0f);
    PoseTest::addTurnClip(*model, "idle_rifle", "lowerarm_r", 40.0f, 1.0f);
    PoseTest::addTurnClip(*model, "fire_rifle", "lowerarm_r", 60.0f, 0.4f);
    PoseTest::addTurnClip(*model, "death_a", "pelvis", 80.0f, 3.0f);
    PoseTest::addTurnClip(*model, "death_b", "pelvis", -80.0f, 2.0f);
    return model;
}

struct Island {
    Scene scene;
    GameWorld world;
    tavrok::Catalog catalog;
    std::unique_ptr<tavrok::Match> match;

    explicit Island(std::shared_ptr<ModelAsset> body = bodyModel(), int count = 1) {
        Scene::hooks().bindAnimator = bindAnimator;
        catalog.load("/nonexistent-game-folder/assets");
        world.physics = std::make_unique<Physics>();
        world.physics->addBox({200.0f, 1.0f, 200.0f}, {0.0f, -1.0f, 0.0f}, glm::quat(1, 0, 0, 0), BodyDesc{});
        match = std::make_unique<tavrok::Match>(&scene, &world, &catalog);
        match->localIndex = 0;
        Scene::cacheModel("test/body.glb", body);
        for (int i = 0; i < count; ++i) {
            tavrok::Fighter f;
            f.id = i;
            f.state = tavrok::StateOnFoot;
            f.position = glm::vec3(3.0f * float(i), 0.0f, 0.0f);
            f.onGround = 1;
            f.local = i == 0 ? 1 : 0;
            f.modelEntity = scene.createEntity("Fighter");
            SkeletalMeshComponent& mesh = scene.registry.emplace<SkeletalMeshComponent>(f.modelEntity);
            mesh.model = "test/body.glb";
            mesh.externallyAnimated = true;
            Scene::ensureAnimator(mesh);
            match->fighters.push_back(f);
        }
        world.physics->step(0.0f);
    }
    ~Island() {
        Scene::releaseCaches();
        Scene::hooks().bindAnimator = nullptr;
    }

    tavrok::Fighter& fighter(int i = 0) { return match->fighters[size_t(i)]; }
    SkeletalMeshComponent& mesh(entt::entity e) { return scene.registry.get<SkeletalMeshComponent>(e); }
    Animator& animator(int i = 0) { return *mesh(fighter(i).modelEntity).animator; }
    void animate(int frames, int i = 0) {
        for (int n = 0; n < frames; ++n)
            match->animateFighter(fighter(i), kDt);
    }
    /// A plain model published under the name the game would load it by.
    void publish(const std::string& relative) {
        auto model = std::make_shared<ModelAsset>();
        model->nodes.resize(1);
        model->roots = {0};
        Scene::cacheModel(Scene::assetRoot() + "/" + relative, model);
    }
};

} // namespace animtest
