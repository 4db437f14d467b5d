#include "scene/Scene.h"
#include "render/lighting/BuiltLighting.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

std::uint64_t uidOf(Scene& scene, entt::entity entity) {
    return scene.registry.get<IdComponent>(entity).uid;
}

TEST(Scene, UidsAreHandedOutAndRaisedByGivenOnes) {
    Scene scene;
    EXPECT_EQ(uidOf(scene, scene.createEntity("a")), 1u);
    EXPECT_EQ(uidOf(scene, scene.createEntity("b", 0)), 2u);
    EXPECT_EQ(uidOf(scene, scene.createEntity("c", 10)), 10u);
    EXPECT_EQ(uidOf(scene, scene.createEntity("d")), 11u);
    EXPECT_EQ(uidOf(scene, scene.createEntity("e", 5)), 5u);
    EXPECT_EQ(scene.nextUid, 12u);
    // The largest uid does not wrap the counter around.
    scene.createEntity("f", UINT64_MAX);
    EXPECT_EQ(scene.nextUid, 12u);
}

TEST(Scene, NewActorHasBasicComponents) {
    Scene scene;
    const entt::entity actor = scene.createEntity("Cube");
    EXPECT_EQ(scene.registry.get<NameComponent>(actor).name, "Cube");
    const TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
    EXPECT_EQ(transform.position, glm::vec3(0.0f));
    EXPECT_EQ(transform.rotation, glm::vec3(0.0f));
    EXPECT_EQ(transform.scale, glm::vec3(1.0f));
}

TEST(Scene, FindByUidFollowsCreationDestructionAndPatches) {
    Scene scene;
    const entt::entity a = scene.createEntity("a", 7);
    EXPECT_EQ(scene.findByUid(7), a);
    EXPECT_EQ(scene.findByUid(99), entt::null);

    // Patched through the registry: the index follows, the old uid's entry goes.
    scene.registry.patch<IdComponent>(a, [](IdComponent& id) { id.uid = 8; });
    EXPECT_EQ(scene.findByUid(8), a);
    EXPECT_EQ(scene.findByUid(7), entt::null);

    // Written in place: neither the old nor the new uid is found.
    scene.registry.get<IdComponent>(a).uid = 9;
    EXPECT_EQ(scene.findByUid(8), entt::null);
    EXPECT_EQ(scene.findByUid(9), entt::null);

    const entt::entity b = scene.createEntity("b", 20);
    EXPECT_EQ(scene.findByUid(20), b);
    scene.destroyEntity(b);
    EXPECT_EQ(scene.findByUid(20), entt::null);
    const entt::entity c = scene.createEntity("c");
    EXPECT_FALSE(scene.registry.valid(b)); // the slot is reused with a new version
    EXPECT_EQ(entt::to_entity(c), entt::to_entity(b));
    EXPECT_EQ(scene.findByUid(uidOf(scene, c)), c);

    // Clearing drops the index; the actors made after it are found, those before are not, and the index follows
    // again once it is rebuilt.
    const std::uint64_t cleared = uidOf(scene, c);
    scene.clear();
    EXPECT_EQ(scene.findByUid(cleared), entt::null);
    const entt::entity d = scene.createEntity("d", 7);
    EXPECT_EQ(scene.findByUid(7), d);
    const entt::entity e = scene.createEntity("e", 30);
    EXPECT_EQ(scene.findByUid(30), e);
    scene.destroyEntity(d);
    EXPECT_EQ(scene.findByUid(7), entt::null);
}

TEST(Scene, DuplicateUids) {
    Scene before;
    const entt::entity first = before.createEntity("first", 5);
    before.createEntity("second", 5);
    EXPECT_EQ(before.findByUid(5), first); // index built after both: the earlier one

    Scene after;
    after.findByUid(1); // builds the index
    after.createEntity("first", 5);
    const entt::entity second = after.createEntity("second", 5);
    EXPECT_EQ(after.findByUid(5), second);
    after.destroyEntity(second);
    EXPECT_EQ(after.findByUid(5), entt::null);
}

TEST(Scene, DestroyIgnoresDeadHandles) {
    Scene scene;
    const entt::entity actor = scene.createEntity("a");
    scene.destroyEntity(entt::null);
    scene.destroyEntity(actor);
    scene.destroyEntity(actor);
    EXPECT_EQ(scene.registry.alive(), 0u);
}

TEST(Scene, ClearResetsLevelStateAndKeepsNameAndPath) {
    Scene scene;
    scene.name = "Island";
    scene.levelPath = "levels/island.klevel";
    scene.demoVersion = 3;
    scene.nightOverride = 0.5f;
    scene.partition.enabled = true;
    scene.builtLighting = std::make_shared<Lighting::BuiltData>();
    scene.createEntity("a", 40);
    scene.findByUid(40);
    scene.clear();
    EXPECT_EQ(scene.registry.alive(), 0u);
    EXPECT_EQ(scene.findByUid(40), entt::null);
    EXPECT_EQ(scene.name, "Island");
    EXPECT_EQ(scene.levelPath, "levels/island.klevel");
    EXPECT_EQ(scene.demoVersion, 0);
    EXPECT_EQ(scene.nextUid, 1u);
    EXPECT_EQ(scene.nightOverride, -1.0f);
    EXPECT_FALSE(scene.partition.enabled);
    EXPECT_EQ(scene.builtLighting, nullptr);
    const entt::entity next = scene.createEntity("b");
    EXPECT_EQ(uidOf(scene, next), 1u);
    EXPECT_EQ(scene.findByUid(1), next); // the index stays connected after a clear
}

TEST(Scene, FindByNameReturnsLatest) {
    Scene scene;
    scene.createEntity("Lamp");
    const entt::entity later = scene.createEntity("Lamp");
    scene.createEntity("lamp");
    EXPECT_EQ(scene.findByName("Lamp"), later);
    EXPECT_EQ(scene.findByName("Lam"), entt::null);
    EXPECT_EQ(Scene().findByName("Lamp"), entt::null);
}

TEST(Scene, TransformMatrix) {
    struct Case {
        glm::vec3 position, rotation, scale, input, expected;
        float w;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {1, 0, 0}, {0, 0, -1}, 0}, // yaw turns +X to -Z
        {{0, 0, 0}, {90, 0, 0}, {1, 1, 1}, {0, 1, 0}, {0, 0, 1}, 0}, // pitch turns +Y to +Z
        {{0, 0, 0}, {0, 0, 90}, {1, 1, 1}, {1, 0, 0}, {0, 1, 0}, 0}, // roll turns +X to +Y
        {{0, 0, 0}, {0, 0, 0}, {2, 1, 1}, {1, 0, 0}, {2, 0, 0}, 0},
        {{1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {0, 0, 0}, {1, 2, 3}, 1},
        // pitch first, roll last: +Y pitched to +Z, then yawed to +X
        {{0, 0, 0}, {90, 90, 0}, {1, 1, 1}, {0, 1, 0}, {1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        TransformComponent transform{c.position, c.rotation, c.scale};
        const glm::vec4 result = transform.matrix() * glm::vec4(c.input, c.w);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(result[i], c.expected[i], 1e-5f) << i;
        }
    }
}

} // namespace
