// The sound library and the asset caches on a real project folder: variant
// lookup and order, cue files with their attenuation and Random memory
// across a reload, attenuation records that a reload replaces instead of
// rewriting, the start frames of resolved sounds, and names that lead
// outside the project.

#include "audio/engine/SoundLibrary.h"
#include "audio/engine/SoundDecode.h"

#include "WavWriter.h"
#include "audio/assets/AudioJson.h"
#include "core/Log.h"
#include "files/project/Projects.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

class SoundLibrary : public testing::Test {
protected:
    fs::path root;

    void SetUp() override {
        root = fs::path(testing::TempDir()) / ("audio_library_" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "Sounds" / "Sub");
        ASSERT_TRUE(Projects::openFolder(root.string()));
        for (const char* name : {"Step_1", "Step_10", "Step_2", "Sub/Step_Wood", "Bell"})
            write("Sounds/" + std::string(name) + ".wav", floatWav(1, 48000, 4800, [](int64_t, int) { return 0.5f; }));
        write("Sounds/Notes.txt", "not a sound");
        Audio::addSoundFolder((root / "Sounds").string(), true);
    }
    void TearDown() override {
        Projects::close();
        fs::remove_all(root);
    }
    void write(const std::string& relative, const std::string& bytes) {
        std::ofstream(root / relative, std::ios::binary | std::ios::trunc) << bytes;
    }
};

TEST_F(SoundLibrary, FindsVariantsInKeyOrder) {
    const auto step = Audio::soundVariants("Step");
    ASSERT_EQ(step.size(), 4u);
    EXPECT_EQ(fs::path(step[0]).stem(), "Step_1");
    EXPECT_EQ(fs::path(step[1]).stem(), "Step_10");
    EXPECT_EQ(fs::path(step[2]).stem(), "Step_2");
    EXPECT_EQ(fs::path(step[3]).stem(), "Step_Wood");
    EXPECT_EQ(Audio::soundVariants("Step_2").size(), 1u);
    EXPECT_TRUE(Audio::soundVariants("step").empty()); // case-sensitive
    EXPECT_TRUE(Audio::soundVariants("Notes").empty());
    EXPECT_TRUE(Audio::hasSound("Bell"));
    EXPECT_FALSE(Audio::hasSound("Missing.kcue"));
    EXPECT_EQ(Audio::extensionOf("Folder.x/Cue.KCUE"), ".kcue");
    EXPECT_EQ(Audio::extensionOf("Folder.x/Cue"), "");
}

TEST_F(SoundLibrary, ResolvesSoundsWithTheirStartFrames) {
    Audio::PlayRequest request;
    request.startTime = 0.05f;
    Audio::ResolvedSound resolved;
    ASSERT_TRUE(Audio::resolve("Bell", request, resolved));
    auto* wave = dynamic_cast<WaveSource*>(resolved.source.get());
    ASSERT_NE(wave, nullptr);
    EXPECT_NEAR(wave->playback.position, 2400.0, 1e-3);
    EXPECT_EQ(resolved.key, "bell");
    EXPECT_EQ(wave->describe(), "Bell");

    request.startTime = 10;
    Audio::ResolvedSound late;
    ASSERT_TRUE(Audio::resolve("Bell", request, late));
    EXPECT_EQ(dynamic_cast<WaveSource*>(late.source.get())->playback.position, 4799.0);

    Audio::PlayRequest looping;
    looping.loop = looping.randomStart = true;
    for (int i = 0; i < 5; ++i) {
        Audio::ResolvedSound r;
        ASSERT_TRUE(Audio::resolve("Step", looping, r));
        const double p = dynamic_cast<WaveSource*>(r.source.get())->playback.position;
        EXPECT_GE(p, 0.0);
        EXPECT_LT(p, 4800.0);
    }
    Audio::ResolvedSound none;
    EXPECT_FALSE(Audio::resolve("Nothing", request, none));
    EXPECT_FALSE(Audio::resolve("", request, none));
}

TEST_F(SoundLibrary, LoadsCuesWithAttenuationAndKeepsRandomMemoryAcrossAReload) {
    SoundCueAsset cue = Audio::newSoundCue("Step_1");
    cue.volume = 0.5f;
    auto* random = cue.addNode("Random", 0, 0);
    random->inputs = {2, 2};
    auto* attenuation = cue.addNode("Attenuation", 0, 0);
    attenuation->inputs = {random->id};
    attenuation->numbers["Inner Radius"] = 7;
    attenuation->numbers["Falloff Distance"] = -3;
    cue.findNode(cue.outputNodeId())->inputs = {attenuation->id};
    ASSERT_TRUE(Audio::writeJsonFile((root / "Walk.kcue").string(), Audio::writeSoundCue(cue)));

    Audio::PlayRequest request;
    Audio::ResolvedSound resolved;
    ASSERT_TRUE(Audio::resolve("Walk.kcue", request, resolved));
    EXPECT_EQ(resolved.baseVolume, 0.5f);
    EXPECT_TRUE(resolved.hasAttenuation);
    EXPECT_EQ(resolved.attenuationName, "(cue)");
    EXPECT_EQ(resolved.attenuation.innerRadius, 7.0f);
    EXPECT_EQ(resolved.attenuation.falloffDistance, 0.01f);
    auto program = Audio::loadCueProgram("Walk.kcue");
    ASSERT_EQ(program, resolved.cueProgram);
    ASSERT_EQ(program->waves.at(2).size(), 1u);

    program->randomLast[random->id] = 1;
    program->randomRemaining[random->id] = {0};
    Audio::reloadAssets();
    auto reloaded = Audio::loadCueProgram("Walk.kcue");
    EXPECT_NE(reloaded, program);
    EXPECT_EQ(reloaded->randomLast.at(random->id), 1);
    EXPECT_EQ(reloaded->randomRemaining.at(random->id), std::vector<int32_t>{0});

    const size_t logged = Log::count();
    EXPECT_EQ(Audio::loadCueProgram("Missing.kcue"), nullptr);
    EXPECT_EQ(Log::count(), logged + 1);
}

TEST_F(SoundLibrary, AttenuationReloadReplacesTheRecordInsteadOfRewritingIt) {
    SoundAttenuation first;
    first.innerRadius = 3;
    ASSERT_TRUE(Audio::writeJsonFile((root / "Near.kattn").string(), SoundAttenuation::toJson(first)));
    const auto a = Audio::loadAttenuation("Near.kattn");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->innerRadius, 3.0f);
    EXPECT_EQ(Audio::loadAttenuation("Near.kattn"), a); // cached within the second

    SoundAttenuation second;
    second.innerRadius = 9;
    ASSERT_TRUE(Audio::writeJsonFile((root / "Near.kattn").string(), SoundAttenuation::toJson(second)));
    fs::last_write_time(root / "Near.kattn", fs::last_write_time(root / "Near.kattn") + std::chrono::seconds(5));
    Audio::reloadAssets();
    const auto b = Audio::loadAttenuation("Near.kattn");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->innerRadius, 9.0f);
    EXPECT_EQ(a->innerRadius, 3.0f); // a holder's record never changes under it
}

TEST_F(SoundLibrary, NamesOutsideTheProjectAreNotRead) {
    const fs::path outside = fs::path(testing::TempDir()) / "outside_cue.kcue";
    ASSERT_TRUE(Audio::writeJsonFile(outside.string(), Audio::writeSoundCue(Audio::newSoundCue("Bell"))));
    EXPECT_EQ(Audio::assetPath(outside.string()), "");
    EXPECT_EQ(Audio::assetPath("../outside_cue.kcue"), "");
    EXPECT_EQ(Audio::loadCueProgram(outside.string()), nullptr);
    EXPECT_FALSE(Audio::hasSound("../outside_cue.kcue"));
    fs::remove(outside);
}

// A long decode holds no lock that other plays need: while one thread decodes a sound of a minute, another keeps
// getting a cached sound. With the cache's lock held through the decode, the second thread would get nothing until
// the first had finished.
TEST_F(SoundLibrary, ADecodeDoesNotHoldUpPlaysOfCachedSounds) {
    const std::string bell = (root / "Sounds" / "Bell.wav").string();
    ASSERT_NE(Audio::loadSound(bell), nullptr);
    write("Sounds/Long.wav", floatWav(2, 22050, 22050 * 60, [](int64_t f, int) { return float(f % 100) * 0.001f; }));
    const std::string longSound = (root / "Sounds" / "Long.wav").string();
    std::atomic<bool> started = false, done = false;
    std::thread decoding([&] {
        started = true;
        EXPECT_NE(Audio::loadSound(longSound), nullptr);
        done = true;
    });
    while (!started) {
        std::this_thread::yield();
    }
    int servedMeanwhile = 0;
    while (!done) {
        const bool cached = Audio::loadSound(bell) != nullptr;
        servedMeanwhile += cached && !done ? 1 : 0;
    }
    decoding.join();
    EXPECT_GE(servedMeanwhile, 10) << "the cached sound waited for the decode";
}

TEST_F(SoundLibrary, TruncatedSoundPlaysWhatThereIsAndWarnsOnce) {
    std::string bytes = floatWav(1, 48000, 1000, [](int64_t, int) { return 0.25f; });
    bytes.resize(bytes.size() - 4 * 400);
    write("Sounds/Cut.wav", bytes);
    Audio::addLibraryFile((root / "Sounds" / "Cut.wav").string());
    const size_t logged = Log::count();
    for (int play = 0; play < 3; ++play) {
        Audio::ResolvedSound resolved;
        ASSERT_TRUE(Audio::resolve("Cut", Audio::PlayRequest{}, resolved));
        EXPECT_EQ(dynamic_cast<WaveSource*>(resolved.source.get())->playback.pcm->frames, 600);
    }
    ASSERT_EQ(Log::count(), logged + 1);
    EXPECT_NE(Log::snapshot().back().message.find("the data ends 1600 bytes early (it plays what there is)"),
              std::string::npos);
    EXPECT_EQ(Audio::describeSoundProblem(bytes.data(), 20), "there is no complete data chunk");
    const std::string whole = floatWav(2, 48000, 10, [](int64_t, int) { return 0.0f; });
    EXPECT_EQ(Audio::describeSoundProblem(whole.data(), whole.size()), "");
}

} // namespace
