#include "audio/dsp/Dynamics.h"
#include "audio/dsp/Measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include <cmath>
#include <vector>

namespace {

template <class Processor> void runInBlocks(Processor& processor, std::vector<float>& frames) {
    const int frameCount = int(frames.size() / 2);
    for (int start = 0; start < frameCount; start += 256) {
        processor.process(frames.data() + 2 * start, std::min(256, frameCount - start));
    }
}

/// How much of a block's energy lies in its sample-to-sample changes: lower is darker.
double brightness(const std::vector<float>& frames, int channel, size_t from, size_t to) {
    double energy = 0, changes = 0;
    for (size_t i = from; i < to; ++i) {
        const double x = frames[2 * i + size_t(channel)], previous = frames[2 * (i - 1) + size_t(channel)];
        energy += x * x;
        changes += (x - previous) * (x - previous);
    }
    return changes / energy;
}

} // namespace

TEST(Limiter, HoldsALoudSineAtTheCeilingTwoMillisecondsLate) {
    Audio::LimiterProcessor limiter;
    const float ceiling = limiter.ceiling;
    const size_t frameCount = 48000;
    std::vector<float> input(frameCount * 2);
    for (size_t i = 0; i < frameCount; ++i) {
        // 6 dB over the ceiling.
        input[2 * i] = input[2 * i + 1] = float(2 * ceiling * std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
    }
    std::vector<float> output = input;
    runInBlocks(limiter, output);
    const float peak = Audio::measurePeak(output.data() + 2 * 4800, frameCount - 4800, -1);
    EXPECT_LE(peak, ceiling);
    EXPECT_GT(20 * std::log10(peak / ceiling), -0.01);
    // The output is the input 96 frames late, turned down by the steady gain of one half.
    for (size_t i = 4800; i < frameCount; i += 37) {
        EXPECT_NEAR(output[2 * i], input[2 * (i - 96)] * 0.5f, 1e-3f) << i;
    }

    Audio::LimiterProcessor impulse;
    std::vector<float> frames(400, 0.0f);
    frames[0] = frames[1] = 1.0f;
    impulse.process(frames.data(), 200);
    EXPECT_LE(frames[2 * 96], impulse.ceiling);
    EXPECT_NEAR(frames[2 * 96], impulse.ceiling, 1e-5f);
    EXPECT_EQ(Audio::measurePeak(frames.data(), 96, -1), 0.0f);
}

TEST(Compressor, StaticCurveFollowsItsFormulaAcrossTheKnee) {
    Audio::CompressorProcessor compressor; // threshold -18 dB, ratio 4, knee 6 dB
    struct Case {
        float input, output;
    };
    const Case cases[] = {
        {-40, -40},
        {-21, -21}, // the knee's lower edge
        {-19.5f, -19.5f - 0.75f * 1.5f * 1.5f / 12}, // inside the knee: quadratic
        {-18, -18 - 0.75f * 9 / 12},
        {-15, -17.25f}, // the knee's upper edge meets the line
        {-6, -15},
        {0, -13.5f},
    };
    for (const auto& test : cases) {
        EXPECT_FLOAT_EQ(Audio::compressorCurve(test.input, compressor), test.output) << test.input;
    }
    compressor.kneeDb = -1; // a hard knee
    EXPECT_FLOAT_EQ(Audio::compressorCurve(-19, compressor), -19);
    EXPECT_FLOAT_EQ(Audio::compressorCurve(-10, compressor), -16);
    compressor.ratio = 0.5f; // counts as 1: no compression
    EXPECT_FLOAT_EQ(Audio::compressorCurve(-6, compressor), -6);

    // Below the threshold with no knee and no makeup, the signal passes untouched.
    Audio::CompressorProcessor quiet;
    quiet.kneeDb = 0;
    std::vector<float> frames = {0.05f, -0.04f, 0.1f, 0.1f};
    quiet.process(frames.data(), 2);
    EXPECT_EQ(frames, (std::vector<float>{0.05f, -0.04f, 0.1f, 0.1f}));

    // A loud steady tone settles at the curve's reduction.
    Audio::CompressorProcessor loud;
    std::vector<float> tone(48000 * 2, 0.5f);
    runInBlocks(loud, tone);
    const float level = 20 * std::log10(0.5f);
    EXPECT_NEAR(loud.reductionDb, level - Audio::compressorCurve(level, loud), 1e-3);
}

TEST(Delay, EchoesReturnAfterTheirTimeAndPingPongDarkens) {
    Audio::DelayProcessor echo; // 350 ms, wet 0.35
    echo.dry = 0;
    echo.feedback = 0.5f;
    echo.pingPong = true;
    std::vector<float> frames(size_t(48000) * 2 * 2, 0.0f);
    frames[0] = 1.0f; // an impulse on the left
    runInBlocks(echo, frames);
    const size_t period = 16800; // 350 ms at 48 kHz
    EXPECT_EQ(Audio::measurePeak(frames.data(), period, -1), 0.0f);
    EXPECT_FLOAT_EQ(frames[2 * period], 0.5f * 0.35f); // first on the left, at half (the mono sum)
    EXPECT_EQ(frames[2 * period + 1], 0.0f);
    // Then right, then left again, each darker than the one before.
    const double first = brightness(frames, 0, period, period + 2000);
    const double second = brightness(frames, 1, 2 * period, 2 * period + 2000);
    const double third = brightness(frames, 0, 3 * period, 3 * period + 2000);
    EXPECT_GT(Audio::measurePeak(frames.data() + 4 * period, 2000, 1), 0.01f);
    EXPECT_EQ(Audio::measurePeak(frames.data() + 4 * period, 2000, 0), 0.0f);
    EXPECT_GT(Audio::measurePeak(frames.data() + 6 * period, 2000, 0), 0.005f);
    EXPECT_GT(first, second);
    EXPECT_GT(second, third);
}

TEST(Delay, TimeAndFeedbackAreHeldToTheirRanges) {
    struct Case {
        float timeMs;
        size_t frames;
    };
    // 0.5 ms acts as 1 ms (48 frames; the tiny excess of 48.000004 leaves a trace on the next frame),
    // 5000 ms as 2000 ms, NaN as the shortest delay.
    const Case cases[] = {{0.5f, 48}, {5000, 96000}, {NAN, 48}, {10, 480}};
    for (const auto& test : cases) {
        Audio::DelayProcessor echo;
        echo.timeMs = test.timeMs;
        echo.dry = 0;
        echo.wet = 1;
        echo.feedback = 1.2f; // acts as 0.95
        std::vector<float> frames(size_t(2 * test.frames + 600) * 2, 0.0f);
        frames[0] = frames[1] = 1.0f;
        runInBlocks(echo, frames);
        EXPECT_EQ(Audio::measurePeak(frames.data(), test.frames - 1, -1), 0.0f) << test.timeMs;
        EXPECT_GT(frames[2 * test.frames], 0.99f) << test.timeMs;
        // The fed-back echo is damped (one pole, unit gain at 0 Hz): its samples add up to the feedback.
        float sum = 0;
        for (size_t i = 2 * test.frames; i < 2 * test.frames + 40; ++i) {
            sum += frames[2 * i];
        }
        EXPECT_NEAR(sum, 0.95f, 0.01f) << test.timeMs;
    }

    // A feedback that is not a number feeds nothing back: one echo, then silence on both sides.
    Audio::DelayProcessor echo;
    echo.timeMs = 10;
    echo.dry = 0;
    echo.wet = 1;
    echo.feedback = NAN;
    std::vector<float> frames(size_t(2000) * 2, 0.0f);
    frames[0] = frames[1] = 1.0f;
    runInBlocks(echo, frames);
    EXPECT_GT(frames[2 * 480], 0.99f);
    EXPECT_EQ(Audio::measurePeak(frames.data() + 2 * 700, 1300, -1), 0.0f);
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](float x) { return std::isfinite(x); }));
}
