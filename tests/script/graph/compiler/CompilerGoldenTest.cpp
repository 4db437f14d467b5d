// The module text of each asset kind against its golden file, each accepted by the stand-alone Lua compiler.
// Run with KELMOR_UPDATE_GOLDEN=1 to write the files anew (then read the change before committing it).

#include "CompilerTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace CompilerTest;
using KGraph::Asset;

namespace {

std::string goldenPath(const std::string& name) {
    return std::string(KELMOR_SOURCE_DIR) + "/tests/script/graph/compiler/golden/" + name + ".lua";
}

bool luacAccepts(const std::string& text, std::string& message) {
    const std::string file = std::string(KELMOR_TEST_BINARY_DIR) + "/luac_check.lua";
    std::ofstream(file, std::ios::binary) << text;
    const std::string command = "luac5.4 -p '" + file + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) message += buffer;
    return pclose(pipe) == 0;
}

void expectGolden(const std::string& name, const KGraph::CompileResult& result) {
    EXPECT_TRUE(result.ok) << describe(result);
    std::string message;
    EXPECT_TRUE(luacAccepts(result.lua, message)) << message;
    if (std::getenv("KELMOR_UPDATE_GOLDEN")) {
        std::ofstream(goldenPath(name), std::ios::binary) << result.lua;
        return;
    }
    std::ifstream in(goldenPath(name), std::ios::binary);
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(golden.str(), result.lua) << name;
}

/// A class with a variable, a gate, a loop, a branch, a delay, a custom event and a function with two outputs.
Builder classGraph(Asset::Kind kind) {
    Builder b(kind, "Door");
    KGraph::Variable health;
    health.name = "Health";
    health.type = KGraph::parseType("float");
    health.value = 100.0;
    health.exposed = true;
    b.asset.variables.push_back(health);
    const int begin = b.find("Event.BeginPlay");
    const int tick = b.find("Event.Tick");
    const int loop = b.add("ForLoop", nlohmann::json::object(), {{"Last Index", 3}});
    const int print = b.add("Print");
    const int add = b.add("Add");
    const int get = b.add("VarGet", {{"var", "Health"}});
    const int branch = b.add("Branch");
    const int gate = b.add("Gate", nlohmann::json::object(), {{"Start Closed", true}});
    const int delay = b.add("Delay");
    const int done = b.add("Print", nlohmann::json::object(), {{"Text", "done"}});
    b.wire(begin, "Then", loop, "In");
    b.wire(loop, "Loop Body", print, "In");
    b.wire(get, "Value", add, "A");
    b.wire(loop, "Index", add, "B");
    b.wire(add, "Result", print, "Text");
    b.wire(loop, "Completed", delay, "In");
    b.wire(delay, "Completed", done, "In");
    b.wire(tick, "Then", branch, "In");
    b.wire(branch, "True", gate, "Enter");
    b.wire(gate, "Exit", done, "In");
    const int custom = b.add("Event.Custom", {{"name", "Open"}});
    const int set = b.add("VarSet", {{"var", "Health"}}, {{"Value", 5}});
    b.wire(custom, "Then", set, "In");
    KGraph::Sheet* f = b.asset.addFunction("Split");
    f->inputs.push_back({"X", KGraph::parseType("float")});
    f->outputs.push_back({"Low", KGraph::parseType("float")});
    f->outputs.push_back({"High", KGraph::parseType("float")});
    f->tooltip = "Splits X";
    return b;
}

} // namespace

TEST(CompilerGolden, EveryAssetKindMatchesItsGoldenAndParses) {
    expectGolden("class", classGraph(Asset::Class).compile());
    expectGolden("level", classGraph(Asset::Level).compile());

    Builder schematic = classGraph(Asset::Schematic);
    expectGolden("schematic", schematic.compile());

    Builder iface(Asset::Interface, "IUse");
    iface.asset.addFunction("Use");
    expectGolden("interface", iface.compile());

    Builder library(Asset::FunctionLibrary, "MathLib");
    KGraph::Sheet* twice = library.asset.addFunction("Twice");
    twice->inputs.push_back({"X", KGraph::parseType("float")});
    twice->outputs.push_back({"Y", KGraph::parseType("float")});
    twice->pure = true;
    twice->links.clear(); // a pure function has no exec pins
    library.sheet = 0;
    const int entry = library.find("FunctionEntry");
    const int ret = library.find("Return");
    const int mul = library.add("Multiply", nlohmann::json::object(), {{"B", 2}});
    library.wire(entry, "X", mul, "A");
    library.wire(mul, "Result", ret, "Y");
    expectGolden("function_library", library.compile());

    Builder macros(Asset::MacroLibrary, "Flow");
    macros.asset.addMacro("Twice");
    expectGolden("macro_library", macros.compile());
}

TEST(CompilerGolden, DebugCompileOfASchematicClassWithAGraphParent) {
    Builder parent(Asset::Schematic, "Base");
    KGraph::Variable speed;
    speed.name = "Speed";
    speed.type = KGraph::parseType("float");
    speed.exposed = true;
    parent.asset.variables.push_back(speed);
    Builder child = classGraph(Asset::Schematic);
    child.asset.name = "Door";
    child.asset.parent = "Classes/Base.kbp";
    child.asset.class_defaults = {{"Speed", 4.0}};
    const int call = child.add("CallParent", {{"function", "ev_BeginPlay"}});
    (void)call;
    KGraph::CompileOptions options;
    options.debug = true;
    options.key = "Classes/Door.kbp";
    const KGraph::Asset base = parent.asset;
    options.resolver = [base](const std::string& path, KGraph::Asset& out) {
        if (path != "Classes/Base.kbp") return false;
        out = base;
        return true;
    };
    const KGraph::CompileResult result = KGraph::compile(child.asset, options);
    expectGolden("schematic_debug_child", result);
    // The tail stands in this order: the debug key, the registration, the inheritance, the return.
    EXPECT_NE(result.lua.find("\nG.__key = \"Classes/Door.kbp\"\nKG.debug(G)\nKG.inherit(G, Parent)\n\nreturn G\n"),
              std::string::npos);
}
