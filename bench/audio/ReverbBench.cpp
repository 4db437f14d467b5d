// The reverb on one minute of 48 kHz stereo, in blocks of 256 frames as the
// mixer hands them over, beside libsox's "reverb" effect (its defaults:
// reverberance 50 %, HF damping 50 %, room scale 100 %, stereo depth 100 %)
// run in-process on the same signal as 32-bit integer samples, its native
// format. Report: the ratio of the two times per minute of sound.

#include "audio/dsp/Reverb.h"

#include <benchmark/benchmark.h>
#include <sox.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int frameCount = 48000 * 60;
constexpr int blockFrames = 256;

const std::vector<float>& minuteOfSound() {
    static const std::vector<float> frames = [] {
        std::vector<float> result(size_t(frameCount) * 2);
        std::mt19937 generator(3);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        for (size_t i = 0; i < size_t(frameCount); ++i) {
            const float tone = 0.3f * float(std::sin(6.283185307 * 220 * double(i) / 48000));
            result[2 * i] = tone + noise(generator);
            result[2 * i + 1] = tone - noise(generator);
        }
        return result;
    }();
    return frames;
}

void ourReverb(benchmark::State& state) {
    std::vector<float> buffer;
    for (auto _ : state) {
        state.PauseTiming();
        buffer = minuteOfSound();
        Audio::ReverbProcessor reverb;
        reverb.apply(Audio::reverbPreset("Hall"));
        state.ResumeTiming();
        for (int start = 0; start < frameCount; start += blockFrames) {
            reverb.process(buffer.data() + 2 * start, blockFrames);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * frameCount);
}

void soxReverb(benchmark::State& state) {
    static const bool started = sox_init() == SOX_SUCCESS;
    if (!started) {
        state.SkipWithError("libsox does not start");
        return;
    }
    std::vector<sox_sample_t> input(size_t(frameCount) * 2);
    const auto& frames = minuteOfSound();
    for (size_t i = 0; i < input.size(); ++i) {
        input[i] = sox_sample_t(std::lrint(double(frames[i]) * 2147483647.0));
    }
    std::vector<sox_sample_t> output(size_t(blockFrames) * 2);
    for (auto _ : state) {
        state.PauseTiming();
        sox_effect_t* effect = sox_create_effect(sox_find_effect("reverb"));
        char* noArguments[] = {nullptr};
        sox_effect_options(effect, 0, noArguments);
        effect->in_signal = sox_signalinfo_t{48000, 2, 32, 0, nullptr};
        effect->out_signal = effect->in_signal;
        if (effect->handler.start(effect) != SOX_SUCCESS) {
            state.SkipWithError("libsox's reverb does not start");
            return;
        }
        state.ResumeTiming();
        for (int start = 0; start < frameCount; start += blockFrames) {
            size_t in = size_t(blockFrames) * 2, out = in;
            effect->handler.flow(effect, input.data() + 2 * start, output.data(), &in, &out);
            benchmark::DoNotOptimize(output.data());
        }
        state.PauseTiming();
        effect->handler.stop(effect);
        sox_delete_effect(effect);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * frameCount);
}

} // namespace

BENCHMARK(ourReverb)->Unit(benchmark::kMillisecond);
BENCHMARK(soxReverb)->Unit(benchmark::kMillisecond);
