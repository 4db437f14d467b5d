// Reading a material graph file of 40,000 nodes and 39,999 links (5.7 MB as the writer lays it out, one tab per
// level) with `MaterialGraph::loadGraph` against nlohmann's bare json::parse of the same bytes. Both read the whole
// file into memory first; the difference is the depth bound, the checks of ids and links and building the graph.
// The run ends with the ratio of the two times; the reader should stay within twice the bare parse.

#include "assets/material/MaterialGraphCache.h"
#include "assets/material/graph/GraphFile.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace MaterialGraph;

namespace {

constexpr int kNodes = 40000;

/// The file both rows read, in a scratch folder removed at exit; written by `main` before the runs.
const fs::path& graphPath() {
    static const BenchRatios::ScratchFolder scratch("kelmor-kmat-bench");
    static const fs::path path = scratch.path() / "graph.kmat";
    return path;
}

/// A chain of constants and sums: every node but the first is fed by the one before it.
bool writeGraphFile(const fs::path& path) {
    Graph graph;
    graph.nodes.clear();
    for (int32_t id = 1; id <= kNodes; ++id) {
        Node node;
        node.id = id;
        node.pos = {static_cast<float>(id % 200) * 260.0f, static_cast<float>(id / 200) * 140.0f};
        if (id % 4 == 1) {
            node.type = "Constant";
            node.props = {{"value", 0.25 * (id % 9)}};
        } else {
            node.type = "Add";
        }
        graph.nodes.push_back(std::move(node));
    }
    for (int32_t id = 2; id <= kNodes; ++id) {
        graph.links.push_back({id - 1, "Result", id, id % 4 == 1 ? "X" : "A"});
    }
    graph.nodes.back().type = "Material";
    graph.nextId = kNodes + 1;
    return saveGraph(graph, path.string());
}

void KmatLoadGraph(benchmark::State& state) {
    const std::string path = graphPath().string();
    for (auto _ : state) {
        Graph graph;
        std::string error;
        if (!loadGraph(graph, path, &error) || graph.nodes.size() != static_cast<size_t>(kNodes) ||
            graph.links.size() != static_cast<size_t>(kNodes - 1)) {
            state.SkipWithError(("the graph did not read: " + error).c_str());
            return;
        }
        benchmark::DoNotOptimize(graph);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

void BareJsonParse(benchmark::State& state) {
    for (auto _ : state) {
        std::ifstream in(graphPath(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        nlohmann::json document = nlohmann::json::parse(text.str());
        benchmark::DoNotOptimize(document);
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}

BENCHMARK(KmatLoadGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BareJsonParse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (!writeGraphFile(graphPath())) {
        std::fprintf(stderr, "cannot write %s\n", graphPath().c_str());
        return 1;
    }
    std::error_code error;
    std::printf("%s: %ju bytes\n", graphPath().filename().c_str(),
                static_cast<uintmax_t>(std::filesystem::file_size(graphPath(), error)));
    return BenchRatios::runWithRatios(argc, argv, {{"reading the .kmat file / bare parse", "KmatLoadGraph",
                                                    "BareJsonParse", ""}});
}
