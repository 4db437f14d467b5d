// The editor's views of the engine: the statistics text, the submix tree, the
// voice rows and the ambient summary.

#include "EngineFixture.h"

#include "audio/engine/AudioStats.h"

namespace {

using AudioTesting::bareMix;
using AudioTesting::OfflineEngine;

TEST_F(OfflineEngine, StatsTextBeforeAnyChunkAndWithAReverbZone) {
    start(AudioMix::defaults());
    EXPECT_EQ(Audio::statsText(), "Audio: 0 voices (0 real, 0 virtual, 0 channels)\nMix CPU 0.0%   peak -120.0 dBFS\n"
                                  "Stolen 0, refused 0   reverb: none");
    {
        std::lock_guard lock(Audio::state().mutex);
        Audio::state().reverb.zoneKey = "Cave";
        Audio::state().reverb.preset = "Hall";
    }
    const std::string text = Audio::statsText();
    EXPECT_EQ(text.substr(text.find("reverb: ")), "reverb: Hall (Cave)");
}

TEST_F(OfflineEngine, SubmixTreeListsEachSubmixBeforeItsChildren) {
    AudioMix settings;
    for (const auto& [name, parent] : std::vector<std::pair<const char*, const char*>>{
             {"Master", ""}, {"Music", "Master"}, {"SFX", "Master"}, {"Stingers", "Music"}}) {
        AudioMixSubmix entry;
        entry.name = name;
        entry.parent = parent;
        settings.submixes.push_back(entry);
    }
    settings.submixes[1].effects = {AudioMixEffect{.type = "Limiter"}, AudioMixEffect{.type = "Mystery"},
                                    AudioMixEffect{.type = "Reverb", .bypass = true}};
    settings.submixes[1].effects[1].type = "Mystery";
    start(settings);
    Audio::state().mixer.submixes[1].effects[1].meter = 7; // an unknown type still counts for the meter
    const auto rows = Audio::submixList();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "Master");
    EXPECT_EQ(rows[1].name, "Music");
    EXPECT_EQ(rows[2].name, "Stingers");
    EXPECT_EQ(rows[2].parent, "Music");
    EXPECT_EQ(rows[2].depth, 2);
    EXPECT_EQ(rows[3].name, "SFX");
    EXPECT_EQ(rows[1].meter, 7.0f);
    EXPECT_EQ(rows[1].effects.find("Mystery"), std::string::npos);
    EXPECT_NE(rows[1].effects.find(" (off)"), std::string::npos);
    EXPECT_EQ(rows[0].peakHoldDb, -180.0f);

    Audio::mixConfig().submixes.clear();
    {
        std::lock_guard lock(Audio::state().mutex);
        Audio::mixConfig().apply();
    }
    EXPECT_TRUE(Audio::submixList().empty());
}

TEST_F(OfflineEngine, VoiceRowsAndTheAmbientSummary) {
    sound("wind", 1, 48000, [](int64_t, int) { return 1.0f; });
    start(AudioMix::defaults());
    EXPECT_EQ(Audio::ambientSummary(), "+0 one-shots");
    const int id = Audio::play("wind", {});
    mix(256);
    auto rows = Audio::voiceList();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, id);
    EXPECT_EQ(rows[0].kind, "Sound");
    EXPECT_EQ(rows[0].soundClass, "UI");
    EXPECT_EQ(rows[0].submix, "UI");
    EXPECT_EQ(rows[0].attenuation, "2D");
    EXPECT_EQ(rows[0].distance, 0.0f);
    EXPECT_EQ(rows[0].cutoff, 20000.0f);
    EXPECT_EQ(rows[0].source, "wind");

    for (int i = 0; i < 2; ++i)
        Audio::play("wind", {});
    {
        std::lock_guard lock(Audio::state().mutex);
        Audio::Voice& ambient = *Audio::state().voices[0];
        ambient.kind = VoiceKind::AmbientSound;
        ambient.lastLeft = 0.42f;
        ambient.lastRight = 0.40f;
    }
    Audio::playSound("wind", 1, 1);
    EXPECT_EQ(Audio::ambientSummary(), "wind 0.42 +3 one-shots");
}

} // namespace
