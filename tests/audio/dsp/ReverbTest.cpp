#include "audio/dsp/Reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

/// The first frame of `channel` whose magnitude passes `threshold`, or -1.
int firstLoudFrame(const std::vector<float>& frames, int channel, float threshold = 1e-9f) {
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        if (std::fabs(frames[2 * i + size_t(channel)]) > threshold) {
            return int(i);
        }
    }
    return -1;
}

std::vector<float> impulseResponse(Audio::ReverbProcessor& reverb, int frameCount) {
    std::vector<float> frames(size_t(frameCount) * 2, 0.0f);
    frames[0] = frames[1] = 1.0f;
    for (int start = 0; start < frameCount; start += 256) {
        reverb.process(frames.data() + 2 * start, std::min(256, frameCount - start));
    }
    return frames;
}

} // namespace

TEST(Reverb, PresetsAndBlend) {
    const auto names = Audio::reverbPresetNames();
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names.front(), "Room");
    EXPECT_EQ(names.back(), "Underwater");
    const Audio::ReverbSettings cave = Audio::reverbPreset("Cave");
    EXPECT_EQ(cave.roomSize, 0.88f);
    EXPECT_EQ(cave.damping, 0.55f);
    EXPECT_EQ(cave.width, 1.0f);
    EXPECT_EQ(cave.preDelayMs, 30.0f);
    EXPECT_EQ(cave.lowCutHz, 80.0f);
    EXPECT_EQ(cave.highCutHz, 5000.0f);
    EXPECT_EQ(cave.wet, 0.45f);
    EXPECT_EQ(cave.dry, 1.0f);
    // Case counts: "room" is no name, so it gives the first row.
    EXPECT_EQ(Audio::reverbPreset("room").roomSize, 0.45f);
    EXPECT_EQ(Audio::reverbPreset("Hall").roomSize, 0.78f);

    const auto halfway = Audio::blendReverb(Audio::reverbPreset("Room"), cave, 0.5f);
    EXPECT_FLOAT_EQ(halfway.roomSize, (0.45f + 0.88f) / 2);
    EXPECT_NEAR(halfway.lowCutHz, std::sqrt(150.0f * 80.0f), 1e-3); // even in pitch
    EXPECT_NEAR(halfway.highCutHz, std::sqrt(8000.0f * 5000.0f), 0.05);
}

TEST(Reverb, FeedbackAndDampingFollowTheSettings) {
    struct Case {
        float roomSize, damping, feedback, damp;
    };
    const Case cases[] = {
        {1, 1, 0.98f, 0.4f}, {0, 0, 0.7f, 0}, {0.5f, 0.5f, 0.84f, 0.2f}, {-1, -1, 0.7f, 0}, {2, 2, 0.98f, 0.4f}};
    for (const auto& test : cases) {
        Audio::ReverbProcessor reverb;
        Audio::ReverbSettings settings;
        settings.roomSize = test.roomSize;
        settings.damping = test.damping;
        reverb.apply(settings);
        EXPECT_FLOAT_EQ(reverb.feedback(), test.feedback) << test.roomSize;
        EXPECT_FLOAT_EQ(reverb.damp(), test.damp) << test.damping;
    }
}

TEST(Reverb, TheTailStartsAfterThePreDelayAndTheShortestComb) {
    // The shortest combs are 1215 (left) and 1240 (right) frames long; the pre-delay holds at 9600 frames.
    struct Case {
        float preDelayMs;
        int left, right;
    };
    const Case cases[] = {{0, 1215, 1240}, {10, 480 + 1215, 480 + 1240}, {300, 9600 + 1215, 9600 + 1240}};
    for (const auto& test : cases) {
        Audio::ReverbProcessor reverb;
        Audio::ReverbSettings settings;
        settings.preDelayMs = test.preDelayMs;
        settings.width = 1;
        settings.dry = 0;
        reverb.apply(settings);
        const auto frames = impulseResponse(reverb, 12000);
        EXPECT_EQ(firstLoudFrame(frames, 0), test.left) << test.preDelayMs;
        EXPECT_EQ(firstLoudFrame(frames, 1), test.right) << test.preDelayMs;
    }
}

TEST(Reverb, LongerRoomsRingLongerAndSilenceIsCounted) {
    auto tailEnergy = [](float roomSize) {
        Audio::ReverbProcessor reverb;
        Audio::ReverbSettings settings;
        settings.roomSize = roomSize;
        settings.dry = 0;
        reverb.apply(settings);
        const auto frames = impulseResponse(reverb, 96000);
        double energy = 0;
        for (size_t i = 2 * 48000; i < frames.size(); ++i) {
            energy += double(frames[i]) * frames[i];
        }
        return energy;
    };
    EXPECT_GT(tailEnergy(0.9f), 100 * tailEnergy(0.3f));

    Audio::ReverbProcessor reverb;
    std::vector<float> block(512, 0.0f);
    block[0] = 1;
    reverb.process(block.data(), 256);
    EXPECT_EQ(reverb.silentFrames(), 0);
    // Silence in: the count grows by each block once the tail is below 1e-5.
    int32_t last = 0;
    for (int i = 0; i < 2000 && last == 0; ++i) {
        std::fill(block.begin(), block.end(), 0.0f);
        reverb.process(block.data(), 256);
        last = reverb.silentFrames();
    }
    EXPECT_EQ(last, 256);
    reverb.process(block.data(), 100);
    EXPECT_EQ(reverb.silentFrames(), 356);
    block[0] = 0.5f;
    reverb.process(block.data(), 256);
    EXPECT_EQ(reverb.silentFrames(), 0);
    reverb.clear();
    EXPECT_EQ(reverb.silentFrames(), 192000);
}
