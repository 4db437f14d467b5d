// The model matrix of a character: facing by its own yaw, prone tilt, side lean and scale.

#include "scene/Components.h"
#include "scene/PhysicsComponents.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace {

glm::vec3 apply(const glm::mat4& m, const glm::vec3& p, float w = 1.0f) {
    return glm::vec3(m * glm::vec4(p, w));
}

void expectNear(const glm::vec3& got, const glm::vec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4f) << what;
}

TEST(CharacterModel, FacesItsOwnYawAndTiltsProneAndSideways) {
    TransformComponent transform;
    transform.position = {2.0f, 1.0f, -3.0f};
    transform.rotation = {30.0f, 45.0f, 10.0f}; // the transform's angles play no part
    CharacterComponent character;
    character.yaw = 90.0f;
    const glm::mat4 plain = characterModelMatrix(transform, character);
    const glm::mat4 expected = glm::rotate(glm::translate(glm::mat4(1.0f), transform.position), glm::radians(90.0f),
                                           glm::vec3(0.0f, 1.0f, 0.0f));
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(plain[c][r], expected[c][r], 1e-6f);
        }
    }
    expectNear(apply(plain, {0.0f, 0.0f, 1.0f}, 0.0f), {1.0f, 0.0f, 0.0f}, "yaw 90 faces +x");

    struct Case {
        float prone;
        float side;
        glm::vec3 scale;
        glm::vec3 point;
        glm::vec3 expected;
        const char* what;
    };
    const float s16 = std::sin(glm::radians(16.0f));
    const float c16 = std::cos(glm::radians(16.0f));
    const Case cases[] = {
        {1.0f, 0.0f, glm::vec3(1.0f), {0.0f, 0.0f, 0.0f}, {0.0f, 0.14f, -0.85f}, "prone: the origin moves back"},
        {1.0f, 0.0f, glm::vec3(1.0f), {0.0f, 1.0f, 0.0f}, {0.0f, 0.14f + 0.0349f, -0.85f + 0.9994f},
         "prone: up tips to (0, 0.035, 0.999)"},
        {0.0f, 1.0f, glm::vec3(1.0f), {0.0f, 0.95f, 0.0f}, {0.0f, 0.95f, 0.0f}, "side lean: the pivot stays"},
        {0.0f, 1.0f, glm::vec3(1.0f), {0.0f, 0.0f, 0.0f}, {0.95f * s16, 0.95f - 0.95f * c16, 0.0f},
         "side lean: the feet swing 0.26 m"},
        {0.0f, 1.0f, glm::vec3(2.0f), {0.0f, 0.475f, 0.0f}, {0.0f, 0.95f, 0.0f},
         "scale first: the pivot does not grow"},
    };
    for (const Case& c : cases) {
        TransformComponent t;
        t.scale = c.scale;
        CharacterComponent ch;
        ch.proneBlend = c.prone;
        ch.sideLean = c.side;
        expectNear(apply(characterModelMatrix(t, ch), c.point), c.expected, c.what);
    }
    EXPECT_NEAR(0.95f * s16, 0.26f, 0.005f);
}

} // namespace
