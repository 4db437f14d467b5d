#include "render/renderer/Camera.h"

#include <gtest/gtest.h>

#include <glm/gtc/type_ptr.hpp>

#include <cmath>

namespace {

glm::vec3 transformPoint(const glm::mat4& m, glm::vec3 p) {
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

void expectNear(glm::vec3 a, glm::vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST(CameraTest, ViewAndUpFollowYawPitchAndRoll) {
    Camera camera;
    const glm::mat4 identity = camera.view();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(glm::value_ptr(identity)[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
    }

    camera.yaw = 90.0f; // looks toward -X
    expectNear(transformPoint(camera.view(), {-1, 0, 0}), {0, 0, -1}, "yaw 90");

    camera.yaw = 30.0f;
    camera.pitch = 90.0f; // straight up: the view stays defined at the pole
    const float y = 30.0f * 0.017453292f;
    expectNear(camera.up(), {std::sin(y), 0.0f, std::cos(y)}, "pole up");
    const glm::mat4 pole = camera.view();
    EXPECT_FALSE(std::isnan(pole[0][0]));
    expectNear(transformPoint(pole, {0, 1, 0}), {0, 0, -1}, "pole forward");

    // Roll 90 turns the up vector onto the former right vector F x U.
    camera.yaw = 0.0f;
    camera.pitch = 0.0f;
    camera.roll = 90.0f;
    expectNear(camera.up(), {1, 0, 0}, "roll 90");

    // The eye's position is subtracted: the eye maps to the origin.
    camera.roll = 0.0f;
    camera.position = {3, 4, 5};
    expectNear(transformPoint(camera.view(), {3, 4, 5}), {0, 0, 0}, "eye");
}

TEST(CameraTest, ProjectionKinds) {
    Camera camera;
    camera.fov = 90.0f;
    camera.nearPlane = 1.0f;
    camera.farPlane = 3.0f;
    glm::mat4 p = camera.projection(1.0f);
    EXPECT_NEAR(p[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(p[1][1], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p[2][2], -2.0f);
    EXPECT_FLOAT_EQ(p[2][3], -1.0f);
    EXPECT_FLOAT_EQ(p[3][2], -3.0f);
    EXPECT_FLOAT_EQ(camera.projection(2.0f)[0][0], p[0][0] / 2.0f);

    // Off-centre: the tangents decide; the aspect is ignored.
    camera.offCenter = true;
    camera.tanLeft = -1.0f;
    camera.tanRight = 3.0f;
    camera.tanUp = 1.0f;
    camera.tanDown = -0.5f;
    p = camera.projection(7.0f);
    EXPECT_FLOAT_EQ(p[0][0], 0.5f);
    EXPECT_FLOAT_EQ(p[1][1], 2.0f / 1.5f);
    EXPECT_FLOAT_EQ(p[2][0], 0.5f);
    EXPECT_FLOAT_EQ(p[2][1], 0.5f / 1.5f);
    EXPECT_EQ(p, camera.projection(1.0f));

    // Orthographic wins over off-centre and ignores the field of view.
    camera.orthographic = true;
    camera.orthoHalfHeight = 2.0f;
    p = camera.projection(2.0f);
    EXPECT_FLOAT_EQ(p[0][0], 0.25f);
    EXPECT_FLOAT_EQ(p[1][1], 0.5f);
    EXPECT_FLOAT_EQ(p[2][2], -1.0f);
    EXPECT_FLOAT_EQ(p[3][2], -2.0f);
    EXPECT_FLOAT_EQ(p[3][3], 1.0f);
    EXPECT_FLOAT_EQ(p[2][3], 0.0f);
    camera.fov = 10.0f;
    EXPECT_EQ(p, camera.projection(2.0f));
}

} // namespace
