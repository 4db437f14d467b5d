// Contact reports: touch starts and ends once per pair, impacts at the
// threshold, and one-way platforms.

#include "PhysicsScene.h"

using namespace PhysicsScene;

TEST(ImpactListener, TouchStartsOncePerPairAndEndsWithTheRemovedBodyZeroed) {
    Physics world;
    BodyDesc groundDesc;
    groundDesc.userData = kReportTouches | 1;
    world.addBox(glm::vec3(10.0f, 1.0f, 10.0f), glm::vec3(0.0f, -1.0f, 0.0f), kIdentity, groundDesc);
    BodyDesc boxDesc = dynamicDesc();
    boxDesc.userData = kReportTouches | 2;
    const std::int32_t box = world.addBox(glm::vec3(0.5f), glm::vec3(0.0f, 0.6f, 0.0f), kIdentity, boxDesc);
    run(world, 60); // rests on four corners
    std::vector<TouchEvent> events = world.takeTouchEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].began, 1);
    EXPECT_EQ(events[0].userData1 ^ events[0].userData2, (kReportTouches | 1) ^ (kReportTouches | 2));
    EXPECT_NEAR(std::abs(events[0].normal.y), 1.0f, 1e-3f);
    world.removeBody(std::uint32_t(box));
    world.step(kStep);
    events = world.takeTouchEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].began, 0);
    EXPECT_EQ(events[0].userData1 | events[0].userData2, kReportTouches | 1);
    EXPECT_TRUE(events[0].userData1 == 0 || events[0].userData2 == 0);
    EXPECT_TRUE(world.takeTouchEvents().empty());
}

TEST(ImpactListener, ImpactsAreQueuedFromTheThresholdUp) {
    for (const float speed : {2.0f, 1.9f}) {
        Physics world;
        world.setGravity(glm::vec3(0.0f));
        world.setImpactThreshold(2.0f);
        world.addBox(glm::vec3(10.0f, 1.0f, 10.0f), glm::vec3(0.0f, -1.0f, 0.0f), kIdentity, staticDesc());
        BodyDesc desc = dynamicDesc();
        desc.userData = kReportImpacts | 7;
        desc.linearDamping = 0;
        const std::int32_t ball = world.addSphere(0.5f, glm::vec3(0.0f, 0.6f, 0.0f), kIdentity, desc);
        world.setLinearVelocity(std::uint32_t(ball), glm::vec3(0.0f, -speed, 0.0f));
        run(world, 10);
        const std::vector<Impact> impacts = world.takeImpacts();
        ASSERT_EQ(impacts.size(), speed >= 2.0f ? 1u : 0u) << speed;
        if (!impacts.empty()) {
            EXPECT_NEAR(impacts[0].speed, 2.0f, 1e-5f);
            EXPECT_NEAR(impacts[0].point.y, 0.0f, 0.05f);
            EXPECT_TRUE(impacts[0].userData1 == (kReportImpacts | 7) || impacts[0].userData2 == (kReportImpacts | 7));
        }
    }
    Physics world;
    world.setImpactThreshold(-5.0f);
    EXPECT_TRUE(world.takeImpacts().empty());
}

TEST(ImpactListener, OneWayPlatformStopsOnlyWhatLandsOnItsTop) {
    Physics world;
    BodyDesc platformDesc;
    platformDesc.oneWay = true;
    world.addBox(glm::vec3(2.0f, 0.1f, 2.0f), glm::vec3(0.0f, 2.0f, 0.0f), kIdentity, platformDesc);
    // Dropped from above: lands.
    const std::int32_t dropped = world.addSphere(0.25f, glm::vec3(-1.0f, 3.0f, 0.0f), kIdentity, dynamicDesc());
    // Thrown up from below: passes through, then lands on the top.
    const std::int32_t thrown = world.addSphere(0.25f, glm::vec3(1.0f, 1.0f, 0.0f), kIdentity, dynamicDesc());
    world.setLinearVelocity(std::uint32_t(thrown), glm::vec3(0.0f, 8.0f, 0.0f));
    run(world, 180);
    EXPECT_NEAR(positionOf(world, dropped).y, 2.35f, 0.03f);
    EXPECT_NEAR(positionOf(world, thrown).y, 2.35f, 0.03f);

    // A platform tilted 60 degrees: its up axis is too far from the contact normal, so a box falls through.
    Physics tilted;
    tilted.addBox(glm::vec3(2.0f, 0.1f, 2.0f), glm::vec3(0.0f, 2.0f, 0.0f),
                  glm::angleAxis(glm::radians(60.0f), glm::vec3(0, 0, 1)), platformDesc);
    tilted.addBox(glm::vec3(20.0f, 0.5f, 20.0f), glm::vec3(0.0f, -0.5f, 0.0f), kIdentity, staticDesc());
    const std::int32_t box = tilted.addBox(glm::vec3(0.2f), glm::vec3(0.0f, 3.0f, 0.0f), kIdentity, dynamicDesc());
    run(tilted, 90);
    EXPECT_LT(positionOf(tilted, box).y, 0.5f);
}
