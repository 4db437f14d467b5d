// Half floats of built-lighting files: 16 million floats converted to halves and back.
//
// HalfFloat/Ours: `HalfFloat::fromFloats` then `HalfFloat::toFloats` over the whole array. HalfFloat/Imath: the
// same two loops with Imath's half (its constructor from float and its conversion to float), the yardstick. The
// input spreads over the half's whole range, subnormals, zeros and overflow included, in a fixed pseudo-random
// order. The ratio Imath / Ours is the speed-up (1.0 or more: at least its speed).

#include "render/lighting/HalfFloat.h"

#include <Imath/half.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr size_t kCount = size_t{16} << 20;

const std::vector<float>& input() {
    static const std::vector<float> values = [] {
        std::vector<float> v(kCount);
        uint32_t state = 12345;
        for (float& value : v) {
            state = state * 1664525u + 1013904223u;
            const float unit = static_cast<float>(state >> 8) / 16777216.0f; // [0, 1)
            const float exponent = unit * 44.0f - 28.0f; // 2^-28 .. 2^16
            value = ((state & 1u) != 0 ? -1.0f : 1.0f) * std::exp2(exponent);
        }
        return v;
    }();
    return values;
}

void oursRoundTrip(benchmark::State& state) {
    const std::vector<float>& in = input();
    std::vector<uint16_t> halves(kCount);
    std::vector<float> out(kCount);
    for (auto _ : state) {
        HalfFloat::fromFloats(in.data(), halves.data(), kCount);
        HalfFloat::toFloats(halves.data(), out.data(), kCount);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCount));
}

void imathRoundTrip(benchmark::State& state) {
    const std::vector<float>& in = input();
    std::vector<Imath::half> halves(kCount);
    std::vector<float> out(kCount);
    for (auto _ : state) {
        for (size_t i = 0; i < kCount; ++i) {
            halves[i] = Imath::half(in[i]);
        }
        for (size_t i = 0; i < kCount; ++i) {
            out[i] = static_cast<float>(halves[i]);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCount));
}

BENCHMARK(oursRoundTrip)->Name("HalfFloat/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(imathRoundTrip)->Name("HalfFloat/Imath")->Unit(benchmark::kMillisecond);

} // namespace
