// Sound and synth sources: exact samples at rate 1, the ends of one-shot
// sounds (rendered and advanced without output), the loop seam, the rate
// limits, and the synth's two paths, restarts and stored parameters.

#include "audio/engine/AudioSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::shared_ptr<Pcm> ramp(int channels, int64_t frames) {
    auto pcm = std::make_shared<Pcm>();
    pcm->channels = channels;
    pcm->frames = frames;
    for (int64_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            pcm->samples.push_back(std::sin(0.01f * float(f) + float(c)) * (c ? -0.5f : 0.75f));
    return pcm;
}

WavePlayback playbackOf(std::shared_ptr<Pcm> pcm, bool loop = false, double position = 0) {
    WavePlayback p;
    p.pcm = std::move(pcm);
    p.loop = loop;
    p.position = position;
    return p;
}

TEST(WavePlayback, RateOneCopiesSamplesAndMonoFillsBothSides) {
    auto stereo = ramp(2, 300);
    WavePlayback p = playbackOf(stereo);
    std::vector<float> out(600, 0.0f);
    EXPECT_EQ(p.render(out.data(), 300, 1.0f, 1.0f), 300);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], stereo->samples[i]) << i;
    EXPECT_TRUE(p.finished);

    auto mono = ramp(1, 100);
    WavePlayback m = playbackOf(mono);
    std::vector<float> both(200, 1.0f); // sources add into what is there
    EXPECT_EQ(m.render(both.data(), 100, 1.0f, 2.0f), 100);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(both[2 * i], 1.0f + mono->samples[size_t(i)] * 2.0f);
        ASSERT_EQ(both[2 * i + 1], both[2 * i]);
    }
}

TEST(WavePlayback, EndsInsideTheBlockRenderedOrAdvanced) {
    WavePlayback p = playbackOf(ramp(1, 48000));
    std::vector<float> out(2 * 1000);
    int total = 0;
    int last = 0;
    while (!p.finished) {
        last = p.render(out.data(), 1000, 2.0f, 1.0f);
        total += last;
    }
    EXPECT_EQ(total, 24000);
    EXPECT_EQ(last, 1000); // 24 full blocks: the last one reaches the end exactly

    WavePlayback q = playbackOf(ramp(1, 48000));
    q.render(out.data(), 700, 2.0f, 1.0f);
    int sum = 700;
    while (!q.finished)
        sum += q.render(out.data(), 700, 2.0f, 1.0f);
    EXPECT_EQ(sum, 24000);

    WavePlayback silent = playbackOf(ramp(1, 48000), false, 47500);
    EXPECT_EQ(silent.render(nullptr, 1000, 1.0f, 1.0f), 500);
    EXPECT_TRUE(silent.finished);
    EXPECT_EQ(silent.position, 48000.0);
    EXPECT_EQ(silent.render(nullptr, 1000, 1.0f, 1.0f), 0);
}

TEST(WavePlayback, LoopInterpolatesAcrossTheSeamAndStaysInside) {
    auto pcm = ramp(2, 100);
    WavePlayback p = playbackOf(pcm, true, 99.5);
    std::vector<float> out(2, 0.0f);
    p.render(out.data(), 1, 1.0f, 1.0f);
    const auto s = [&](int f) { return pcm->samples[size_t(((f % 100) + 100) % 100) * 2]; };
    const float a = 1.5f * (s(99) - s(100)) + 0.5f * (s(101) - s(98));
    const float b = s(98) - 2.5f * s(99) + 2.0f * s(100) - 0.5f * s(101);
    const float c = 0.5f * (s(100) - s(98));
    EXPECT_FLOAT_EQ(out[0], ((a * 0.5f + b) * 0.5f + c) * 0.5f + s(99));
    for (int block : {37, 256, 1000}) {
        EXPECT_EQ(p.render(nullptr, block, 1.37f, 1.0f), block);
        EXPECT_GE(p.position, 0.0);
        EXPECT_LT(p.position, 100.0);
        std::vector<float> buf(size_t(2 * block));
        EXPECT_EQ(p.render(buf.data(), block, 3.3f, 1.0f), block);
        EXPECT_LT(p.position, 100.0);
    }
    EXPECT_FALSE(p.finished);
}

TEST(WavePlayback, RatesAreClampedAndEmptySoundsFinish) {
    const struct { float asked, used; } cases[] = {{0.001f, 0.01f}, {100.0f, 16.0f}, {NAN, 1.0f}};
    for (const auto& c : cases) {
        WavePlayback a = playbackOf(ramp(2, 5000), false, 10);
        WavePlayback b = playbackOf(ramp(2, 5000), false, 10);
        std::vector<float> x(512, 0.0f), y(512, 0.0f);
        EXPECT_EQ(a.render(x.data(), 256, c.asked, 1.0f), b.render(y.data(), 256, c.used, 1.0f));
        EXPECT_EQ(x, y) << c.asked;
    }
    WavePlayback none;
    EXPECT_EQ(none.render(nullptr, 10, 1.0f, 1.0f), 0);
    EXPECT_TRUE(none.finished);
    WavePlayback zero = playbackOf(std::make_shared<Pcm>());
    std::vector<float> out(20);
    EXPECT_EQ(zero.render(out.data(), 10, 1.0f, 1.0f), 0);
    EXPECT_TRUE(zero.finished);
}

/// Level parameter times noise (seeded) into the output; `duration` seconds long.
std::shared_ptr<SynthProgram> noiseProgram(float duration, bool noise = true) {
    auto program = std::make_shared<AudioSynth::Program>();
    AudioSynth::Op level;
    level.kind = AudioSynth::OpParameter;
    level.name = "level";
    level.inputs = {-1};
    level.values = {0.25f};
    level.outputs = {0};
    program->ops.push_back(level);
    if (noise) {
        AudioSynth::Op n;
        n.kind = AudioSynth::OpNoise;
        n.inputs = {-1};
        n.values = {1.0f};
        n.outputs = {1};
        program->ops.push_back(n);
    }
    AudioSynth::Op output;
    output.kind = AudioSynth::OpOutput;
    output.inputs = {noise ? 1 : -1, 0};
    output.values = {1.0f, 1.0f};
    program->ops.push_back(output);
    program->outputOp = int32_t(program->ops.size() - 1);
    program->slotCount = 2;
    program->duration = duration;
    auto synth = std::make_shared<SynthProgram>();
    synth->compiled = program;
    return synth;
}

TEST(SynthSource, ParametersBeforeTheInstanceAndTheDescription) {
    SynthSource s;
    s.program = noiseProgram(0, false);
    s.setParameter("level", 0.5f);
    EXPECT_EQ(s.describe(), "SoundGraph");
    std::vector<float> out(2 * 64, 0.0f);
    EXPECT_EQ(s.render(out.data(), 64, 1.0f, 1.0f), 64);
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    EXPECT_FLOAT_EQ(out[127], 0.5f);

    SynthSource t;
    t.program = noiseProgram(0, false);
    t.trigger("anything");
    EXPECT_NE(t.instance, nullptr);
    EXPECT_EQ(t.seed, 2);
}

TEST(SynthSource, DirectPathAtRateOneFifoPathOtherwiseAndForGood) {
    SynthSource s;
    s.program = noiseProgram(0);
    std::vector<float> out(512, 0.0f);
    s.render(out.data(), 256, 1.00005f, 1.0f);
    EXPECT_TRUE(s.fifo.empty());
    s.render(out.data(), 256, 1.5f, 1.0f);
    EXPECT_FALSE(s.fifo.empty());
    s.render(out.data(), 256, 1.0f, 1.0f);
    EXPECT_FALSE(s.fifo.empty());
}

TEST(SynthSource, LoopingProgramRestartsWithTheNextSeedWithoutAGap) {
    const auto program = noiseProgram(0.5f);
    SynthSource s;
    s.program = program;
    s.loop = true;
    s.seed = 7;
    std::vector<float> out(2 * 256);
    int64_t rendered = 0;
    while (rendered + 256 <= 24000) { // up to the block that spans the end
        std::fill(out.begin(), out.end(), 0.0f);
        ASSERT_EQ(s.render(out.data(), 256, 1.0f, 1.0f), 256);
        rendered += 256;
    }
    std::fill(out.begin(), out.end(), 0.0f);
    ASSERT_EQ(s.render(out.data(), 256, 1.0f, 1.0f), 256);
    EXPECT_FALSE(s.finished());
    EXPECT_EQ(s.seed, 9);
    const int split = int(24000 - rendered);
    AudioSynth::Runtime second(program->compiled, 8);
    std::vector<float> expect(size_t(256 - split));
    second.render(expect.data(), int(expect.size()));
    for (int i = split; i < 256; ++i)
        ASSERT_EQ(out[size_t(2 * i)], expect[size_t(i - split)]) << i;

    SynthSource once;
    once.program = program;
    int total = 0;
    for (int i = 0; i < 200 && !once.finished(); ++i)
        total += once.render(nullptr, 256, 1.0f, 1.0f);
    EXPECT_TRUE(once.finished());
    EXPECT_EQ(total, 24000);
}

} // namespace
