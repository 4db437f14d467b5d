// The cue runtime on small programs built in the test: loops, sequences,
// mixers, delays, switches, continuous modulation, random choices with and
// without replacement, the two random draws, and the node budget that keeps
// a ladder of Mixers from expanding without bound.

#include "audio/engine/CueRuntime.h"

#include "core/Log.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

std::shared_ptr<const Pcm> constant(int64_t frames, float value) {
    auto pcm = std::make_shared<Pcm>();
    pcm->channels = 1;
    pcm->frames = frames;
    pcm->samples.assign(size_t(frames), value);
    return pcm;
}

struct ProgramBuilder {
    std::shared_ptr<CueProgram> program = std::make_shared<CueProgram>();

    SoundCueAsset::Node& add(int32_t id, const std::string& type, std::vector<int32_t> inputs = {},
                             std::vector<float> values = {}) {
        SoundCueAsset::Node node;
        node.id = id;
        node.type = type;
        node.inputs = std::move(inputs);
        node.inputValues = std::move(values);
        program->nodes.push_back(node);
        return program->nodes.back();
    }
    void wave(int32_t id, std::shared_ptr<const Pcm> pcm, const std::string& path) {
        add(id, "WavePlayer");
        program->waves[id].push_back(std::move(pcm));
        program->waveNames[id].push_back(path);
    }
};

/// Renders blocks until the source finishes; returns every frame's left sample.
std::vector<float> playAll(Source& source, int block = 256, float rate = 1.0f, int limit = 1000) {
    std::vector<float> left;
    std::vector<float> out(size_t(2 * block));
    for (int i = 0; i < limit && !source.finished(); ++i) {
        std::fill(out.begin(), out.end(), 0.0f);
        const int n = source.render(out.data(), block, rate, 1.0f);
        for (int f = 0; f < n; ++f)
            left.push_back(out[size_t(2 * f)]);
    }
    return left;
}

TEST(CueRuntime, LoopCountPlaysTheSoundBackToBack) {
    ProgramBuilder b;
    b.add(1, "Output", {2});
    b.add(2, "Looping", {3}).numbers["Loop Count"] = 3;
    b.wave(3, constant(1000, 0.5f), "sounds/step_01.wav");
    CueSource source(b.program, false, {});
    const auto left = playAll(source);
    EXPECT_EQ(left.size(), 3000u);
    EXPECT_EQ(std::count(left.begin(), left.end(), 0.5f), 3000);
    EXPECT_EQ(source.describe(), "step_01");
}

TEST(CueRuntime, SequenceMixerAndDelayKeepTheirFrames) {
    {
        ProgramBuilder b; // B starts right after A's last frame, inside the same block
        b.add(1, "Output", {2});
        b.add(2, "Sequence", {3, 4}, {1.0f, 2.0f});
        b.wave(3, constant(1000, 0.25f), "a.wav");
        b.wave(4, constant(500, 0.25f), "b.wav");
        CueSource source(b.program, false, {});
        const auto left = playAll(source, 256);
        ASSERT_EQ(left.size(), 1500u);
        EXPECT_EQ(left[999], 0.25f);
        EXPECT_EQ(left[1000], 0.5f);
    }
    {
        ProgramBuilder b;
        b.add(1, "Output", {2});
        b.add(2, "Mixer", {3, 4});
        b.wave(3, constant(1000, 0.25f), "a.wav");
        b.wave(4, constant(3000, 0.25f), "b.wav");
        CueSource source(b.program, false, {});
        std::vector<float> out(2 * 1024);
        std::vector<int> counts;
        while (!source.finished())
            counts.push_back(source.render(out.data(), 1024, 1.0f, 1.0f));
        EXPECT_EQ(counts, (std::vector<int>{1024, 1024, 952}));
    }
    for (float rate : {1.0f, 2.0f}) {
        ProgramBuilder b;
        b.add(1, "Output", {2});
        auto& delay = b.add(2, "Delay", {3});
        delay.numbers["Delay Min"] = 0.25f;
        delay.numbers["Delay Max"] = 0.25f;
        b.wave(3, constant(100, 1.0f), "a.wav");
        CueSource source(b.program, false, {});
        const auto left = playAll(source, 1000, rate);
        ASSERT_GT(left.size(), 12000u);
        EXPECT_EQ(left[11999], 0.0f);
        EXPECT_EQ(left[12000], 1.0f);
    }
}

TEST(CueRuntime, SwitchAndContinuousModulatorReadTheParameters) {
    ProgramBuilder b;
    b.add(1, "Output", {2});
    auto& sw = b.add(2, "Switch", {3, 4, 5});
    sw.texts["Parameter"] = "surface";
    sw.numbers["Default"] = 0;
    b.wave(3, constant(10, 0.1f), "a.wav");
    b.wave(4, constant(10, 0.2f), "b.wav");
    b.wave(5, constant(10, 0.3f), "c.wav");
    const struct {
        bool set;
        float value;
        float heard; // 0: nothing
    } cases[] = {{false, 0, 0.1f}, {true, 1.4f, 0.2f}, {true, 1.5f, 0.3f}, {true, 3.0f, 0.0f}, {true, -0.6f, 0.0f}};
    for (const auto& c : cases) {
        std::map<std::string, float> parameters;
        if (c.set)
            parameters["surface"] = c.value;
        CueSource source(b.program, false, parameters);
        const auto left = playAll(source);
        if (c.heard == 0.0f)
            EXPECT_TRUE(left.empty()) << c.value;
        else
            EXPECT_EQ(left.at(0), c.heard) << c.value;
    }

    ProgramBuilder m;
    m.add(1, "Output", {2});
    auto& cm = m.add(2, "ContinuousModulator", {3});
    cm.texts["Parameter"] = "speed";
    cm.numbers["In Min"] = 0;
    cm.numbers["In Max"] = 100;
    cm.numbers["Pitch Min"] = 0.5f;
    cm.numbers["Pitch Max"] = 2.0f;
    m.wave(3, constant(4800, 1.0f), "a.wav");
    const struct {
        bool set;
        float value;
        size_t frames;
    } speeds[] = {{true, 50, 3840}, {true, 150, 2400}, {false, 0, 9600}};
    for (const auto& s : speeds) {
        std::map<std::string, float> parameters;
        if (s.set)
            parameters["speed"] = s.value;
        CueSource source(m.program, false, parameters);
        EXPECT_EQ(playAll(source, 256, 1.0f).size(), s.frames) << s.value;
    }
}

TEST(CueRuntime, RandomChoicesByWeightAndWithoutRepeats) {
    ProgramBuilder b;
    b.add(1, "Output", {2});
    b.add(2, "Random", {3, 4}).numbers["Without Replacement"] = 1;
    b.wave(3, constant(10, 0.1f), "a.wav");
    b.wave(4, constant(10, 0.2f), "b.wav");
    float previous = 0;
    for (int play = 0; play < 12; ++play) {
        CueSource source(b.program, false, {});
        source.seed(uint32_t(play * 7919)); // every voice draws differently; the memory is the program's
        const float heard = playAll(source).at(0);
        if (play > 0)
            EXPECT_NE(heard, previous) << play;
        previous = heard;
    }

    ProgramBuilder w;
    w.add(1, "Output", {2});
    auto& weighted = w.add(2, "Random", {3, 4, 5}, {0, 0, 1});
    weighted.numbers["Without Replacement"] = 0;
    w.wave(3, constant(10, 0.1f), "a.wav");
    w.wave(4, constant(10, 0.2f), "b.wav");
    w.wave(5, constant(10, 0.3f), "c.wav");
    for (int play = 0; play < 20; ++play) {
        CueSource source(w.program, false, {});
        source.seed(uint32_t(play + 1));
        EXPECT_EQ(playAll(source).at(0), 0.3f);
    }
    w.program->nodes[1].inputValues = {0, 0, 0};
    CueSource zero(w.program, false, {});
    EXPECT_EQ(playAll(zero).at(0), 0.1f);
}

TEST(CueRuntime, DrawsMatchTheStandardGeneratorAndDistribution) {
    std::mt19937 a(5489u), b(5489u);
    for (uint32_t n : {1u, 2u, 3u, 7u, 1000u, 4000000000u}) {
        std::uniform_int_distribution<uint32_t> d(0, n - 1);
        for (int i = 0; i < 50; ++i)
            ASSERT_EQ(Audio::randomIndex(a, n), d(b)) << n;
    }
    std::mt19937 c(1u), e(1u);
    EXPECT_EQ(Audio::randomBetween(c, 2.0f, 2.0f), 2.0f);
    EXPECT_EQ(c(), e()); // equal bounds draw nothing
    const float v = Audio::randomBetween(c, 3.0f, 1.0f);
    EXPECT_FLOAT_EQ(v, 1.0f + 2.0f * (float(e()) * 2.3283064365386963e-10f));
}

TEST(CueRuntime, EmptyLoopingCueStopsAndCyclesEndInSilence) {
    ProgramBuilder b;
    b.add(1, "Output", {2});
    b.add(2, "WavePlayer");
    CueSource source(b.program, true, {});
    std::vector<float> out(512);
    EXPECT_EQ(source.render(out.data(), 256, 1.0f, 1.0f), 0);
    EXPECT_TRUE(source.finished());

    ProgramBuilder cycle;
    cycle.add(1, "Output", {2});
    cycle.add(2, "Modulator", {3});
    cycle.add(3, "Modulator", {2});
    CueSource looped(cycle.program, false, {});
    EXPECT_EQ(looped.render(out.data(), 256, 1.0f, 1.0f), 0);
    EXPECT_TRUE(looped.finished());
}

TEST(CueRuntime, MixerLadderStopsAtTheNodeBudgetAndSaysSoOnce) {
    ProgramBuilder b;
    b.add(1, "Output", {2});
    for (int level = 0; level < 40; ++level)
        b.add(2 + level, "Mixer", {3 + level, 3 + level}, {0.5f, 0.5f});
    b.wave(42, constant(64, 1.0f), "leaf.wav");
    b.program->name = "Ladder";
    const size_t logged = Log::count();
    for (int voice = 0; voice < 2; ++voice) {
        CueSource source(b.program, false, {});
        std::vector<float> out(512, 0.0f);
        EXPECT_EQ(source.render(out.data(), 256, 1.0f, 1.0f), 64);
        EXPECT_LE(source.context().nodesBuilt, cueNodeBudget);
        EXPECT_GT(source.context().nodesBuilt, cueNodeBudget / 2);
        EXPECT_TRUE(std::isfinite(out[0]));
        EXPECT_EQ(source.context().liveNodes, 0);
    }
    EXPECT_EQ(Log::count(), logged + 1);
}

TEST(CueRuntime, LoopingChainOverNothingBuildsAtMostTheBudgetPerRender) {
    ProgramBuilder b; // each level retries its empty child twice: 2^48 builds without the budget
    b.add(1, "Output", {2});
    for (int level = 0; level < 48; ++level)
        b.add(2 + level, "Looping", {3 + level});
    b.add(50, "WavePlayer");
    b.program->name = "Chain";
    CueSource source(b.program, false, {});
    std::vector<float> out(512, 0.0f);
    int renders = 0;
    while (!source.finished() && renders < 10) {
        const int64_t before = source.context().nodesBuilt;
        source.render(out.data(), 256, 1.0f, 1.0f);
        EXPECT_LE(source.context().nodesBuilt - before, cueNodeBudget);
        ++renders;
    }
    EXPECT_TRUE(source.finished());
}

} // namespace
