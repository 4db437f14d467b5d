#include "world/breakables/PartModels.h"
#include "world/breakables/PropGeometry.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

struct TrianglePointCase {
    const char* region;
    glm::vec3 point;
    float distance;
};

// One right triangle (0,0,0) (2,0,0) (0,2,0) and points in each of its regions; a second, far triangle never
// nearer, so the nearest of the two is taken.
TEST(PropGeometry, DistanceToTrianglesTakesTheNearestRegionOfTheNearestTriangle) {
    Breakables::Part part;
    part.triangles.push_back({glm::vec3(0, 0, 0), glm::vec3(2, 0, 0), glm::vec3(0, 2, 0)});
    part.triangles.push_back({glm::vec3(50, 0, 0), glm::vec3(52, 0, 0), glm::vec3(50, 2, 0)});
    const TrianglePointCase cases[] = {
        {"face", {0.5f, 0.5f, 3.0f}, 3.0f},        {"corner a", {-3.0f, -4.0f, 0.0f}, 5.0f},
        {"corner b", {5.0f, 0.0f, 4.0f}, 5.0f},    {"corner c", {0.0f, 5.0f, 0.0f}, 3.0f},
        {"edge ab", {1.0f, -2.0f, 0.0f}, 2.0f},    {"edge ac", {-1.0f, 1.0f, 0.0f}, 1.0f},
        {"edge bc", {2.0f, 2.0f, 0.0f}, 1.41421356f}, {"on it", {0.2f, 0.2f, 0.0f}, 0.0f},
    };
    for (const TrianglePointCase& c : cases) {
        SCOPED_TRACE(c.region);
        EXPECT_NEAR(Breakables::distanceToTriangles(part, c.point), c.distance, 1e-5f);
    }
}

TEST(PropGeometry, DistanceToTrianglesOfDegenerateParts) {
    EXPECT_EQ(Breakables::distanceToTriangles(Breakables::Part{}, glm::vec3(0.0f)), 1e15f);
    Breakables::Part point;
    point.triangles.push_back({glm::vec3(1, 1, 1), glm::vec3(1, 1, 1), glm::vec3(1, 1, 1)});
    EXPECT_NEAR(Breakables::distanceToTriangles(point, glm::vec3(1, 1, 4)), 3.0f, 1e-5f);
    Breakables::Part line;
    line.triangles.push_back({glm::vec3(0, 0, 0), glm::vec3(2, 0, 0), glm::vec3(4, 0, 0)});
    EXPECT_NEAR(Breakables::distanceToTriangles(line, glm::vec3(1, 3, 0)), 3.0f, 1e-5f);
}

// Scale first, then the turn, then the instance's place, then the actor: (1, 0, 0) scaled by 2, turned 90 degrees
// about y to (0, 0, -2), moved by (1, 2, 3) and by the actor's (10, 0, 0).
TEST(PropGeometry, InstanceMatrixScalesTurnsPlacesThenAppliesTheActor) {
    const glm::mat4 actor = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0));
    const glm::quat turn = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
    const glm::mat4 m = Breakables::instanceMatrix(actor, glm::vec3(1, 2, 3), turn, glm::vec3(2, 3, 4));
    const glm::vec4 x = m * glm::vec4(1, 0, 0, 1);
    const glm::vec4 y = m * glm::vec4(0, 1, 0, 1);
    EXPECT_NEAR(x.x, 11.0f, 1e-5f);
    EXPECT_NEAR(x.y, 2.0f, 1e-5f);
    EXPECT_NEAR(x.z, 1.0f, 1e-5f);
    EXPECT_NEAR(y.x, 11.0f, 1e-5f);
    EXPECT_NEAR(y.y, 5.0f, 1e-5f);
    EXPECT_NEAR(y.z, 3.0f, 1e-5f);
}

} // namespace
