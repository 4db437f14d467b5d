// Bodies from convex pieces: hulls for solid clouds, boxes for thin or small
// ones, compounds for several; told apart by their mass (1000 kg/m^3).

#include "PhysicsScene.h"

using namespace PhysicsScene;

namespace {

std::vector<glm::vec3> boxCorners(const glm::vec3& low, const glm::vec3& high) {
    std::vector<glm::vec3> corners;
    for (int i = 0; i < 8; ++i) {
        corners.emplace_back(i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z);
    }
    return corners;
}

} // namespace

TEST(PhysicsPieces, CloudsBecomeHullsOrBoxes) {
    struct Case {
        const char* name;
        std::vector<std::vector<glm::vec3>> pieces;
        float mass; // kg
    };
    const std::vector<glm::vec3> tetrahedron = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const Case cases[] = {
        {"three points: box", {{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}}, 1000.0f},
        {"flat in x: 2 cm box", {{{0.5f, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}, {0.5f, 1, 1}}}, 20.0f},
        {"cube corners: hull", {boxCorners(glm::vec3(0), glm::vec3(1))}, 1000.0f},
        {"tetrahedron: hull, not its box", {tetrahedron}, 1000.0f / 6.0f},
        {"thin slab: box", {boxCorners(glm::vec3(0), glm::vec3(1, 1, 0.02f))}, 20.0f},
        {"two pieces: compound", {tetrahedron, boxCorners(glm::vec3(2), glm::vec3(3))}, 1000.0f / 6.0f + 1000.0f},
    };
    for (const Case& c : cases) {
        Physics world;
        const std::int32_t body = world.addConvexPieces(c.pieces, glm::vec3(0.0f), kIdentity, dynamicDesc());
        ASSERT_GE(body, 0) << c.name;
        EXPECT_NEAR(world.mass(std::uint32_t(body)), c.mass, c.mass * 0.01f) << c.name;
        EXPECT_TRUE(world.isDynamic(body)) << c.name;
    }
    Physics world;
    EXPECT_EQ(world.addConvexPieces({{}, {}}, glm::vec3(0.0f), kIdentity, dynamicDesc()), -1);
    const std::int32_t still = world.addConvexPieces({tetrahedron, tetrahedron}, glm::vec3(0.0f), kIdentity, {});
    EXPECT_FALSE(world.isDynamic(still));
    EXPECT_FALSE(world.isDynamic(-1));
}

TEST(PhysicsPieces, CompoundRestsOnItsPieces) {
    Physics world;
    addGround(world);
    const std::int32_t body = world.addConvexPieces({boxCorners(glm::vec3(-1, 0, -0.5f), glm::vec3(-0.5f, 0.5f, 0.5f)),
                                                     boxCorners(glm::vec3(0.5f, 0, -0.5f), glm::vec3(1, 0.5f, 0.5f))},
                                                    glm::vec3(0.0f, 1.0f, 0.0f), kIdentity, dynamicDesc());
    run(world, 120);
    EXPECT_NEAR(positionOf(world, body).y, 0.0f, 0.02f);
    const glm::quat q = rotationOf(world, body);
    EXPECT_LT(glm::degrees(glm::angle(q)), 2.0f); // lands flat on both pieces
}
