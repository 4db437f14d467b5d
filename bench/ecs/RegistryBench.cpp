// The registry's hot paths on 100,000 entities with two components: making them, walking a two-component view,
// walking one storage, and destroying them.
#include "ecs/Registry.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int Count = 100000;

struct Position {
    float x = 0, y = 0, z = 0; // metres
};
struct Velocity {
    float x = 0, y = 0, z = 0; // metres per second
};

void fill(entt::registry& reg, std::vector<entt::entity>& made) {
    made.clear();
    for (int i = 0; i < Count; ++i) {
        const entt::entity e = reg.create();
        reg.emplace<Position>(e, float(i), 0.0f, 0.0f);
        reg.emplace<Velocity>(e, 1.0f, 0.0f, 0.0f);
        made.push_back(e);
    }
}

void createEmplace(benchmark::State& state) {
    std::vector<entt::entity> made;
    made.reserve(Count);
    for (auto _ : state) {
        entt::registry reg;
        fill(reg, made);
        benchmark::DoNotOptimize(made.data());
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void createEmplaceReused(benchmark::State& state) {
    // Slots and pages already there: the steady state of a level that is cleared and refilled.
    entt::registry reg;
    std::vector<entt::entity> made;
    made.reserve(Count);
    fill(reg, made);
    for (auto _ : state) {
        state.PauseTiming();
        reg.clear();
        state.ResumeTiming();
        fill(reg, made);
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void viewEach(benchmark::State& state) {
    entt::registry reg;
    std::vector<entt::entity> made;
    fill(reg, made);
    for (auto _ : state) {
        reg.view<Position, Velocity>().each([](Position& p, const Velocity& v) {
            p.x += v.x * 0.016f;
            p.y += v.y * 0.016f;
            p.z += v.z * 0.016f;
        });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void viewEachHalf(benchmark::State& state) {
    // Velocity on every other entity: the view is led by the smaller storage.
    entt::registry reg;
    std::vector<entt::entity> made;
    fill(reg, made);
    for (std::size_t i = 0; i < made.size(); i += 2) {
        reg.remove<Velocity>(made[i]);
    }
    for (auto _ : state) {
        reg.view<Position, Velocity>().each([](Position& p, const Velocity& v) { p.x += v.x; });
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count / 2);
}

void storageEach(benchmark::State& state) {
    entt::registry reg;
    std::vector<entt::entity> made;
    fill(reg, made);
    for (auto _ : state) {
        for (auto [e, p] : reg.storage<Position>().each()) {
            p.x += 1.0f;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

void destroy(benchmark::State& state) {
    entt::registry reg;
    std::vector<entt::entity> made;
    for (auto _ : state) {
        state.PauseTiming();
        fill(reg, made);
        state.ResumeTiming();
        for (const entt::entity e : made) {
            reg.destroy(e);
        }
    }
    state.SetItemsProcessed(state.iterations() * Count);
}

} // namespace

BENCHMARK(createEmplace)->Unit(benchmark::kMillisecond);
BENCHMARK(createEmplaceReused)->Unit(benchmark::kMillisecond);
BENCHMARK(viewEach)->Unit(benchmark::kMicrosecond);
BENCHMARK(viewEachHalf)->Unit(benchmark::kMicrosecond);
BENCHMARK(storageEach)->Unit(benchmark::kMicrosecond);
BENCHMARK(destroy)->Unit(benchmark::kMillisecond);
