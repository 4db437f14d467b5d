// The float survey on small scenes over flat ground: what rests, what is held, rest offsets per mesh, groups and
// their names, the report lines and the order of the result.

#include "world/breakables/FloatSurvey.h"

#include "LogSupport.h"
#include "assets/model/Model.h"
#include "scene/Components.h"
#include "scene/LandscapeComponents.h"
#include "scene/MeshComponents.h"
#include "scene/Scene.h"

#include <gtest/gtest.h>

namespace {

class Survey : public ::testing::Test {
protected:
    void SetUp() override {
        auto model = std::make_shared<ModelAsset>();
        model->boundsMin = glm::vec3(-0.5f, 0.0f, -0.5f);
        model->boundsMax = glm::vec3(0.5f, 1.0f, 0.5f);
        Scene::cacheModel("SurveyCrate", model);
        entt::entity ground = scene.createEntity("Ground");
        auto& landscape = scene.registry.emplace<LandscapeComponent>(ground);
        landscape.resolution = 401; // a sample every metre
        landscape.size = 400.0f;
        landscape.heights.assign(401 * 401, 0.0f);
    }
    /// An actor with solid crates whose bottoms stand at the given points.
    entt::entity crates(const std::string& name, const std::vector<glm::vec3>& bottoms) {
        entt::entity actor = scene.createEntity(name);
        auto& instanced = scene.registry.emplace<InstancedMeshComponent>(actor);
        instanced.model = "SurveyCrate";
        instanced.collision = 1;
        for (const glm::vec3& p : bottoms)
            instanced.instances.push_back(MeshInstance{p});
        return actor;
    }
    Scene scene;
};

TEST_F(Survey, RestingAndHeldBoxesDoNotFloat) {
    EXPECT_TRUE(FloatSurvey::run(scene).empty());
    // On the ground within the tolerance, a stack of three, and one sunk into the ground.
    crates("Stack", {{0, 0.2f, 0}, {0, 1.2f, 0}, {0, 2.21f, 0}, {5, -0.4f, 0}});
    EXPECT_TRUE(FloatSurvey::run(scene).empty());
}

TEST_F(Survey, FloatingGroupsTheirMovesNamesAndOrder) {
    // Rest samples -0.2, -0.1 and 0.25: this mesh sits 0.1 m deep.
    crates("Rested", {{20, -0.2f, 0}, {24, -0.1f, 0}, {28, 0.25f, 0}});
    entt::entity fence = crates("Fence", {{0, 2, 0}, {1.02f, 2, 0}, {2.04f, 2, 0}, {3.06f, 2.5f, 0}, {4.08f, 2, 0}});
    crates("Low", {{40, 0.35f, 0}}); // gap 0.35 + 0.1 below 0.5: not reported
    crates("High", {{60, 6, 0}});
    entt::entity lonely = scene.createEntity("Void");
    scene.registry.get<TransformComponent>(lonely).position = {300, 5, 300}; // beyond the landscape
    scene.registry.emplace<StaticMeshComponent>(lonely).mesh = "Cube";

    std::vector<FloatSurvey::FloatingGroup> groups = FloatSurvey::run(scene);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Void");
    EXPECT_EQ(groups[0].surface, FloatSurvey::kNoSurface);
    EXPECT_EQ(FloatSurvey::describe(groups[0]), "Void: nothing under it at (300, 4, 300)");

    EXPECT_EQ(groups[1].name, "High");
    EXPECT_NEAR(groups[1].delta, -6.1f, 1e-5f);
    EXPECT_EQ(FloatSurvey::describe(groups[1]), "High: 6.1 m over the ground at (60, 6, 0)");

    const FloatSurvey::FloatingGroup& row = groups[2];
    EXPECT_EQ(row.name, "Fence and 4 more");
    ASSERT_EQ(row.parts.size(), 5u);
    EXPECT_EQ(row.parts[0].entity, fence);
    EXPECT_EQ(row.parts[0].instance, 0);
    // The raised member is not in the bottom layer; the others all move by -2.1 (the mesh's rest offset).
    EXPECT_NEAR(row.delta, -2.1f, 1e-5f);
    EXPECT_EQ(row.targetSurface, 0.0f);
    EXPECT_EQ(row.kind, FloatSurvey::SurfaceKind::Ground);
    EXPECT_NEAR(row.footprintMax.x, 4.58f, 1e-5f);
}

TEST_F(Survey, TheLeastDownwardMoveOfTheBottomLayerWins) {
    // Two touching floaters without rest statistics; the lower one touches down first.
    crates("Pair", {{0, 2.0f, 0}, {1.02f, 2.2f, 0}});
    std::vector<FloatSurvey::FloatingGroup> groups = FloatSurvey::run(scene);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_NEAR(groups[0].delta, -2.05f, 1e-5f);
    EXPECT_EQ(groups[0].name, "Pair and 1 more");
}

} // namespace

namespace {

TEST_F(Survey, SettlingMovesMembersByDeltaAndLevelsTheGround) {
    entt::entity turned = crates("Turned", {{0, 1, 0}});
    auto& transform = scene.registry.get<TransformComponent>(turned);
    transform.position = {0, 3, 0};
    transform.rotation = {90, 0, 0};
    transform.scale = glm::vec3(2.0f);
    entt::entity flat = crates("Flat", {{0, 0, 0}});
    scene.registry.get<TransformComponent>(flat).scale = {1, 0, 1}; // no inverse: stays
    entt::entity whole = scene.createEntity("Whole");
    entt::entity gone = scene.createEntity("Gone");
    scene.destroyEntity(gone);

    FloatSurvey::FloatingGroup group;
    group.parts = {{turned, 0}, {flat, 0}, {whole, -1}, {gone, -1}, {turned, 5}};
    group.surface = 0.0f;
    group.targetSurface = 0.5f;
    group.kind = FloatSurvey::SurfaceKind::Water;
    group.delta = -1.5f;
    group.footprintMin = {-1, -1};
    group.footprintMax = {1, 1};
    group.name = "Turned and 3 more";
    const glm::vec3 before = glm::vec3(transform.matrix() *
                                       glm::vec4(scene.registry.get<InstancedMeshComponent>(turned).instances[0].position, 1));
    Log::clear();
    EXPECT_EQ(FloatSurvey::settle(scene, group, true, 1.0f), -1.5f);
    const auto& moved = scene.registry.get<InstancedMeshComponent>(turned);
    const glm::vec3 after = glm::vec3(transform.matrix() * glm::vec4(moved.instances[0].position, 1));
    EXPECT_NEAR(after.x - before.x, 0.0f, 1e-5f);
    EXPECT_NEAR(after.y - before.y, -1.5f, 1e-5f);
    EXPECT_NEAR(after.z - before.z, 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(moved.instances[0].position - glm::vec3(0, 1, 0)), 0.75f, 1e-5f); // half: scale 2
    EXPECT_EQ(moved.revision, 1);
    EXPECT_EQ(scene.registry.get<InstancedMeshComponent>(flat).instances[0].position, glm::vec3(0.0f));
    EXPECT_EQ(scene.registry.get<TransformComponent>(whole).position.y, -1.5f);
    EXPECT_EQ(Log::count(), 0u); // over water: the ground is not levelled

    // Over the ground the landscape under the footprint comes to the target surface.
    group.kind = FloatSurvey::SurfaceKind::Ground;
    EXPECT_EQ(FloatSurvey::settle(scene, group, true, 1.0f), -1.5f);
    EXPECT_EQ(TestSupport::countLogged("Levelled the ground under Turned and 3 more: 21 points of the landscape"), 1); // 3 x 3 inside, 12 blended
    EXPECT_EQ(FloatSurvey::surfaceAt(scene, 1.0f, -1.0f, false), 0.5f);
    group.surface = FloatSurvey::kNoSurface;
    EXPECT_EQ(FloatSurvey::settle(scene, group, true, 1.0f), 0.0f);
    EXPECT_EQ(scene.registry.get<TransformComponent>(whole).position.y, -3.0f);

    FloatSurvey::FloatingGroup large;
    large.footprintMin = {0, 0};
    struct Case {
        std::size_t members;
        glm::vec2 size;
        bool isLarge;
    };
    for (const Case& c : {Case{3, {10, 10}, false}, Case{10, {4, 2}, false}, Case{4, {3, 3}, true}}) {
        large.parts.assign(c.members, FloatSurvey::InstanceRef{});
        large.footprintMax = c.size;
        EXPECT_EQ(FloatSurvey::isLargeGroup(large), c.isLarge) << c.members;
    }
}

} // namespace
