// The render loop, offline: chunking and start delays, real-voice selection,
// the peak meter, the capture file, non-finite script numbers, and the
// playback device on SDL's dummy and disk drivers.

#include "EngineFixture.h"

#include "core/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

using AudioTesting::bareMix;
using AudioTesting::OfflineEngine;

std::string lastLogLine() {
    const auto entries = Log::snapshot();
    return entries.empty() ? std::string() : entries.back().message;
}

TEST_F(OfflineEngine, StartsOfflineScansTheFolderAndMixesTheVoices) {
    sound("Hum", 1, 48000, [](int64_t, int) { return 0.5f; });
    sound("hum", 1, 480, [](int64_t, int) { return 0.1f; });
    std::ofstream(folder / "Bell.FLAC") << "x";
    std::ofstream(folder / "notes.txt") << "x";
    start(bareMix());
    EXPECT_EQ(lastLogLine(), "Audio ready (offline mix, 48000 Hz): 3 sounds");
    EXPECT_EQ(Audio::state().soundNames, (std::vector<std::string>{"Bell", "Hum", "hum"}));

    ASSERT_NE(Audio::play("Hum", {}), 0);
    // One non-positional voice at 0.5 through no submix: 0.5 x 1.5 on both sides.
    EXPECT_NEAR(Audio::mixOfflineLevel(1600), 0.75f, 1e-6f);
    EXPECT_EQ(Audio::sampleClock(), 1600);
    Audio::shutdown();
    EXPECT_EQ(Audio::mixOfflineLevel(1600), 0.0f);
}

TEST_F(OfflineEngine, StartDelayCountsWholeChunksThenStartsInsideOne) {
    sound("Dc", 1, 48000, [](int64_t, int) { return 1.0f; });
    start(bareMix());
    Audio::PlayRequest request;
    request.delay = 300.0 / 48000.0;
    ASSERT_NE(Audio::play("Dc", request), 0);
    const std::vector<float> out = mix(600); // chunks of 256, 256 and 88 frames
    for (int frame : {0, 255, 299})
        EXPECT_EQ(out[2 * frame], 0.0f) << frame;
    for (int frame : {300, 301, 599})
        EXPECT_EQ(out[2 * frame], 1.5f) << frame;
    EXPECT_EQ(Audio::state().voices[0]->startClock, 300);
}

TEST_F(OfflineEngine, OnlyTheLoudestVoicesAreRealAndAReturningVoiceRampsUpFromSilence) {
    sound("Dc", 1, 48000, [](int64_t, int) { return 1.0f; });
    AudioMix settings = bareMix();
    settings.maxChannels = 0; // still one real voice
    start(settings);
    Audio::PlayRequest quiet, loud;
    quiet.volume = 0.1f;
    loud.volume = 0.2f;
    const int quietId = Audio::play("Dc", quiet);
    const int loudId = Audio::play("Dc", loud);
    std::vector<float> out = mix(256);
    EXPECT_NEAR(out[0], 0.3f, 1e-6f);
    EXPECT_EQ(Audio::voiceCounts().realVoices, 1);
    EXPECT_EQ(Audio::voiceCounts().virtualVoices, 1);

    Audio::setVolume(loudId, 0.01f);
    out = mix(256);
    // The quiet voice was virtual: its gain ramps from 0 to 0.1 over the chunk, frame k at 0.1 (k + 1) / 256.
    EXPECT_NEAR(out[0], 1.5f * 0.1f / 256, 1e-6f);
    EXPECT_NEAR(out[2 * 255], 0.15f, 1e-6f);
    EXPECT_FALSE(Audio::state().voices[0]->wasVirtual);
    EXPECT_EQ(Audio::state().voices[0]->id, quietId);
}

TEST_F(OfflineEngine, PeakMeterStartsAtMinus120AndFalls60DbASecondInSilence) {
    sound("Dc", 1, 4800, [](int64_t, int) { return 1.0f; });
    start(bareMix());
    EXPECT_EQ(Audio::voiceCounts().peakDb, -120.0f);
    ASSERT_NE(Audio::play("Dc", {}), 0);
    mix(4800);
    const float loud = Audio::voiceCounts().peakDb;
    EXPECT_NEAR(loud, 20 * std::log10(1.5f), 1e-4f);
    mix(24000);
    EXPECT_NEAR(Audio::voiceCounts().peakDb, loud - 30, 0.01f);
    mix(48000 * 4);
    EXPECT_NEAR(Audio::voiceCounts().peakDb, -180.0f, 0.01f);
}

TEST_F(OfflineEngine, CaptureKeepsNinetySecondsAndWritesSixteenBitPcm) {
    start(AudioMix::defaults());
    const std::string path = (folder / "capture.wav").string();
    EXPECT_FALSE(Audio::saveCapture(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    for (int second = 0; second < 100; ++second)
        mix(48000);
    EXPECT_EQ(Audio::state().capture.size(), 2u * 4320000u);
    ASSERT_TRUE(Audio::saveCapture(path));
    EXPECT_EQ(std::filesystem::file_size(path), 17280044u);

    const std::string bytes = Audio::captureFileBytes({1.5f, -1.5f, 0.5f, -0.5f, 0.0f, 1.0f});
    ASSERT_EQ(bytes.size(), 44u + 12u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    const auto sample = [&bytes](int i) {
        return static_cast<int16_t>(static_cast<uint8_t>(bytes[44 + 2 * i]) |
                                    (static_cast<uint8_t>(bytes[45 + 2 * i]) << 8));
    };
    const int16_t expected[] = {32767, -32767, 16384, -16384, 0, 32767};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sample(i), expected[i]) << i;
    const auto u32 = [&bytes](int at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
        return v;
    };
    EXPECT_EQ(u32(4), 12u + 36u);
    EXPECT_EQ(u32(24), 48000u);
    EXPECT_EQ(u32(28), 192000u);
    EXPECT_EQ(u32(40), 12u);
}

TEST_F(OfflineEngine, NonFiniteNumbersFromScriptsLeaveTheMixFinite) {
    sound("Dc", 1, 48000, [](int64_t, int) { return 0.5f; });
    start(AudioMix::defaults());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Audio::PlayRequest request;
    request.volume = nan;
    request.pitch = inf;
    request.positional = true;
    request.position[0] = nan;
    request.fadeIn = inf;
    request.delay = std::numeric_limits<double>::infinity();
    const int delayed = Audio::play("Dc", request);
    ASSERT_NE(delayed, 0);
    EXPECT_EQ(Audio::state().voices.back()->startDelay, UINT64_MAX);
    const int id = Audio::play("Dc", {});
    ASSERT_NE(id, 0);
    Audio::setVolume(id, nan);
    Audio::setPitch(id, nan);
    const float bad[3] = {nan, inf, 0};
    Audio::setPosition(id, bad);
    Audio::setVoiceParams(id, inf, nan, bad);
    Audio::setParameter(id, "x", nan);
    Audio::fadeOut(id, nan);
    Audio::setListener(bad, bad, bad);
    Audio::setMasterVolume(nan);
    Audio::playSoundAt("Dc", bad, 1, 1);
    Audio::playMusic("Dc", nan, nan, true);
    for (int i = 0; i < 20; ++i)
        for (float x : mix(1024))
            ASSERT_TRUE(std::isfinite(x));
    const float origin[3] = {0, 0, 0};
    Audio::setMasterVolume(1);
    Audio::setListener(origin, origin, origin);
    Audio::playSound("Dc", 1, 1);
    bool sounded = false;
    for (float x : mix(4096)) {
        ASSERT_TRUE(std::isfinite(x));
        sounded = sounded || x != 0;
    }
    EXPECT_TRUE(sounded);
}

TEST_F(OfflineEngine, AVolumeThatIsNotANumberSilencesAFadingVoiceWithoutPoisoningIt) {
    sound("Dc", 1, 96000, [](int64_t, int) { return 0.5f; });
    start(bareMix());
    Audio::PlayRequest request;
    request.fadeIn = 0.05f;
    const int id = Audio::play("Dc", request);
    ASSERT_NE(id, 0);
    mix(480); // a tenth into the fade
    Audio::setVolume(id, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(Audio::state().voices.back()->volume, 0.0f);
    for (float x : mix(1024)) {
        ASSERT_TRUE(std::isfinite(x)); // the gain glides down over the next chunk
    }
    for (float x : mix(4800)) {
        ASSERT_EQ(x, 0.0f); // then the fade goes on at no volume
    }
    Audio::setVolume(id, 1);
    const std::vector<float> after = mix(4800);
    ASSERT_TRUE(std::all_of(after.begin(), after.end(), [](float x) { return std::isfinite(x); }));
    EXPECT_FLOAT_EQ(after.back(), 0.5f * 1.5f); // faded in, at full volume again
}

class DeviceEngine : public OfflineEngine {
protected:
    void TearDown() override {
        OfflineEngine::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        unsetenv("SDL_DISKAUDIODELAY");
    }
};

TEST_F(DeviceEngine, DummyDriverOpensAndUnknownDriverDisablesSound) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(Audio::init(folder.string(), 0));
    EXPECT_EQ(lastLogLine(), "No audio device available - sound is disabled");
    EXPECT_FALSE(Audio::isActive());
    EXPECT_EQ(Audio::play("Anything", {}), 0);

    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(Audio::init(folder.string(), 0));
    EXPECT_TRUE(Audio::isActive());
    EXPECT_EQ(lastLogLine(), "Audio ready (device, 48000 Hz): 0 sounds");
    Audio::shutdown();
    EXPECT_FALSE(Audio::isActive());
}

TEST_F(DeviceEngine, DiskDriverWritesWhatTheOfflineMixMakes) {
    sound("Tone", 1, 24000, [](int64_t f, int) { return 0.4f * std::sin(2 * 3.14159265f * 440 * f / 48000); });
    const std::string file = (folder / "device.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    Audio::state().mixer.settings = AudioMix::defaults();
    if (!Audio::init(folder.string(), 0))
        GTEST_SKIP() << "SDL has no disk audio driver here";
    // The disk driver writes as fast as it can, far ahead of real time, but only when its thread gets to run, and
    // its file lags the frames the engine has rendered (they pass through the driver's buffer first). So the wait is
    // on the file itself: until (in real time, at most 20 s each) the voice has played out and the file holds the
    // whole sound from its first sounding frame on.
    const int voice = Audio::play("Tone", {});
    ASSERT_NE(voice, 0);
    for (int waited = 0; Audio::isPlaying(voice) && waited < 20000; ++waited)
        usleep(1000);
    // The bytes the file holds now: the driver appends faster than a reader could chase the file's end.
    const auto readSamples = [&file] {
        std::error_code error;
        const uintmax_t size = std::filesystem::file_size(file, error);
        std::vector<float> values(error ? 0 : size_t(size / 4));
        std::ifstream in(file, std::ios::binary);
        in.read(reinterpret_cast<char*>(values.data()), std::streamsize(values.size() * 4));
        values.resize(size_t(std::max<std::streamsize>(in.gcount(), 0) / 4));
        return values;
    };
    const auto firstSound = [](const std::vector<float>& v) {
        size_t i = 0;
        while (i < v.size() && v[i] == 0)
            ++i;
        return i & ~size_t{1};
    };
    const auto holdsTheSound = [&] {
        const std::vector<float> written = readSamples();
        return written.size() >= firstSound(written) + 2 * 24000;
    };
    for (int waited = 0; !holdsTheSound() && waited < 20000; ++waited)
        usleep(1000);
    Audio::shutdown();

    start(AudioMix::defaults());
    ASSERT_NE(Audio::play("Tone", {}), 0);
    const std::vector<float> offline = mix(30000);

    const std::vector<float> samples = readSamples();
    const size_t a = firstSound(samples), b = firstSound(offline);
    ASSERT_LT(b, offline.size());
    ASSERT_GE(samples.size(), a + 2 * 24000);
    for (size_t i = 0; i < 2 * 24000; ++i)
        ASSERT_NEAR(samples[a + i], offline[b + i], 1e-6f) << i;
}

} // namespace
