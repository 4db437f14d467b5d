// The graph runtime prelude on a plain Lua state with small fakes of Engine, Actor and Input and a test clock:
// the prelude's own functions, and compiled graphs run on it.

#include "../compiler/CompilerTestSupport.h"

#include "script/graph/GraphClasses.h"
#include "script/graph/runtime/GraphDebugger.h"
#include "script/graph/runtime/GraphRuntime.h"

#include <lua.hpp>

#include <filesystem>
#include <fstream>

using namespace CompilerTest;
using KGraph::Asset;

namespace {

const char* kFakes = R"LUA(
math.randomseed(7)
Log = {}
Clock = {now = 0.0, timers = {}, next = 1}
Engine = {}
function Engine.after(s, fn, owner) local id = Clock.next Clock.next = id + 1 Clock.timers[id] = {at = Clock.now + s, fn = fn} return id end
function Engine.every(s, fn, owner) local id = Engine.after(s, fn, owner) Clock.timers[id].every = s return id end
function Engine.cancel(id) Clock.timers[id] = nil end
function Engine.log(t) Log[#Log + 1] = t end
function Engine.message() end
function Clock.advance(dt)
    local stop = Clock.now + dt
    while true do
        local best, id = nil, nil
        for k, t in pairs(Clock.timers) do
            if t.at <= stop and (best == nil or t.at < best.at or (t.at == best.at and k < id)) then best, id = t, k end
        end
        if best == nil then break end
        Clock.now = best.at
        if best.every then best.at = best.at + best.every else Clock.timers[id] = nil end
        best.fn()
    end
    Clock.now = stop
end
Actor = {is_valid = function(a) return not a.destroyed end, name = function(a) return a.name end}
Input = {down = function() return false end}
function new(G) return setmetatable({entity = 1}, {__index = G}) end
function log() return table.concat(Log, ",") end
)LUA";

class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        KGraph::openRuntime(L);
        ASSERT_EQ("", run(kFakes));
    }
    void TearDown() override { lua_close(L); }

    /// Runs the chunk; its error text, or "" (then the first result, as text, is in `out`).
    std::string run(const std::string& chunk) {
        out.clear();
        if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=test", "t") != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) {
            std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
            lua_pop(L, 1);
            return error;
        }
        if (lua_type(L, -1) != LUA_TNIL) out = luaL_tolstring(L, -1, nullptr), lua_pop(L, 1);
        lua_pop(L, 1);
        return "";
    }
    /// Compiles the graph and stores its class as the global G.
    void load(const Builder& b, bool debug = false) {
        const KGraph::CompileResult result = b.compile(debug, "Scripts/Door.kgraph");
        ASSERT_TRUE(result.ok) << describe(result);
        lua_pushlstring(L, result.lua.data(), result.lua.size());
        lua_setglobal(L, "source");
        ASSERT_EQ("", run("G = load(source, '=graph')() self = new(G)")) << result.lua;
    }
    std::string eval(const std::string& expression) {
        const std::string error = run("return " + expression);
        return error.empty() ? out : "error: " + error;
    }

    lua_State* L = nullptr;
    std::string out;
};

/// A Print node with its text wired from nothing: a fixed text.
int print(Builder& b, const std::string& text) {
    return b.add("Print", nlohmann::json::object(), {{"Text", text}, {"On Screen", false}});
}

} // namespace

TEST_F(Runtime, ValuesTextAndContainersFollowTheirEdgeCases) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"KG.str(2.0)", "2.0"},
        {"KG.str(2)", "2"},
        {"KG.str(1/3)", "0.3333"},
        {"KG.str(nil)", "None"},
        {"KG.str({})", "[]"},
        {"KG.str({1, 2})", "[1, 2]"},
        {"KG.str({b = 1, x = 2})", "{b = 1, x = 2}"},
        {"KG.str({[2] = 3, [1] = 4})", "[4, 3]"},
        {"KG.str(KG.vec3(1, 2, 3))", "(1.000, 2.000, 3.000)"},
        {"KG.idiv(-7, 2)", "-3"},
        {"KG.idiv(1, 0)", "0"},
        {"KG.mod(-7, 3)", "-1"},
        {"KG.round(-2.5)", "-2"},
        {"KG.round(2.5)", "3"},
        {"KG.div(1, 0)", "0.0"},
        {"KG.slen('h\xC3\xA9llo')", "5"},
        {"KG.sub('h\xC3\xA9llo', 1, 2)", "\xC3\xA9l"},
        {"KG.sfind('h\xC3\xA9llo', 'l')", "2"},
        {"#KG.split('h\xC3\xA9llo', '')", "5"},
        {"#KG.split('a,,b', ',')", "3"},
        {"KG.format('{0} and {1} and {2}', 1, nil)", "1 and None and {2}"},
        {"KG.replace('aaa', 'aa', 'b')", "ba"},
        {"table.concat(KG.keys({b = 1, x = 2, [2] = 3, [1] = 4}), ' ')", "1 2 b x"},
        {"KG.pick(5, 'a', 'b')", "b"},
        {"KG.at({1, 2}, 2)", ""},
        {"KG.at({1, 2}, 1)", "2"},
        {"KG.prop(nil, 'int', 4)", "4"},
        {"KG.prop('3.7', 'int', 0)", "3"},
        {"KG.prop(2, 'float', 0)", "2.0"},
        {"KG.prop(1, 'bool', false)", "false"},
        {"KG.str(KG.prop({1, 2}, 'vec3', nil))", "(1.000, 2.000, 0.000)"},
        {"KG.str(KG.prop({'1', 'x'}, 'array<int>', nil))", "[1]"},
        {"KG.prop(nil, 'array<int>', 'def')", "def"},
    };
    for (const auto& [expression, expected] : table) EXPECT_EQ(expected, eval(expression)) << expression;
}

TEST_F(Runtime, LoopsAndGatesRunAsTheirNodesSay) {
    Builder b(Asset::Class);
    const int begin = b.find("Event.BeginPlay");
    const int loop = b.add("ForLoop"); // 0..0
    const int body = print(b, "body");
    const int once = b.add("DoOnce");
    const int onceOut = print(b, "once");
    const int doN = b.add("DoN", nlohmann::json::object(), {{"N", 0}});
    const int nOut = print(b, "never");
    const int flip = b.add("FlipFlop");
    const int a = print(b, "A");
    const int bb = print(b, "B");
    const int seq = b.add("Sequence");
    b.wire(begin, "Then", seq, "In");
    b.wire(seq, "Then 0", loop, "In");
    b.wire(loop, "Loop Body", body, "In");
    b.wire(loop, "Completed", once, "In");
    b.wire(once, "Completed", onceOut, "In");
    b.wire(seq, "Then 1", doN, "In");
    b.wire(doN, "Exit", nOut, "In");
    const int tick = b.find("Event.Tick");
    b.wire(tick, "Then", flip, "In");
    b.wire(flip, "A", a, "In");
    b.wire(flip, "B", bb, "In");
    load(b);
    EXPECT_EQ("", run("G.start(self) G.start(self)"));
    EXPECT_EQ("body,once,body", eval("log()"));
    EXPECT_EQ("", run("Log = {} G.update(self, 0.1) G.update(self, 0.1) G.update(self, 0.1)"));
    EXPECT_EQ("A,B,A", eval("log()"));
}

TEST_F(Runtime, AnEndlessWhileStopsOnItsMillionAndFirstTurn) {
    Builder b(Asset::Class);
    const int loop = b.add("While", nlohmann::json::object(), {{"Condition", true}});
    b.wire(b.find("Event.BeginPlay"), "Then", loop, "In");
    const int body = b.add("GameSet", nlohmann::json::object(), {{"Name", "turns"}});
    const int sum = b.add("Add", nlohmann::json::object(), {{"B", 1}});
    const int get = b.add("GameGet", nlohmann::json::object(), {{"Name", "turns"}, {"Default", 0}});
    b.wire(loop, "Loop Body", body, "In");
    b.wire(get, "Value", sum, "A");
    b.wire(sum, "Result", body, "Value");
    load(b);
    EXPECT_EQ("While Loop: more than 1,000,000 turns (an endless loop?)", run("Game = {} G.start(self)"));
    EXPECT_EQ("1000000.0", eval("Game.turns")) << "the body runs exactly a million times";
}

TEST_F(Runtime, AGateOpensAndClosesPerInstance) {
    Builder b(Asset::Class);
    const int gate = b.add("Gate", nlohmann::json::object(), {{"Start Closed", true}});
    const int out = print(b, "through");
    b.wire(b.find("Event.Tick"), "Then", gate, "Enter");
    b.wire(gate, "Exit", out, "In");
    b.wire(b.find("Event.BeginPlay"), "Then", gate, "Toggle");
    load(b);
    EXPECT_EQ("", run("G.update(self, 0) G.start(self) G.update(self, 0) other = new(G) G.update(other, 0)"));
    EXPECT_EQ("through", eval("log()"));
}

TEST_F(Runtime, DelayRunsOnceAndRetriggerableDelayRunsAfterTheLastRun) {
    Builder b(Asset::Class);
    const int delay = b.add("Delay", nlohmann::json::object(), {{"Duration", 1.0}});
    const int retrigger = b.add("RetriggerableDelay", nlohmann::json::object(), {{"Duration", 1.0}});
    const int d = print(b, "delay");
    const int r = print(b, "retrigger");
    const int seq = b.add("Sequence");
    b.wire(b.find("Event.Tick"), "Then", seq, "In");
    b.wire(seq, "Then 0", delay, "In");
    b.wire(seq, "Then 1", retrigger, "In");
    b.wire(delay, "Completed", d, "In");
    b.wire(retrigger, "Completed", r, "In");
    load(b);
    EXPECT_EQ("", run("G.update(self, 0) Clock.advance(0.5) G.update(self, 0) Clock.advance(0.75)"));
    EXPECT_EQ("delay", eval("log()"));
    EXPECT_EQ("", run("Clock.advance(0.5)"));
    EXPECT_EQ("delay,retrigger", eval("log()"));
}

TEST_F(Runtime, ALoopingTimerRunsEveryPeriodAndTheChainGoesOn) {
    Builder b(Asset::Class);
    const int timer = b.add("SetTimer", nlohmann::json::object(), {{"Time", 2.0}, {"Looping", true}});
    const int fired = print(b, "fired");
    const int after = print(b, "after");
    b.wire(b.find("Event.BeginPlay"), "Then", timer, "In");
    b.wire(timer, "Timer", fired, "In");
    b.wire(timer, "Then", after, "In");
    load(b);
    EXPECT_EQ("", run("G.start(self) Clock.advance(5)"));
    EXPECT_EQ("after,fired,fired", eval("log()"));
}

TEST_F(Runtime, AReturnInsideALoopEndsTheFunctionWithItsResult) {
    Builder b(Asset::Class);
    KGraph::Sheet* f = b.asset.addFunction("FirstOver");
    f->outputs.push_back({"Index", KGraph::parseType("int")});
    b.sheet = b.asset.sheets.size() - 1;
    f->links.clear();
    const int entry = b.find("FunctionEntry");
    const int ret = b.find("Return");
    const int loop = b.add("ForLoop", nlohmann::json::object(), {{"First Index", 1}, {"Last Index", 10}});
    const int branch = b.add("Branch");
    const int greater = b.add("Greater", nlohmann::json::object(), {{"B", 3}});
    const int after = print(b, "after");
    b.wire(entry, "Then", loop, "In");
    b.wire(loop, "Loop Body", branch, "In");
    b.wire(loop, "Index", greater, "A");
    b.wire(greater, "Result", branch, "Condition");
    b.wire(branch, "True", ret, "In");
    b.wire(loop, "Index", ret, "Index");
    b.wire(loop, "Completed", after, "In");
    load(b);
    EXPECT_EQ("4", eval("G.FirstOver(self)"));
    EXPECT_EQ("", eval("log()"));
}

TEST_F(Runtime, ADispatcherSkipsADestroyedOwnerAndParentMethodsRunFirst) {
    EXPECT_EQ("", run(R"(
        target = new({})
        rawset(target, "__kg", {})
        KG.bind(target, "Hit", function() Log[#Log + 1] = "live" end, {entity = 2})
        KG.bind(target, "Hit", function() Log[#Log + 1] = "dead" end, {entity = 3, destroyed = true})
    )"));
    EXPECT_EQ("1", eval("KG.broadcast(target, 'Hit')"));
    EXPECT_EQ("live", eval("log()"));
    EXPECT_EQ("", run(R"(
        Log = {}
        P = {__on = {start = {"ev_A"}}, ev_A = function() Log[#Log + 1] = "parent" end}
        C = {__on = {start = {"ev_B"}}, ev_B = function() Log[#Log + 1] = "child" end}
        KG.inherit(C, P)
        KG.fire(new(C), "start")
    )"));
    EXPECT_EQ("parent,child", eval("log()"));
}

TEST_F(Runtime, ThreeHundredSharedChainsCompileAndRun) {
    Builder b(Asset::Class);
    int previous = b.find("Event.BeginPlay");
    for (int i = 0; i < 300; ++i) {
        const int branch = b.add("Branch", nlohmann::json::object(), {{"Condition", i % 2 == 0}});
        const int p = print(b, "p");
        b.wire(previous, "Then", branch, "In");
        b.wire(branch, "True", p, "In");
        b.wire(branch, "False", p, "In");
        previous = p;
    }
    load(b);
    EXPECT_EQ("", run("G.start(self)"));
    EXPECT_EQ("300", eval("#Log"));
}

TEST_F(Runtime, TheLoaderReportsUnreadableFilesAndCachesClasses) {
    EXPECT_EQ("cannot read Nowhere/Missing.kbp", run("KG.class('Nowhere/Missing.kbp')"));
    const std::string folder = std::string(KELMOR_TEST_BINARY_DIR) + "/loader";
    std::filesystem::create_directories(folder);
    Builder b(Asset::Class, "Lamp");
    ASSERT_TRUE(b.asset.writeFile(folder + "/Lamp.kgraph"));
    KGraph::setGraphPathHook([folder](const std::string& path, std::string& file) {
        if (path.rfind("Scripts/", 0) != 0) return false;
        file = folder + "/" + path.substr(8);
        return true;
    });
    EXPECT_EQ("", run("A = KG.class('Scripts/Lamp.kgraph')"));
    EXPECT_EQ("Lamp", eval("A.__graph"));
    EXPECT_EQ("true", eval("KG.class('Scripts/Lamp.kgraph') == A"));
    EXPECT_EQ("cannot read ../etc/passwd", run("KG.class('../etc/passwd')"));
    KGraph::setGraphPathHook(nullptr);
}

TEST(GraphFiles, OnlyClassGraphsAreListedAsScripts) {
    const std::string folder = std::string(KELMOR_TEST_BINARY_DIR) + "/class_graphs";
    std::filesystem::create_directories(folder);
    const struct {
        Asset::Kind kind;
        bool listed;
    } cases[] = {{Asset::Class, true},      {Asset::Level, false},           {Asset::Interface, false},
                 {Asset::Schematic, false}, {Asset::FunctionLibrary, false}, {Asset::MacroLibrary, false}};
    for (const auto& c : cases) {
        const std::string file = folder + "/kind" + std::to_string(c.kind) + ".kgraph";
        ASSERT_TRUE(Asset::create(c.kind, "G").writeFile(file));
        EXPECT_EQ(c.listed, KGraph::isClassGraphFile(file)) << c.kind;
    }
    std::ofstream(folder + "/broken.kgraph") << "{\"kelmor_graph\":1,\"kind\":";
    EXPECT_FALSE(KGraph::isClassGraphFile(folder + "/broken.kgraph"));
    EXPECT_FALSE(KGraph::isClassGraphFile(folder + "/missing.kgraph"));
}

namespace {

/// Tick runs A, then the function F (which runs X), then C; BeginPlay waits a second and runs L.
struct DebugGraph {
    Builder b{Asset::Class};
    int a = 0, call = 0, c = 0, x = 0, later = 0;
    DebugGraph() {
        KGraph::Sheet* f = b.asset.addFunction("F");
        (void)f;
        b.sheet = b.asset.sheets.size() - 1;
        b.current().links.clear();
        x = print(b, "X");
        b.wire(b.find("FunctionEntry"), "Then", x, "In");
        b.wire(x, "Then", b.find("Return"), "In");
        b.sheet = 0;
        a = print(b, "A");
        call = b.add("CallFunction", {{"function", "F"}});
        c = print(b, "C");
        b.wire(b.find("Event.Tick"), "Then", a, "In");
        b.wire(a, "Then", call, "In");
        b.wire(call, "Then", c, "In");
        const int delay = b.add("Delay", nlohmann::json::object(), {{"Duration", 1.0}});
        later = print(b, "L");
        b.wire(b.find("Event.BeginPlay"), "Then", delay, "In");
        b.wire(delay, "Completed", later, "In");
    }
};

const std::string kKey = "Scripts/Door.kgraph";

} // namespace

TEST_F(Runtime, ABreakpointPausesUpdateAndContinueRunsTheRest) {
    DebugGraph g;
    load(g.b, true);
    KGraph::setBreakpoint(kKey, g.c, true);
    EXPECT_EQ("", run("G.update(self, 0.1)"));
    EXPECT_TRUE(KGraph::isPaused());
    EXPECT_EQ(kKey, KGraph::pausedGraph());
    EXPECT_EQ(g.c, KGraph::pausedNode());
    EXPECT_EQ("A,X", eval("log()"));
    ASSERT_EQ(1u, KGraph::debugStack().size());
    EXPECT_EQ("update", KGraph::debugStack()[0].name);
    EXPECT_EQ(g.c, KGraph::debugStack()[0].node);
    KGraph::debugContinue(L);
    EXPECT_FALSE(KGraph::isPaused());
    EXPECT_EQ("A,X,C", eval("log()"));
    EXPECT_EQ(1, KGraph::nodeRunCount(kKey, g.c));
    EXPECT_EQ(0, KGraph::nodeRunCount(kKey, g.later));
    KGraph::resetDebugger();
    EXPECT_TRUE(KGraph::hasBreakpoint(kKey, g.c)) << "breakpoints outlive a reset";
    EXPECT_EQ(0, KGraph::nodeRunCount(kKey, g.c));
    KGraph::clearBreakpoints(kKey);
    EXPECT_FALSE(KGraph::hasBreakpoint(kKey, g.c));
}

TEST_F(Runtime, StepOverAndOutAndIntoFollowTheCallFrames) {
    DebugGraph g;
    load(g.b, true);
    KGraph::setBreakpoint(kKey, g.call, true);
    EXPECT_EQ("", run("G.update(self, 0.1)"));
    ASSERT_EQ(g.call, KGraph::pausedNode());
    KGraph::debugStepOver(L); // over the call: the next stop is C in update
    EXPECT_EQ(g.c, KGraph::pausedNode());
    EXPECT_EQ("A,X", eval("log()"));
    KGraph::debugContinue(L);
    EXPECT_EQ("", run("Log = {} G.update(self, 0.1)"));
    ASSERT_EQ(g.call, KGraph::pausedNode());
    KGraph::debugStep(L); // into F: its entry
    EXPECT_EQ(2u, KGraph::debugStack().size());
    EXPECT_EQ("F", KGraph::debugStack().back().name);
    KGraph::debugStep(L);
    EXPECT_EQ(g.x, KGraph::pausedNode());
    KGraph::debugStepOut(L); // back in update: C
    EXPECT_EQ(g.c, KGraph::pausedNode());
    EXPECT_EQ(1u, KGraph::debugStack().size());
    KGraph::debugContinue(L);
    EXPECT_FALSE(KGraph::isPaused());
    EXPECT_EQ("A,X,C", eval("log()"));
    KGraph::clearBreakpoints(kKey);
}

TEST_F(Runtime, AStopInATimerCallbackShowsALaterFrameAndWatchesRecordValues) {
    DebugGraph g;
    load(g.b, true);
    KGraph::setBreakpoint(kKey, g.later, true);
    EXPECT_EQ("", run("G.start(self) Clock.advance(2)"));
    ASSERT_TRUE(KGraph::isPaused());
    const std::vector<KGraph::DebugFrame> stack = KGraph::debugStack();
    ASSERT_EQ(1u, stack.size());
    EXPECT_EQ("(later)", stack[0].name);
    EXPECT_EQ(g.later, stack[0].node);
    KGraph::debugContinue(L);
    EXPECT_EQ("L", eval("log()"));
    KGraph::clearBreakpoints(kKey);
    EXPECT_EQ("", run("KG.w('k', 3, 'Value', nil) KG.w('k', 4, 'Value', 2.0)"));
    bool found = false;
    EXPECT_EQ("None", KGraph::watchText(L, "k", 3, "Value", &found));
    EXPECT_TRUE(found);
    EXPECT_EQ("2.0", KGraph::watchText(L, "k", 4, "Value", &found));
    EXPECT_EQ("", KGraph::watchText(L, "k", 5, "Value", &found));
    EXPECT_FALSE(found);
}
