// Resolving a material whose runtime is current against a bare comparison of
// two equal path strings: every drawer resolves every material it draws every
// frame, so the current road must cost about one string comparison and never
// allocate. The run ends with the ratio of the two times and the allocations
// counted during the resolve loop (no GL is touched: the graph has no textures).

#include "assets/material/Material.h"
#include "assets/material/MaterialGraphCache.h"
#include "assets/material/MaterialSystem.h"
#include "assets/material/graph/GraphFile.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>

namespace {

std::atomic<uint64_t> allocations{0};

const char* const kPath = "Content/Materials/Surfaces/Painted_Metal_Worn.kmat";

Material resolvedMaterial() {
    MaterialGraph::Graph graph;
    const auto text = nlohmann::json::parse(R"({"nodes": [{"id": 1, "type": "Material"},
        {"id": 2, "type": "VectorParameter", "props": {"name": "Tint", "value": [0.5, 0.5, 0.5, 1]}}],
        "links": [[2, "RGB", 1, "Base Color"]]})");
    if (!MaterialGraph::fromJson(graph, text)) {
        std::fprintf(stderr, "the benchmark graph does not read\n");
        std::exit(1);
    }
    MaterialGraph::storeGraph(kPath, graph);
    Material material;
    material.graph = kPath;
    MaterialSystem::resolve(material);
    if (!material.runtime || !material.runtime->shaders) {
        std::fprintf(stderr, "the benchmark graph does not compile\n");
        std::exit(1);
    }
    return material;
}

void BM_ResolveCurrent(benchmark::State& state) {
    Material material = resolvedMaterial();
    const uint64_t before = allocations.load();
    for (auto _ : state) {
        MaterialSystem::resolve(material);
        benchmark::DoNotOptimize(material.runtime.get());
    }
    state.counters["allocations"] = static_cast<double>(allocations.load() - before);
}

void BM_ComparePaths(benchmark::State& state) {
    // Two strings of their own, so the comparison reads both texts.
    std::string a = kPath;
    std::string b = kPath;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a.data());
        benchmark::DoNotOptimize(b.data());
        bool same = a == b;
        benchmark::DoNotOptimize(same);
    }
}

BENCHMARK(BM_ResolveCurrent);
BENCHMARK(BM_ComparePaths);

} // namespace

// Counts every allocation of the program (the resolve loop must make none).
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(argc, argv, {{"resolving a current material / comparing two equal paths", "BM_ResolveCurrent",
                                                    "BM_ComparePaths", ""}});
}
