// Placed-object boxes: which actors and instances give boxes and how they are flagged, the 4 m grid with its
// oversized list (far and NaN boxes among them), and the surfaces at a point and under a box.

#include "world/breakables/PlacedBoxes.h"

#include "assets/model/Model.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/PhysicsComponents.h"
#include "scene/Scene.h"
#include "scene/WaterComponents.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace {

using FloatSurvey::PlacedBox;

entt::entity addCube(Scene& scene, glm::vec3 position, glm::vec3 scale) {
    entt::entity actor = scene.createEntity("Cube");
    auto& transform = scene.registry.get<TransformComponent>(actor);
    transform.position = position;
    transform.scale = scale;
    scene.registry.emplace<StaticMeshComponent>(actor).mesh = "Cube";
    return actor;
}

const PlacedBox* boxOf(const std::vector<PlacedBox>& boxes, entt::entity actor, int instance = -1) {
    for (const PlacedBox& box : boxes)
        if (box.entity == actor && box.instance == instance)
            return &box;
    return nullptr;
}

TEST(PlacedBoxes, CollectedBoxesAndTheirFlags) {
    auto model = std::make_shared<ModelAsset>();
    model->boundsMin = glm::vec3(-0.5f, 0.0f, -0.5f);
    model->boundsMax = glm::vec3(0.5f, 1.0f, 0.5f);
    Scene::cacheModel("BoxCrate", model);
    Scene scene;
    entt::entity crates = scene.createEntity("Crates");
    auto& instanced = scene.registry.emplace<InstancedMeshComponent>(crates);
    instanced.model = "BoxCrate";
    instanced.collision = 1;
    instanced.instances.resize(3);
    instanced.instances[1].position = {10, 0, 0};
    instanced.instances[2].scale.x = 0.0f;
    entt::entity floating = scene.createEntity("Floating");
    auto& floats = scene.registry.emplace<InstancedMeshComponent>(floating);
    floats.model = "BoxCrate";
    floats.floats = true;
    floats.instances.resize(1);

    entt::entity crate = addCube(scene, {0, 0.5f, 0}, glm::vec3(1));
    entt::entity body = addCube(scene, {3, 0.5f, 0}, glm::vec3(1));
    scene.registry.emplace<RigidBodyComponent>(body);
    entt::entity wall = addCube(scene, {6, 1.25f, 0}, {4, 2.5f, 0.2f});
    entt::entity bench = addCube(scene, {9, 0.5f, 0}, {7, 1, 0.5f});
    entt::entity hidden = addCube(scene, {12, 0.5f, 0}, glm::vec3(1));
    scene.registry.get<StaticMeshComponent>(hidden).visible = false;
    entt::entity unnamed = scene.createEntity("Unnamed");
    scene.registry.emplace<SkeletalMeshComponent>(unnamed);

    std::vector<PlacedBox> boxes = FloatSurvey::collectBoxes(scene);
    EXPECT_EQ(boxes.size(), 6u);
    const PlacedBox* second = boxOf(boxes, crates, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->min, glm::vec3(9.5f, 0.0f, -0.5f));
    EXPECT_TRUE(second->collides && !second->anchored && !second->smallProp);
    EXPECT_FALSE(boxOf(boxes, crates, 2));
    EXPECT_FALSE(boxOf(boxes, floating, 0));
    EXPECT_FALSE(boxOf(boxes, hidden));
    EXPECT_FALSE(boxOf(boxes, unnamed));
    struct Case {
        entt::entity actor;
        bool anchored;
    };
    for (const Case& c : {Case{crate, false}, Case{body, true}, Case{wall, true}, Case{bench, true}}) {
        const PlacedBox* box = boxOf(boxes, c.actor);
        ASSERT_TRUE(box);
        EXPECT_EQ(bool(box->anchored), c.anchored) << scene.registry.get<NameComponent>(c.actor).name;
        EXPECT_EQ(bool(box->smallProp), !c.anchored);
    }
    EXPECT_EQ(FloatSurvey::meshKey(scene, *second), "BoxCrate");
    EXPECT_EQ(FloatSurvey::meshKey(scene, *boxOf(boxes, wall)), "Cube");
}

TEST(PlacedBoxes, GridVisitsEachNearBoxOnceAndWalksTheOversized) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<PlacedBox> boxes(6);
    boxes[0].min = {0, 0, 0}, boxes[0].max = {1, 1, 1};
    boxes[1].min = {0.5f, 0, 0.5f}, boxes[1].max = {9, 1, 9};   // many cells
    boxes[2].min = {-130, 0, -130}, boxes[2].max = {126, 1, 126}; // 65 x 65 cells
    boxes[3].min = {100, 0, 100}, boxes[3].max = {101, 1, 101};  // far from the others
    boxes[4].min = {1e30f, 0, 0}, boxes[4].max = {1e30f, 1, 1};  // a far box: no 32-bit cell
    boxes[5].min = {nan, 0, 0}, boxes[5].max = {nan, 1, 1};      // a broken box
    FloatSurvey::BoxGrid grid(boxes, 0.1f);
    auto near = [&grid](int a) {
        std::multiset<int> seen;
        grid.forEachNear(a, [&seen](std::int32_t b) { seen.insert(b); });
        return seen;
    };
    EXPECT_EQ(near(0), (std::multiset<int>{1, 2, 4, 5}));
    EXPECT_EQ(near(3), (std::multiset<int>{2, 4, 5}));
    EXPECT_EQ(near(2), (std::multiset<int>{0, 1, 3, 4, 5}));
    EXPECT_EQ(near(5), (std::multiset<int>{0, 1, 2, 3, 4}));
}

TEST(PlacedBoxes, SurfacesAtAPointAndUnderABox) {
    Scene scene;
    entt::entity ground = scene.createEntity("Ground");
    scene.registry.get<TransformComponent>(ground).position = {0, 2, 0};
    auto& landscape = scene.registry.emplace<LandscapeComponent>(ground);
    landscape.resolution = 3;
    landscape.size = 20.0f;
    landscape.heights = {0, 0, 0, 0, 0, 0, 0, 0, 4};
    FloatSurvey::SurfaceKind kind;
    EXPECT_EQ(FloatSurvey::surfaceAt(scene, 10.0f, 0.0f, true, &kind), 2.0f); // on the edge: still on it
    EXPECT_EQ(kind, FloatSurvey::SurfaceKind::Ground);
    EXPECT_EQ(FloatSurvey::surfaceAt(scene, 10.01f, 0.0f, true, &kind), FloatSurvey::kNoSurface);
    EXPECT_EQ(kind, FloatSurvey::SurfaceKind::None);

    entt::entity lake = scene.createEntity("Lake");
    scene.registry.get<TransformComponent>(lake).position = {-5, 3, -5};
    scene.registry.emplace<WaterComponent>(lake).size = 4.0f;
    EXPECT_EQ(FloatSurvey::surfaceAt(scene, -5, -5, true, &kind), 3.0f);
    EXPECT_EQ(kind, FloatSurvey::SurfaceKind::Water);
    EXPECT_EQ(FloatSurvey::surfaceAt(scene, -5, -5, false, &kind), 2.0f);
    EXPECT_EQ(kind, FloatSurvey::SurfaceKind::Ground);

    // Under a box the highest sample wins; a narrow box is still sampled 3 x 3 across its inner 96 %, a far or
    // broken box 3 x 3 as well.
    PlacedBox wide;
    wide.min = {0, 0, 0}, wide.max = {10, 1, 10};
    float under = FloatSurvey::surfaceUnder(scene, wide, true, &kind);
    EXPECT_NEAR(under, 2.0f + 4.0f * 0.98f * 0.98f, 1e-3f);
    PlacedBox narrow;
    narrow.min = {9.0f, 0, 9.0f}, narrow.max = {9.1f, 1, 9.1f};
    EXPECT_NEAR(FloatSurvey::surfaceUnder(scene, narrow, true), 2.0f + 4.0f * 0.9098f * 0.9098f, 1e-3f);
    PlacedBox broken;
    broken.min = {std::numeric_limits<float>::quiet_NaN(), 0, 0}, broken.max = {1e30f, 1, 1};
    EXPECT_EQ(FloatSurvey::surfaceUnder(scene, broken, true, &kind), FloatSurvey::kNoSurface);

    landscape.holes.assign(4, 1);
    EXPECT_EQ(FloatSurvey::surfaceUnder(scene, wide, false, &kind), FloatSurvey::kNoSurface);
    EXPECT_EQ(kind, FloatSurvey::SurfaceKind::None);
}

} // namespace
