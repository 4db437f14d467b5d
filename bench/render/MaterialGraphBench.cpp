// Compiling a material graph against parsing the GLSL it produced: the engine's
// graph compiler on a generated graph of 500 nodes (constants, parameters,
// texture samples and a mix of math nodes, every node used), next to the
// reference GLSL front end's parse of the fragment and vertex code, wrapped in
// a small test template. The run ends with the ratio of the two times: the
// compiler should cost a fraction of what the driver's parse alone will.

#include "assets/material/graph/MaterialCompiler.h"

#include "MaterialShaderCheck.h"

#include "BenchRatios.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <map>
#include <random>

using namespace MaterialGraph;

namespace {

constexpr int kNodes = 500;

struct Source {
    int32_t id;
    const char* pin;
};

/// A deterministic graph of kNodes nodes in which every node feeds another.
Graph generateGraph() {
    std::mt19937 random(20261217);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Graph graph;
    std::vector<Source> all;
    std::deque<Source> unused;
    const auto take = [&]() -> Source {
        if (!unused.empty() && pick(8) != 0) {
            const Source source = unused.front();
            unused.pop_front();
            return source;
        }
        return all[static_cast<size_t>(pick(static_cast<int>(all.size())))];
    };
    const auto add = [&](const char* type, const char* pin) {
        const int32_t id = graph.addNode(type, {0, 0});
        all.push_back({id, pin});
        unused.push_back({id, pin});
        return id;
    };
    const int32_t uv = graph.addNode("TexCoord", {0, 0});
    graph.findNode(uv)->props["utiling"] = 4.0;
    static const char* const binary[] = {"Add", "Subtract", "Multiply", "Min", "Max", "Dot", "Distance", "Step"};
    static const char* const unary[] = {"Sine", "Cosine", "Saturate", "OneMinus", "Abs", "Frac", "Sqrt", "Normalize"};
    while (static_cast<int>(graph.nodes.size() + std::max<size_t>(unused.size(), 5) - 5) < kNodes) {
        const int kind = all.size() < 20 ? pick(4) : pick(16);
        if (kind == 0) {
            const int32_t id = add("Constant3Vector", "Value");
            graph.findNode(id)->props["value"] = {pick(100) / 100.0, pick(100) / 100.0, pick(100) / 100.0};
        } else if (kind == 1) {
            const int32_t id = add("ScalarParameter", "Value");
            graph.findNode(id)->props["name"] = std::string(1, 'P').append(std::to_string(pick(40)));
        } else if (kind == 2) {
            const int32_t id = add("TextureSample", "RGB");
            graph.findNode(id)->props["texture"] = std::string("Tex/t").append(std::to_string(pick(8))).append(".png");
            graph.connect(uv, "UV", id, "UVs");
        } else if (kind == 3) {
            add(pick(2) ? "WorldPosition" : "VertexNormal", "XYZ");
        } else if (kind < 9) {
            const Source a = take(), b = take();
            const char* type = binary[pick(8)];
            const bool step = std::string(type) == "Step";
            const int32_t id = add(type, "Result");
            graph.connect(a.id, a.pin, id, step ? "Edge" : "A");
            graph.connect(b.id, b.pin, id, step ? "X" : "B");
        } else if (kind < 14) {
            const Source input = take();
            const int32_t id = add(unary[pick(8)], "Result");
            graph.connect(input.id, input.pin, id, "Input");
        } else if (kind == 14) {
            const Source a = take(), b = take(), t = take();
            const int32_t id = add("Lerp", "Result");
            graph.connect(a.id, a.pin, id, "A");
            graph.connect(b.id, b.pin, id, "B");
            graph.connect(t.id, t.pin, id, "Alpha");
        } else {
            const Source input = take();
            const int32_t id = add("Noise", "Result");
            graph.findNode(id)->props["levels"] = 2;
            graph.connect(input.id, input.pin, id, "Position");
        }
    }
    // What nothing reads yet is summed up, and the sums feed the surface.
    while (unused.size() > 5 && static_cast<int>(graph.nodes.size()) < kNodes) {
        const Source a = unused.front();
        unused.pop_front();
        const Source b = unused.front();
        unused.pop_front();
        const int32_t id = add("Add", "Result");
        graph.connect(a.id, a.pin, id, "A");
        graph.connect(b.id, b.pin, id, "B");
    }
    static const char* const outputs[] = {"Base Color", "Emissive", "Roughness", "Normal", "Metallic"};
    for (const char* output : outputs) {
        const Source source = unused.empty() ? all.back() : unused.front();
        if (!unused.empty()) {
            unused.pop_front();
        }
        graph.connect(source.id, source.pin, 1, output);
    }
    return graph;
}

const Graph& benchGraph() {
    static const Graph graph = generateGraph();
    return graph;
}

const CompiledMaterial& compiled() {
    static const CompiledMaterial result = [] {
        CompiledMaterial material = compileGlsl(benchGraph(), Environment());
        if (!material.ok) {
            std::fprintf(stderr, "the generated graph does not compile: %s\n", material.errors[0].message.c_str());
            std::abort();
        }
        int used = 0;
        for (const Node& node : benchGraph().nodes) {
            used += benchGraph().dependsOn(node.id, 1) ? 1 : 0;
        }
        std::printf("%zu nodes (%d feed the surface), %d statements, %zu + %zu bytes of GLSL\n",
                    benchGraph().nodes.size(), used, material.graphStatementCount, material.fragmentCode.size(),
                    material.vertexCode.size());
        return material;
    }();
    return result;
}

void BM_CompileGraph(benchmark::State& state) {
    const Graph& graph = benchGraph();
    compiled();
    for (auto _ : state) {
        CompiledMaterial result = compileGlsl(graph, Environment());
        benchmark::DoNotOptimize(result);
    }
}

void BM_GlslangParse(benchmark::State& state) {
    const std::string fragment = "#version 410 core\n" + MaterialShaderCheck::fragmentShader(compiled().fragmentCode);
    const std::string vertex = "#version 410 core\n" + MaterialShaderCheck::vertexShader(compiled().vertexCode);
    if (!MaterialShaderCheck::parses(fragment, true) || !MaterialShaderCheck::parses(vertex, false)) {
        state.SkipWithError("the front end refuses the generated code");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(MaterialShaderCheck::parses(fragment, true));
        benchmark::DoNotOptimize(MaterialShaderCheck::parses(vertex, false));
    }
}

BENCHMARK(BM_CompileGraph)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlslangParse)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(argc, argv, {{"compiling the graph / parsing its GLSL", "BM_CompileGraph", "BM_GlslangParse", ""}});
}
