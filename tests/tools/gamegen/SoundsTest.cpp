// The generated sounds: one WAV per name of the game's sound table and no other, each decoding through the
// engine's decoder at 48 kHz, audible, peaking below -1 dBFS; loops run on from their last sample into their
// first without a jump; the table holds every sound the store's emotes name.

#include "GameFolderFixture.h"

#include "audio/engine/AudioSource.h"
#include "audio/engine/SoundDecode.h"
#include "game/data/SoundNames.h"
#include "gamegen/Sounds.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace fs = std::filesystem;

TEST_F(GameFolderTest, EverySoundOfTheTableIsWrittenAndNoOther) {
    std::vector<std::string> names = tavrok::sounds::allSoundNames();
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(folder() / tavrok::sounds::kSoundFolder))
        files.push_back(entry.path().stem().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, names);
    // Catalogue-built names are in the table: every weapon's near and far shot, reload and equip sound.
    for (const auto& weapon : tavrok::assets::kWeapons)
        for (const std::string& name : {std::string(weapon.shotSound), tavrok::sounds::farSoundOf(weapon.shotSound),
                                        tavrok::sounds::reloadSoundOf(weapon.id), tavrok::sounds::equipSoundOf(weapon.id)})
            EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name)) << name;
}

TEST_F(GameFolderTest, StoreEmoteMusicHasItsLoop) {
    nlohmann::json items = nlohmann::json::parse(TestSupport::readFile(folder() / "Config/Store.json"))["items"];
    int music = 0;
    for (const nlohmann::json& item : items) {
        if (item["type"] != "emote" || !item.contains("data") || !item["data"].contains("music"))
            continue;
        std::string name = tavrok::sounds::emoteMusicOf(item["data"]["music"].get<std::string>());
        EXPECT_TRUE(fs::is_regular_file(folder() / tavrok::sounds::kSoundFolder / (name + ".wav"))) << name;
        EXPECT_TRUE(tavrok::sounds::isLoop(name)) << name;
        ++music;
    }
    EXPECT_GE(music, 1);
}

TEST_F(GameFolderTest, SoundsDecodeAreAudibleAndPeakBelowOneDecibel) {
    const float kMinusOneDb = std::pow(10.0f, -1.0f / 20.0f);
    for (const std::string& name : tavrok::sounds::allSoundNames()) {
        std::string path = (folder() / tavrok::sounds::kSoundFolder / (name + ".wav")).string();
        std::shared_ptr<const Pcm> pcm = Audio::decodeFile(path);
        ASSERT_TRUE(pcm) << name;
        // The engine decodes at 48 kHz: a file of another rate would come out longer or shorter than made.
        EXPECT_EQ(size_t(pcm->frames), GameGen::synthesiseSound(name).size()) << name;
        ASSERT_GT(pcm->frames, 480) << name;
        double energy = 0.0;
        float peak = 0.0f;
        for (float s : pcm->samples) {
            energy += double(s) * s;
            peak = std::max(peak, std::abs(s));
        }
        EXPECT_GT(std::sqrt(energy / double(pcm->samples.size())), 0.01) << name << " is silent";
        EXPECT_LT(peak, kMinusOneDb) << name;
        EXPECT_GT(peak, 0.5f) << name;
        if (!tavrok::sounds::isLoop(name))
            continue;
        // The step from the last sample to the first is no bigger than the steps beside it, give or take 1e-3:
        // a loop that ends elsewhere than it starts clicks at every turn.
        const std::vector<float>& s = pcm->samples;
        const size_t n = s.size(), c = size_t(pcm->channels);
        for (size_t ch = 0; ch < c; ++ch) {
            float join = std::abs(s[ch] - s[n - c + ch]);
            float before = std::abs(s[n - c + ch] - s[n - 2 * c + ch]), after = std::abs(s[c + ch] - s[ch]);
            EXPECT_LE(join, 1.5f * std::max(before, after) + 1e-3f) << name << " channel " << ch;
        }
    }
}

TEST(SoundSynthesisTest, LoopsRepeatAndOneShotsFadeOut) {
    for (const std::string& name : tavrok::sounds::allSoundNames()) {
        std::vector<float> samples = GameGen::synthesiseSound(name);
        ASSERT_GT(samples.size(), 2u) << name;
        if (tavrok::sounds::isLoop(name)) {
            // Whole seconds or beats: at least a second, so that a loop is heard as music or a bed, not a buzz.
            EXPECT_GE(samples.size(), 48000u) << name;
        } else {
            EXPECT_LT(std::abs(samples.back()), 0.02f) << name << " ends with a click";
        }
    }
    EXPECT_EQ(GameGen::synthesiseSound("shot_ar"), GameGen::synthesiseSound("shot_ar"));
}
