// The mixer built from settings: the master and parent rules, the processing
// order, class routes and gains with user volumes (and their file), effect
// state kept or reset across rebuilds, and the ducker.

#include "EngineFixture.h"

#include "audio/assets/AudioJson.h"
#include "core/Log.h"

#include <nlohmann/json.hpp>

namespace {

using AudioTesting::bareMix;
using AudioTesting::OfflineEngine;

AudioMixSubmix submix(const char* name, const char* parent) {
    AudioMixSubmix entry;
    entry.name = name;
    entry.parent = parent;
    return entry;
}

AudioMixClass soundClass(const char* name, const char* parent, const char* bus, float volume = 1) {
    AudioMixClass entry;
    entry.name = name;
    entry.parent = parent;
    entry.submix = bus;
    entry.volume = volume;
    return entry;
}

std::vector<std::string> processingOrder() {
    std::vector<std::string> names;
    for (int32_t index : Audio::state().mixer.order)
        names.push_back(Audio::state().mixer.submixes[static_cast<size_t>(index)].entry.name);
    return names;
}

void apply(const AudioMix& settings) {
    std::lock_guard lock(Audio::state().mutex);
    settings.apply();
}

TEST_F(OfflineEngine, SubmixGraphMasterParentsAndOrder) {
    AudioMix settings;
    settings.submixes = {submix("Bus", ""), submix("A", "Bus"), submix("Self", "Self"), submix("B", "A"),
                         submix("Lost", "Nowhere")};
    apply(settings);
    const Audio::Mixer& m = Audio::state().mixer;
    EXPECT_EQ(m.master, 0); // no "Master": the first submix
    EXPECT_EQ(m.submixes[2].parentIndex, 0);
    EXPECT_EQ(m.submixes[4].parentIndex, 0);
    EXPECT_EQ(m.submixes[3].depth, 2);
    EXPECT_EQ(processingOrder(), (std::vector<std::string>{"B", "A", "Self", "Lost", "Bus"}));

    AudioMix ducked;
    ducked.submixes = {submix("Master", ""), submix("Music", "Master"), submix("Voice", "Master"),
                       submix("Reverb", "Master")};
    ducked.submixes[1].effects.push_back(AudioMixEffect{.type = "Ducker", .keys = {"Voice", "Music", "Ghost"}});
    apply(ducked);
    EXPECT_EQ(processingOrder(), (std::vector<std::string>{"Voice", "Reverb", "Music", "Master"}));
    EXPECT_EQ(m.submixes[1].effects[0].keyIndices, std::vector<int32_t>{2});
    EXPECT_EQ(m.reverb, 3);
}

TEST_F(OfflineEngine, ClassesRouteThroughTheirChainAndMultiplyUserVolumes) {
    AudioMix settings;
    settings.submixes = {submix("Master", ""), submix("Effects", "Master")};
    settings.classes = {soundClass("Ambient", "SFX", "", 0.5f), soundClass("SFX", "Master", "Effects"),
                        soundClass("Master", "", "Master"), soundClass("UI", "Master", "Gone")};
    apply(settings);
    Audio::setClassVolume("SFX", 0.5f, false);
    EXPECT_FLOAT_EQ(Audio::effectiveClassVolume("Ambient"), 0.25f);
    EXPECT_EQ(Audio::effectiveClassVolume("Nobody"), 1.0f);
    const Audio::Mixer& m = Audio::state().mixer;
    EXPECT_EQ(m.classes[0].submixIndex, 1); // through its parent SFX
    EXPECT_EQ(m.classes[3].submixIndex, 0); // a submix that does not exist: the master

    Audio::Voice positional, flat;
    positional.className = flat.className = "Unknown";
    positional.positional = true;
    Audio::routeVoice(Audio::state(), positional);
    Audio::routeVoice(Audio::state(), flat);
    EXPECT_EQ(positional.classIndex, 1);
    EXPECT_EQ(positional.busIndex, 1);
    EXPECT_EQ(flat.classIndex, 3);
    EXPECT_EQ(flat.busIndex, 0);
}

TEST_F(OfflineEngine, UserClassVolumesAreClampedAndPersist) {
    const std::string path = (folder / "Saved" / "AudioSettings.json").string();
    Audio::setSettingsPath(path);
    Audio::setClassVolume("Music", 7.5f, false);
    EXPECT_EQ(Audio::classVolume("Music"), 4.0f);
    EXPECT_FALSE(std::filesystem::exists(path));
    Audio::setClassVolume("Music", -1, true);
    EXPECT_EQ(Audio::classVolume("Music"), 0.0f);
    nlohmann::json document;
    ASSERT_TRUE(Audio::readJsonFile(path, document));
    EXPECT_EQ(document["classVolumes"]["Music"], 0.0);

    document["other"] = "kept";
    document["classVolumes"] = {{"SFX", 9}, {"UI", "loud"}, {"Voice", 0.25}};
    ASSERT_TRUE(Audio::writeJsonFile(path, document));
    ASSERT_TRUE(Audio::loadUserClassVolumes());
    EXPECT_EQ(Audio::classVolume("SFX"), 4.0f);
    EXPECT_EQ(Audio::classVolume("UI"), 1.0f);
    EXPECT_EQ(Audio::classVolume("Voice"), 0.25f);
    EXPECT_EQ(Audio::classVolume("Music"), 1.0f); // replaced whole
    Audio::setClassVolume("UI", 2, true);
    ASSERT_TRUE(Audio::readJsonFile(path, document));
    EXPECT_EQ(document["other"], "kept");
    EXPECT_EQ(document["classVolumes"].size(), 3u);
    Audio::setSettingsPath("");
}

TEST_F(OfflineEngine, RebuildKeepsEffectStateOnlyForTheSameSubmixPositionAndType) {
    AudioMix settings;
    settings.submixes = {submix("Master", ""), submix("Room", "Master")};
    settings.submixes[1].effects = {AudioMixEffect{.type = "Reverb"}, AudioMixEffect{.type = "Delay"}};
    apply(settings);
    const auto* reverb = Audio::state().mixer.submixes[1].effects[0].reverb.get();
    const auto* delay = Audio::state().mixer.submixes[1].effects[1].echo.get();

    settings.submixes[1].effects[0].params["Room Size"] = 0.9f;
    apply(settings);
    EXPECT_EQ(Audio::state().mixer.submixes[1].effects[0].reverb.get(), reverb);
    EXPECT_EQ(Audio::state().mixer.submixes[1].effects[0].reverb->settings().roomSize, 0.9f);

    std::swap(settings.submixes[1].effects[0], settings.submixes[1].effects[1]);
    apply(settings);
    EXPECT_NE(Audio::state().mixer.submixes[1].effects[1].reverb.get(), reverb);
    EXPECT_NE(Audio::state().mixer.submixes[1].effects[0].echo.get(), delay);

    reverb = Audio::state().mixer.submixes[1].effects[1].reverb.get();
    settings.submixes[1].name = "Hall";
    apply(settings);
    EXPECT_NE(Audio::state().mixer.submixes[1].effects[1].reverb.get(), reverb);
}

TEST_F(OfflineEngine, DuckerAttacksWhileItsKeyIsLoudAndReleasesAfter) {
    AudioMix settings;
    settings.submixes = {submix("Master", ""), submix("Music", "Master"), submix("Voice", "Master")};
    settings.submixes[1].effects.push_back(
        AudioMixEffect{.type = "Ducker",
                       .params = {{"Threshold", -30}, {"Amount", 12}, {"Attack", 50}, {"Release", 400}},
                       .keys = {"Voice"}});
    apply(settings);
    Audio::State& s = Audio::state();
    Audio::Submix& music = s.mixer.submixes[1];
    const auto run = [&](float keyDb) {
        s.mixer.submixes[2].peakDb = keyDb;
        std::fill(music.buffer.begin(), music.buffer.end(), 1.0f);
        Audio::runEffectChain(s, music, 256);
        return music.effects[0].duckLevel;
    };
    const float attack = std::exp(-(1000.0f * 256 / 48000) / 50);
    EXPECT_NEAR(run(-6), 12 * (1 - attack), 1e-4f);
    EXPECT_NEAR(music.buffer[0], std::pow(10.0f, -12 * (1 - attack) / 256 / 20), 1e-3f); // ramp from 0 dB
    EXPECT_NEAR(music.buffer[2 * 255], std::pow(10.0f, -12 * (1 - attack) / 20), 1e-5f);
    for (int i = 0; i < 200; ++i)
        run(-6);
    EXPECT_NEAR(music.effects[0].duckLevel, 12, 1e-3f);
    EXPECT_EQ(music.effects[0].meter, music.effects[0].duckLevel);
    const float release = std::exp(-(1000.0f * 256 / 48000) / 400);
    const float before = music.effects[0].duckLevel;
    EXPECT_NEAR(run(-60), before * release, 1e-4f);
}

TEST_F(OfflineEngine, MixSettingsFileFallsBackToTheDefaultsWithAWarning) {
    const std::string path = (folder / "AudioMix.json").string();
    EXPECT_FALSE(Audio::loadMixSettings(path));
    EXPECT_EQ(Audio::mixConfig(), AudioMix::defaults());
    std::ofstream(path) << "{ broken";
    EXPECT_TRUE(Audio::loadMixSettings(path));
    EXPECT_EQ(Log::snapshot().back().message.rfind("Sound classes and submixes: ", 0), 0u);
    EXPECT_EQ(Audio::mixConfig(), AudioMix::defaults());
    AudioMix custom;
    custom.submixes = {submix("Solo", "")};
    custom.maxChannels = 3;
    ASSERT_TRUE(Audio::writeJsonFile(path, AudioMix::toJson(custom)));
    EXPECT_TRUE(Audio::loadMixSettings(path));
    EXPECT_EQ(Audio::mixConfig().submixes.size(), 1u);
    EXPECT_EQ(Audio::state().mixer.master, 0);
}

} // namespace
