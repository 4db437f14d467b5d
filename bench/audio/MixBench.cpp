// One second of the engine's render (`Audio::render`, in device-sized calls
// of 480 frames) with 48 real and 16 virtual positioned, looping voices
// through the default mix (classes, submixes, ducker, reverb send, limiter),
// beside a bare loop that resamples the same 48 sounds at the same rates
// with linear interpolation and sums them with fixed gains. Report: the ratio
// of the two times, and the render's share of one core in real time (its
// time per iteration: each iteration is one second of sound).

#include "audio/engine/AudioEngine.h"
#include "audio/engine/AudioState.h"
#include "audio/engine/AudioVoices.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int realVoices = 48;
constexpr int virtualVoices = 16;
constexpr int secondFrames = 48000;
constexpr int callFrames = 480;

struct Sounds {
    std::vector<std::shared_ptr<const Pcm>> pcms;
    std::vector<float> rates;
};

const Sounds& sounds() {
    static const Sounds result = [] {
        Sounds s;
        std::mt19937 generator(7);
        std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
        for (int i = 0; i < realVoices; ++i) {
            auto pcm = std::make_shared<Pcm>();
            pcm->channels = 1;
            pcm->frames = 48000 + 997 * i;
            pcm->samples.resize(static_cast<size_t>(pcm->frames));
            for (int64_t f = 0; f < pcm->frames; ++f)
                pcm->samples[static_cast<size_t>(f)] =
                    0.3f * std::sin(6.2831853f * (110.0f + 13.0f * i) * f / 48000) + noise(generator);
            s.pcms.push_back(pcm);
            s.rates.push_back(0.9f + 0.005f * i);
        }
        return s;
    }();
    return result;
}

void startEngine(bool reverbSend = true) {
    const Sounds& s = sounds();
    AudioMix settings = AudioMix::defaults();
    if (!reverbSend)
        std::erase_if(settings.submixes, [](const AudioMixSubmix& submix) { return submix.name == "Reverb"; });
    Audio::state().mixer.settings = settings;
    Audio::init("", 1);
    std::lock_guard lock(Audio::state().mutex);
    for (int i = 0; i < realVoices + virtualVoices; ++i) {
        const bool real = i < realVoices;
        Audio::ResolvedSound resolved;
        auto source = std::make_unique<WaveSource>();
        source->playback.pcm = s.pcms[static_cast<size_t>(i % realVoices)];
        source->playback.loop = true;
        resolved.source = std::move(source);
        resolved.name = "bench";
        resolved.key = "bench" + std::to_string(i);
        resolved.loop = true;
        Audio::PlayRequest request;
        request.positional = true;
        const float angle = 0.13f * i;
        const float distance = real ? 3.0f + 0.2f * i : 28.0f;
        request.position[0] = distance * std::cos(angle);
        request.position[2] = distance * std::sin(angle);
        request.pitch = s.rates[static_cast<size_t>(i % realVoices)];
        request.volume = real ? 1.0f : 0.2f;
        Audio::addVoice(resolved, request, VoiceKind::Loop);
    }
}

void engineRender(benchmark::State& state) {
    startEngine(state.range(0) != 0);
    std::vector<float> out(2 * callFrames);
    for (auto _ : state) {
        for (int done = 0; done < secondFrames; done += callFrames) {
            std::lock_guard lock(Audio::state().mutex);
            Audio::render(out.data(), callFrames);
        }
        benchmark::DoNotOptimize(out.data());
    }
    const Audio::Stats stats = Audio::voiceCounts();
    state.counters["real"] = stats.realVoices;
    state.counters["virtual"] = stats.virtualVoices;
    Audio::shutdown();
}

void bareLoop(benchmark::State& state) {
    const Sounds& s = sounds();
    std::vector<double> positions(realVoices, 0.0);
    std::vector<float> gainsLeft(realVoices), gainsRight(realVoices);
    for (int i = 0; i < realVoices; ++i) {
        gainsLeft[static_cast<size_t>(i)] = 0.5f + 0.005f * i;
        gainsRight[static_cast<size_t>(i)] = 0.7f - 0.005f * i;
    }
    std::vector<float> out(2 * 256);
    for (auto _ : state) {
        for (int done = 0; done < secondFrames; done += 256) {
            std::fill(out.begin(), out.end(), 0.0f);
            for (int v = 0; v < realVoices; ++v) {
                const Pcm& pcm = *s.pcms[static_cast<size_t>(v)];
                const float rate = s.rates[static_cast<size_t>(v)];
                double position = positions[static_cast<size_t>(v)];
                for (int k = 0; k < 256; ++k) {
                    const int64_t i = static_cast<int64_t>(position);
                    const float t = static_cast<float>(position - static_cast<double>(i));
                    const float a = pcm.samples[static_cast<size_t>(i % pcm.frames)];
                    const float b = pcm.samples[static_cast<size_t>((i + 1) % pcm.frames)];
                    const float x = a + (b - a) * t;
                    out[2 * k] += x * gainsLeft[static_cast<size_t>(v)];
                    out[2 * k + 1] += x * gainsRight[static_cast<size_t>(v)];
                    position += rate;
                    if (position >= static_cast<double>(pcm.frames))
                        position -= static_cast<double>(pcm.frames);
                }
                positions[static_cast<size_t>(v)] = position;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}

// Argument 1: the default mix; 0: the same without its "Reverb" submix, whose reverb the sends keep running.
BENCHMARK(engineRender)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(bareLoop)->Unit(benchmark::kMillisecond);

} // namespace
