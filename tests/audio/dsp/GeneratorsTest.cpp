#include "audio/dsp/Generators.h"
#include "audio/dsp/Measure.h"

#include <gtest/gtest.h>

#include <numbers>

#include <cmath>
#include <complex>
#include <vector>

namespace {

/// In-place radix-2 FFT (the size must be a power of two).
void fft(std::vector<std::complex<double>>& data) {
    const size_t n = data.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(data[i], data[j]);
        }
    }
    for (size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / double(length));
        for (size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1;
            for (size_t k = 0; k < length / 2; ++k) {
                const auto even = data[start + k], odd = data[start + k + length / 2] * w;
                data[start + k] = even + odd;
                data[start + k + length / 2] = even - odd;
                w *= step;
            }
        }
    }
}

/// Energy of the spectrum farther than 60 Hz from every harmonic of `frequency` (the aliasing).
double energyBetweenHarmonics(const std::vector<float>& signal, double frequency) {
    std::vector<std::complex<double>> data(signal.size());
    for (size_t i = 0; i < signal.size(); ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(signal.size()));
        data[i] = signal[i] * window;
    }
    fft(data);
    double energy = 0;
    for (size_t bin = 1; bin < data.size() / 2; ++bin) {
        const double f = double(bin) * 48000 / double(data.size());
        const double harmonic = std::round(f / frequency) * frequency;
        if (std::fabs(f - harmonic) > 60) {
            energy += std::norm(data[bin]);
        }
    }
    return energy;
}

} // namespace

TEST(Oscillator, PolyBlepSawAliasesFarLessThanANaiveSaw) {
    // 3.1 kHz, so that the folded partials land between the harmonics (at exactly 3 kHz, 48 kHz being a
    // multiple, every alias would fall on a harmonic).
    const double frequency = 3100;
    const size_t n = 32768;
    Audio::BlepOscillator blep;
    std::vector<float> band(n), naive(n);
    double phase = 0;
    for (size_t i = 0; i < n; ++i) {
        band[i] = blep.next(1, float(frequency), 0.5f, 48000);
        naive[i] = float(2 * phase - 1);
        phase += frequency / 48000;
        phase -= std::floor(phase);
    }
    const double reduction =
        10 * std::log10(energyBetweenHarmonics(naive, frequency) / energyBetweenHarmonics(band, frequency));
    EXPECT_GE(reduction, 6.0);
}

TEST(Oscillator, WaveformsAndTheirLimits) {
    Audio::BlepOscillator sine;
    EXPECT_EQ(sine.next(0, 12000, 0.5f, 48000), 0.0f);
    EXPECT_NEAR(sine.next(0, 12000, 0.5f, 48000), 1.0f, 1e-6);
    EXPECT_EQ(sine.phase, 0.5f);

    Audio::BlepOscillator fast; // 30 kHz steps by 0.49 at most
    fast.next(1, 30000, 0.5f, 48000);
    EXPECT_EQ(fast.phase, 0.49f);

    // A pulse width of 0 acts as 0.02: the same samples.
    Audio::BlepOscillator a, b;
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(a.next(2, 440, 0, 48000), b.next(2, 440, 0.02f, 48000)) << i;
    }

    Audio::BlepOscillator triangle; // not band-limited: exact corners
    triangle.phase = 0.25f;
    EXPECT_EQ(triangle.next(3, 0, 0.5f, 48000), 0.0f);
    triangle.phase = 0.5f;
    EXPECT_EQ(triangle.next(3, 0, 0.5f, 48000), 1.0f);
    EXPECT_EQ(triangle.next(7, 100, 0.5f, 48000), 0.0f);
}

TEST(Noise, XorshiftWhiteAndPinkAreExact) {
    uint32_t state = 1;
    // 1 -> 8193 -> 8193 -> 270369; (270369 >> 8) = 1056.
    EXPECT_EQ(Audio::whiteNoise(state), float(1056) / 8388608.0f - 1.0f);
    EXPECT_EQ(state, 270369u);

    Audio::PinkNoise pink;
    const float white = float(1056) / 8388608.0f - 1.0f;
    const float expected = (0.099046f * white + 0.2965164f * white + 1.0526913f * white + 0.1848f * white) * 0.2f;
    EXPECT_FLOAT_EQ(pink.next(), expected);
    double sum = 0, squares = 0;
    for (int i = 0; i < 48000; ++i) {
        const float value = pink.next();
        sum += value;
        squares += double(value) * value;
        ASSERT_LT(std::fabs(value), 2.0f);
    }
    EXPECT_LT(std::fabs(sum / 48000), 0.2);
    EXPECT_GT(squares / 48000, 0.001);
}

TEST(Envelope, LevelsAreExact) {
    // Step 1/16 s: attack 0.25 s, decay 0.5 s to sustain 0.5, release 0.25 s; all exact in binary.
    const float dt = 0.0625f;
    Audio::AdsrEnvelope envelope;
    EXPECT_EQ(envelope.next(0.25f, 0.5f, 0.5f, 0.25f, dt), 0.0f); // idle
    envelope.trigger();
    const float expected[] = {0.25f,   0.5f,   0.75f,   1.0f, // attack
                              0.9375f, 0.875f, 0.8125f, 0.75f, 0.6875f, 0.625f, 0.5625f, 0.5f, // decay
                              0.5f,    0.5f}; // sustain
    for (float level : expected) {
        EXPECT_EQ(envelope.next(0.25f, 0.5f, 0.5f, 0.25f, dt), level);
    }
    EXPECT_EQ(envelope.stage, Audio::AdsrEnvelope::Sustain);
    envelope.releaseNow();
    for (float level : {0.375f, 0.25f, 0.125f, 0.0f}) {
        EXPECT_EQ(envelope.next(0.25f, 0.5f, 0.5f, 0.25f, dt), level);
    }
    EXPECT_EQ(envelope.stage, Audio::AdsrEnvelope::Idle);

    // Attack 0 jumps to 1 at once, then decays; a sustain above 1 holds at 1.
    Audio::AdsrEnvelope instant;
    instant.trigger();
    EXPECT_EQ(instant.next(0, 0.5f, 0.5f, 0.3f, dt), 1.0f);
    EXPECT_EQ(instant.next(0, 0.5f, 0.5f, 0.3f, dt), 0.9375f);
    Audio::AdsrEnvelope held;
    held.stage = Audio::AdsrEnvelope::Sustain;
    EXPECT_EQ(held.next(0, 0, 3, 0, dt), 1.0f);

    // Release from a sustain of 0.6 over 0.3 s reaches 0 after 0.3 s and the envelope goes idle.
    Audio::AdsrEnvelope release;
    release.stage = Audio::AdsrEnvelope::Sustain;
    release.next(0.01f, 0.1f, 0.6f, 0.3f, 0.001f);
    release.releaseNow();
    float level = 1;
    int steps = 0;
    while (release.stage != Audio::AdsrEnvelope::Idle && steps < 1000) {
        level = release.next(0.01f, 0.1f, 0.6f, 0.3f, 0.001f);
        ++steps;
    }
    EXPECT_EQ(level, 0.0f);
    EXPECT_NEAR(steps, 300, 1);
}

TEST(Measure, LevelsAndTones) {
    std::vector<float> frames(9600 * 2);
    for (size_t i = 0; i < 9600; ++i) {
        frames[2 * i] = float(0.5 * std::sin(2 * std::numbers::pi * 1000 * double(i) / 48000));
        frames[2 * i + 1] = 0.25f;
    }
    EXPECT_NEAR(Audio::measureRms(frames.data(), 9600, 0), 0.5 / std::sqrt(2.0), 1e-4);
    EXPECT_FLOAT_EQ(Audio::measureRms(frames.data(), 9600, 1), 0.25f);
    EXPECT_NEAR(Audio::measurePeak(frames.data(), 9600, -1), 0.5f, 1e-4);
    EXPECT_EQ(Audio::measurePeak(frames.data(), 9600, 2), 0.0f);
    EXPECT_EQ(Audio::measureRms(frames.data(), 0, 0), 0.0f);
    EXPECT_NEAR(Audio::measureTone(frames.data(), 9600, 1000, 0, 48000), 0.5f, 0.01f);
    EXPECT_NEAR(Audio::measureTone(frames.data(), 9600, 3000, 0, 48000), 0.0f, 0.01f);
    EXPECT_EQ(Audio::findDominantFrequency(frames.data(), 9600, 500, 2000, 100, 48000), 1000.0f);
    EXPECT_EQ(Audio::findDominantFrequency(frames.data(), 9600, 500, 400, 100, 48000), 500.0f);
}
