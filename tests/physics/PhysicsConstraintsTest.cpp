// Constraints: pendulum period, measured forces and breaking, limits,
// distance joints, and the bookkeeping of indices.

#include "PhysicsScene.h"

#include <cmath>

using namespace PhysicsScene;

namespace {

BodyDesc undamped(float mass) {
    BodyDesc desc = dynamicDesc(mass);
    desc.linearDamping = 0;
    desc.angularDamping = 0;
    return desc;
}

/// Signed angle of a rotation about +Z.
float angleAboutZ(const glm::quat& q) {
    return glm::degrees(2.0f * std::atan2(q.z, q.w));
}

} // namespace

TEST(PhysicsConstraints, HingedPendulumKeepsThePhysicalPendulumPeriod) {
    Physics world;
    const float r = 0.1f;
    const float d = 1.0f;
    const float start = glm::radians(5.0f);
    const std::int32_t bob =
        world.addSphere(r, glm::vec3(d * std::sin(start), -d * std::cos(start), 0.0f), kIdentity, undamped(2.0f));
    ConstraintDesc hinge;
    hinge.kind = std::uint8_t(ConstraintKind::Hinge);
    hinge.bodyA = bob;
    hinge.axis = glm::vec3(0, 0, 1);
    ASSERT_EQ(world.addConstraint(hinge), 0);
    const float inertia = 0.4f * r * r + d * d; // per kg, about the pivot
    const float period = 2 * 3.14159265f * std::sqrt(inertia / (9.81f * d));
    std::vector<float> crossings; // x goes from negative to positive
    float previous = positionOf(world, bob).x;
    for (int i = 1; i <= 300; ++i) {
        world.step(kStep);
        const float x = positionOf(world, bob).x;
        if (previous < 0 && x >= 0) {
            crossings.push_back((float(i) - x / (x - previous)) * kStep);
        }
        previous = x;
    }
    ASSERT_GE(crossings.size(), 2u);
    EXPECT_NEAR(crossings[1] - crossings[0], period, period * 0.02f);
}

TEST(PhysicsConstraints, PointJointCarriesTheWeightAndBreaksWhenOverloaded) {
    struct Case {
        float breakForce;
        bool breaks;
    };
    for (const Case c : {Case{0.0f, false}, Case{1500.0f, false}, Case{800.0f, true}}) {
        Physics world;
        const std::int32_t box =
            world.addBox(glm::vec3(0.25f), glm::vec3(0.0f, -0.25f, 0.0f), kIdentity, dynamicDesc(100.0f));
        ConstraintDesc point;
        point.kind = std::uint8_t(ConstraintKind::Point);
        point.bodyA = box;
        point.breakForce = c.breakForce;
        const int joint = world.addConstraint(point);
        ASSERT_EQ(joint, 0);
        run(world, 30);
        EXPECT_EQ(world.constraintBroken(joint), c.breaks) << c.breakForce;
        if (!c.breaks) {
            EXPECT_NEAR(world.constraintForce(joint), 981.0f, 981.0f * 0.05f);
            // A paused step solves nothing: the force stays and nothing breaks.
            const float before = world.constraintForce(joint);
            world.step(0.0f);
            EXPECT_EQ(world.constraintForce(joint), before);
            EXPECT_FALSE(world.constraintBroken(joint));
            EXPECT_NEAR(positionOf(world, box).y, -0.25f, 0.01f);
        } else {
            EXPECT_LT(positionOf(world, box).y, -1.0f);
            EXPECT_EQ(world.activeConstraintCount(), 0);
        }
    }
}

TEST(PhysicsConstraints, HingeAndSliderLimitsHold) {
    // A rod sideways from a hinge falls until a limit stops it; each way stops at its own limit.
    for (const float side : {1.0f, -1.0f}) {
        Physics world;
        const std::int32_t rod = world.addBox(glm::vec3(0.5f, 0.05f, 0.05f), glm::vec3(side * 0.5f, 0.0f, 0.0f),
                                              kIdentity, dynamicDesc(2.0f));
        ConstraintDesc hinge;
        hinge.kind = std::uint8_t(ConstraintKind::Hinge);
        hinge.bodyA = rod;
        hinge.axis = glm::vec3(0, 0, 1);
        hinge.limitMin = -30.0f;
        hinge.limitMax = 45.0f;
        ASSERT_GE(world.addConstraint(hinge), 0);
        run(world, 120);
        // The hinge angle is the world's turn against the rod: the rod turns within -45 .. 30 degrees.
        const float angle = angleAboutZ(rotationOf(world, rod));
        EXPECT_NEAR(angle, side > 0 ? -45.0f : 30.0f, 3.0f) << side;
    }
    Physics world;
    world.setGravity(glm::vec3(0.0f));
    const std::int32_t carriage = world.addBox(glm::vec3(0.2f), glm::vec3(0.0f), kIdentity, dynamicDesc(1.0f));
    ConstraintDesc slider;
    slider.kind = std::uint8_t(ConstraintKind::Slider);
    slider.bodyA = carriage;
    slider.axis = glm::vec3(1, 0, 0);
    slider.limitMin = 0.5f;
    slider.limitMax = 2.0f;
    ASSERT_GE(world.addConstraint(slider), 0);
    // The slider position is the world's against the carriage: the carriage stays within -2 .. 0.
    for (const float speed : {-0.6f, 0.6f}) {
        world.setLinearVelocity(std::uint32_t(carriage), glm::vec3(speed, 1.0f, 0.0f));
        float extreme = 0;
        for (int i = 0; i < 300; ++i) {
            world.step(kStep);
            const glm::vec3 p = positionOf(world, carriage);
            extreme = speed < 0 ? std::min(extreme, p.x) : std::max(extreme, p.x);
            ASSERT_NEAR(p.y, 0.0f, 0.01f);
        }
        EXPECT_NEAR(extreme, speed < 0 ? -2.0f : 0.0f, 0.01f) << speed;
    }
}

TEST(PhysicsConstraints, DistanceJointKeepsOrPullsToItsLength) {
    for (const float rest : {-1.0f, 2.0f}) {
        Physics world;
        const std::int32_t ball = world.addSphere(0.1f, glm::vec3(0, 3, 4), kIdentity, undamped(1.0f));
        ConstraintDesc rope;
        rope.kind = std::uint8_t(ConstraintKind::Distance);
        rope.bodyA = ball;
        rope.anchor = glm::vec3(0, 3, 4);
        rope.point2 = glm::vec3(0.0f);
        rope.restLength = rest;
        ASSERT_GE(world.addConstraint(rope), 0);
        // A second body hangs from a soft rope: it stretches, then settles near its length.
        run(world, 120);
        EXPECT_NEAR(glm::length(positionOf(world, ball)), rest < 0 ? 5.0f : 2.0f, 0.02f) << rest;
    }
}

TEST(PhysicsConstraints, IndicesAndFailures) {
    Physics world;
    const std::int32_t a = world.addBox(glm::vec3(0.5f), glm::vec3(0.0f), kIdentity, dynamicDesc());
    const std::int32_t b = world.addBox(glm::vec3(0.5f), glm::vec3(2.0f, 0, 0), kIdentity, dynamicDesc());
    ConstraintDesc desc;
    desc.bodyA = a;
    desc.bodyB = b;
    desc.kind = 5;
    EXPECT_EQ(world.addConstraint(desc), -1);
    desc.kind = 0;
    desc.bodyA = -1;
    EXPECT_EQ(world.addConstraint(desc), -1);
    desc.bodyA = a;
    EXPECT_EQ(world.addConstraint(desc), 0);
    desc.kind = 2;
    EXPECT_EQ(world.addConstraint(desc), 1);
    EXPECT_EQ(world.activeConstraintCount(), 2);
    world.removeConstraint(0);
    world.removeConstraint(0);
    EXPECT_TRUE(world.constraintBroken(0));
    EXPECT_FALSE(world.constraintBroken(7));
    EXPECT_EQ(world.activeConstraintCount(), 1);
    // Removing a body takes its joints with it.
    world.removeBody(std::uint32_t(b));
    EXPECT_EQ(world.activeConstraintCount(), 0);
    desc.bodyB = b;
    EXPECT_EQ(world.addConstraint(desc), -1);
    run(world, 5);
    world.clear();
    EXPECT_EQ(world.constraintForce(1), 0.0f);
}
