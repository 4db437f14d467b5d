// Queries: rays, sphere casts, clearance and overlap tests, drop spots.

#include "PhysicsScene.h"

using namespace PhysicsScene;

namespace {} // namespace

TEST(PhysicsQueries, RaysHitWhereTheSurfaceIs) {
    Physics world;
    BodyDesc desc;
    desc.userData = 42;
    desc.layer = 2;
    const glm::quat tilt = glm::angleAxis(glm::radians(20.0f), glm::vec3(1, 0, 0));
    const std::int32_t slab = world.addBox(glm::vec3(5.0f, 0.5f, 5.0f), glm::vec3(0.0f), tilt, desc);
    RayHit hit;
    ASSERT_TRUE(world.rayCast(glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(0.0f, -2.0f, 0.0f), 20.0f, hit));
    const float expectedHeight = 0.5f / std::cos(glm::radians(20.0f));
    EXPECT_NEAR(hit.point.y, expectedHeight, 1e-3f);
    EXPECT_NEAR(hit.distance, 10.0f - expectedHeight, 1e-3f);
    EXPECT_LT(angleBetween(hit.normal, tilt * glm::vec3(0, 1, 0)), 0.5f);
    EXPECT_EQ(hit.userData, 42u);

    RayHit untouched;
    untouched.distance = -7;
    EXPECT_FALSE(world.rayCastLayers(glm::vec3(0, 10, 0), glm::vec3(0, -1, 0), 20, untouched, 0x00));
    EXPECT_FALSE(world.rayCastLayers(glm::vec3(0, 10, 0), glm::vec3(0, -1, 0), 20, untouched, 0xFB));
    EXPECT_EQ(untouched.distance, -7);
    EXPECT_TRUE(world.rayCastLayers(glm::vec3(0, 10, 0), glm::vec3(0, -1, 0), 20, hit, 0x04));
    EXPECT_FALSE(world.rayCastIgnoring(glm::vec3(0, 10, 0), glm::vec3(0, -1, 0), 20, untouched, slab));
    EXPECT_TRUE(world.rayCastIgnoring(glm::vec3(0, 10, 0), glm::vec3(0, -1, 0), 20, hit, -1));
    EXPECT_FALSE(world.rayCast(glm::vec3(0, 10, 0), glm::vec3(0, -1, 0), 5, untouched));

    // A ray that starts inside a convex body hits it at once.
    ASSERT_TRUE(world.rayCast(glm::vec3(0.0f, 0.1f, 0.0f), glm::vec3(0, -1, 0), 20, hit));
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.point, glm::vec3(0.0f, 0.1f, 0.0f));
}

TEST(PhysicsQueries, RaysMeetMeshFrontFacesOnly) {
    Physics world;
    const std::vector<glm::vec3> quad = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
    ASSERT_GE(world.addTriangleMesh(quad, {0, 2, 1, 0, 3, 2}, glm::vec3(0.0f, 1.0f, 0.0f), staticDesc()), 0);
    RayHit hit;
    ASSERT_TRUE(world.rayCast(glm::vec3(1, 5, 1), glm::vec3(0, -1, 0), 10, hit));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
    EXPECT_LT(angleBetween(hit.normal, glm::vec3(0, 1, 0)), 0.5f);
    EXPECT_FALSE(world.rayCast(glm::vec3(1, -5, 1), glm::vec3(0, 1, 0), 10, hit));
}

TEST(PhysicsQueries, SphereCastsStopAtTheFirstSurface) {
    Physics world;
    BodyDesc desc;
    desc.userData = 9;
    world.addBox(glm::vec3(0.5f, 5.0f, 5.0f), glm::vec3(5.0f, 0.0f, 0.0f), kIdentity, desc);
    RayHit hit;
    ASSERT_TRUE(world.sphereCast(glm::vec3(0.0f), glm::vec3(2, 0, 0), 0.5f, 10.0f, hit, 0xFF));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.point.x, 4.5f, 1e-3f);
    EXPECT_LT(angleBetween(hit.normal, glm::vec3(-1, 0, 0)), 0.5f);
    EXPECT_EQ(hit.userData, 9u);
    RayHit untouched;
    untouched.distance = -3;
    EXPECT_FALSE(world.sphereCast(glm::vec3(0.0f), glm::vec3(0.0f), 0.5f, 10.0f, untouched, 0xFF));
    EXPECT_FALSE(world.sphereCast(glm::vec3(0.0f), glm::vec3(1, 0, 0), 0.5f, 0.0f, untouched, 0xFF));
    EXPECT_FALSE(world.sphereCast(glm::vec3(0.0f), glm::vec3(1, 0, 0), 0.5f, 10.0f, untouched, 0x00));
    EXPECT_EQ(untouched.distance, -3);

    EXPECT_NEAR(world.sphereCastFraction(glm::vec3(0.0f), glm::vec3(8, 0, 0), 0.5f, -1), 0.5f, 1e-3f);
    EXPECT_EQ(world.sphereCastFraction(glm::vec3(0.0f), glm::vec3(0.0f), 0.5f, -1), 1.0f);
    EXPECT_EQ(world.sphereCastFraction(glm::vec3(0.0f), glm::vec3(0, 3, 0), 0.5f, -1), 1.0f);
    // Touching the wall: no way forward, free way back.
    EXPECT_EQ(world.sphereCastFraction(glm::vec3(4.0f, 0, 0), glm::vec3(1, 0, 0), 0.5f, -1), 0.0f);
    EXPECT_EQ(world.sphereCastFraction(glm::vec3(4.0f, 0, 0), glm::vec3(-1, 0, 0), 0.5f, -1), 1.0f);
}

TEST(PhysicsQueries, ClearanceAndOverlapTests) {
    Physics world;
    addGround(world);
    BodyDesc desc;
    desc.userData = 5;
    world.addBox(glm::vec3(0.5f), glm::vec3(3.0f, 0.5f, 0.0f), kIdentity, desc);
    EXPECT_TRUE(world.capsuleFree(glm::vec3(0.0f, 0.01f, 0.0f), 1.8f, 0.4f));
    EXPECT_FALSE(world.capsuleFree(glm::vec3(3.0f, 0.01f, 0.0f), 1.8f, 0.4f));
    EXPECT_FALSE(world.capsuleFree(glm::vec3(0.0f, -0.2f, 0.0f), 1.8f, 0.4f));

    std::vector<std::uint64_t> hits = {5};
    EXPECT_FALSE(world.overlapBox(glm::vec3(3.0f, 0.5f, 0.0f), glm::vec3(0.6f), kIdentity, &hits));
    EXPECT_EQ(hits.size(), 2u); // 5 was there already; the ground added 0
    EXPECT_TRUE(world.overlapBox(glm::vec3(0.0f, 3.0f, 0.0f), glm::vec3(0.0f), glm::quat(0, 0, 0, 0), nullptr));
}

TEST(PhysicsQueries, DropSpotsLandOnTheGroundOrFallBack) {
    Physics world;
    addGround(world);
    const glm::vec3 straight = world.findDropSpot(glm::vec3(0, 1, 0), glm::vec3(0, 1, 0), 0.35f, 200);
    EXPECT_NEAR(glm::length(straight - glm::vec3(0, 0, 0)), 0.0f, 1e-3f);
    const glm::vec3 toward = world.findDropSpot(glm::vec3(0, 1, 0), glm::vec3(2, 1, 0), 0.35f, 200);
    EXPECT_NEAR(glm::length(toward - glm::vec3(2, 0, 0)), 0.0f, 1e-3f);
    // A wall 0.3 m ahead: the spot goes another way, at least 0.5 m out.
    world.addBox(glm::vec3(0.1f, 3.0f, 0.5f), glm::vec3(0.4f, 1.0f, 0.0f), kIdentity, staticDesc());
    const glm::vec3 around = world.findDropSpot(glm::vec3(0, 1, 0), glm::vec3(2, 1, 0), 0.25f, 200);
    EXPECT_GT(glm::length(glm::vec2(around.x, around.z)), 0.5f);
    EXPECT_NEAR(around.y, 0.0f, 1e-3f);
    Physics empty;
    EXPECT_EQ(empty.findDropSpot(glm::vec3(1, 5, 1), glm::vec3(1, 5, 1), 0.35f, 200), glm::vec3(1.0f, 4.2f, 1.0f));
}
