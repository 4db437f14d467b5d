// Whole-file decoding at 48000 Hz: rate conversion of a 44100 Hz file
// (length and tone level), the mix-down of a 5.1 file, a truncated file,
// and bytes that are no sound. The files are written to a real temporary
// folder.

#include "audio/engine/SoundDecode.h"

#include "WavWriter.h"
#include "audio/dsp/Measure.h"
#include "files/codec/audio/AudioDecode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

float toDb(float amplitude) {
    return 20.0f * std::log10(amplitude);
}

TEST(SoundDecode, ConvertsA44100HzFileKeepingLengthAndToneLevel) {
    const int64_t n = 44100;
    const std::string bytes = floatWav(
        1, 44100, n, [](int64_t f, int) { return 0.5f * float(std::sin(2.0 * M_PI * 1000.0 * double(f) / 44100.0)); });
    const auto temp = std::filesystem::path(testing::TempDir()) / "tone44.wav";
    std::ofstream(temp, std::ios::binary) << bytes;
    const auto pcm = Audio::decodeFile(temp.string());
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->channels, 1);
    EXPECT_NEAR(double(pcm->frames), std::round(double(n) * 48000.0 / 44100.0), 1.0);
    std::vector<float> stereo;
    for (float s : pcm->samples)
        stereo.insert(stereo.end(), {s, s});
    const size_t skip = 2400; // leave out the converter's edges
    const float level =
        Audio::measureTone(stereo.data() + 2 * skip, size_t(pcm->frames) - 2 * skip, 1000.0f, 0, 48000.0f);
    EXPECT_NEAR(toDb(level), toDb(0.5f), 0.1f);
    std::filesystem::remove(temp);
}

TEST(SoundDecode, MixesSurroundDownWithTheCentreOnBothSides) {
    const std::string bytes = floatWav(6, 48000, 4800, [](int64_t f, int c) {
        const float tone = 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(f) / 48000.0));
        return c == 2 ? tone : c == 4 ? 0.25f : 0.0f; // centre tone, a constant on the rear left
    });
    const auto pcm = Audio::decodeMemory(bytes.data(), bytes.size());
    ASSERT_NE(pcm, nullptr);
    ASSERT_EQ(pcm->channels, 2);
    ASSERT_EQ(pcm->frames, 4800);
    for (int64_t f = 0; f < pcm->frames; ++f) {
        const float centre = 0.70710678f * 0.5f * float(std::sin(2.0 * M_PI * 440.0 * double(f) / 48000.0));
        ASSERT_NEAR(pcm->samples[size_t(2 * f)], centre + 0.70710678f * 0.25f, 1e-6f) << f;
        ASSERT_NEAR(pcm->samples[size_t(2 * f + 1)], centre, 1e-6f) << f;
    }
}

TEST(SoundDecode, TruncatedFilePlaysWhatThereIsAndNoiseIsRefused) {
    std::string bytes = floatWav(2, 48000, 1000, [](int64_t, int c) { return c ? -0.5f : 0.5f; });
    bytes.resize(bytes.size() - 4 * 2 * 400);
    const auto pcm = Audio::decodeMemory(bytes.data(), bytes.size());
    ASSERT_NE(pcm, nullptr);
    EXPECT_EQ(pcm->frames, 600);
    EXPECT_EQ(pcm->samples.size(), 1200u);

    const std::string noise(1000, '\x5a');
    EXPECT_EQ(Audio::decodeMemory(noise.data(), noise.size()), nullptr);
    EXPECT_EQ(Audio::decodeMemory(nullptr, 0), nullptr);
    EXPECT_EQ(Audio::decodeFile("/nonexistent/folder/sound.wav"), nullptr);

    const std::string longer = floatWav(1, 48000, 5000, [](int64_t, int) { return 0.1f; });
    const auto capped = Audio::decodeMemory(longer.data(), longer.size(), 1234);
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->frames, 1234);
}

// A file's rate must be one that decoders and devices serve: at 1 Hz every stored frame would become 48000, and
// a file of 20 KB would decode to the 30-minute cap. Within the range, a file decodes to no more than its stated
// frames at the engine rate, whatever the cap.
TEST(SoundDecode, RatesOutsideWhatDevicesServeAreRefusedAndFramesFollowTheFile) {
    struct Case {
        int rate;
        bool decodes;
    };
    const Case cases[] = {{1, false}, {999, false}, {1000, true}, {768000, true}, {768001, false}};
    for (const Case& c : cases) {
        const std::string bytes = floatWav(1, c.rate, 5000, [](int64_t, int) { return 0.25f; });
        AudioDecoder decoder;
        EXPECT_EQ(decoder.openMemory(bytes.data(), bytes.size(), 1, 48000), c.decodes) << c.rate;
        if (!c.decodes) {
            EXPECT_EQ(decoder.error(), "a sample rate of " + std::to_string(c.rate) +
                                           " Hz (the decoder takes 1000 to 768000 Hz)");
            EXPECT_EQ(Audio::decodeMemory(bytes.data(), bytes.size()), nullptr) << c.rate;
            continue;
        }
        const double expected = 5000.0 * 48000.0 / double(c.rate);
        EXPECT_LE(double(decoder.outputFrameBound()), expected + 4802.0) << c.rate;
        EXPECT_GE(double(decoder.outputFrameBound()), expected) << c.rate;
        const auto pcm = Audio::decodeMemory(bytes.data(), bytes.size());
        ASSERT_NE(pcm, nullptr) << c.rate;
        EXPECT_NEAR(double(pcm->frames), expected, 2.0) << c.rate;
    }
}

} // namespace
