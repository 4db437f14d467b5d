// Characters: slots, the walking and plain updates on stairs, ramps and steep
// slopes, jumping, pushing, layers.

#include "PhysicsScene.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

using namespace PhysicsScene;

namespace {

constexpr float kRadius = 0.3f;

/// Steps of `rise` metres, 1 m deep each, climbing along +x from x = 1; the top one runs on to x = 12.
void addStairs(Physics& world, float rise, int count) {
    for (int i = 0; i < count; ++i) {
        const float top = rise * float(i + 1);
        const float from = 1.0f + float(i);
        world.addBox(glm::vec3((12.0f - from) / 2, top / 2, 3.0f), glm::vec3((12.0f + from) / 2, top / 2, 0.0f),
                     kIdentity, staticDesc());
    }
}

/// A slope rising along +x at `degrees`, starting at x = 1 on the ground.
std::int32_t addRamp(Physics& world, float degrees) {
    const float a = glm::radians(degrees);
    const glm::quat tilt = glm::angleAxis(a, glm::vec3(0, 0, 1));
    const float half = 6.0f;
    // The box's top face passes through (1, 0, 0) and rises at the angle.
    const glm::vec3 alongTop(std::cos(a), std::sin(a), 0.0f);
    const glm::vec3 normal(-std::sin(a), std::cos(a), 0.0f);
    const glm::vec3 centre = glm::vec3(1, 0, 0) + alongTop * half - normal * 0.5f;
    return world.addBox(glm::vec3(half, 0.5f, 3.0f), centre, tilt, staticDesc());
}

/// Walks along +x with the walking update; the highest feet height reached.
float walk(Physics& world, int c, float speed, int steps) {
    float highest = world.characterPosition(c).y;
    for (int i = 0; i < steps; ++i) {
        world.moveCharacter(c, glm::vec3(speed, 0, 0), false, 0.0f, kStep);
        highest = std::max(highest, world.characterPosition(c).y);
    }
    return highest;
}

void settle(Physics& world, int c) {
    for (int i = 0; i < 10; ++i) {
        world.moveCharacter(c, glm::vec3(0), false, 0.0f, kStep);
    }
}

} // namespace

TEST(Characters, SlotsAreReusedLastFreedFirst) {
    Physics world;
    EXPECT_EQ(world.addCharacter(glm::vec3(0), 1.8f, 0.3f, 1, 0xFF), 0);
    EXPECT_EQ(world.addCharacter(glm::vec3(2, 0, 0), 1.8f, 0.3f, 1, 0xFF), 1);
    EXPECT_EQ(world.addCharacter(glm::vec3(4, 0, 0), 1.8f, 0.3f, 1, 0xFF), 2);
    world.removeCharacter(1);
    world.removeCharacter(0);
    world.removeCharacter(0); // already gone: nothing
    EXPECT_EQ(world.characterCount(), 1);
    EXPECT_EQ(world.addCharacter(glm::vec3(0), 1.8f, 0.3f, 1, 0xFF), 0);
    EXPECT_EQ(world.addCharacter(glm::vec3(0), 1.8f, 0.3f, 1, 0xFF), 1);
    EXPECT_EQ(world.characterCount(), 3);

    // Bad indices answer the defaults.
    for (int bad : {-1, 3, 1000}) {
        EXPECT_EQ(world.characterPosition(bad), glm::vec3(0));
        EXPECT_EQ(world.characterGroundNormal(bad), glm::vec3(0, 1, 0));
        EXPECT_EQ(world.characterGroundBody(bad), -1);
        EXPECT_FALSE(world.characterSupported(bad));
        EXPECT_EQ(world.moveCharacterWithVelocity(bad, glm::vec3(1, 2, 3), kStep, true), glm::vec3(1, 2, 3));
        EXPECT_EQ(world.characterStepUp(bad), 0.0f);
    }

    // Gravity scales may reach past the slots.
    EXPECT_EQ(world.characterGravityScale(7), 1.0f);
    world.setCharacterGravityScale(7, 0.5f);
    EXPECT_EQ(world.characterGravityScale(7), 0.5f);
    EXPECT_EQ(world.characterGravityScale(5), 1.0f);
    world.setCharacterGravityScale(-1, 0.5f);
    EXPECT_EQ(world.characterGravityScale(-1), 1.0f);
}

TEST(Characters, CapsuleSpansFromTheFeet) {
    // (height, radius, top of the capsule above the feet)
    const struct { float height, radius, top; } cases[] = {{1.8f, 0.3f, 1.8f}, {0.5f, 0.3f, 0.7f}, {1.8f, -5.0f, 1.8f}};
    for (const auto& k : cases) {
        Physics world;
        world.addBox(glm::vec3(0.5f), glm::vec3(0, 10, 0), kIdentity, staticDesc()); // bottom face at y = 9.5
        const int c = world.addCharacter(glm::vec3(0, 9.5f - k.top - 0.1f, 0), k.height, k.radius, 0, 0xFF);
        world.setCharacterGravityScale(c, 0.0f);
        // Rising 0.3 m is stopped by the box, padding short of it.
        world.moveCharacterWithVelocity(c, glm::vec3(0, 18, 0), kStep, false);
        EXPECT_NEAR(world.characterPosition(c).y, 9.5f - k.top - 0.02f, 0.01f) << k.height << " " << k.radius;
    }
}

TEST(Characters, JumpOnlyFromTheGround) {
    Physics world;
    addGround(world);
    const int c = world.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, kRadius, 1, 0xFF);
    settle(world, c);
    ASSERT_TRUE(world.characterOnGround(c));
    world.moveCharacter(c, glm::vec3(0), true, 4.8f, kStep);
    const float expected = 0.0f + 4.8f + (-9.81f * kStep);
    EXPECT_EQ(world.characterVelocity(c).y, expected);
    const float before = world.characterVelocity(c).y;
    world.moveCharacter(c, glm::vec3(0), true, 4.8f, kStep); // in the air: the flag is ignored
    EXPECT_FLOAT_EQ(world.characterVelocity(c).y, before - 9.81f * kStep);
}

TEST(Characters, StairsWithTheWalkingAndPlainUpdates) {
    {
        Physics world;
        addGround(world);
        addStairs(world, 0.3f, 3);
        const int c = world.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, kRadius, 1, 0xFF);
        settle(world, c);
        walk(world, c, 3.0f, 90);
        EXPECT_GT(world.characterPosition(c).y, 0.85f) << "0.3 m steps are climbed";
    }
    {
        Physics world;
        addGround(world);
        addStairs(world, 0.4f, 1);
        const int c = world.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, kRadius, 1, 0xFF);
        settle(world, c);
        EXPECT_LT(walk(world, c, 3.0f, 60), 0.1f) << "a 0.4 m step stops the walking update";
        float step = 0.0f;
        for (int i = 0; i < 60; ++i) {
            world.moveCharacterWithVelocity(c, glm::vec3(3, -1, 0), kStep, true);
            step = std::max(step, world.characterStepUp(c));
        }
        EXPECT_GT(world.characterPosition(c).y, 0.38f) << "the plain update climbs it";
        EXPECT_NEAR(step, 0.4f, 0.02f);
    }
    {
        Physics world;
        addGround(world);
        addStairs(world, 0.3f, 1);
        const int c = world.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, kRadius, 1, 0xFF);
        settle(world, c);
        float step = 0.0f;
        for (int i = 0; i < 60; ++i) {
            world.moveCharacterWithVelocity(c, glm::vec3(3, -1, 0), kStep, true);
            step = std::max(step, world.characterStepUp(c));
        }
        EXPECT_NEAR(step, 0.3f, 0.02f);
    }
}

TEST(Characters, WalkingDownStairsKeepsTheGround) {
    Physics world;
    addGround(world);
    addStairs(world, 0.3f, 4);
    const int c = world.addCharacter(glm::vec3(4.5f, 1.22f, 0), 1.8f, kRadius, 1, 0xFF);
    settle(world, c);
    ASSERT_TRUE(world.characterOnGround(c));
    for (int i = 0; i < 120; ++i) {
        world.moveCharacter(c, glm::vec3(-3, 0, 0), false, 0.0f, kStep);
        ASSERT_TRUE(world.characterSupported(c)) << "step " << i << " at " << world.characterPosition(c).x;
    }
    EXPECT_LT(world.characterPosition(c).y, 0.05f);
}

TEST(Characters, RampsUpToTheSlopeLimit) {
    for (float degrees : {30.0f, 45.0f}) {
        Physics world;
        addGround(world);
        addRamp(world, degrees);
        const int c = world.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, kRadius, 1, 0xFF);
        settle(world, c);
        float step = 0.0f;
        for (int i = 0; i < 120; ++i) {
            world.moveCharacterWithVelocity(c, glm::vec3(2, -1, 0), kStep, true);
            step = std::max(step, world.characterStepUp(c));
        }
        EXPECT_EQ(step, 0.0f) << degrees << ": a ramp's rise is no step";
        const float x = world.characterPosition(c).x;
        EXPECT_GT(world.characterPosition(c).y, (x - 1.2f) * std::tan(glm::radians(degrees))) << degrees << " " << x;
        EXPECT_GT(world.characterPosition(c).y, 0.5f) << degrees;
    }
    // 50 degrees: pushed uphill, the character slides back; it stands on steep ground.
    Physics world;
    const std::int32_t ramp = addRamp(world, 50.0f);
    const glm::vec3 start(3.0f, 2.0f * std::tan(glm::radians(50.0f)) + 0.1f, 0.0f);
    const int c = world.addCharacter(start, 1.8f, kRadius, 1, 0xFF);
    bool steep = false;
    float highest = -1e9f;
    for (int i = 0; i < 120; ++i) {
        world.moveCharacter(c, glm::vec3(3.4f, 0, 0), false, 0.0f, kStep);
        highest = std::max(highest, world.characterPosition(c).y);
        if (world.characterGroundState(c) == Physics::GroundState::OnSteepGround) {
            steep = true;
            EXPECT_EQ(world.characterGroundBody(c), ramp);
        }
    }
    EXPECT_TRUE(steep);
    EXPECT_LT(highest, start.y + 0.05f);
}

TEST(Characters, PushesAtMostItsStrength) {
    Physics world;
    addGround(world, 0.0f);
    const std::int32_t crate = world.addBox(glm::vec3(0.5f), glm::vec3(1.0f, 0.5f, 0), kIdentity, dynamicDesc(1000));
    for (int i = 0; i < 30; ++i) {
        world.step(kStep);
    }
    const int c = world.addCharacter(glm::vec3(0.15f, 0.02f, 0), 1.8f, kRadius, 1, 0xFF);
    settle(world, c);
    float pushed = 0.0f;
    for (int i = 0; i < 30; ++i) {
        const float before = world.linearVelocity(std::uint32_t(crate)).x;
        world.moveCharacter(c, glm::vec3(5, 0, 0), false, 0.0f, kStep);
        const float after = world.linearVelocity(std::uint32_t(crate)).x;
        const float force = 1000.0f * (after - before) / kStep;
        EXPECT_LE(force, 250.0f * 1.001f);
        pushed = std::max(pushed, force);
        world.step(kStep);
    }
    EXPECT_GT(pushed, 100.0f) << "the crate is pushed";
}

TEST(Characters, MasksDecideWhoMeets) {
    // (mask of the first, mask of the second, whether they block each other)
    const struct {
        std::uint8_t maskA, maskB;
        bool meet;
    } cases[] = {{0xFF, 0xFF, true}, {0xFF, 0x01, false}, {0x05, 0x03, true}, {0x01, 0xFF, false}};
    for (const auto& k : cases) {
        Physics world;
        addGround(world);
        const int a = world.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, kRadius, 1, k.maskA);
        const int b = world.addCharacter(glm::vec3(2, 0.02f, 0), 1.8f, kRadius, 2, k.maskB);
        settle(world, b);
        for (int i = 0; i < 60; ++i) {
            world.moveCharacter(a, glm::vec3(3, 0, 0), false, 0.0f, kStep);
        }
        const float x = world.characterPosition(a).x;
        if (k.meet) {
            EXPECT_LT(x, 1.45f) << int(k.maskA) << " " << int(k.maskB);
        } else {
            EXPECT_GT(x, 2.5f) << int(k.maskA) << " " << int(k.maskB);
        }
    }
    // A body whose layer the mask leaves out is passed through.
    Physics world;
    addGround(world);
    BodyDesc wall;
    wall.layer = 3;
    world.addBox(glm::vec3(0.1f, 2, 2), glm::vec3(1, 2, 0), kIdentity, wall);
    const int c = world.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, kRadius, 1, 0xFF & ~(1u << 3));
    for (int i = 0; i < 60; ++i) {
        world.moveCharacter(c, glm::vec3(3, 0, 0), false, 0.0f, kStep);
    }
    EXPECT_GT(world.characterPosition(c).x, 2.0f);
}

TEST(Characters, StandsOnAMovingPlatform) {
    Physics world;
    BodyDesc desc;
    desc.kinematic = true;
    const std::int32_t platform = world.addBox(glm::vec3(3, 0.5f, 3), glm::vec3(0, -0.5f, 0), kIdentity, desc);
    world.setLinearVelocity(std::uint32_t(platform), glm::vec3(1, 0, 0));
    const int c = world.addCharacter(glm::vec3(0, 0.02f, 0), 1.8f, kRadius, 1, 0xFF);
    settle(world, c);
    const float x0 = world.characterPosition(c).x;
    for (int i = 0; i < 60; ++i) {
        world.moveCharacter(c, glm::vec3(0), false, 0.0f, kStep);
        world.step(kStep);
    }
    EXPECT_NEAR(world.characterPosition(c).x - x0, 1.0f, 0.1f);
    EXPECT_EQ(world.characterGroundBody(c), platform);
}

TEST(Characters, StateRefreshAndTeleport) {
    Physics world;
    addGround(world);
    const int c = world.addCharacter(glm::vec3(0, 5, 0), 1.8f, kRadius, 1, 0xFF);
    world.teleportCharacter(c, glm::vec3(0, 0.02f, 0));
    EXPECT_FALSE(world.characterSupported(c)) << "a teleport keeps the old ground state";
    world.setCharacterState(c, glm::vec3(0, 0.02f, 0), glm::vec3(1, 0, 0));
    EXPECT_TRUE(world.characterOnGround(c));
    EXPECT_EQ(world.characterVelocity(c), glm::vec3(1, 0, 0));
    // Touching only a wall sideways: supported, but no ground body.
    world.addBox(glm::vec3(0.5f, 3, 3), glm::vec3(10.5f, 3, 0), kIdentity, staticDesc());
    world.setCharacterState(c, glm::vec3(10.0f - kRadius - 0.02f, 3, 0), glm::vec3(0));
    EXPECT_EQ(world.characterGroundState(c), Physics::GroundState::NotSupported);
    EXPECT_TRUE(world.characterSupported(c));
    EXPECT_EQ(world.characterGroundBody(c), -1);
    world.clear();
    EXPECT_EQ(world.characterCount(), 0);
}
