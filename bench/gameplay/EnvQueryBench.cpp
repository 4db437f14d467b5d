// An environment query over a 4,096-item grid with a distance, a dot and a random test: `AI::EQS::runQuery`
// against a bare loop that computes the same values, normalises them the same way and sorts with
// std::stable_sort. The ratio of the two times is the query runner's overhead (contexts, per-item value lists,
// test phases, the clock-free one-shot step).

#include "gameplay/ai/EnvQuery.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

const glm::vec3 kQuerier(0.5f, 0.0f, -0.25f);
const glm::vec3 kForward(0.0f, 0.0f, 1.0f);

std::shared_ptr<AI::EQS::Query> gridQuery() {
    auto query = std::make_shared<AI::EQS::Query>();
    query->parse(nlohmann::json::parse(R"({"generators": [{"type": "grid", "halfSize": 32, "spacing": 1}],
        "tests": [{"type": "distance", "weight": -1}, {"type": "dot", "weight": 0.5}, {"type": "random",
        "weight": 0.25}]})"));
    return query;
}

void runner(benchmark::State& state) {
    const auto query = gridQuery();
    AI::EQS::Environment environment;
    environment.querierPosition = kQuerier;
    environment.querierForward = kForward;
    for (auto _ : state) {
        AI::EQS::Result result = AI::EQS::runQuery(query, environment, 12345);
        benchmark::DoNotOptimize(result.bestPosition);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}

struct Bare {
    glm::vec3 position;
    float values[3];
    float score;
};

void bareLoop(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<Bare> items;
        items.reserve(4096);
        for (int j = -32; j <= 32 && items.size() < 4096; ++j) {
            for (int i = -32; i <= 32 && items.size() < 4096; ++i) {
                items.push_back({glm::vec3(kQuerier.x + float(i), kQuerier.y, kQuerier.z + float(j)), {}, 0.0f});
            }
        }
        std::uint32_t seed = 12345u | 1u;
        for (Bare& item : items) {
            const glm::vec3 d = item.position - kQuerier;
            item.values[0] = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const float lb = std::sqrt(d.x * d.x + d.z * d.z);
            item.values[1] = lb <= 1e-5f ? 0.0f : (kForward.x * d.x + kForward.z * d.z) / lb;
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            item.values[2] = float(seed >> 8) * (1.0f / 16777216.0f);
        }
        const float weights[3] = {-1.0f, 0.5f, 0.25f};
        std::vector<double> totals(items.size(), 0.0);
        for (int t = 0; t < 3; ++t) {
            float lo = items[0].values[t], hi = lo;
            for (const Bare& item : items) {
                lo = std::min(lo, item.values[t]);
                hi = std::max(hi, item.values[t]);
            }
            for (std::size_t k = 0; k < items.size(); ++k) {
                const double g = std::clamp((double(items[k].values[t]) - lo) / (double(hi) - lo), 0.0, 1.0);
                totals[k] += weights[t] >= 0.0f ? weights[t] * g : -weights[t] * (1.0 - g);
            }
        }
        const auto [lo, hi] = std::minmax_element(totals.begin(), totals.end());
        for (std::size_t k = 0; k < items.size(); ++k) {
            items[k].score = float((totals[k] - *lo) / (*hi - *lo));
        }
        std::stable_sort(items.begin(), items.end(), [](const Bare& a, const Bare& b) { return a.score > b.score; });
        benchmark::DoNotOptimize(items.front().position);
    }
    state.SetItemsProcessed(state.iterations() * 4096);
}

BENCHMARK(runner)->Name("EnvQuery/runQuery_grid4096")->Unit(benchmark::kMicrosecond);
BENCHMARK(bareLoop)->Name("EnvQuery/bare_loop_grid4096")->Unit(benchmark::kMicrosecond);

} // namespace
