#include "audio/dsp/Filters.h"
#include "audio/dsp/Measure.h"

#include <gtest/gtest.h>

#include <numbers>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

/// The cookbook response of one design, computed independently in double.
double cookbookMagnitudeDb(Audio::BiquadKind kind, double f0, double q, double gainDb, double fs, double f) {
    const double w0 = 2 * std::numbers::pi * f0 / fs, c = std::cos(w0), s = std::sin(w0), alpha = s / (2 * q);
    const double A = std::pow(10.0, gainDb / 40);
    double b[3], a[3];
    switch (kind) {
    case Audio::LowPass:
        b[0] = b[2] = (1 - c) / 2, b[1] = 1 - c, a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha;
        break;
    case Audio::HighPass:
        b[0] = b[2] = (1 + c) / 2, b[1] = -(1 + c), a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha;
        break;
    case Audio::BandPass:
        b[0] = alpha, b[1] = 0, b[2] = -alpha, a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha;
        break;
    case Audio::Notch:
        b[0] = b[2] = 1, b[1] = -2 * c, a[0] = 1 + alpha, a[1] = -2 * c, a[2] = 1 - alpha;
        break;
    case Audio::Peak:
        b[0] = 1 + alpha * A, b[1] = -2 * c, b[2] = 1 - alpha * A;
        a[0] = 1 + alpha / A, a[1] = -2 * c, a[2] = 1 - alpha / A;
        break;
    case Audio::LowShelf: {
        const double r = 2 * std::sqrt(A) * alpha;
        b[0] = A * ((A + 1) - (A - 1) * c + r), b[1] = 2 * A * ((A - 1) - (A + 1) * c);
        b[2] = A * ((A + 1) - (A - 1) * c - r), a[0] = (A + 1) + (A - 1) * c + r;
        a[1] = -2 * ((A - 1) + (A + 1) * c), a[2] = (A + 1) + (A - 1) * c - r;
        break;
    }
    default: {
        const double r = 2 * std::sqrt(A) * alpha;
        b[0] = A * ((A + 1) + (A - 1) * c + r), b[1] = -2 * A * ((A - 1) + (A + 1) * c);
        b[2] = A * ((A + 1) + (A - 1) * c - r), a[0] = (A + 1) - (A - 1) * c + r;
        a[1] = 2 * ((A - 1) - (A + 1) * c), a[2] = (A + 1) - (A - 1) * c - r;
        break;
    }
    }
    // |H(e^jw)| from the complex ratio of the two polynomials in e^-jw.
    const double w = 2 * std::numbers::pi * f / fs;
    auto magnitude = [w](const double* p) {
        const double re = p[0] + p[1] * std::cos(w) + p[2] * std::cos(2 * w);
        const double im = -p[1] * std::sin(w) - p[2] * std::sin(2 * w);
        return std::hypot(re, im);
    };
    return 20 * std::log10(magnitude(b) / magnitude(a));
}

double toDb(double linear) {
    return 20 * std::log10(linear);
}

} // namespace

TEST(Filters, EveryKindFollowsTheCookbookResponse) {
    struct Case {
        Audio::BiquadKind kind;
        float frequency, q, gainDb;
    };
    const Case cases[] = {
        {Audio::LowPass, 1000, 0.7071f, 0}, {Audio::HighPass, 300, 2.0f, 0},       {Audio::BandPass, 2500, 1.5f, 0},
        {Audio::Notch, 5000, 0.9f, 0},      {Audio::Peak, 800, 1.2f, 9},           {Audio::Peak, 6000, 3, -12},
        {Audio::LowShelf, 150, 0.7071f, 6}, {Audio::HighShelf, 7000, 0.7071f, -8},
    };
    // Ten frequencies away from the notch's zero, where the dB value is not finite.
    const float frequencies[] = {20, 63, 160, 400, 1000, 2600, 4100, 9000, 15000, 21000};
    for (const auto& test : cases) {
        Audio::Biquad filter;
        Audio::designBiquad(filter, test.kind, test.frequency, test.q, test.gainDb, 48000);
        for (float f : frequencies) {
            const double expected = cookbookMagnitudeDb(test.kind, test.frequency, test.q, test.gainDb, 48000, f);
            EXPECT_NEAR(toDb(filter.magnitudeAt(f, 48000)), expected, 0.01)
                << "kind " << test.kind << " at " << f << " Hz";
        }
    }
}

TEST(Filters, DesignsHoldTheirArgumentsAndKeepTheState) {
    Audio::Biquad a, b;
    // 5 Hz is designed as 10 Hz, 30 kHz at 48 kHz as 23520 Hz, q 0.01 as 0.05.
    Audio::designBiquad(a, Audio::LowPass, 5, 0.7f, 0, 48000);
    Audio::designBiquad(b, Audio::LowPass, 10, 0.7f, 0, 48000);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.a1, b.a1);
    Audio::designBiquad(a, Audio::HighPass, 30000, 0.7f, 0, 48000);
    Audio::designBiquad(b, Audio::HighPass, 23520, 0.7f, 0, 48000);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.a2, b.a2);
    Audio::designBiquad(a, Audio::Peak, 1000, 0.01f, 6, 48000);
    Audio::designBiquad(b, Audio::Peak, 1000, 0.05f, 6, 48000);
    EXPECT_FLOAT_EQ(a.b0, b.b0);
    EXPECT_FLOAT_EQ(a.a2, b.a2);

    // Kind 7 passes the signal unchanged; a design never resets the state.
    Audio::Biquad pass;
    pass.z1Left = 0.25f;
    Audio::designBiquad(pass, Audio::BiquadKind(7), 1000, 1, 0, 48000);
    EXPECT_EQ(pass.z1Left, 0.25f);
    pass.z1Left = 0;
    float frames[4] = {0.5f, -0.25f, 0.125f, 1.0f};
    pass.process(frames, 2);
    EXPECT_EQ(frames[0], 0.5f);
    EXPECT_EQ(frames[1], -0.25f);
    EXPECT_EQ(frames[3], 1.0f);

    Audio::SvfCoefficients svf;
    Audio::designSvf(svf, 1000, 0.01f, 48000);
    EXPECT_EQ(svf.k, 20.0f);
}

TEST(Filters, StateVariableLowPassIsThreeDecibelsDownAtItsCutoff) {
    for (float cutoff : {200.0f, 1000.0f, 5000.0f, 12000.0f}) {
        Audio::SvfCoefficients c;
        Audio::designSvf(c, cutoff, 0.70710678f, 48000);
        std::vector<float> frames(48000 * 2);
        float ic1 = 0, ic2 = 0;
        for (size_t i = 0; i < 48000; ++i) {
            const float x = float(std::sin(2 * std::numbers::pi * cutoff * double(i) / 48000));
            const float m = x - ic2;
            const float bp = c.a1 * ic1 + c.a2 * m;
            const float lp = ic2 + c.a2 * ic1 + c.a3 * m;
            ic1 = 2 * bp - ic1;
            ic2 = 2 * lp - ic2;
            frames[2 * i] = frames[2 * i + 1] = lp;
        }
        // The second half, after the filter has settled.
        const float level = Audio::measureTone(frames.data() + 48000, 24000, cutoff, 0, 48000);
        EXPECT_NEAR(toDb(level), -3.0103, 0.1) << cutoff << " Hz";
    }
}

TEST(Filters, WhiteNoiseMatchesSoxOfTheSameDesign) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sox is not installed";
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kelmor-sox-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const size_t frameCount = 48000;
    std::vector<float> noise(frameCount * 2);
    std::mt19937 generator(17);
    std::uniform_real_distribution<float> uniform(-0.25f, 0.25f);
    for (float& sample : noise) {
        sample = uniform(generator);
    }
    const std::string input = (folder / "noise.f32").string();
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(noise.data()), std::streamsize(noise.size() * sizeof(float)));

    struct Case {
        Audio::BiquadKind kind;
        float frequency, q, gainDb;
        std::string effect;
    };
    const Case cases[] = {
        {Audio::LowPass, 1000, 0.7071f, 0, "lowpass 1000 0.7071q"},
        {Audio::HighPass, 2500, 1.3f, 0, "highpass 2500 1.3q"},
        {Audio::Peak, 3000, 2.0f, 6, "equalizer 3000 2q 6"},
        {Audio::Notch, 700, 0.8f, 0, "bandreject 700 0.8q"},
    };
    for (const auto& test : cases) {
        const std::string output = (folder / "out.f32").string();
        const std::string command =
            "sox -D -t f32 -r 48000 -c 2 " + input + " -t f32 " + output + " " + test.effect + " 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<float> reference(noise.size());
        std::ifstream(output, std::ios::binary)
            .read(reinterpret_cast<char*>(reference.data()), std::streamsize(reference.size() * sizeof(float)));

        std::vector<float> ours = noise;
        Audio::Biquad filter;
        Audio::designBiquad(filter, test.kind, test.frequency, test.q, test.gainDb, 48000);
        filter.process(ours.data(), int(frameCount));
        double sum = 0;
        for (size_t i = 0; i < ours.size(); ++i) {
            const double difference = double(ours[i]) - double(reference[i]);
            sum += difference * difference;
        }
        EXPECT_LT(std::sqrt(sum / double(ours.size())), 1e-4) << test.effect;
        EXPECT_GT(Audio::measureRms(reference.data(), frameCount, -1), 0.01f) << test.effect;
    }
    std::filesystem::remove_all(folder);
}
