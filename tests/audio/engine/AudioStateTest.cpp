// The engine state's voice list: lookup by id, removal of finished voices
// in order, and the defaults the rest of the engine starts from.

#include "audio/engine/AudioState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(AudioState, RemovesFinishedVoicesKeepingTheOrderOfTheRest) {
    Audio::State s;
    for (int i = 1; i <= 5; ++i) {
        auto v = std::make_unique<Audio::Voice>();
        v->id = i;
        v->finished = i % 2 == 0;
        s.voiceById[i] = v.get();
        s.voices.push_back(std::move(v));
    }
    std::vector<std::unique_ptr<Audio::Voice>> gone;
    Audio::removeFinishedVoices(s, gone);
    ASSERT_EQ(s.voices.size(), 3u);
    EXPECT_EQ(s.voices[0]->id, 1);
    EXPECT_EQ(s.voices[1]->id, 3);
    EXPECT_EQ(s.voices[2]->id, 5);
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0]->id, 2);
    EXPECT_EQ(Audio::findVoice(s, 2), nullptr);
    EXPECT_EQ(Audio::findVoice(s, 5), s.voices[2].get());
}

TEST(AudioState, StartsFromTheDocumentedDefaults) {
    Audio::State s;
    EXPECT_FALSE(s.active.load());
    EXPECT_EQ(s.nextVoiceId, 1);
    EXPECT_EQ(s.listenerForward[2], -1.0f);
    EXPECT_EQ(s.reverb.preset, "Room");
    EXPECT_EQ(s.reverb.to.highCutHz, 9000.0f);
    EXPECT_EQ(s.stats.peakDb, -120.0f);
    EXPECT_EQ(s.history.size(), 8192u);
    std::mt19937 reference(24301u);
    EXPECT_EQ(s.random(), reference());
    EXPECT_STREQ(Audio::voiceKindName(VoiceKind::OneShot), "One-shot");
    EXPECT_STREQ(Audio::voiceKindName(VoiceKind::AmbientSound), "Ambient Sound");
    EXPECT_STREQ(Audio::voiceKindName(7), "Unknown");
}

} // namespace

namespace {

TEST(AudioState, RequestsFromScriptsLoseTheirNonFiniteNumbers) {
    const float inf = std::numeric_limits<float>::infinity();
    Audio::PlayRequest r;
    r.volume = NAN;
    r.pitch = -inf;
    r.position[1] = inf;
    r.position[0] = 3;
    r.fadeIn = NAN;
    r.delay = -std::numeric_limits<double>::infinity();
    r.maxSeconds = NAN;
    r.startTime = inf;
    r.priority = NAN;
    r.parameters["speed"] = NAN;
    Audio::sanitizeRequest(r);
    EXPECT_EQ(r.volume, 0.0f);
    EXPECT_EQ(r.pitch, 1.0f);
    EXPECT_EQ(r.position[0], 0.0f);
    EXPECT_EQ(r.position[1], 0.0f);
    EXPECT_EQ(r.fadeIn, 0.0f);
    EXPECT_EQ(r.delay, 0.0);
    EXPECT_EQ(r.maxSeconds, 0.0f);
    EXPECT_EQ(r.startTime, 0.0f);
    EXPECT_EQ(r.priority, -1.0f);
    EXPECT_EQ(r.parameters["speed"], 0.0f);

    Audio::PlayRequest later;
    later.delay = std::numeric_limits<double>::infinity(); // saturates instead of converting out of range
    Audio::sanitizeRequest(later);
    EXPECT_EQ(Audio::delayFrames(later.delay), UINT64_MAX);
    const struct {
        double seconds;
        uint64_t frames;
    } delays[] = {{0.5, 24000}, {0, 0}, {-2, 0}, {NAN, 0}, {1e300, UINT64_MAX}};
    for (const auto& d : delays)
        EXPECT_EQ(Audio::delayFrames(d.seconds), d.frames) << d.seconds;
}

} // namespace
