// The asset registry's content fingerprint side by side with find(1) listing the same tree with the same facts
// (path, size, write time): a tree of 20,000 files in 1,000 folders, walked warm. The fingerprint is what
// rescanIfChanged pays on every check, so it should cost about what a plain walk of the tree costs.
//   ratio = RegistryFingerprint / FindPrintf (aim: at most 1.5)

#include "tools/registry/AssetRegistry.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A tree of 50 top folders with 19 folders each (1,000 folders), 20 files per folder, removed at exit.
const std::string& tree() {
    static const BenchRatios::ScratchFolder scratch("kelmor-registry-bench");
    static const std::string root = [] {
        const std::string base = scratch.path().string();
        const char* extensions[] = {".png", ".json", ".klevel", ".lua", ".wav"};
        auto fill = [&](const std::filesystem::path& folder) {
            std::filesystem::create_directories(folder);
            for (int i = 0; i < 20; ++i) {
                std::ofstream out(folder / ("asset_" + std::to_string(i) + extensions[i % 5]));
                out << i;
            }
        };
        for (int top = 0; top < 50; ++top) {
            std::filesystem::path topFolder = std::filesystem::path(base) / "Content" / ("Area" + std::to_string(top));
            fill(topFolder);
            for (int sub = 0; sub < 19; ++sub)
                fill(topFolder / ("Part" + std::to_string(sub)));
        }
        return base;
    }();
    return root;
}

void RegistryFingerprint(benchmark::State& state) {
    AssetRegistry::Registry registry;
    AssetRegistry::Root root;
    root.prefix = "Content";
    root.ownerFolder = "Content";
    root.folder = tree() + "/Content";
    registry.setRoots({root});
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.contentFingerprint());
    state.counters["files"] = 20000;
}
BENCHMARK(RegistryFingerprint)->Unit(benchmark::kMillisecond);

void FindPrintf(benchmark::State& state) {
    std::string command = "find '" + tree() + "/Content' -printf '%p %s %T@\\n' > /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("find failed");
    state.counters["files"] = 20000;
}
// find runs in a child process: its time is the parent's real time, not the parent's CPU time spent waiting.
BENCHMARK(FindPrintf)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(
        argc, argv, {{"content fingerprint / find -printf", "RegistryFingerprint", "FindPrintf", ""}});
}
