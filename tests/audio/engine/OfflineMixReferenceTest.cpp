// Two seconds of offline mix (a positioned sine, a stereo loop and a Random +
// Delay cue with a fixed seed, limiter bypassed) against a reference written
// independently with numpy from the mixing rules (fixtures/*.py makes the
// .bin; the test only reads it).

#include "EngineFixture.h"

#include "audio/assets/AudioJson.h"
#include "audio/assets/SoundCue.h"
#include "files/project/Projects.h"

#include <cstring>
#include <iterator>
#include <random>

namespace {

using AudioTesting::OfflineEngine;

struct Reference {
    std::vector<uint32_t> draws;
    uint32_t step = 0;
    std::vector<float> frames;
};

Reference readReference() {
    std::ifstream in(std::string(KELMOR_SOURCE_DIR) + "/tests/audio/engine/fixtures/offline_mix_reference.bin",
                     std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Reference r;
    size_t at = 0;
    const auto u32 = [&]() {
        uint32_t v = 0;
        if (at + 4 <= bytes.size())
            std::memcpy(&v, bytes.data() + at, 4);
        at += 4;
        return v;
    };
    const uint32_t count = u32();
    for (uint32_t i = 0; i < count && i < 16; ++i)
        r.draws.push_back(u32());
    r.step = u32();
    const uint32_t frames = u32();
    if (at + size_t{frames} * 8 <= bytes.size()) {
        r.frames.resize(size_t{frames} * 2);
        std::memcpy(r.frames.data(), bytes.data() + at, r.frames.size() * 4);
    }
    return r;
}

class OfflineMixReference : public OfflineEngine {
protected:
    void TearDown() override {
        Projects::close();
        OfflineEngine::TearDown();
    }
};

TEST_F(OfflineMixReference, OfflineMixEqualsTheReference) {
    const Reference reference = readReference();
    ASSERT_EQ(reference.draws.size(), 5u);
    ASSERT_EQ(reference.frames.size(), 2u * 96000 / 16);
    // numpy's legacy generator seeds like std::mt19937: the first draws agree.
    std::mt19937 engineDraws(2026);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(engineDraws(), reference.draws[static_cast<size_t>(i)]);
    std::mt19937 cueDraws(reference.draws[2]);
    EXPECT_EQ(cueDraws(), reference.draws[3]);
    EXPECT_EQ(cueDraws(), reference.draws[4]);

    const double twoPi = 6.283185307179586;
    sound("Sine", 1, 48000,
          [&](int64_t f, int) { return static_cast<float>(0.5 * std::sin(twoPi * 440 * f / 48000)); });
    sound("Pad", 2, 12000, [&](int64_t f, int c) {
        return c == 0 ? static_cast<float>(0.25 * std::sin(twoPi * 220 * f / 48000))
                      : static_cast<float>(0.2 * std::cos(twoPi * 330 * f / 48000));
    });
    sound("ToneA", 1, 14400,
          [&](int64_t f, int) { return static_cast<float>(0.3 * std::sin(twoPi * 660 * f / 48000)); });
    sound("ToneB", 1, 14400, [](int64_t, int) { return 0.2f; });
    ASSERT_TRUE(Projects::openFolder(folder.string()));
    SoundCueAsset cue = Audio::newSoundCue("ToneA");
    const int32_t output = cue.outputNodeId();
    const int32_t toneA = cue.findNode(output)->inputs[0];
    // Nodes are found again by id after every addition: adding may move them.
    const int32_t toneB = cue.addNode("WavePlayer", 0, 0)->id;
    cue.findNode(toneB)->texts["Wave"] = "ToneB";
    const int32_t random = cue.addNode("Random", 0, 0)->id;
    cue.findNode(random)->inputs = {toneA, toneB};
    cue.findNode(random)->inputValues.clear();
    cue.findNode(random)->numbers["Without Replacement"] = 0;
    const int32_t delay = cue.addNode("Delay", 0, 0)->id;
    cue.findNode(delay)->inputs = {random};
    cue.findNode(delay)->numbers["Delay Min"] = 0.1f;
    cue.findNode(delay)->numbers["Delay Max"] = 0.5f;
    cue.findNode(output)->inputs = {delay};
    ASSERT_TRUE(Audio::writeJsonFile((folder / "Blip.kcue").string(), Audio::writeSoundCue(cue)));

    AudioMix settings = AudioMix::defaults();
    settings.findSubmix("Master")->effects[0].bypass = true;
    start(settings);
    Audio::seedRandom(2026);
    Audio::PlayRequest sine;
    sine.positional = true;
    sine.position[0] = 1.5f;
    ASSERT_NE(Audio::play("Sine", sine), 0);
    Audio::PlayRequest pad;
    pad.volume = 0.5f;
    pad.loop = true;
    ASSERT_NE(Audio::play("Pad", pad), 0);
    ASSERT_NE(Audio::play("Blip.kcue", {}), 0);

    std::vector<float> mixed;
    for (int block = 0; block < 60; ++block) {
        const std::vector<float> part = mix(1600);
        mixed.insert(mixed.end(), part.begin(), part.end());
    }
    float worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < reference.frames.size() / 2; ++i)
        for (size_t c = 0; c < 2; ++c) {
            const float difference = std::fabs(mixed[2 * i * reference.step + c] - reference.frames[2 * i + c]);
            if (difference > worst) {
                worst = difference;
                worstAt = i * reference.step;
            }
        }
    EXPECT_LT(worst, 1e-4f) << "at frame " << worstAt;
}

} // namespace
