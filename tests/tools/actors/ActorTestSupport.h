#pragma once
/// Helpers shared by the actor tool tests.

#include <glm/vec3.hpp>

#include <gtest/gtest.h>

namespace ActorTest {

inline void expectVec(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

} // namespace ActorTest
