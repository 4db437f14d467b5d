#pragma once
/// Comparisons the model tests share.

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

/// Each component of `got` within `tolerance` of `want`.
inline void expectVec(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}
