// The play functions and voice controls: the limit rules and stealing, the
// start range check, classes of the play functions, ids, clamps, stingers on
// the beat and music cross-fades at constant power.

#include "EngineFixture.h"

#include "core/Log.h"

#include <numbers>

namespace {

using AudioTesting::bareMix;
using AudioTesting::OfflineEngine;

using Audio::Voice;

struct LimitCase {
    const char* rule;
    std::vector<float> values; ///< priority, distance or loudness of the counted voices, by rule
    float newValue;
    int victim; ///< index of the stolen voice, -1: refused
};

TEST(AudioLimits, RulesPickTheirVictimOrRefuse) {
    const LimitCase cases[] = {
        {"StopOldest", {5, 1, 3}, 0, 0},
        {"Whatever", {5, 1, 3}, 0, 0},
        {"StopQuietest", {0.3f, 0.1f, 0.1f}, 0, 1},
        {"StopFarthest", {10, 20}, 25, -1},
        {"StopFarthest", {10, 20}, 20, 1},
        {"StopLowestPriority", {1, 3}, 0.5f, -1},
        {"StopLowestPriority", {1, 3, 1}, 1, 0},
        {"PreventNew", {1, 1}, 1, -1},
    };
    for (const LimitCase& c : cases) {
        Audio::State s;
        std::vector<std::unique_ptr<Voice>> voices;
        std::vector<Voice*> counted;
        for (size_t i = 0; i < c.values.size(); ++i) {
            auto v = std::make_unique<Voice>();
            v->sequence = 10 + i;
            v->priority = v->distance = v->loudness = c.values[i];
            counted.push_back(v.get());
            voices.push_back(std::move(v));
        }
        const std::string rule = c.rule;
        const bool accepted =
            Audio::applyLimit(s, counted, static_cast<int32_t>(c.values.size()), rule,
                              rule == "StopLowestPriority" ? c.newValue : 1, rule == "StopFarthest" ? c.newValue : 0);
        EXPECT_EQ(accepted, c.victim >= 0) << c.rule << " " << c.newValue;
        EXPECT_EQ(s.stats.voicesStolen, c.victim >= 0 ? 1 : 0) << c.rule;
        EXPECT_EQ(s.stats.voicesRefused, c.victim >= 0 ? 0 : 1) << c.rule;
        for (size_t i = 0; i < voices.size(); ++i) {
            EXPECT_EQ(voices[i]->stopping, static_cast<int>(i) == c.victim) << c.rule << " voice " << i;
            if (voices[i]->stopping)
                EXPECT_FLOAT_EQ(voices[i]->fadeStep, -1.0f / 480);
        }
    }
    Audio::State s;
    EXPECT_TRUE(Audio::applyLimit(s, {}, 0, "PreventNew", 1, 0)); // no limit
}

TEST(AudioLimits, DistanceGainCurve) {
    EXPECT_EQ(Audio::distanceGain(2, 2, 30), 1.0f);
    EXPECT_NEAR(Audio::distanceGain(17, 2, 30), 0.75f * std::pow(10.0f, -1.5f), 1e-6f);
    EXPECT_EQ(Audio::distanceGain(32, 2, 30), 0.0f);
    EXPECT_NEAR(Audio::distanceGain(10, 2, 30), 0.147f, 0.001f);
}

class Voices : public OfflineEngine {
protected:
    void SetUp() override {
        OfflineEngine::SetUp();
        sound("Dc", 1, 48000, [](int64_t, int) { return 1.0f; });
        sound("Left", 2, 96000, [](int64_t, int c) { return c == 0 ? 1.0f : 0.0f; });
        sound("Right", 2, 96000, [](int64_t, int c) { return c == 1 ? 1.0f : 0.0f; });
    }
    Voice& last() { return *Audio::state().voices.back(); }
};

TEST_F(Voices, OneShotCapStealsTheOldestOneShotOnly) {
    start(AudioMix::defaults());
    const int first = Audio::play("Dc", {});
    for (int i = 0; i < 64; ++i)
        Audio::playSound("Dc", 1, 1);
    const Voice& oldest = *Audio::state().voices[1];
    Audio::playSound("Dc", 1, 1);
    EXPECT_TRUE(oldest.stopping);
    EXPECT_EQ(Audio::voiceCounts().voicesStolen, 1);
    EXPECT_EQ(Audio::state().voices.size(), 66u);
    EXPECT_FALSE(Audio::state().voices[0]->stopping); // not a one-shot
    const int id = Audio::play("Dc", {});
    EXPECT_EQ(id, first + 66); // ids grow by one per accepted voice
    EXPECT_EQ(Audio::voiceCounts().voicesStolen, 1);
}

TEST_F(Voices, ClassLimitAndTheStartRangeCheck) {
    AudioMix settings = AudioMix::defaults();
    settings.findClass("UI")->maxVoices = 2;
    settings.findClass("UI")->rule = "PreventNew";
    start(settings);
    const int a = Audio::play("Dc", {});
    ASSERT_NE(Audio::play("Dc", {}), 0);
    EXPECT_EQ(Audio::play("Dc", {}), 0);
    EXPECT_EQ(Audio::voiceCounts().voicesRefused, 1);
    Audio::stop(a);
    EXPECT_FALSE(Audio::isPlaying(a));
    EXPECT_NE(Audio::play("Dc", {}), 0); // a stopping voice no longer counts
    EXPECT_EQ(Audio::play("Dc", {}), 0);

    Audio::PlayRequest far;
    far.positional = true;
    far.position[2] = -40;
    EXPECT_EQ(Audio::play("Dc", far), 0); // beyond 2 + 30 m
    EXPECT_EQ(Audio::voiceCounts().voicesRefused, 2);
    far.loop = true;
    const int looping = Audio::play("Dc", far);
    EXPECT_NE(looping, 0);
    EXPECT_EQ(last().className, "SFX");
    EXPECT_FALSE(Audio::isPlaying(12345));
}

TEST_F(Voices, PlayFunctionsChooseClassesAndClampTheirNumbers) {
    start(AudioMix::defaults());
    Audio::playSound("Dc", 1, 1);
    EXPECT_EQ(last().className, "UI");
    const float near[3] = {10, 0, 0}, distant[3] = {35, 0, 0};
    Audio::playSoundAt("Dc", near, 1, 1);
    EXPECT_EQ(last().className, "SFX");
    EXPECT_EQ(last().attenuationName, "(settings)");
    const size_t count = Audio::state().voices.size();
    Audio::playSoundAtRange("Dc", distant, 1, 1, 2, 30);
    EXPECT_EQ(Audio::state().voices.size(), count);

    const int id = Audio::play("Dc", {});
    Audio::setPitch(id, 100);
    EXPECT_EQ(last().pitch, 16.0f);
    Audio::setVoiceParams(id, -2, 10, nullptr);
    EXPECT_EQ(last().pitch, 4.0f);
    EXPECT_EQ(last().volume, -2.0f);
    Audio::setVolume(id, -2);
    EXPECT_EQ(last().volume, 0.0f);

    Audio::setTempo(10, 0);
    EXPECT_EQ(Audio::state().tempoBpm, 20.0f);
    EXPECT_EQ(Audio::state().beatsPerBar, 1);
    Audio::setTempo(1000, 50);
    EXPECT_EQ(Audio::state().tempoBpm, 400.0f);
    EXPECT_EQ(Audio::state().beatsPerBar, 32);
}

TEST_F(Voices, StingersWaitForTheNextBeatOrBar) {
    start(AudioMix::defaults());
    Audio::setTempo(120, 4);
    Audio::playMusic("Left", 0, 1, true);
    mix(14400); // 0.3 s of music
    const int beat = Audio::playStinger("Dc", 1, 1);
    EXPECT_EQ(last().startDelay, 9600u);
    const int bar = Audio::playStinger("Dc", 2, 1);
    EXPECT_EQ(last().startDelay, 81600u); // 1.7 s
    Audio::playStinger("Dc", 0, 1);
    EXPECT_EQ(last().startDelay, 0u);
    EXPECT_NE(beat, 0);
    EXPECT_NE(bar, 0);
    EXPECT_NEAR(Audio::musicBeat(), 0.6, 1e-9);
}

TEST_F(Voices, MusicCrossFadesAtConstantPower) {
    start(bareMix());
    Audio::playMusic("Left", 0, 1, true);
    mix(4800);
    Audio::playMusic("Left", 1, 0.5f, true); // the same track: only its volume
    EXPECT_EQ(Audio::state().voices.size(), 1u);
    EXPECT_EQ(Audio::state().voices[0]->volume, 0.5f);
    Audio::playMusic("Left", 1, 1, true);
    Audio::playMusic("Nothing", 1, 1, true);
    EXPECT_EQ(Log::snapshot().back().message, "Music: there is no sound called Nothing");
    EXPECT_EQ(Audio::currentMusic(), "Left");

    Audio::playMusic("Right", 0.5f, 1, true);
    float lowest = 10, highest = 0;
    for (int block = 0; block < 30; ++block) {
        const std::vector<float> out = mix(1000);
        for (size_t i = 0; i < out.size(); i += 2) {
            const float power = (out[i] * out[i] + out[i + 1] * out[i + 1]) / (1.5f * 1.5f);
            lowest = std::min(lowest, power);
            highest = std::max(highest, power);
        }
    }
    EXPECT_NEAR(lowest, 1.0f, 1e-3f);
    EXPECT_NEAR(highest, 1.0f, 1e-3f);
    EXPECT_EQ(Audio::currentMusic(), "Right");
    EXPECT_EQ(Audio::state().voices.size(), 1u); // the old track finished and was removed
}

} // namespace
