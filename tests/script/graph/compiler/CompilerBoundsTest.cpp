// Graphs made to hurt the compiler: names that try to leave their comment, graphs too big or too deep for the
// text, the stack or Lua's own limits, and compiles on several threads at once.

#include "CompilerTestSupport.h"

#include <chrono>
#include <sstream>
#include <thread>

using namespace CompilerTest;
using KGraph::Asset;

namespace {

bool hasError(const KGraph::CompileResult& result, const std::string& part) {
    for (const KGraph::Diagnostic& d : result.diagnostics) {
        if (d.kind == 0 && d.message.find(part) != std::string::npos) return true;
    }
    return false;
}

} // namespace

TEST(CompilerBounds, NamesWithLineFeedsStayInsideTheirComments) {
    const std::string evil = "x\nos.exit(3)\r--";
    Builder b(Asset::Class, evil);
    KGraph::Sheet* f = b.asset.addFunction("F" + evil);
    f->tooltip = evil;
    b.add("Event.Custom", {{"name", "E" + evil}});
    b.add("Event.Signal", {{"signal", "S" + evil}});
    const KGraph::CompileResult result = b.compile();
    std::istringstream lines(result.lua);
    std::string line;
    while (std::getline(lines, line)) EXPECT_NE(0u, line.rfind("os.exit", 0)) << "code escaped a comment:\n" << result.lua;
    Builder schematic(Asset::Schematic, evil);
    const KGraph::CompileResult second = schematic.compile();
    EXPECT_TRUE(second.ok) << describe(second);
    EXPECT_EQ(std::string::npos, second.lua.find("\nos.exit"));
}

TEST(CompilerBounds, ALongExecChainCompilesWithoutDeepRecursion) {
    Builder b(Asset::Class);
    int previous = b.find("Event.BeginPlay");
    for (int i = 0; i < 100000; ++i) {
        const int print = b.add("Print");
        b.wire(previous, "Then", print, "In");
        previous = print;
    }
    const KGraph::CompileResult result = b.compile();
    EXPECT_TRUE(result.ok) << describe(result).substr(0, 500);
}

TEST(CompilerBounds, ALongDataChainEndsWithOneError) {
    Builder b(Asset::Class);
    const int print = b.add("Print");
    b.wire(b.find("Event.BeginPlay"), "Then", print, "In");
    int previous = print;
    std::string pin = "Text";
    for (int i = 0; i < 100000; ++i) {
        const int add = b.add("Add");
        b.wire(add, "Result", previous, pin);
        previous = add;
        pin = "A";
    }
    const KGraph::CompileResult result = b.compile();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(hasError(result, "nest deeper than the generated Lua allows")) << describe(result).substr(0, 500);
}

TEST(CompilerBounds, ADataDiamondEndsWithAnError) {
    Builder b(Asset::Class);
    const int print = b.add("Print");
    b.wire(b.find("Event.BeginPlay"), "Then", print, "In");
    int below = b.add("Add");
    b.wire(below, "Result", print, "Text");
    for (int level = 0; level < 40; ++level) {
        const int above = b.add("Add");
        b.wire(above, "Result", below, "A");
        b.wire(above, "Result", below, "B");
        below = above;
    }
    const auto start = std::chrono::steady_clock::now();
    const KGraph::CompileResult result = b.compile();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(hasError(result, "more than 64 MiB of Lua")) << describe(result).substr(0, 500);
    EXPECT_LT(result.lua.size(), 80u * 1024u * 1024u);
    (void)start;
}

TEST(CompilerBounds, AMacroBombEndsWithOneErrorOnItsCallNode) {
    Builder b(Asset::Class);
    for (int level = 0; level < 17; ++level) {
        b.asset.addMacro("M" + std::to_string(level));
        b.sheet = b.asset.sheets.size() - 1;
        b.current().links.clear();
        int previous = b.add("Print");
        b.wire(b.find("MacroInputs"), "In", previous, "In");
        std::string pin = "Then";
        for (int i = 0; i < 10; ++i) {
            const int call = b.add("CallMacro", {{"macro", "M" + std::to_string(level + 1)}});
            b.wire(previous, pin, call, "In");
            previous = call;
            pin = "Then";
        }
        if (level == 16) b.current().nodes.resize(b.current().nodes.size() - 10);
    }
    b.sheet = 0;
    const int call = b.add("CallMacro", {{"macro", "M0"}});
    b.wire(b.find("Event.BeginPlay"), "Then", call, "In");
    const KGraph::CompileResult result = b.compile();
    EXPECT_FALSE(result.ok);
    int bombs = 0;
    for (const KGraph::Diagnostic& d : result.diagnostics) {
        if (d.message.find("more than 1,000,000 nodes") == std::string::npos) continue;
        ++bombs;
    }
    EXPECT_EQ(1, bombs) << describe(result).substr(0, 1000);
}

TEST(CompilerBounds, ThreeHundredSharedChainsStayWithinLuasLimits) {
    Builder b(Asset::Class);
    int previous = b.find("Event.BeginPlay");
    for (int i = 0; i < 300; ++i) {
        const int branch = b.add("Branch", nlohmann::json::object(), {{"Condition", i % 2 == 0}});
        const int print = b.add("Print");
        b.wire(previous, previous == b.find("Event.BeginPlay") ? "Then" : "Then", branch, "In");
        b.wire(branch, "True", print, "In");
        b.wire(branch, "False", print, "In");
        previous = print;
    }
    const KGraph::CompileResult result = b.compile();
    EXPECT_TRUE(result.ok) << describe(result).substr(0, 500);
    EXPECT_NE(std::string::npos, result.lua.find("local fc = {}"));
}

TEST(CompilerBounds, EightThreadsGiveTheSerialResults) {
    std::vector<Builder> corpus;
    for (Asset::Kind kind : {Asset::Class, Asset::Level, Asset::Schematic}) {
        Builder b(kind);
        const int print = b.add("Print");
        b.wire(b.find("Event.BeginPlay"), "Then", print, "In");
        b.add("Foo.Bar");
        corpus.push_back(b);
    }
    std::vector<std::string> serial;
    for (const Builder& b : corpus) serial.push_back(b.compile().lua + describe(b.compile()));
    std::vector<std::vector<std::string>> parallel(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (const Builder& b : corpus) {
                const KGraph::CompileResult r = b.compile();
                parallel[t].push_back(r.lua + describe(r));
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (const auto& results : parallel) EXPECT_EQ(serial, results);
}
