// Reading and writing a graph file of 10,000 nodes (the graph library's read through the pak layer and its safe
// write), beside jq pretty-printing the same file with sorted keys and one space per level (the same layout the
// writer produces), and beside the JSON library's bare parse and dump of its text. The counter vsJq of the first
// row is its time over jq's.

#include "script/graph/GraphModel.h"

#include "files/pak/Pak.h"

#include "ChildProcess.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace {

constexpr int kNodes = 10000;

std::string tempFile(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

/// A class graph whose event sheet holds 10,000 nodes of the common kinds, wired into exec chains with data
/// feeders, and 20 variables.
const std::string& graphPath() {
    static const std::string path = [] {
        const std::string file = tempFile("kelmor-bench-graph.kgraph");
        KGraph::Asset asset = KGraph::Asset::create(KGraph::Asset::Class, "Benchmark");
        for (int i = 0; i < 20; ++i) {
            KGraph::Variable variable;
            variable.name = "Value" + std::to_string(i);
            variable.type = KGraph::parseType(i % 2 ? "float" : "array<int>");
            variable.value = i % 2 ? nlohmann::json(1.5 * i) : nlohmann::json::array({i, i + 1});
            variable.tooltip = "A value of the benchmark graph";
            asset.variables.push_back(variable);
        }
        KGraph::Sheet& sheet = asset.sheets[0];
        int32_t previousExec = 1;
        while (int(sheet.nodes.size()) < kNodes) {
            const int step = int(sheet.nodes.size());
            const float x = float(step % 100) * 330.0f;
            const float y = float(step / 100) * 200.0f;
            KGraph::Node* print = asset.addNode(sheet, "Print", x, y, nlohmann::json::object());
            print->defaults = {{"Text", "Step " + std::to_string(step)}, {"Seconds", 2.5}};
            const int32_t printId = print->id;
            KGraph::Node* get = asset.addNode(sheet, "VarGet", x - 200.0f, y + 80.0f,
                                              {{"var", "Value" + std::to_string(step % 20)}});
            const int32_t getId = get->id;
            KGraph::Node* text = asset.addNode(sheet, "Format", x - 100.0f, y + 60.0f, nlohmann::json::object());
            text->defaults = {{"Format", "{0} and {1}"}};
            text->comment = "formats the value";
            const int32_t textId = text->id;
            const int32_t branchId =
                asset.addNode(sheet, "Branch", x + 150.0f, y, nlohmann::json::object())->id;
            sheet.links.push_back({previousExec, previousExec == 1 ? "Then" : "False", printId, "In"});
            sheet.links.push_back({getId, "Value", textId, "A"});
            sheet.links.push_back({textId, "Result", printId, "Text"});
            sheet.links.push_back({printId, "Then", branchId, "In"});
            previousExec = branchId;
        }
        if (!asset.writeFile(file)) {
            std::abort();
        }
        return file;
    }();
    return path;
}

/// Seconds jq takes to pretty-print the file into another one (process start included), the median of five runs.
double jqSeconds() {
    static const double seconds = [] {
        std::vector<double> runs;
        const std::string out = tempFile("kelmor-bench-graph.jq.json");
        for (int i = 0; i < 5; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const pid_t child =
                ChildProcess::start("/usr/bin/jq", {"-S", "--indent", "1", ".", graphPath()}, out, "/dev/null");
            int status = 0;
            if (child < 0 || waitpid(child, &status, 0) != child || status != 0) {
                return -1.0;
            }
            runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(runs.begin(), runs.end());
        return runs[2];
    }();
    return seconds;
}

void BM_GraphReadWrite(benchmark::State& state) {
    const std::string& path = graphPath();
    const std::string out = tempFile("kelmor-bench-graph.out.kgraph");
    double seconds = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        KGraph::Asset asset;
        std::string error;
        if (!asset.readFile(path, &error) || !asset.writeFile(out, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(asset);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double jq = jqSeconds();
    state.counters["fileMB"] = double(std::filesystem::file_size(path)) / 1048576.0;
    state.counters["jqMs"] = jq * 1000.0;
    state.counters["vsJq"] = seconds / double(std::max<benchmark::IterationCount>(state.iterations(), 1)) / jq;
}

void BM_Jq(benchmark::State& state) {
    const std::string out = tempFile("kelmor-bench-graph.jq.json");
    for (auto _ : state) {
        const pid_t child =
            ChildProcess::start("/usr/bin/jq", {"-S", "--indent", "1", ".", graphPath()}, out, "/dev/null");
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || status != 0) {
            state.SkipWithError("jq failed");
            break;
        }
    }
}

void BM_BareParseAndDump(benchmark::State& state) {
    std::string text;
    Pak::readLooseFile(graphPath(), text);
    for (auto _ : state) {
        const nlohmann::json document = nlohmann::json::parse(text);
        std::string printed = document.dump(1);
        benchmark::DoNotOptimize(printed);
    }
}

} // namespace

BENCHMARK(BM_GraphReadWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Jq)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareParseAndDump)->Unit(benchmark::kMillisecond)->UseRealTime();
