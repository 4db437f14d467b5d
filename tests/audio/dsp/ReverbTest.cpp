#include "audio/dsp/Filters.h"
#include "audio/dsp/Reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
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

/// The whole response to a stereo impulse, rebuilt in double from the network's classic description rather than
/// from the processor: the 44.1 kHz tunings (the right channel's delays 23 samples longer) scaled to 48 kHz and
/// rounded, feedback 0.7 + 0.28 x room size, damping 0.4 x damping, the input scaled by 0.015, wet gains 3 x wet
/// split by the width. The two cut filters are the library's biquads (tested on their own against sox).
std::vector<double> referenceResponse(const Audio::ReverbSettings& settings, int frameCount) {
    const int combTunings[] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allPassTunings[] = {556, 441, 341, 225};
    auto scaled = [](int tuning) { return size_t(std::lround(tuning * 48000.0 / 44100.0)); };
    struct Line {
        std::vector<double> buffer;
        size_t index = 0;
        double store = 0;
    };
    std::vector<Line> combs[2], allPasses[2];
    for (int channel = 0; channel < 2; ++channel) {
        for (int tuning : combTunings) {
            combs[channel].push_back({std::vector<double>(scaled(tuning + 23 * channel), 0.0)});
        }
        for (int tuning : allPassTunings) {
            allPasses[channel].push_back({std::vector<double>(scaled(tuning + 23 * channel), 0.0)});
        }
    }
    const double feedback = 0.7 + 0.28 * double(settings.roomSize), damp = 0.4 * double(settings.damping);
    const double wet1 = 3 * double(settings.wet) * (settings.width / 2 + 0.5);
    const double wet2 = 3 * double(settings.wet) * (1 - settings.width) / 2;
    const int delay = int(std::lround(settings.preDelayMs * 48.0));
    Audio::Biquad lowCut, highCut;
    Audio::designBiquad(lowCut, Audio::HighPass, settings.lowCutHz, 0.7071f, 0, 48000);
    Audio::designBiquad(highCut, Audio::LowPass, settings.highCutHz, 0.7071f, 0, 48000);
    std::vector<double> out(size_t(frameCount) * 2, 0.0);
    for (int i = 0; i < frameCount; ++i) {
        float delayed[2] = {i == delay ? 1.0f : 0.0f, i == delay ? 1.0f : 0.0f};
        lowCut.process(delayed, 1);
        const double input = (double(delayed[0]) + delayed[1]) * 0.015;
        float wet[2];
        for (int channel = 0; channel < 2; ++channel) {
            double sum = 0;
            for (Line& comb : combs[channel]) {
                const double y = comb.buffer[comb.index];
                comb.store = y * (1 - damp) + comb.store * damp;
                comb.buffer[comb.index] = input + comb.store * feedback;
                comb.index = (comb.index + 1) % comb.buffer.size();
                sum += y;
            }
            for (Line& allPass : allPasses[channel]) {
                const double b = allPass.buffer[allPass.index];
                allPass.buffer[allPass.index] = sum + 0.5 * b;
                sum = b - sum;
                allPass.index = (allPass.index + 1) % allPass.buffer.size();
            }
            wet[channel] = float(sum);
        }
        highCut.process(wet, 1);
        const double dry = i == 0 ? double(settings.dry) : 0.0; // the dry impulse, before the pre-delay
        out[2 * size_t(i)] = wet[0] * wet1 + wet[1] * wet2 + dry;
        out[2 * size_t(i) + 1] = wet[1] * wet1 + wet[0] * wet2 + dry;
    }
    return out;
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

TEST(Reverb, TheWholeImpulseResponseMatchesTheNetworkRebuiltInDouble) {
    Audio::ReverbSettings settings;
    settings.roomSize = 0.7f;
    settings.damping = 0.4f;
    settings.width = 0.6f; // both wet gains in play
    settings.preDelayMs = 10;
    Audio::ReverbProcessor reverb;
    reverb.apply(settings);
    const int frameCount = 48000;
    const auto frames = impulseResponse(reverb, frameCount);
    const auto expected = referenceResponse(settings, frameCount);
    double peak = 0, worst = 0;
    size_t worstAt = 0;
    for (size_t i = 2; i < expected.size(); ++i) { // past the dry impulse
        peak = std::max(peak, std::fabs(expected[i]));
        const double difference = std::fabs(double(frames[i]) - expected[i]);
        if (difference > worst) {
            worst = difference;
            worstAt = i;
        }
    }
    EXPECT_EQ(frames[0], 1.0f);
    EXPECT_GT(peak, 1e-3);
    EXPECT_LT(worst, 1e-4 * peak) << "frame " << worstAt / 2 << " channel " << worstAt % 2;
}
