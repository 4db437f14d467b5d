// Ragdolls: an eleven-part body falls, settles within its joint limits and
// stays on the ground; validation, poses and removal.

#include "PhysicsScene.h"

#include <cmath>

using namespace PhysicsScene;

namespace {

/// A standing figure: pelvis, spine, chest, head, two arms and two legs of two parts each.
std::vector<RagdollPartDesc> figure(float height) {
    struct Bone {
        int parent;
        glm::vec3 at;
        glm::vec3 segment;
        float radius;
    };
    const float h = height;
    const Bone bones[11] = {
        {-1, {0, h + 1.0f, 0}, {0, 0.15f, 0}, 0.12f}, // pelvis
        {0, {0, h + 1.15f, 0}, {0, 0.2f, 0}, 0.11f}, // spine
        {1, {0, h + 1.35f, 0}, {0, 0.2f, 0}, 0.13f}, // chest
        {2, {0, h + 1.55f, 0}, {0, 0.25f, 0}, 0.1f}, // head
        {2, {0.2f, h + 1.5f, 0}, {0.28f, 0, 0}, 0.05f}, // upper arm left
        {4, {0.48f, h + 1.5f, 0}, {0.26f, 0, 0}, 0.045f}, // lower arm left
        {2, {-0.2f, h + 1.5f, 0}, {-0.28f, 0, 0}, 0.05f}, // upper arm right
        {6, {-0.48f, h + 1.5f, 0}, {-0.26f, 0, 0}, 0.045f}, // lower arm right
        {0, {0.1f, h + 1.0f, 0}, {0, -0.45f, 0}, 0.07f}, // upper leg left
        {8, {0.1f, h + 0.55f, 0}, {0, -0.45f, 0}, 0.06f}, // lower leg left
        {0, {-0.1f, h + 1.0f, 0}, {0, -0.45f, 0}, 0.07f}, // upper leg right
    };
    std::vector<RagdollPartDesc> parts;
    for (const Bone& bone : bones) {
        RagdollPartDesc part;
        part.parent = bone.parent;
        part.position = bone.at;
        part.segment = bone.segment;
        part.radius = bone.radius;
        part.mass = 6.0f;
        part.swingLimit = 40.0f;
        part.twistLimit = 20.0f;
        part.linearDamping = 0.1f;
        part.angularDamping = 0.5f;
        parts.push_back(part);
    }
    return parts;
}

} // namespace

TEST(PhysicsRagdolls, ElevenPartsSettleWithinTheirLimitsOnTheGround) {
    Physics world;
    addGround(world, 0.8f);
    const std::vector<RagdollPartDesc> parts = figure(1.0f);
    const int ragdoll = world.addRagdoll(parts, glm::vec3(1.0f, 0.0f, 0.0f), {}, {}, true);
    ASSERT_EQ(ragdoll, 0);
    ASSERT_EQ(world.ragdollPartCount(ragdoll), 11);
    world.addRagdollImpulse(ragdoll, 3, glm::vec3(0.0f, 0.0f, 20.0f));
    run(world, 300);
    std::vector<glm::vec3> positions(5);
    std::vector<glm::quat> rotations;
    ASSERT_TRUE(world.ragdollPose(ragdoll, positions, rotations));
    ASSERT_EQ(positions.size(), 11u);
    ASSERT_EQ(rotations.size(), 11u);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_LT(glm::length(world.ragdollPartVelocity(ragdoll, int(i))), 0.1f) << i;
        // The capsule's lowest point: nothing sinks 2 cm into the ground.
        const float length = glm::length(parts[i].segment);
        const float radius = std::min(parts[i].radius, 0.45f * length);
        const float centre = std::max(length, 0.05f) * 0.5f;
        const float half = std::max(0.02f, centre - radius);
        const glm::vec3 u = rotations[i] * (parts[i].segment / length);
        const float lowest = std::min((positions[i] + u * (centre - half)).y, (positions[i] + u * (centre + half)).y);
        EXPECT_GT(lowest - radius, -0.02f) << i;
        const int parent = parts[i].parent;
        if (parent >= 0) {
            // The bone's direction against its parent's, both taken from the starting pose.
            const glm::vec3 bone = rotations[i] * glm::normalize(parts[i].segment);
            const glm::vec3 rest = rotations[std::size_t(parent)] * glm::normalize(parts[i].segment);
            EXPECT_LT(angleBetween(bone, rest), 40.0f + 3.0f) << i;
        }
    }
}

TEST(PhysicsRagdolls, CapsuleRagdollFallsOntoTheGround) {
    Physics world;
    addGround(world, 0.8f);
    const int ragdoll = world.addCapsuleRagdoll(figure(0.5f), glm::vec3(0.0f));
    ASSERT_EQ(ragdoll, 0);
    run(world, 120);
    std::vector<glm::vec3> positions;
    std::vector<glm::quat> rotations;
    ASSERT_TRUE(world.ragdollPose(ragdoll, positions, rotations));
    for (const glm::vec3& p : positions) {
        EXPECT_GT(p.y, -0.02f);
        EXPECT_LT(p.y, 1.0f);
    }
}

TEST(PhysicsRagdolls, ValidationPosesAndRemoval) {
    Physics world;
    std::vector<RagdollPartDesc> parts(2);
    parts[1].parent = 1;
    EXPECT_EQ(world.addRagdoll(parts, glm::vec3(0.0f), {}, {}, true), -1);
    parts[1].parent = 0;
    parts[0].parent = 0;
    EXPECT_EQ(world.addCapsuleRagdoll(parts, glm::vec3(0.0f)), -1);
    EXPECT_EQ(world.addRagdoll({}, glm::vec3(0.0f), {}, {}, true), -1);
    parts[0].parent = -1;
    parts[1].position = glm::vec3(0.0f, 0.3f, 0.0f);
    const int first = world.addRagdoll(parts, glm::vec3(0.0f), {{0, 1}, {5, 0}}, {{0, 0}}, false);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(world.bodyCount(), 0); // ragdoll bodies are not listed
    world.removeRagdoll(first);
    world.removeRagdoll(first);
    std::vector<glm::vec3> positions(3, glm::vec3(1.0f));
    std::vector<glm::quat> rotations;
    EXPECT_FALSE(world.ragdollPose(first, positions, rotations));
    EXPECT_EQ(positions.size(), 3u);
    EXPECT_EQ(world.ragdollPartCount(first), 0);
    EXPECT_EQ(world.ragdollPartVelocity(first, 0), glm::vec3(0.0f));
    EXPECT_EQ(world.addCapsuleRagdoll(parts, glm::vec3(0.0f)), 1);
    world.clear();
    EXPECT_EQ(world.addCapsuleRagdoll(parts, glm::vec3(0.0f)), 0);
}
