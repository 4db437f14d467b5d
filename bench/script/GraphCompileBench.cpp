// Compiling a class graph of 2,000 nodes to Lua, beside Lua's own loader reading the text that compile made (in a
// fresh state each time): the graph compiler does the checks, the pins, the wires and the text, the loader only
// the parse. The ratio printed is compile time over load time.

#include "script/graph/GraphModel.h"
#include "script/graph/compiler/GraphCompiler.h"

#include "BenchRatios.h"

#include <lua.hpp>

namespace {

/// A run of sequences, each running a branch on a comparison and a print of a sum: 2,000 nodes in all.
const KGraph::Asset& graph() {
    static const KGraph::Asset asset = [] {
        KGraph::Asset a = KGraph::Asset::create(KGraph::Asset::Class, "Benchmark");
        KGraph::Sheet& sheet = a.sheets[0];
        int previous = sheet.nodes[0].id;
        std::string pin = "Then";
        while (static_cast<int>(sheet.nodes.size()) + 5 <= 2000) {
            const int q = a.addNode(sheet, "Sequence", 0, 0, nlohmann::json::object())->id;
            const int b = a.addNode(sheet, "Branch", 0, 0, nlohmann::json::object())->id;
            const int p = a.addNode(sheet, "Print", 0, 0, nlohmann::json::object())->id;
            KGraph::Node* add = a.addNode(sheet, "Add", 0, 0, nlohmann::json::object());
            add->defaults = {{"A", 1.5}, {"B", 2}};
            const int s = add->id;
            const int g = a.addNode(sheet, "Greater", 0, 0, nlohmann::json::object())->id;
            sheet.links.push_back({previous, pin, q, "In"});
            sheet.links.push_back({q, "Then 0", b, "In"});
            sheet.links.push_back({s, "Result", g, "A"});
            sheet.links.push_back({g, "Result", b, "Condition"});
            sheet.links.push_back({b, "True", p, "In"});
            sheet.links.push_back({s, "Result", p, "Text"});
            previous = q;
            pin = "Then 1";
        }
        return a;
    }();
    return asset;
}

void compileGraph(benchmark::State& state) {
    KGraph::CompileOptions options;
    options.key = "Scripts/Benchmark.kgraph";
    options.resolver = [](const std::string&, KGraph::Asset&) { return false; };
    for (auto _ : state) {
        KGraph::CompileResult result = KGraph::compile(graph(), options);
        if (!result.ok) {
            static std::string why;
            why = "the benchmark graph does not compile: " +
                  (result.diagnostics.empty() ? std::string() : result.diagnostics[0].message);
            state.SkipWithError(why.c_str());
            break;
        }
        benchmark::DoNotOptimize(result.lua.data());
    }
}
BENCHMARK(compileGraph)->Unit(benchmark::kMillisecond);

void loadOutput(benchmark::State& state) {
    KGraph::CompileOptions options;
    options.key = "Scripts/Benchmark.kgraph";
    const std::string text = KGraph::compile(graph(), options).lua;
    for (auto _ : state) {
        lua_State* L = luaL_newstate();
        if (luaL_loadbufferx(L, text.data(), text.size(), "=bench", "t") != LUA_OK)
            state.SkipWithError("the compiled text does not load");
        lua_close(L);
    }
}
BENCHMARK(loadOutput)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchRatios::runWithRatios(argc, argv,
                                      {{"compile 2,000 nodes / load its Lua", "compileGraph", "loadOutput", ""}});
}
