#include "PoseTestModels.h"

#include "game/poses/ClipMixer.h"

#include <gtest/gtest.h>

using tavrok::ClipMixer;

TEST(ClipMixer, WeightsApproachTargetsByTheRateFactor) {
    ClipMixer mixer;
    const float expected[] = {0.15f, 0.2775f, 0.385875f};
    for (float w : expected) {
        mixer.targets[3] += 1.0f;
        mixer.update(1.0f / 60.0f, 9.0f);
        EXPECT_NEAR(mixer.weights.at(3), w, 1e-5f);
        EXPECT_TRUE(mixer.targets.empty());
    }
    // No longer asked for: 15 % less per frame until below 0.01, then gone together with its time.
    mixer.times[3] = 0.4f;
    float w = mixer.weights.at(3);
    int frames = 0;
    while (mixer.weights.count(3)) {
        w *= 0.85f;
        mixer.update(1.0f / 60.0f, 9.0f);
        if (mixer.weights.count(3)) {
            EXPECT_NEAR(mixer.weights.at(3), w, 1e-5f);
        }
        ++frames;
        ASSERT_LT(frames, 100);
    }
    EXPECT_LT(w, 0.01f);
    EXPECT_GE(w / 0.85f, 0.01f);
    EXPECT_EQ(mixer.times.count(3), 0u);
}

TEST(ClipMixer, LongFramesJumpAndContributionsAdd) {
    ClipMixer mixer;
    mixer.targets[1] += 1.0f;
    mixer.targets[2] += 0.4f;
    mixer.update(1.0f / 60.0f, 9.0f);
    mixer.targets[1] += 0.3f;
    mixer.targets[1] += 0.7f;
    mixer.update(1.0f / 30.0f, 30.0f); // dt x rate = 1: every weight jumps
    EXPECT_FLOAT_EQ(mixer.weights.at(1), 1.0f);
    EXPECT_EQ(mixer.weights.count(2), 0u);

    // A small positive target keeps its clip below 0.01.
    mixer.targets[5] += 0.004f;
    mixer.update(1.0f, 9.0f);
    ASSERT_EQ(mixer.weights.count(5), 1u);
    EXPECT_FLOAT_EQ(mixer.weights.at(5), 0.004f);
}

TEST(ClipMixer, SamplingMixesByShareAndLocksToThePhase) {
    auto model = PoseTest::fighter();
    const int turn = PoseTest::addTurnClip(*model, "turn", "spine_02", 90.0f, 2.0f);
    const int other = PoseTest::addTurnClip(*model, "other", "head", 60.0f, 1.0f);
    const size_t spine = size_t(model->findNode("spine_02"));
    Pose out, scratch, expect;

    ClipMixer mixer;
    tavrok::sampleMixer(*model, mixer, {}, 0.0f, out, scratch, true);
    EXPECT_TRUE(PoseTest::sameBits(out, model->restPose()));

    // One clip of any weight above 0.001 is that clip, unscaled.
    mixer.weights[turn] = 0.2f;
    mixer.times[turn] = 0.5f;
    tavrok::sampleMixer(*model, mixer, {}, 0.0f, out, scratch, true);
    expect = model->restPose();
    model->sampleClip(turn, 0.5f, expect, true);
    EXPECT_TRUE(PoseTest::sameBits(out, expect));

    // Locked: phase x duration, whatever the time says.
    tavrok::sampleMixer(*model, mixer, {turn}, 0.5f, out, scratch, true);
    model->sampleClip(turn, 1.0f, expect, true);
    EXPECT_NEAR(PoseTest::poseDifference(out, expect), 0.0f, 1e-6f);

    // Two clips: shares of the weight sum; 0.001 or less is skipped.
    mixer.weights[other] = 0.6f;
    mixer.times[other] = 0.5f;
    tavrok::sampleMixer(*model, mixer, {}, 0.0f, out, scratch, true);
    const size_t head = size_t(model->findNode("head"));
    model->sampleClip(other, 0.5f, expect, true);
    EXPECT_NEAR(glm::length(out.rotations[head] - quatNlerp(glm::vec4(0, 0, 0, 1), expect.rotations[head], 0.75f)),
                0.0f, 1e-6f);
    EXPECT_GT(out.rotations[spine].z, 0.0f);
    mixer.weights[other] = 0.001f;
    tavrok::sampleMixer(*model, mixer, {}, 0.0f, out, scratch, true);
    EXPECT_FLOAT_EQ(out.rotations[head].z, 0.0f);
}
