#include "render/renderer/RenderMath.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace {

TEST(RenderMathTest, FrustumOfIdentityAndSphereTests) {
    const auto planes = frustumPlanes(glm::mat4(1.0f));
    const glm::vec4 expected[6] = {{1, 0, 0, 1},  {-1, 0, 0, 1}, {0, 1, 0, 1},
                                   {0, -1, 0, 1}, {0, 0, 1, 1},  {0, 0, -1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(planes[i], expected[i]) << i;
    }
    EXPECT_TRUE(sphereInFrustum(planes, {0, 0, 0}, 0.0f));
    EXPECT_TRUE(sphereInFrustum(planes, {1.5f, 0, 0}, 0.6f));
    EXPECT_FALSE(sphereInFrustum(planes, {1.5f, 0, 0}, 0.4f));

    // Planes are normalised: a scaled matrix gives the same tests.
    const auto scaled = frustumPlanes(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
    EXPECT_FLOAT_EQ(scaled[0].w, 0.5f);

    EXPECT_FALSE(spheresOverlap({0, 0, 0}, 1.0f, {2, 0, 0}, 1.0f)); // touching is not overlapping
    EXPECT_TRUE(spheresOverlap({0, 0, 0}, 1.0f, {1.999f, 0, 0}, 1.0f));
    EXPECT_FLOAT_EQ(maxAxisScale(glm::scale(glm::mat4(1.0f), glm::vec3(2, -5, 3))), 5.0f);
}

TEST(RenderMathTest, ColoursWordsAndHash) {
    const glm::vec3 linear = toLinear({-1.0f, 0.5f, 1.0f});
    EXPECT_EQ(linear.x, 0.0f);
    EXPECT_NEAR(linear.y, 0.2176f, 1e-4f);
    EXPECT_FLOAT_EQ(linear.z, 1.0f);

    struct Case {
        float kelvin;
        glm::vec3 rgb;
    };
    const Case cases[] = {
        {500.0f, {1.0f, 0.2663546f, 0.001f}},
        {50000.0f, {0.5948015f, 0.7275658f, 1.0f}},
        {6600.0f, {1.0f, 1.0f, 1.0f}}, // green clamped from 1.0025
        {1500.0f, {1.0f, (99.4708f * std::log(15.0f) - 161.1196f) / 255.0f, 0.001f}},
        {4000.0f,
         {1.0f, (99.4708f * std::log(40.0f) - 161.1196f) / 255.0f, (138.5177f * std::log(30.0f) - 305.0448f) / 255.0f}},
        {10000.0f,
         {329.6987f * std::pow(40.0f, -0.1332048f) / 255.0f, 288.1222f * std::pow(40.0f, -0.07551485f) / 255.0f, 1.0f}},
        {20000.0f,
         {329.6987f * std::pow(140.0f, -0.1332048f) / 255.0f, 288.1222f * std::pow(140.0f, -0.07551485f) / 255.0f,
          1.0f}},
    };
    for (const Case& c : cases) {
        const glm::vec3 got = colorTemperature(c.kelvin);
        EXPECT_NEAR(got.x, c.rgb.x, 1e-5f) << c.kelvin;
        EXPECT_NEAR(got.y, c.rgb.y, 1e-5f) << c.kelvin;
        EXPECT_NEAR(got.z, c.rgb.z, 1e-5f) << c.kelvin;
    }

    EXPECT_TRUE(containsWord("", ""));
    EXPECT_TRUE(containsWord("radeon", ""));
    EXPECT_FALSE(containsWord("", "ati"));
    EXPECT_TRUE(containsWord("corporation", "ati"));
    EXPECT_FALSE(containsWord("Radeon", "radeon"));
    EXPECT_EQ(hashCombine(2, 1, 5), 5ull ^ (1ull << 6) ^ 2000006ull);
}

} // namespace
