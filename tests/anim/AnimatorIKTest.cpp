#include "anim/Animator.h"
#include "anim/QuatMath.h"

#include "AnimTestModels.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace AnimTest;

namespace {

using AnimTest::at;

// The 3-bone chain with the middle joint bent 30 degrees about x.
std::shared_ptr<ModelAsset> bentChain() {
    auto model = threeBones();
    model->nodes[1].rotation = AnimMath::axisAngle({1, 0, 0}, 0.5236f);
    return model;
}

} // namespace

TEST(TwoBoneIK, RandomReachableTargetsKeepTheBendAxis) {
    Animator a;
    a.setModel(bentChain());
    const Pose rest = a.model->restPose();
    const LegChain chain{0, 1, 2};
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> u(-1, 1);
    std::uniform_real_distribution<float> reach(0.3f, 1.95f);
    int done = 0;
    float worst = 0;
    while (done < 10000) {
        glm::vec3 dir(u(random), u(random), u(random));
        if (glm::length(dir) < 0.1f)
            continue;
        glm::vec3 target = glm::normalize(dir) * reach(random);
        a.setPose(rest);
        glm::vec3 A = at(a, 0), B = at(a, 1), C = at(a, 2);
        glm::vec3 n0 = glm::normalize(glm::cross(C - A, B - A));
        glm::vec3 dirAC = glm::normalize(C - A);
        glm::vec3 dirAT = glm::normalize(target - A);
        a.reachTarget(chain, glm::mat4(1.0f), target, 2.0f);
        float miss = glm::length(at(a, 2) - target);
        worst = std::max(worst, miss);
        // The bend plane turns only with the swing: no flip of the knee.
        glm::vec3 swingAxis = glm::cross(dirAC, dirAT);
        glm::vec3 expected = n0;
        if (glm::length(swingAxis) > 1e-6f) {
            float swing = std::acos(std::clamp(glm::dot(dirAC, dirAT), -1.0f, 1.0f));
            expected = AnimMath::rotate(AnimMath::axisAngle(glm::normalize(swingAxis), swing), n0);
        }
        glm::vec3 n1 = glm::normalize(glm::cross(at(a, 2) - at(a, 0), at(a, 1) - at(a, 0)));
        ASSERT_GT(glm::dot(n1, expected), 0.999f) << done;
        ++done;
    }
    EXPECT_LT(worst, 0.001f);
}

TEST(TwoBoneIK, UnreachableTargetsStretchTowardsThem) {
    Animator a;
    a.setModel(bentChain());
    const Pose rest = a.model->restPose();
    for (glm::vec3 target : {glm::vec3(3, 0, 0), glm::vec3(0, -5, 1), glm::vec3(1.5f, 1.5f, 1.5f)}) {
        a.setPose(rest);
        a.reachTarget({0, 1, 2}, glm::mat4(1.0f), target, 2.0f);
        glm::vec3 tip = at(a, 2);
        EXPECT_NEAR(glm::length(tip), 2.0f - 0.0001f, 2e-5f);
        EXPECT_NEAR(glm::dot(glm::normalize(tip), glm::normalize(target)), 1.0f, 1e-6f);
    }
    // A straight chain bends about the fallback axis; weight 0.5 aims half way.
    Animator straight;
    straight.setModel(threeBones());
    straight.reachTarget({0, 1, 2}, glm::mat4(1.0f), {0, 1, 0}, 2.0f);
    EXPECT_NEAR(at(straight, 2).y, 1.0f, 1e-4f);
    EXPECT_NEAR(at(straight, 1).x, 0.0f, 1e-5f); // bent in the y-z plane
    straight.setPose(straight.model->restPose());
    straight.reachTarget({0, 1, 2}, glm::mat4(1.0f), {0, 0, 0}, 0.5f);
    EXPECT_NEAR(glm::length(at(straight, 2) - glm::vec3(0, 1, 0)), 0.0f, 1e-4f);
    // Degenerate input: identity deltas.
    glm::vec4 du, dm;
    solveTwoBoneIK({0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 1}, {1, 0, 0}, du, dm);
    EXPECT_EQ(du, glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(dm, glm::vec4(0, 0, 0, 1));
}

namespace {

struct Legs {
    Animator a;
    Pose rest;
    Legs() {
        a.setModel(humanoid());
        a.leftLeg = {6, 7, 8};
        a.rightLeg = {9, 10, 11};
        rest = a.model->restPose();
    }
};

} // namespace

TEST(FootIK, GroundBelowOneFootSettles) {
    Legs legs;
    Animator& a = legs.a;
    EXPECT_EQ(a.pelvisBone(), 0);
    const float restLeft = at(a, 8).y;
    const float restRight = at(a, 11).y;
    int calls = 0;
    GroundProbe probe = [&](const glm::vec3& origin, float maxDistance, glm::vec3& hit, glm::vec3& normal) {
        ++calls;
        EXPECT_NEAR(maxDistance, 1.4f, 1e-6f);
        EXPECT_NEAR(origin.y, 0.6f, 1e-6f);
        hit = glm::vec3(origin.x, origin.x > 0 ? -0.3f : 0.0f, origin.z);
        normal = glm::vec3(0, 1, 0);
        return true;
    };
    for (int frame = 0; frame < 120; ++frame) {
        a.setPose(legs.rest);
        a.applyFootIK(glm::mat4(1.0f), glm::vec3(0.0f), probe, true, 1.0f / 60.0f);
    }
    EXPECT_EQ(calls, 240);
    EXPECT_NEAR(a.footOffset[0], -0.3f, 0.01f);
    EXPECT_NEAR(a.footOffset[1], 0.0f, 1e-6f);
    EXPECT_NEAR(a.pelvisOffset, -0.3f, 0.01f);
    EXPECT_NEAR(at(a, 0).y, 1.0f - 0.3f, 0.01f);
    EXPECT_NEAR(at(a, 8).y, restLeft - 0.3f, 0.01f);
    EXPECT_NEAR(at(a, 11).y, restRight, 0.01f);

    // Flat ground: nothing moves; a steep normal counts as flat.
    Legs flat;
    GroundProbe level = [](const glm::vec3& o, float, glm::vec3& hit, glm::vec3& normal) {
        hit = glm::vec3(o.x, 0, o.z);
        normal = glm::vec3(0, 0.4f, 0.92f);
        return true;
    };
    for (int frame = 0; frame < 30; ++frame) {
        flat.a.setPose(flat.rest);
        flat.a.applyFootIK(glm::mat4(1.0f), glm::vec3(0.0f), level, true, 1.0f / 60.0f);
    }
    EXPECT_EQ(flat.a.pelvisOffset, 0.0f);
    for (int n = 0; n < 18; ++n)
        EXPECT_NEAR(glm::length(at(flat.a, n) - glm::vec3(flat.a.boneMatrices[size_t(n)][3])), 0, 1e-6f);
    EXPECT_NEAR(at(flat.a, 8).y, restLeft, 1e-5f);

    // Ground far below both feet clamps to -0.45.
    Legs deep;
    GroundProbe hole = [](const glm::vec3& o, float, glm::vec3& hit, glm::vec3& normal) {
        hit = glm::vec3(o.x, -0.6f, o.z);
        normal = glm::vec3(0, 1, 0);
        return true;
    };
    for (int frame = 0; frame < 240; ++frame) {
        deep.a.setPose(deep.rest);
        deep.a.applyFootIK(glm::mat4(1.0f), glm::vec3(0.0f), hole, true, 1.0f / 60.0f);
    }
    EXPECT_NEAR(deep.a.footOffset[0], -0.45f, 1e-3f);
    EXPECT_NEAR(deep.a.pelvisOffset, -0.45f, 1e-3f);
}

TEST(FootIK, CrouchKeepsTheFeetPlanted) {
    Legs legs;
    Animator& a = legs.a;
    const glm::vec3 left = at(a, 8), right = at(a, 11), hips = at(a, 0);
    a.applyCrouch(glm::mat4(1.0f), glm::vec3(0, 0, 1), 1.0f);
    EXPECT_LT(glm::length(at(a, 8) - left), 0.001f);
    EXPECT_LT(glm::length(at(a, 11) - right), 0.001f);
    EXPECT_NEAR(at(a, 0).y, hips.y - 0.48f, 1e-5f);
    EXPECT_NEAR(at(a, 0).z, hips.z - 0.14f, 1e-5f);
    // A crouch too small to see does nothing.
    Legs tiny;
    tiny.a.applyCrouch(glm::mat4(1.0f), glm::vec3(0, 0, 1), 0.0005f);
    EXPECT_EQ(at(tiny.a, 0), hips);
    // Under a turned, moved actor the feet stay planted too.
    Legs turned;
    glm::mat4 world = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(2, 0, 3)), 1.0f, glm::vec3(0, 1, 0));
    const glm::vec3 l2 = at(turned.a, 8);
    turned.a.applyCrouch(world, glm::vec3(std::sin(1.0f), 0, std::cos(1.0f)), 1.0f);
    EXPECT_LT(glm::length(at(turned.a, 8) - l2), 0.001f);
}
