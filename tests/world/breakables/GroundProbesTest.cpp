// Ground probes over a flat landscape and physics bodies: resting and floating boxes, the nearest probe, and
// dropping the floating instances of an instanced mesh.

#include "world/breakables/GroundProbes.h"

#include "assets/model/Model.h"
#include "physics/Physics.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

/// A flat landscape of 200 x 200 m at `height`, centred on the origin.
entt::entity addLandscape(Scene& scene, float height) {
    entt::entity actor = scene.createEntity("Ground");
    scene.registry.get<TransformComponent>(actor).position = {-100.0f, height, -100.0f};
    auto& landscape = scene.registry.emplace<LandscapeComponent>(actor);
    landscape.resolution = 3;
    landscape.size = 200.0f;
    landscape.heights.assign(9, 0.0f);
    return actor;
}

glm::mat4 at(glm::vec3 p) {
    return glm::translate(glm::mat4(1.0f), p);
}

const glm::vec3 kCrateMin(-0.5f, 0.0f, -0.5f), kCrateMax(0.5f, 1.0f, 0.5f);

TEST(GroundProbes, GapsAboveTheLandscapeAndBodies) {
    Scene scene;
    Physics physics;
    EXPECT_EQ(Breakables::groundHeight(scene, 0, 0), Breakables::kNoGround);
    // Storage order is the registry's iteration order, the newest first: the landscape added last answers.
    addLandscape(scene, 5.0f);
    addLandscape(scene, 0.0f);
    EXPECT_FLOAT_EQ(Breakables::groundHeight(scene, 3, 4), 0.0f);

    struct Case {
        float underside;
        float gap;
    };
    for (const Case& c : {Case{0.2f, 0.0f}, Case{0.3f, 0.3f}, Case{2.0f, 2.0f}, Case{-1.0f, 0.0f}})
        EXPECT_NEAR(Breakables::heightAboveGround(scene, physics, at({0, c.underside, 0}), kCrateMin, kCrateMax),
                    c.gap, 1e-4f)
            << c.underside;

    // A rock under the +x probe (0.8 m from the centre) answers for it when nearer; its top's normal comes along.
    BodyDesc rock;
    physics.addBox({0.2f, 0.5f, 0.2f}, {0.8f, 0.5f, 0.0f}, glm::quat(1, 0, 0, 0), rock);
    float up = -1.0f;
    EXPECT_NEAR(Breakables::heightAboveGround(scene, physics, at({0, 2, 0}), kCrateMin, kCrateMax, &up), 1.0f, 1e-3f);
    EXPECT_NEAR(up, 1.0f, 1e-4f);
    physics.addBox({0.2f, 1.0f, 0.2f}, {0.0f, 1.0f, -0.8f}, glm::quat(1, 0, 0, 0), rock);
    EXPECT_EQ(Breakables::heightAboveGround(scene, physics, at({0, 2, 0}), kCrateMin, kCrateMax), 0.0f);
    // A turned and scaled box probes along its own axes: scaled 4 times on x, the rock lies under no probe.
    glm::mat4 wide = at({0, 2, 0}) * glm::scale(glm::mat4(1.0f), glm::vec3(4, 1, 1));
    Physics open;
    open.addBox({0.2f, 0.5f, 0.2f}, {0.8f, 0.5f, 0.0f}, glm::quat(1, 0, 0, 0), rock);
    EXPECT_NEAR(Breakables::heightAboveGround(scene, open, wide, kCrateMin, kCrateMax), 2.0f, 1e-3f);
    glm::mat4 turned = at({0, 2, 0.8f}) * glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0));
    EXPECT_NEAR(Breakables::heightAboveGround(scene, open, turned, kCrateMin, kCrateMax), 2.0f, 1e-3f);
}

TEST(GroundProbes, DropMovesOnlyWhatFloatsWithinReach) {
    auto model = std::make_shared<ModelAsset>();
    model->boundsMin = kCrateMin;
    model->boundsMax = kCrateMax;
    Scene::cacheModel("ProbeCrate", model);
    Scene scene;
    Physics physics;
    addLandscape(scene, 0.0f);
    entt::entity crates = scene.createEntity("Crates");
    scene.registry.get<TransformComponent>(crates).position = {10, 1, 0}; // actor space lifts everything 1 m
    auto& instanced = scene.registry.emplace<InstancedMeshComponent>(crates);
    instanced.model = "ProbeCrate";
    instanced.instances.resize(4);
    instanced.instances[0].position = {0, 1.0f, 0};   // 2 m up: out of reach
    instanced.instances[1].position = {3, -0.5f, 0};  // 0.5 m up
    instanced.instances[2].position = {6, -1.0f, 0};  // resting
    instanced.instances[3].position = {9, -0.5f, 0};  // hidden
    instanced.instances[3].scale.x = 0.0f;
    EXPECT_EQ(Breakables::dropToGround(scene, physics, crates, 1.0f), 1);
    EXPECT_FLOAT_EQ(instanced.instances[0].position.y, 1.0f);
    EXPECT_NEAR(instanced.instances[1].position.y, -1.03f, 1e-4f);
    EXPECT_FLOAT_EQ(instanced.instances[2].position.y, -1.0f);
    EXPECT_FLOAT_EQ(instanced.instances[3].position.y, -0.5f);
    EXPECT_EQ(instanced.revision, 1);
    EXPECT_EQ(Breakables::dropToGround(scene, physics, crates, 1.0f), 0);
    EXPECT_EQ(instanced.revision, 1);
    EXPECT_EQ(Breakables::dropToGround(scene, physics, scene.createEntity("Empty"), 1.0f), 0);
}

} // namespace
