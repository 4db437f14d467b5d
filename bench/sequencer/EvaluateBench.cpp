// `Sequencer::evaluate` over a 10,000-key cubic curve, queried at scattered times, beside the plain road: find the
// segment with std::upper_bound and shape it with glm::hermite, tangents taken as unlimited central differences.
// Both read the same keys at the same times; the difference is the monotone limit of our tangents.

#define GLM_ENABLE_EXPERIMENTAL
#include "sequencer/SequenceTracks.h"

#include <benchmark/benchmark.h>

#include <glm/gtx/spline.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int kKeys = 10000;
constexpr int kQueries = 4096;

std::vector<Sequence::Key> makeKeys() {
    std::vector<Sequence::Key> keys;
    std::uint32_t state = 12345u;
    float time = 0.0f;
    for (int i = 0; i < kKeys; ++i) {
        state = state * 1664525u + 1013904223u;
        const float wobble = float(state >> 8) / float(1u << 24);
        keys.push_back(
            {time, glm::vec3(wobble * 10.0f, float(i % 7), std::sin(float(i) * 0.1f)), Sequence::Interpolation::Cubic});
        time += 0.01f + 0.02f * wobble;
    }
    return keys;
}

std::vector<float> makeTimes(const std::vector<Sequence::Key>& keys) {
    std::vector<float> times;
    std::uint32_t state = 777u;
    const float end = keys.back().time;
    for (int i = 0; i < kQueries; ++i) {
        state = state * 1664525u + 1013904223u;
        times.push_back(end * float(state >> 8) / float(1u << 24));
    }
    return times;
}

glm::vec3 centralTangent(const std::vector<Sequence::Key>& keys, std::size_t i) {
    if (i == 0 || i + 1 >= keys.size()) {
        return glm::vec3(0.0f);
    }
    return (keys[i + 1].value - keys[i - 1].value) / (keys[i + 1].time - keys[i - 1].time);
}

glm::vec3 plainEvaluate(const std::vector<Sequence::Key>& keys, float t) {
    if (t <= keys.front().time) {
        return keys.front().value;
    }
    if (t >= keys.back().time) {
        return keys.back().value;
    }
    const auto upper = std::upper_bound(keys.begin(), keys.end(), t,
                                        [](float time, const Sequence::Key& key) { return time < key.time; });
    const std::size_t b = std::size_t(upper - keys.begin());
    const Sequence::Key& ka = keys[b - 1];
    const Sequence::Key& kb = keys[b];
    const float span = kb.time - ka.time;
    return glm::hermite(ka.value, centralTangent(keys, b - 1) * span, kb.value, centralTangent(keys, b) * span,
                        (t - ka.time) / span);
}

void evaluateOurs(benchmark::State& state) {
    const std::vector<Sequence::Key> keys = makeKeys();
    const std::vector<float> times = makeTimes(keys);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Sequencer::evaluate(keys, times[i++ % kQueries]));
    }
}

void evaluatePlain(benchmark::State& state) {
    const std::vector<Sequence::Key> keys = makeKeys();
    const std::vector<float> times = makeTimes(keys);
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plainEvaluate(keys, times[i++ % kQueries]));
    }
}

} // namespace

BENCHMARK(evaluateOurs);
BENCHMARK(evaluatePlain);
