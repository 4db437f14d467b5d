#include "anim/Animator.h"

#include "AnimTestModels.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace AnimTest;

namespace {

void expectVec(const glm::vec3& got, const glm::vec3& want, float tolerance = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

using AnimTest::at;

} // namespace

TEST(AnimatorPlayback, SamplesMatchHandComputedValues) {
    Animator a;
    a.setModel(threeBones());
    EXPECT_EQ(a.stateName(), "Rest");
    expectVec(at(a, 2), {0, 2, 0});
    a.play(0, 0, true, 1);
    a.update(0.25f, 0);
    expectVec(a.pose.translations[0], {0.25f, 0, 0});
    expectVec(at(a, 2), {0.25f, 2, 0});
    EXPECT_EQ(a.stateName(), "Slide");

    a.play(4, 0, true, 1); // Mid turns 45 degrees about z at 0.5 s
    a.update(0.5f, 0);
    const float h = std::sqrt(0.5f);
    expectVec(at(a, 1), {0, 1, 0});
    expectVec(at(a, 2), {-h, 1 + h, 0});

    // Rate -1 loops backwards: after 0.25 s the frame at 0.75 s.
    a.play(0, 0, true, -1);
    a.update(0.25f, 0);
    expectVec(a.pose.translations[0], {0.75f, 0, 0});
    // Same clip and loop flag: only the rate changes, the time runs on.
    a.play(0, 0.3f, true, 1);
    EXPECT_EQ(a.fadeDuration, 0.0f);
    a.update(0.25f, 0);
    expectVec(a.pose.translations[0], {0, 0, 0});
    EXPECT_NEAR(a.time, 0.0f, 1e-6f);
    // Another loop flag restarts at 0; a one-shot holds its last frame.
    a.play(0, 0, false, 1);
    EXPECT_EQ(a.time, 0.0f);
    a.update(0.75f, 0);
    EXPECT_FALSE(a.isFinished());
    a.update(0.5f, 0);
    expectVec(a.pose.translations[0], {1, 0, 0});
    EXPECT_TRUE(a.isFinished());
    a.update(0.5f, 0);
    EXPECT_TRUE(a.isFinished());
    // A clip index past the model's clips plays the rest pose.
    a.play(99, 0, false, 1);
    a.update(1, 0);
    EXPECT_FALSE(a.isFinished());
    EXPECT_EQ(a.stateName(), "Rest");
    expectVec(a.pose.translations[0], {0, 0, 0});
}

TEST(AnimatorPlayback, CrossFadeIsSmoothstepOfElapsedTime) {
    Animator a;
    a.setModel(threeBones());
    a.play(0, 0, true, 1);
    a.update(0.5f, 0); // Root at (0.5, 0, 0)
    a.play(2, 0.2f, true, 1);
    a.update(0.1f, 0); // Walk at 0.1: Root (0, 0, 0.2); half way
    EXPECT_NEAR(a.fadeWeight, 0.5f, 1e-6f);
    expectVec(a.pose.translations[0], {0.25f, 0, 0.1f});
    a.update(0.1f, 0);
    EXPECT_NEAR(a.fadeWeight, 1.0f, 1e-6f);
    EXPECT_EQ(a.fadeDuration, 0.0f);
    expectVec(a.pose.translations[0], {0, 0, 0.4f});
    a.update(0.1f, 0);
    EXPECT_EQ(a.fadeWeight, 1.0f);

    // A blended set continues a running fade only into a pose of the same size.
    a.crossFade(0.2f);
    Pose target = a.model->restPose();
    target.translations[0] = {0, 0, 1.4f};
    a.setPoseBlended(target, 0.1f);
    expectVec(a.pose.translations[0], {0, 0, 1.0f}); // from (0, 0, 0.6) half way
    Pose shorter = target;
    shorter.translations.pop_back();
    shorter.rotations.pop_back();
    shorter.scales.pop_back();
    a.setPoseBlended(shorter, 0.1f);
    EXPECT_EQ(a.fadeWeight, 1.0f);

    // Without a model nothing plays, but locomotion and fades still switch.
    Animator none;
    none.play(1, 0.2f, true, 3);
    EXPECT_EQ(none.rate, 1.0f);
    none.startLocomotion(0.2f);
    EXPECT_EQ(none.mode, Animator::Mode::Locomotion);
    EXPECT_EQ(none.fadeDuration, 0.0f); // empty pose: no fade
    EXPECT_EQ(none.stateName(), "None");
}

TEST(AnimatorLocomotion, BlendTable) {
    Animator a;
    a.setModel(threeBones());
    a.idleClip = 1;
    a.walkClip = 2;
    a.runClip = 3;
    a.startLocomotion(0);
    EXPECT_EQ(a.stateName(), "Locomotion");
    a.update(0.1f, 2.2f);
    EXPECT_NEAR(a.runWeight, 0.5f, 1e-6f);
    EXPECT_NEAR(a.rateScale, 1.0f, 1e-6f);
    EXPECT_NEAR(a.idleWeight, 0.0f, 1e-6f);
    // The shared phase after 0.1 s of a 0.75 s blended cycle.
    EXPECT_NEAR(a.phase, 0.1f / 0.75f, 1e-6f);
    // Walk at phase p x 1 s: z = 2p; run at p x 0.5 s: z = 4p; half and half.
    EXPECT_NEAR(a.pose.translations[0].z, 3.0f * a.phase, 1e-5f);

    a.footstep = -1;
    for (int i = 0; i < 30; ++i)
        a.update(0.1f, 0);
    EXPECT_NEAR(a.idleWeight, 1.0f, 1e-6f);
    EXPECT_NEAR(a.rateScale, 0.55f, 1e-6f);
    EXPECT_EQ(a.footstep, -1);
    // Idle only: Mid's y follows the idle clip (2 s, 1 -> 2).
    float idleT = std::fmod(a.idleTime, 2.0f);
    EXPECT_NEAR(a.pose.translations[1].y, 1 + idleT / 2, 1e-4f);

    // startLocomotion while in locomotion neither restarts nor fades.
    float phase = a.phase;
    a.startLocomotion(0.5f);
    EXPECT_EQ(a.fadeDuration, 0.0f);
    EXPECT_EQ(a.phase, phase);

    // Degenerate speeds: walk 0 acts as 0.1, run below walk + 0.1 as walk + 0.1.
    a.walkSpeed = 0;
    a.runSpeed = 0;
    a.update(0.01f, 0.15f);
    EXPECT_NEAR(a.runWeight, 0.5f, 1e-5f);
}

TEST(AnimatorLocomotion, FootstepsAlternate) {
    Animator a;
    a.setModel(threeBones());
    a.walkClip = 2;
    a.startLocomotion(0);
    std::vector<int> steps;
    for (int i = 0; i < 200; ++i) {
        a.update(1.0f / 30.0f, 1.3f);
        if (a.footstep >= 0) {
            steps.push_back(a.footstep);
            a.footstep = -1;
        }
    }
    ASSERT_GE(steps.size(), 12u); // 6.67 s of a 1 s cycle: two steps each
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(steps[i], (i % 2 == 0) ? 1 : 0) << i; // the first half-cycle ends on the right foot
    EXPECT_NEAR(a.footstepStrength, 0.75f, 1e-5f);
}

TEST(AnimatorLocomotion, AlternativeIdleTakesTurns) {
    auto model = threeBones();
    AnimClip alt;
    alt.name = "AltIdle";
    alt.duration = 4;
    alt.channels.push_back(channel(2, PathTranslation, {0, 4}, {{0, 3, 0, 0}, {0, 3, 0, 0}}));
    model->clips.push_back(alt);
    Animator a;
    a.setModel(model);
    a.idleClip = 1;
    a.idleAltClip = 5;
    a.walkClip = 2;
    a.startLocomotion(0);
    float t = 0;
    auto run = [&](float seconds, float speed) {
        for (float end = t + seconds; t < end - 1e-4f; t += 0.05f)
            a.update(0.05f, speed);
    };
    run(5.9f, 0);
    EXPECT_EQ(a.idleAltTarget, 0.0f);
    run(0.2f, 0);
    EXPECT_EQ(a.idleAltTarget, 1.0f); // after 6 s of standing
    run(3.0f, 0);
    EXPECT_EQ(a.idleAltTarget, 0.0f); // 3 s later it fades out
    EXPECT_GE(a.idleAltCountdown, 6.8f);
    EXPECT_LE(a.idleAltCountdown, 12.0f);
    // Moving freezes the countdown and keeps the alternative out.
    float countdown = a.idleAltCountdown;
    run(1, 1.3f);
    EXPECT_EQ(a.idleAltCountdown, countdown);
    EXPECT_EQ(a.idleAltTarget, 0.0f);
}

// ---- Matrices and bodies ----

TEST(AnimatorBodies, SkinMatricesAndOverrides) {
    Animator a;
    a.setModel(threeBones());
    a.play(4, 0, true, 1);
    a.update(0.3f, 0);
    std::vector<glm::mat4> skin(7, glm::mat4(5.0f));
    a.computeSkinMatrices(1, skin); // index == skin count: untouched
    EXPECT_EQ(skin.size(), 7u);
    a.computeSkinMatrices(0, skin);
    ASSERT_EQ(skin.size(), 3u);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(skin[size_t(j)], a.boneMatrices[size_t(j)]);
    // A joint past the matrices draws with the identity.
    a.model->skins[0].joints[2] = 40;
    a.computeSkinMatrices(0, skin);
    EXPECT_EQ(skin[2], glm::mat4(1.0f));
    a.model->skins[0].joints[2] = 2;

    // An override equal to the current matrix changes nothing.
    Pose before = a.pose;
    std::vector<glm::mat4> matricesBefore = a.boneMatrices;
    a.applyOverrides({1}, {a.boneMatrices[1]});
    for (int n = 0; n < 3; ++n) {
        expectVec(a.pose.translations[size_t(n)], before.translations[size_t(n)]);
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                EXPECT_NEAR(a.boneMatrices[size_t(n)][c][r], matricesBefore[size_t(n)][c][r], 1e-5f);
        float dot = glm::dot(a.pose.rotations[size_t(n)], before.rotations[size_t(n)]);
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f);
    }
    // An override on the parent carries the children; their local poses stay.
    glm::mat4 moved = glm::translate(glm::mat4(1.0f), glm::vec3(3, 0, 0));
    a.applyOverrides({0}, {moved});
    expectVec(a.pose.translations[0], {3, 0, 0});
    expectVec(at(a, 2), glm::vec3(matricesBefore[2][3]) + glm::vec3(3, 0, 0) - glm::vec3(matricesBefore[0][3]));
    expectVec(a.pose.translations[2], before.translations[2]);
}

TEST(AnimatorBodies, MatrixRotationRoundTrips) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int i = 0; i < 200; ++i) {
        glm::vec4 q(u(random), u(random), u(random), u(random));
        q = glm::normalize(q);
        glm::mat4 m = glm::mat4_cast(glm::quat(q.w, q.x, q.y, q.z)); // w first
        m = glm::scale(m, glm::vec3(2, 3, 0.5f));
        glm::vec4 got = matrixRotation(m);
        EXPECT_NEAR(std::fabs(glm::dot(got, q)), 1.0f, 1e-5f);
    }
    EXPECT_EQ(matrixRotation(glm::mat4(0.0f)), glm::vec4(0, 0, 0, 1));
}

TEST(AnimatorBodies, HumanoidCapsulesScaleWithTheActor) {
    const auto& table = Animator::humanoidBodies();
    ASSERT_EQ(table.size(), 11u);
    EXPECT_EQ(table[2].bone, "Head");
    EXPECT_TRUE(table[2].endBone.empty());
    EXPECT_EQ(table[10].parent, 9);

    Animator a;
    a.setModel(humanoid());
    glm::mat4 world = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(5, 0, 0)), glm::vec3(2.0f));
    std::vector<glm::vec4> starts, ends;
    gatherShadowCapsules(*a.model, a.boneMatrices, world, 2.0f, starts, ends);
    ASSERT_EQ(starts.size(), 11u);
    ASSERT_EQ(ends.size(), 11u);
    for (size_t i = 0; i < 11; ++i) {
        EXPECT_NEAR(starts[i].w, 2.0f * table[i].radius, 1e-6f);
        EXPECT_EQ(ends[i].w, 0.0f);
    }
    // The head capsule: 0.4 long, pointing away from Spine1 (straight up here).
    glm::vec3 head(starts[2]);
    glm::vec3 tip(ends[2]);
    EXPECT_NEAR(glm::length(tip - head), 0.4f, 1e-5f);
    glm::vec3 spine = glm::vec3(world * glm::vec4(glm::vec3(a.boneMatrices[3][3]), 1));
    EXPECT_NEAR(glm::dot(glm::normalize(tip - head), glm::normalize(head - spine)), 1.0f, 1e-5f);

    // Appending never clears; a second call reuses the cached pairs.
    gatherShadowCapsules(*a.model, a.boneMatrices, world, 2.0f, starts, ends);
    EXPECT_EQ(starts.size(), 22u);
}

TEST(AnimatorBodies, OtherModelsGetTheLongestSegments) {
    auto model = std::make_shared<ModelAsset>();
    // 20 segments from a root: lengths 0.06, 0.5, 1.0 and 17 of 0.2 .. 0.36.
    model->nodes.push_back(node("Base", -1));
    std::vector<float> lengths = {0.06f, 0.5f, 1.0f};
    for (int i = 0; i < 17; ++i)
        lengths.push_back(0.2f + 0.01f * float(i));
    lengths.push_back(0.04f); // too short: never collected
    ModelSkin skin;
    for (size_t i = 0; i < lengths.size(); ++i) {
        model->nodes.push_back(node("B" + std::to_string(i), 0, {lengths[i], 0, 0}));
        skin.joints.push_back(int32_t(i + 1));
    }
    skin.joints.push_back(0); // the root has no parent: skipped
    skin.inverseBindMatrices.assign(skin.joints.size(), glm::mat4(1.0f));
    model->skins.push_back(skin);
    link(*model);
    Animator a;
    a.setModel(model);
    std::vector<glm::vec4> starts, ends;
    gatherShadowCapsules(*model, a.boneMatrices, glm::mat4(1.0f), 1.0f, starts, ends);
    ASSERT_EQ(starts.size(), 12u);
    EXPECT_NEAR(ends[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(starts[0].w, 0.14f, 1e-6f);
    EXPECT_NEAR(ends[1].x, 0.5f, 1e-6f);
    EXPECT_NEAR(starts[1].w, 0.11f, 1e-6f);
    for (size_t i = 2; i < 12; ++i)
        EXPECT_NEAR(ends[i].x, 0.36f - 0.01f * float(i - 2), 1e-5f);

    // The 0.06 segment would get the smallest radius; a changed node list
    // rebuilds the cached entry.
    model->skins[0].joints = {1};
    starts.clear();
    ends.clear();
    gatherShadowCapsules(*model, a.boneMatrices, glm::mat4(1.0f), 1.0f, starts, ends);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_NEAR(starts[0].w, 0.02f, 1e-6f);
    model->nodes.push_back(node("Head", 0));
    link(*model);
    gatherShadowCapsules(*model, a.boneMatrices, glm::mat4(1.0f), 1.0f, starts, ends);
    EXPECT_EQ(starts.size(), 2u);
}
