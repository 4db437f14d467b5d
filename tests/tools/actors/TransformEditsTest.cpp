// The split of matrices into transforms, checked by rebuilding each matrix with GLM directly, and the edits of a
// selection.

#include "tools/actors/ActorTools.h"

#include "scene/Scene.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "ActorTestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace ActorTools;
using ActorTest::expectVec;

namespace {

/// translate x quat(Euler radians) x scale, built with GLM alone.
glm::mat4 glmMatrix(const glm::vec3& position, const glm::vec3& degrees, const glm::vec3& scale) {
    return glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(glm::quat(glm::radians(degrees))) *
           glm::scale(glm::mat4(1.0f), scale);
}

void expectNear(const glm::mat4& a, const glm::mat4& b, float tolerance) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << "column " << c << " row " << r;
        }
    }
}

entt::entity transformed(Scene& scene, const glm::vec3& position, const glm::vec3& rotation = glm::vec3(0.0f),
                         const glm::vec3& scale = glm::vec3(1.0f)) {
    const entt::entity actor = scene.createEntity("A");
    TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
    transform.position = position;
    transform.rotation = rotation;
    transform.scale = scale;
    return actor;
}

} // namespace

TEST(TransformEdits, RandomTransformsComeBackThroughTheirMatrices) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-170.0f, 170.0f);
    std::uniform_real_distribution<float> size(0.2f, 3.0f);
    std::uniform_real_distribution<float> place(-50.0f, 50.0f);
    for (int i = 0; i < 200; ++i) {
        const glm::vec3 position(place(random), place(random), place(random));
        const glm::vec3 rotation(angle(random) * 0.5f, angle(random) * 0.5f, angle(random));
        glm::vec3 scale(size(random), size(random), size(random));
        if (i == 0) {
            scale.y = -scale.y; // one mirrored transform: reported on X, the same matrix
        }
        const glm::mat4 matrix = glmMatrix(position, rotation, scale);
        glm::vec3 p, r, s;
        decomposeMatrix(matrix, p, r, s);
        expectNear(glmMatrix(p, r, s), matrix, 1e-4f * std::max(1.0f, glm::length(position)));
        expectNear(composeMatrix(p, r, s), matrix, 1e-4f * std::max(1.0f, glm::length(position)));
        if (i > 0) {
            expectVec(s, scale);
            expectVec(r, rotation, 2e-3f);
        }
    }
}

TEST(TransformEdits, DecomposeEdgeCases) {
    glm::vec3 p, r, s;
    decomposeMatrix(glm::mat4(1.0f), p, r, s);
    expectVec(p, glm::vec3(0.0f));
    expectVec(r, glm::vec3(0.0f));
    expectVec(s, glm::vec3(1.0f));
    decomposeMatrix(glm::scale(glm::mat4(1.0f), glm::vec3(1.0f, -1.0f, 1.0f)), p, r, s);
    expectVec(s, glm::vec3(-1.0f, 1.0f, 1.0f));
    EXPECT_NEAR(std::fabs(r.z), 180.0f, 1e-3f);
    expectVec(glm::vec3(r.x, r.y, 0.0f), glm::vec3(0.0f));
    glm::mat4 flat(1.0f);
    flat[0] = glm::vec4(0.0f);
    decomposeMatrix(flat, p, r, s);
    EXPECT_EQ(s.x, 0.0f);
    expectVec(r, glm::vec3(0.0f));
}

TEST(TransformEdits, TurnsWrapIntoHalfCircles) {
    struct Case {
        float start, turn, expected;
    };
    for (const Case c : {Case{170.0f, 20.0f, -170.0f}, Case{-170.0f, -20.0f, 170.0f}, Case{500.0f, 40.0f, 180.0f},
                         Case{-180.0f, 0.0f, -180.0f}, Case{180.0f, 0.0f, 180.0f}, Case{10.0f, 725.0f, 15.0f}}) {
        Scene scene;
        const entt::entity actor = transformed(scene, glm::vec3(0.0f), glm::vec3(c.start, 0.0f, 0.0f));
        applyDelta(scene, {actor}, glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(c.turn, 0.0f, 0.0f), glm::vec3(2.0f));
        const TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
        EXPECT_NEAR(transform.rotation.x, c.expected, 1e-4f) << c.start << " + " << c.turn;
        EXPECT_EQ(transform.position, glm::vec3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(transform.scale, glm::vec3(2.0f));
    }
}

TEST(TransformEdits, SnapCentreMirrorAndMatrix) {
    Scene scene;
    const entt::entity a = transformed(scene, glm::vec3(0.26f, 1.0f, -0.75f));
    EXPECT_EQ(snapToGrid(scene, {a}, 0.5f), 1u);
    EXPECT_EQ(scene.registry.get<TransformComponent>(a).position, glm::vec3(0.5f, 1.0f, -1.0f));
    EXPECT_EQ(snapToGrid(scene, {a}, 0.5f), 0u);
    EXPECT_EQ(snapToGrid(scene, {a}, 0.0f), 0u);
    EXPECT_EQ(snapToGrid(scene, {a}, -1.0f), 0u);
    EXPECT_EQ(snapToGrid(scene, {a}, std::nanf("")), 0u);

    EXPECT_EQ(selectionCentre(scene, {}), glm::vec3(0.0f));
    const entt::entity left = transformed(scene, glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f, 90.0f, 0.0f));
    const entt::entity right = transformed(scene, glm::vec3(4.0f, 3.0f, 0.0f));
    expectVec(selectionCentre(scene, {left, right}), glm::vec3(2.0f, 2.0f, 0.0f));
    mirror(scene, {left, right}, 0);
    EXPECT_EQ(scene.registry.get<TransformComponent>(left).position, glm::vec3(4.0f, 1.0f, 0.0f));
    EXPECT_EQ(scene.registry.get<TransformComponent>(right).position, glm::vec3(0.0f, 3.0f, 0.0f));
    // A yaw of 90 degrees sits where the arcsine of GLM's Euler rule is least precise in floats.
    expectVec(scene.registry.get<TransformComponent>(left).rotation, glm::vec3(0.0f, -90.0f, 0.0f), 0.05f);
    EXPECT_EQ(scene.registry.get<TransformComponent>(left).scale, glm::vec3(-1.0f, 1.0f, 1.0f));
    const TransformComponent before = scene.registry.get<TransformComponent>(right);
    mirror(scene, {right}, 3);
    EXPECT_EQ(scene.registry.get<TransformComponent>(right).position, before.position);

    const entt::entity big = transformed(scene, glm::vec3(0.0f), glm::vec3(0.0f), glm::vec3(2.0f));
    applyMatrix(scene, big, glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f)));
    const TransformComponent& moved = scene.registry.get<TransformComponent>(big);
    EXPECT_EQ(moved.scale, glm::vec3(2.0f)); // exactly
    expectVec(moved.position, glm::vec3(1.0f, 2.0f, 3.0f));
    expectVec(moved.rotation, glm::vec3(0.0f));
}

TEST(TransformEdits, MirroredMatrixIsTheReflectionOfTheOriginal) {
    Scene scene;
    const glm::vec3 rotation(20.0f, 35.0f, -50.0f);
    const entt::entity actor = transformed(scene, glm::vec3(1.0f, 2.0f, 3.0f), rotation, glm::vec3(1.0f, 2.0f, 0.5f));
    const glm::mat4 original = scene.registry.get<TransformComponent>(actor).matrix();
    for (unsigned axis = 0; axis < 3; ++axis) {
        TransformComponent& transform = scene.registry.get<TransformComponent>(actor);
        const glm::mat4 start = transform.matrix();
        mirror(scene, {actor}, axis);
        glm::mat4 flip(1.0f);
        flip[axis][axis] = -1.0f;
        glm::mat4 expected = flip * start;
        expected[3] = start[3]; // the mirror passes through the actor itself
        expectNear(scene.registry.get<TransformComponent>(actor).matrix(), expected, 1e-4f);
        mirror(scene, {actor}, axis);
    }
    expectNear(scene.registry.get<TransformComponent>(actor).matrix(), original, 1e-4f);
}
