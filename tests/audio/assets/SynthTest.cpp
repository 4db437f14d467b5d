#include "audio/assets/SoundGraph.h"
#include "audio/assets/SynthCompiler.h"
#include "audio/dsp/Measure.h"
#include "audio/dsp/SynthRuntime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Program = std::shared_ptr<const AudioSynth::Program>;

Program compileOrFail(const SoundGraphAsset& graph) {
    std::string error;
    Program program = AudioSynth::compile(graph, &error);
    EXPECT_TRUE(program) << error;
    return program;
}

/// A graph whose Output plays node `source`'s first output; `build` adds the nodes before it.
template <class Build> Program programOf(Build build, float duration = 0) {
    SoundGraphAsset graph;
    graph.duration = duration;
    const int32_t source = build(graph);
    SoundGraphNode* output = graph.addNode("Output", 0, 0);
    if (source > 0) {
        output->links["Audio"] = {source, 0};
    }
    return compileOrFail(graph);
}

std::vector<float> render(AudioSynth::Runtime& runtime, int n) {
    std::vector<float> samples(size_t(n), -7.0f);
    runtime.render(samples.data(), n);
    return samples;
}

std::vector<int> pulses(const std::vector<float>& samples) {
    std::vector<int> at;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0) {
            at.push_back(int(i));
        }
    }
    return at;
}

/// An OnPlay pulse into a node of `type` whose input "In" it feeds.
Program pulseThrough(const char* type, std::map<std::string, float> values) {
    return programOf([&](SoundGraphAsset& graph) {
        graph.addNode("OnPlay", 0, 0);
        SoundGraphNode* node = graph.addNode(type, 0, 0);
        node->values = values;
        node->links["In"] = {1, 0};
        return node->id;
    });
}

} // namespace

TEST(SynthCompiler, OutputOnlyAndTheDefaultPatch) {
    SoundGraphAsset single;
    single.addNode("Output", 0, 0);
    Program program = compileOrFail(single);
    ASSERT_EQ(program->ops.size(), 1u);
    EXPECT_EQ(program->ops[0].kind, 0);
    EXPECT_EQ(program->ops[0].inputs, (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(program->ops[0].values, (std::vector<float>{0, 1}));
    EXPECT_TRUE(program->ops[0].outputs.empty());
    EXPECT_EQ(program->slotCount, 0);
    EXPECT_EQ(program->outputOp, 0);

    program = compileOrFail(Audio::newSoundGraph());
    std::vector<int32_t> kinds;
    std::vector<std::vector<int32_t>> outputs;
    for (const auto& op : program->ops) {
        kinds.push_back(op.kind);
        outputs.push_back(op.outputs);
    }
    EXPECT_EQ(kinds, (std::vector<int32_t>{11, 3, 1, 4, 0}));
    EXPECT_EQ(outputs, (std::vector<std::vector<int32_t>>{{0}, {1, 2}, {3}, {4}, {}}));
    EXPECT_EQ(program->ops[4].inputs, (std::vector<int32_t>{4, -1}));
    EXPECT_EQ(program->ops[1].inputs[0], 0);
    EXPECT_EQ(program->ops[1].values[6], 0.4f);
    EXPECT_EQ(program->ops[2].inputs, (std::vector<int32_t>{-1, 1, -1, -1}));
    EXPECT_EQ(program->ops[2].values[0], 220.0f);
    EXPECT_EQ(program->slotCount, 5);
    EXPECT_EQ(program->duration, 1.0f);
}

TEST(SynthCompiler, LinksThatLeadNowhereAndRefusedGraphs) {
    SoundGraphAsset graph;
    graph.addNode("Oscillator", 0, 0);
    graph.addNode("Theremin", 0, 0);
    SoundGraphNode* filter = graph.addNode("Filter", 0, 0);
    filter->links = {{"In", {1, 1}}, {"Cutoff", {2, 0}}, {"Nonsense", {1, 0}}, {"Resonance", {1, 0}}};
    graph.addNode("Output", 0, 0)->links["Audio"] = {3, 0};
    graph.addNode("Output", 0, 0);
    Program program = compileOrFail(graph);
    // Evaluation order 1, 2, 5, 3, 4; the Theremin (2) has no instruction.
    ASSERT_EQ(program->ops.size(), 4u);
    EXPECT_EQ(program->ops[2].inputs, (std::vector<int32_t>{-1, -1, 0}));
    EXPECT_EQ(program->outputOp, 1); // the Output that comes first in evaluation order, node 5

    struct Case {
        SoundGraphAsset graph;
        std::string error;
    };
    SoundGraphAsset noOutput;
    noOutput.addNode("Oscillator", 0, 0);
    SoundGraphAsset self;
    self.addNode("Output", 0, 0)->links["Audio"] = {1, 0};
    SoundGraphAsset loop;
    loop.addNode("Add", 0, 0)->links["A"] = {2, 0};
    loop.addNode("Add", 0, 0)->links["A"] = {1, 0};
    loop.addNode("Output", 0, 0);
    const Case cases[] = {
        {SoundGraphAsset(), "There is no Output node."},
        {noOutput, "There is no Output node."},
        {self, "A node is wired to itself."},
        {loop, "The wires go round in a circle: a signal cannot feed itself. For an echo that feeds back, use the "
               "Delay node's own Feedback input (no wire back into it)."},
    };
    for (const auto& test : cases) {
        std::string error;
        EXPECT_FALSE(AudioSynth::compile(test.graph, &error));
        EXPECT_EQ(error, test.error);
        EXPECT_FALSE(AudioSynth::compile(test.graph));
    }
    std::string untouched = "as it was";
    EXPECT_TRUE(AudioSynth::compile(Audio::newSoundGraph(), &untouched));
    EXPECT_EQ(untouched, "as it was");
}

TEST(SynthRuntime, WithoutAProgramItIsSilentAndFinished) {
    AudioSynth::Runtime runtime(nullptr, 1);
    EXPECT_EQ(render(runtime, 100), std::vector<float>(100, 0.0f));
    EXPECT_TRUE(runtime.finished());
    EXPECT_EQ(runtime.duration(), 0.0f);
    EXPECT_EQ(runtime.elapsed(), 0.0);
}

TEST(SynthRuntime, DefaultPatchReleasesAtSample19201) {
    SoundGraphAsset graph = Audio::newSoundGraph();
    graph.duration = 0;
    graph.findNode(5)->links["Audio"] = {2, 0}; // hear the envelope itself
    AudioSynth::Runtime envelope(compileOrFail(graph), 1);
    const auto samples = render(envelope, 20000);
    EXPECT_GT(samples[0], 0.0f); // the attack starts on the first sample
    EXPECT_EQ(samples[19200], 0.6f);
    EXPECT_LT(samples[19201], 0.6f);
    EXPECT_NEAR(samples[19201], 0.6f * (1 - 2.0833333e-5f / 0.3f), 1e-6);

    AudioSynth::Runtime patch(compileOrFail(Audio::newSoundGraph()), 1);
    const auto sound = render(patch, 19200);
    std::vector<float> stereo;
    for (float sample : sound) {
        stereo.push_back(sample);
        stereo.push_back(sample);
    }
    EXPECT_EQ(Audio::findDominantFrequency(stereo.data(), sound.size(), 100, 1000, 10, 48000), 220.0f);
}

TEST(SynthRuntime, RequestsOfAnySizeGiveTheSameSamples) {
    SoundGraphAsset graph = Audio::newSoundGraph();
    SoundGraphNode* noise = graph.addNode("Noise", 0, 0);
    SoundGraphNode* mix = graph.addNode("Mix", 0, 0);
    mix->links = {{"In 1", {noise->id, 0}}, {"In 2", {4, 0}}};
    graph.findNode(5)->links["Audio"] = {mix->id, 0};
    Program program = compileOrFail(graph);
    AudioSynth::Runtime whole(program, 3), pieces(program, 3), other(program, 4);
    const auto expected = render(whole, 228);
    std::vector<float> got;
    for (int n : {1, 63, 64, 100}) {
        const auto part = render(pieces, n);
        got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, expected); // bit for bit
    EXPECT_NE(render(other, 228), expected);
    EXPECT_DOUBLE_EQ(pieces.elapsed(), 228.0 / 48000);
}

TEST(SynthRuntime, TriggersFireOnTime) {
    auto repeat = [](float interval) {
        return programOf([&](SoundGraphAsset& graph) {
            SoundGraphNode* node = graph.addNode("TriggerRepeat", 0, 0);
            node->values["Interval"] = interval;
            return node->id;
        });
    };
    AudioSynth::Runtime half(repeat(0.5f), 1);
    EXPECT_EQ(pulses(render(half, 72100)), (std::vector<int>{0, 24001, 48001, 72001}));
    AudioSynth::Runtime fast(repeat(0), 1);
    EXPECT_EQ(pulses(render(fast, 721)), (std::vector<int>{0, 240, 480, 720}));

    Program hits = programOf([](SoundGraphAsset& graph) { return graph.addNode("TriggerParameter", 0, 0)->id; });
    AudioSynth::Runtime two(hits, 1);
    two.trigger("Hit");
    two.trigger("Hit");
    two.trigger("Miss");
    EXPECT_EQ(pulses(render(two, 128)), (std::vector<int>{0, 2}));
    AudioSynth::Runtime many(hits, 1);
    for (int i = 0; i < 40; ++i) {
        many.trigger("Hit");
    }
    const auto samples = render(many, 128);
    EXPECT_EQ(pulses({samples.begin(), samples.begin() + 64}).size(), 32u);
    EXPECT_EQ(pulses({samples.begin() + 64, samples.end()}), (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14}));
}

TEST(SynthRuntime, ParametersStartAtTheirValueThenGlide) {
    Program program = programOf([](SoundGraphAsset& graph) { return graph.addNode("Parameter", 0, 0)->id; });
    AudioSynth::Runtime runtime(program, 1);
    runtime.setParameter("Param", 0.5f);
    EXPECT_EQ(render(runtime, 64)[0], 0.5f);
    runtime.setParameter("Param", 1.5f);
    const auto samples = render(runtime, 480);
    EXPECT_NEAR((samples[479] - 0.5f) / 1.0f, 1 - std::exp(-1.0f), 0.01f);
    EXPECT_LT(samples[479], 1.5f);

    AudioSynth::Runtime unset(program, 1);
    EXPECT_EQ(render(unset, 8), std::vector<float>(8, 0.0f)); // the Default input
}

TEST(SynthRuntime, DelayLineTimesAndMixes) {
    struct Case {
        std::map<std::string, float> values;
        int at;
        float first, second;
    };
    const Case cases[] = {
        {{{"Time", 0.25f}, {"Feedback", 0}, {"Mix", 1}}, 12000, 1.0f, 0.0f},
        {{{"Time", 0.25f}, {"Feedback", 2}, {"Mix", 1}}, 12000, 1.0f, 0.95f},
        {{{"Time", 0.0001f}, {"Feedback", 0}, {"Mix", 1}}, 48, 1.0f, 0.0f},
        {{{"Time", 9}, {"Feedback", 0}, {"Mix", 1}}, 96000, 1.0f, 0.0f},
    };
    for (const auto& test : cases) {
        AudioSynth::Runtime runtime(pulseThrough("Delay", test.values), 1);
        const auto samples = render(runtime, 2 * test.at + 10);
        EXPECT_EQ(samples[0], 0.0f);
        EXPECT_NEAR(samples[size_t(test.at)], test.first, 1e-4) << test.at;
        EXPECT_NEAR(samples[size_t(2 * test.at)], test.second, 1e-4) << test.at;
    }
    AudioSynth::Runtime dry(pulseThrough("Delay", {{"Mix", -1}}), 1);
    EXPECT_EQ(pulses(render(dry, 30000)), (std::vector<int>{0}));

    // A Time that is not a number (a script's parameter) is the shortest delay.
    SoundGraphAsset graph;
    graph.addNode("OnPlay", 0, 0);
    graph.addNode("Parameter", 0, 0);
    SoundGraphNode* delay = graph.addNode("Delay", 0, 0);
    delay->links = {{"In", {1, 0}}, {"Time", {2, 0}}};
    delay->values = {{"Mix", 1}, {"Feedback", 0}};
    graph.addNode("Output", 0, 0)->links["Audio"] = {3, 0};
    AudioSynth::Runtime nan(compileOrFail(graph), 1);
    nan.setParameter("Param", NAN);
    const auto samples = render(nan, 100);
    EXPECT_EQ(pulses(samples), (std::vector<int>{48}));

    // A Feedback that is not a number is no feedback: one echo, then silence, the line never poisoned.
    delay->links = {{"In", {1, 0}}, {"Feedback", {2, 0}}};
    delay->values = {{"Mix", 1}, {"Time", 0.001f}};
    AudioSynth::Runtime poisoned(compileOrFail(graph), 1);
    poisoned.setParameter("Param", NAN);
    EXPECT_EQ(pulses(render(poisoned, 200)), (std::vector<int>{48}));
}

TEST(SynthRuntime, DurationFadesAndFinishes) {
    Program program = programOf(
        [](SoundGraphAsset& graph) {
            SoundGraphNode* node = graph.addNode("MapRange", 0, 0);
            node->values = {{"In", 3}, {"In Min", 2}, {"In Max", 2}, {"Out Min", 0.5f}, {"Out Max", 9}};
            return node->id;
        },
        1.0f);
    AudioSynth::Runtime runtime(program, 1);
    const auto samples = render(runtime, 47999);
    EXPECT_EQ(samples[0], 0.5f); // MapRange with In Min = In Max gives Out Min
    EXPECT_EQ(samples[47759], 0.5f);
    for (int index : {47761, 47880, 47990, 47998}) {
        EXPECT_NEAR(samples[size_t(index)], 0.5f * float(48000 - index) / 240, 1e-5) << index;
    }
    EXPECT_FALSE(runtime.finished());
    const auto rest = render(runtime, 200);
    EXPECT_EQ(rest[1], 0.0f);
    EXPECT_EQ(rest[199], 0.0f);
    EXPECT_TRUE(runtime.finished());

    Program endless = programOf([](SoundGraphAsset&) { return 0; }, 0);
    AudioSynth::Runtime forever(endless, 1);
    render(forever, 96000);
    EXPECT_FALSE(forever.finished());
}
