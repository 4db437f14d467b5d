#include "files/codec/audio/AudioDecode.h"

#include "SoundFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using SoundFixture::Format;

uint64_t decodeAll(AudioDecoder& decoder, std::vector<float>* keep = nullptr) {
    std::vector<float> block(1024 * decoder.channels());
    uint64_t total = 0;
    while (uint64_t got = decoder.read(block.data(), 1024)) {
        if (keep)
            keep->insert(keep->end(), block.begin(), block.begin() + long(got * decoder.channels()));
        total += got;
    }
    return total;
}

TEST(AudioDecodeTest, FormatsAreToldByContent) {
    struct Case {
        Format format;
        int channels, rate;
    } cases[] = {
        {Format::Wav, 2, 44100}, {Format::Flac, 1, 48000}, {Format::Vorbis, 2, 48000}, {Format::Mp3, 1, 44100}};
    for (const Case& c : cases) {
        std::string bytes = SoundFixture::encode(c.format, c.channels, c.rate, 4800);
        ASSERT_FALSE(bytes.empty()) << int(c.format);
        AudioDecoder decoder;
        ASSERT_TRUE(decoder.openMemory(bytes.data(), bytes.size(), 0, 0)) << decoder.error();
        EXPECT_EQ(decoder.fileChannels(), uint32_t(c.channels));
        EXPECT_EQ(decoder.fileSampleRate(), uint32_t(c.rate));
        uint64_t frames = decodeAll(decoder);
        // Lossy codecs add a little padding at the start and end.
        EXPECT_GE(frames, 4800u) << int(c.format);
        EXPECT_LE(frames, 4800u + 2400u) << int(c.format);
    }
}

TEST(AudioDecodeTest, ChannelsAndRateAreConverted) {
    std::string bytes = SoundFixture::encode(Format::Wav, 2, 24000, 24000); // one second
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.openMemory(bytes.data(), bytes.size(), 1, 48000));
    EXPECT_EQ(decoder.channels(), 1u);
    EXPECT_EQ(decoder.sampleRate(), 48000u);
    std::vector<float> samples;
    uint64_t frames = decodeAll(decoder, &samples);
    EXPECT_NEAR(double(frames), 48000.0, 4.0);
    // Still the 440 Hz tone of amplitude 0.5: the peak of the middle part.
    float peak = 0;
    for (size_t i = 10000; i < 30000; ++i)
        peak = std::max(peak, std::abs(samples[i]));
    EXPECT_NEAR(peak, 0.5f, 0.02f);

    // Mono to stereo repeats the channel.
    std::string mono = SoundFixture::encode(Format::Wav, 1, 48000, 100);
    ASSERT_TRUE(decoder.openMemory(mono.data(), mono.size(), 2, 0));
    std::vector<float> stereo;
    EXPECT_EQ(decodeAll(decoder, &stereo), 100u);
    EXPECT_EQ(stereo[20], stereo[21]);
}

TEST(AudioDecodeTest, DamagedFilesDecodeAsFarAsTheyGo) {
    // Ten seconds, cut after three quarters of the bytes (past the headers).
    std::string bytes = SoundFixture::encode(Format::Vorbis, 1, 48000, 480000);
    std::string half = bytes.substr(0, bytes.size() * 3 / 4);
    AudioDecoder decoder;
    ASSERT_TRUE(decoder.openMemory(half.data(), half.size(), 0, 0)) << decoder.error();
    uint64_t frames = decodeAll(decoder);
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, 480000u);
    std::string wav = SoundFixture::encode(Format::Wav, 1, 48000, 4800);
    std::string cutWav = wav.substr(0, wav.size() / 2);
    ASSERT_TRUE(decoder.openMemory(cutWav.data(), cutWav.size(), 0, 0));
    EXPECT_NEAR(double(decodeAll(decoder)), 2400.0, 30.0);

    std::string noise(4000, '\x5a');
    EXPECT_FALSE(decoder.openMemory(noise.data(), noise.size(), 0, 0));
    EXPECT_FALSE(decoder.error().empty());
    EXPECT_FALSE(decoder.openMemory(nullptr, 0, 0, 0));
    float block[4];
    EXPECT_EQ(decoder.read(block, 1), 0u);
}

} // namespace
