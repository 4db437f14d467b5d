#pragma once
/// Test helper: the audio engine started offline on a temporary sound folder,
/// with a chosen mix, and shut down afterwards.

#include "WavWriter.h"
#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioState.h"
#include "audio/engine/AudioVoices.h"
#include "audio/engine/SoundLibrary.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace AudioTesting {

/// A mix without submixes or classes: the output is the voice sum x 1.5 x master volume.
inline AudioMix bareMix() {
    AudioMix mix;
    mix.maxChannels = 48;
    return mix;
}

class OfflineEngine : public testing::Test {
protected:
    std::filesystem::path folder;

    void SetUp() override {
        // A folder of its own per test: decoded sounds are cached by path for the whole process.
        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        folder = std::filesystem::path(testing::TempDir()) /
                 ("audio_engine_" + std::to_string(::getpid()) + "_" + test->test_suite_name() + "_" + test->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Audio::state().mixer = Audio::Mixer{};
        Audio::state().mixer.userVolumes.clear();
    }
    void TearDown() override {
        Audio::shutdown();
        Audio::State& s = Audio::state();
        s.masterVolume = 1;
        s.listenerPosition[0] = s.listenerPosition[1] = s.listenerPosition[2] = 0;
        s.sceneSoundsPaused = false;
        s.mixer = Audio::Mixer{};
        std::filesystem::remove_all(folder);
    }
    /// Writes a 48 kHz float WAV into the sound folder (before `start`).
    template <typename F> void sound(const std::string& name, int channels, int64_t frames, F sample) {
        std::ofstream(folder / (name + ".wav"), std::ios::binary) << floatWav(channels, 48000, frames, sample);
    }
    void start(const AudioMix& mix) {
        Audio::state().mixer.settings = mix;
        ASSERT_TRUE(Audio::init(folder.string(), 1));
    }
    std::vector<float> mix(int64_t frames) {
        std::vector<float> out;
        Audio::mixOffline(frames, out);
        return out;
    }
};

} // namespace AudioTesting
