// The diagnostics of a compile: one case per check (with the parents, libraries and interfaces it reads), each with
// its text, kind, sheet, node and pin; errors before warnings; one report per (message, node, sheet, pin);
// compileFile's error lines.

#include "CompilerTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

using namespace CompilerTest;
using KGraph::Asset;
using KGraph::Diagnostic;

namespace {

struct Case {
    const char* name;
    Asset::Kind kind;
    std::function<void(Builder&, Diagnostic&)> build; ///< builds the graph and fills the node id expected
    int expectKind;
    const char* sheet;
    const char* pin;
    const char* message;
};

KGraph::Variable var(const std::string& name, const std::string& type) {
    KGraph::Variable v;
    v.name = name;
    v.type = KGraph::parseType(type);
    return v;
}

/// A Function Library "Lib" with one function of no pins.
KGraph::Asset library(const std::string& function) {
    KGraph::Asset lib = KGraph::Asset::create(Asset::FunctionLibrary, "Lib");
    lib.addFunction(function);
    return lib;
}

/// Makes the built class a child of "Classes/Base.kbp": a Schematic class with the variable Health and the function
/// Hit(Amount).
void withParent(Builder& b) {
    KGraph::Asset base = KGraph::Asset::create(Asset::Schematic, "Base");
    base.variables.push_back(var("Health", "float"));
    base.addFunction("Hit")->inputs.push_back(var("Amount", "float"));
    b.others["Classes/Base.kbp"] = base;
    b.asset.parent = "Classes/Base.kbp";
}

const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"unknown type", Asset::Class, [](Builder& b, Diagnostic& d) { d.node = b.add("Foo.Bar"); }, 0, "EventGraph", "",
         "unknown node type 'Foo.Bar' (made by a newer version of the engine?)"},
        {"never runs", Asset::Class, [](Builder& b, Diagnostic& d) { d.node = b.add("Print"); }, 1, "EventGraph", "",
         "Print String never runs: no event reaches its exec pin"},
        {"must connect", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("ForEach");
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "Array", "the pin 'Array' of For Each Loop must be connected"},
        {"reserved function name", Asset::Class, [](Builder& b, Diagnostic&) { b.asset.addFunction("update"); }, 0,
         "update", "", "'update' is a name the engine uses: give the function update another"},
        {"same Lua name", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             b.asset.addFunction("Open Door");
             std::rotate(b.asset.sheets.begin(), b.asset.sheets.end() - 1, b.asset.sheets.end()); // function first
             b.sheet = 1;
             d.node = b.add("Event.Custom", {{"name", "Open_Door"}});
         },
         0, "EventGraph", "", "two things are called 'Open_Door': the function Open Door and the custom event Open_Door"},
        {"empty function name", Asset::Class, [](Builder& b, Diagnostic&) { b.asset.addFunction("F")->name = ""; }, 0, "",
         "", "the function  has no name"},
        {"empty library path", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("CallLibrary", {{"library", ""}, {"function", "F"}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", "the Function Library  cannot be read"},
        {"missing macro", Asset::Class,
         [](Builder& b, Diagnostic& d) { d.node = b.add("CallMacro", {{"macro", "Nope"}}); }, 0, "EventGraph", "",
         "the macro 'Nope' does not exist"},
        {"missing pin", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("Print");
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "Nope");
         },
         0, "EventGraph", "Nope", "a wire ends at the pin 'Nope', which Print String no longer has"},
        {"type mismatch", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("Branch");
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "Condition");
         },
         0, "EventGraph", "Condition", "type mismatch: Exec (Event Begin Play.Then) cannot go into Boolean (Condition)"},
        {"two exec wires", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.find("Event.BeginPlay");
             b.wire(d.node, "Then", b.add("Print"), "In");
             b.wire(d.node, "Then", b.add("Print"), "In");
         },
         1, "EventGraph", "Then", "more than one wire leaves this exec pin: only one is followed (use a Sequence)"},
        {"missing variable", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("VarSet", {{"var", "Gone"}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", "the variable 'Gone' does not exist"},
        {"data loop", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             const int print = b.add("Print");
             b.wire(b.find("Event.BeginPlay"), "Then", print, "In");
             const int a = b.add("Add");
             const int c = b.add("Add");
             b.wire(a, "Result", print, "Text");
             b.wire(c, "Result", a, "A");
             b.wire(a, "Result", c, "A");
             d.node = a;
             d.pin = "Result";
         },
         0, "EventGraph", "Result", "the data wires make a loop through Add"},
        {"value of another event", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             const int print = b.add("Print");
             b.wire(b.find("Event.BeginPlay"), "Then", print, "In");
             d.node = b.find("Event.Tick");
             b.wire(d.node, "Delta Seconds", print, "Text");
         },
         0, "EventGraph", "Delta Seconds",
         "the value 'Delta Seconds' of Event Tick is used by an event that does not run that node: keep it in a variable"},
        {"delay in function", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             KGraph::Sheet* f = b.asset.addFunction("Wait");
             b.sheet = b.asset.sheets.size() - 1;
             f->links.clear();
             d.node = b.add("Delay");
             b.wire(b.find("FunctionEntry"), "Then", d.node, "In");
         },
         0, "Wait", "", "a function cannot wait: put the Delay in the event graph (a custom event the function calls)"},
        {"return outside function", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("Return");
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", "Return belongs in a function"},
        {"variable no name", Asset::Class, [](Builder& b, Diagnostic&) { b.asset.variables.push_back(var("", "int")); }, 0,
         "", "", "a variable has no name"},
        {"variable reserved", Asset::Class,
         [](Builder& b, Diagnostic&) { b.asset.variables.push_back(var("__x", "int")); }, 0, "", "",
         "'__x' is a name the engine uses: give the variable another"},
        {"interface unreadable", Asset::Class,
         [](Builder& b, Diagnostic&) { b.asset.interfaces.push_back("Interfaces/IUse.kbpi"); }, 1, "", "",
         "the interface Interfaces/IUse.kbpi cannot be read"},
        {"construction in class", Asset::Level,
         [](Builder& b, Diagnostic& d) { d.node = b.add("Event.Construction"); }, 0, "EventGraph", "",
         "a Construction Script belongs to a Schematic class (.kbp)"},
        {"wired radius", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("Event.PlayerEnter");
             b.wire(b.add("Add"), "Result", d.node, "Radius");
         },
         1, "EventGraph", "Radius", "the radius of this event is the number typed on it: a wire is not read"},
        {"key without key", Asset::Class, [](Builder& b, Diagnostic& d) { d.node = b.add("Event.Key"); }, 0,
         "EventGraph", "", "the key event has no key"},
        {"parent not schematic", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("CallParent", {{"function", "F"}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", "Parent: the parent of this class is not a Schematic class, so it has nothing to call"},
        {"library with variable", Asset::FunctionLibrary,
         [](Builder& b, Diagnostic&) { b.asset.variables.push_back(var("X", "int")); }, 0, "", "",
         "a library has no variables: the functions of a Function Library belong to no actor"},
        // Functions and libraries.
        {"pure function without return", Asset::Class,
         [](Builder& b, Diagnostic&) {
             KGraph::Sheet* f = b.asset.addFunction("Calc");
             f->pure = true;
             f->nodes.pop_back();
             f->links.clear();
         },
         0, "Calc", "", "the function Calc has no Return node"},
        {"function without entry", Asset::Class,
         [](Builder& b, Diagnostic&) {
             KGraph::Sheet* f = b.asset.addFunction("Calc");
             f->nodes.erase(f->nodes.begin());
             f->links.clear();
         },
         0, "Calc", "", "the function Calc has no entry node"},
        {"macro in a function library", Asset::FunctionLibrary, [](Builder& b, Diagnostic&) { b.asset.addMacro("Twice"); },
         0, "Twice", "", "the macro Twice belongs in a Macro Library"},
        {"function in a macro library", Asset::MacroLibrary, [](Builder& b, Diagnostic&) { b.asset.addFunction("F"); }, 0,
         "F", "", "a Macro Library has only macros (F)"},
        {"event graph in a function library", Asset::FunctionLibrary,
         [](Builder& b, Diagnostic&) { b.asset.sheets.emplace_back().name = "EventGraph"; }, 0, "EventGraph", "",
         "a Function Library has only functions (EventGraph)"},
        {"two library functions of one Lua name", Asset::FunctionLibrary,
         [](Builder& b, Diagnostic&) {
             b.asset.addFunction("Open Door");
             b.asset.addFunction("Open_Door");
         },
         0, "Open_Door", "", "two functions are called 'Open_Door'"},
        {"library function reads a variable", Asset::FunctionLibrary,
         [](Builder& b, Diagnostic& d) {
             b.asset.addFunction("F");
             b.sheet = 0;
             d.node = b.add("VarSet", {{"var", "X"}});
         },
         0, "F", "", "a library function has no variables of an actor: use its inputs and local variables"},
        {"library function waits", Asset::FunctionLibrary,
         [](Builder& b, Diagnostic& d) {
             b.asset.addFunction("F");
             b.sheet = 0;
             d.node = b.add("Delay");
         },
         0, "F", "", "a library function cannot wait"},
        {"library without the function", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             b.others["Lib.kbpfl"] = library("Ping");
             d.node = b.add("CallLibrary", {{"library", "Lib.kbpfl"}, {"function", "Pong"}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", "the Function Library Lib has no function 'Pong'"},
        {"library call with old pins", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             b.others["Lib.kbpfl"] = library("Ping");
             d.node = b.add("CallLibrary", {{"library", "Lib.kbpfl"},
                                            {"function", "Ping"},
                                            {"inputs", {{{"name", "Gone"}, {"type", "int"}}}}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         1, "EventGraph", "", "the pins of Lib.Ping changed: Refresh Nodes brings this node up to date"},
        {"macro library without the macro", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             KGraph::Asset macros = KGraph::Asset::create(Asset::MacroLibrary, "Macros");
             macros.addMacro("Other");
             b.others["Macros.kbpml"] = macros;
             d.node = b.add("CallMacro", {{"library", "Macros.kbpml"}, {"macro", "Twice"}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", "the Macro Library Macros.kbpml has no macro 'Twice'"},
        {"macro using itself", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             b.asset.addMacro("Loop");
             b.sheet = b.asset.sheets.size() - 1;
             const int inner = b.add("CallMacro", {{"macro", "Loop"}});
             b.wire(b.find("MacroInputs"), "In", inner, "In");
             b.sheet = 0;
             d.node = b.add("CallMacro", {{"macro", "Loop"}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", "the macro 'Loop' uses itself"},
        // Events.
        {"signal without name", Asset::Class, [](Builder& b, Diagnostic& d) { d.node = b.add("Event.Signal"); }, 0,
         "EventGraph", "", "the signal has no name"},
        {"input action without name", Asset::Class,
         [](Builder& b, Diagnostic& d) { d.node = b.add("Event.InputAction"); }, 0, "EventGraph", "",
         "the input action has no name"},
        {"event a Schematic class cannot have", Asset::Schematic,
         [](Builder& b, Diagnostic& d) { d.node = b.add("Event.Tick", {{"method", "ev_Nope"}}); }, 0, "EventGraph", "",
         "Event Tick is not an event a Schematic class can have"},
        {"Schematic key event without key", Asset::Schematic,
         [](Builder& b, Diagnostic& d) { d.node = b.add("Event.Key"); }, 0, "EventGraph", "", "the event has no name"},
        // Values and statements.
        {"missing local in an expression", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             b.asset.addFunction("F");
             b.sheet = b.asset.sheets.size() - 1;
             const int print = b.add("Print");
             b.wire(b.find("FunctionEntry"), "Then", print, "In");
             d.node = b.add("LocalGet", {{"var", "x"}});
             b.wire(d.node, "Value", print, "Text");
         },
         0, "F", "Value", "there is no local variable or input 'x' in F"},
        {"wire from a pin the node lost", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.find("Event.BeginPlay");
             b.wire(d.node, "Nope", b.add("Print"), "In");
         },
         0, "EventGraph", "Nope", "a wire starts at the pin 'Nope', which Event Begin Play no longer has"},
        {"two wires into one pin", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("Print");
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
             b.wire(b.add("Add"), "Result", d.node, "Text");
             b.wire(b.add("Add"), "Result", d.node, "Text");
         },
         1, "EventGraph", "Text", "more than one wire goes into this pin: only one is used"},
        {"timer in a function", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             KGraph::Sheet* f = b.asset.addFunction("F");
             b.sheet = b.asset.sheets.size() - 1;
             f->links.clear();
             d.node = b.add("SetTimer");
             b.wire(b.find("FunctionEntry"), "Then", d.node, "In");
         },
         0, "F", "", "a function cannot start a timer: put Set Timer in the event graph"},
        {"call of a missing function", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("CallFunction", {{"function", "Nope"}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", "the function 'Nope' does not exist"},
        {"call of a missing custom event", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("CallEvent", {{"event", "Nope"}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", "the custom event 'Nope' does not exist"},
        {"set of a missing local", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             KGraph::Sheet* f = b.asset.addFunction("F");
             b.sheet = b.asset.sheets.size() - 1;
             f->links.clear();
             d.node = b.add("LocalSet", {{"var", "x"}});
             b.wire(b.find("FunctionEntry"), "Then", d.node, "In");
         },
         0, "F", "", "there is no local variable 'x' in F"},
        {"call of a missing dispatcher", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("DispatcherCall", {{"dispatcher", "OnOpened"}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", "the event dispatcher 'OnOpened' does not exist"},
        {"spawn without a class", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("SpawnActor");
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "Class", "Spawn Actor from Class: choose the class to spawn (or wire a class reference into Class)"},
        // Classes: names, parents and interfaces.
        {"variable and function of one name", Asset::Class,
         [](Builder& b, Diagnostic&) {
             b.asset.addFunction("Open");
             b.asset.variables.push_back(var("Open", "int"));
         },
         0, "", "", "two things are called 'Open'"},
        {"parent that cannot be read", Asset::Schematic,
         [](Builder& b, Diagnostic&) { b.asset.parent = "Classes/Missing.kbp"; }, 0, "", "",
         "the parent class Classes/Missing.kbp cannot be read"},
        {"function named like a parent's variable", Asset::Schematic,
         [](Builder& b, Diagnostic&) {
             withParent(b);
             b.asset.addFunction("Health");
         },
         0, "Health", "", "'Health' is a variable of the parent class: give the function Health another name"},
        {"override with other pins", Asset::Schematic,
         [](Builder& b, Diagnostic&) {
             withParent(b);
             b.asset.addFunction("Hit");
         },
         0, "Hit", "",
         "the function Hit overrides the parent's: its inputs, outputs and Pure must stay as the parent has them"},
        {"variable the parent has", Asset::Schematic,
         [](Builder& b, Diagnostic&) {
             withParent(b);
             b.asset.variables.push_back(var("Health", "float"));
         },
         0, "", "", "the parent class already has a variable 'Health': change its default in Class Defaults instead"},
        {"variable named like a parent's function", Asset::Schematic,
         [](Builder& b, Diagnostic&) {
             withParent(b);
             b.asset.variables.push_back(var("Hit", "int"));
         },
         0, "", "", "'Hit' is a function of the parent class: give the variable another name"},
        {"class default of no parent variable", Asset::Schematic,
         [](Builder& b, Diagnostic&) {
             withParent(b);
             b.asset.class_defaults["Speed"] = 3;
         },
         1, "", "", "Class Defaults: the parent class has no variable 'Speed' (any more)"},
        {"parent call of nothing", Asset::Schematic,
         [](Builder& b, Diagnostic& d) {
             withParent(b);
             d.node = b.add("CallParent", {{"function", "Nope"}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         1, "EventGraph", "", "the parent class has no 'Nope': Parent: does nothing"},
        {"interface function not made", Asset::Class,
         [](Builder& b, Diagnostic&) {
             KGraph::Asset use = KGraph::Asset::create(Asset::Interface, "IUse");
             use.addFunction("Use");
             b.others["Interfaces/IUse.kbpi"] = use;
             b.asset.interfaces.push_back("Interfaces/IUse.kbpi");
         },
         0, "", "", "the graph implements IUse but has no function or custom event 'Use'"},
        {"wrong prop type", Asset::Class,
         [](Builder& b, Diagnostic& d) {
             d.node = b.add("VarSet", {{"var", 12}});
             b.wire(b.find("Event.BeginPlay"), "Then", d.node, "In");
         },
         0, "EventGraph", "", nullptr},
    };
    return list;
}

} // namespace

TEST(CompilerDiagnostics, EveryCheckReportsItsTextKindSheetNodeAndPin) {
    for (const Case& c : cases()) {
        Builder b(c.kind);
        Diagnostic expected;
        expected.pin = c.pin;
        c.build(b, expected);
        const KGraph::CompileResult result = b.compile();
        bool found = false;
        for (const Diagnostic& d : result.diagnostics) {
            if (c.message ? d.message != c.message || d.sheet != c.sheet : d.node != expected.node) continue;
            found = true;
            EXPECT_EQ(c.expectKind, d.kind) << c.name;
            EXPECT_EQ(c.sheet, d.sheet) << c.name;
            EXPECT_EQ(expected.node, d.node) << c.name;
            EXPECT_EQ(expected.pin, d.pin) << c.name;
        }
        EXPECT_TRUE(found) << c.name << "\n" << describe(result);
        if (c.expectKind == 0) EXPECT_FALSE(result.ok) << c.name;
        for (std::size_t i = 1; i < result.diagnostics.size(); ++i)
            EXPECT_LE(result.diagnostics[i - 1].kind, result.diagnostics[i].kind) << c.name << ": errors come first";
    }
}

TEST(CompilerDiagnostics, AMacroCopyReportsOnItsCallNodeAndDuplicatesComeOnce) {
    Builder b(Asset::Class);
    KGraph::Sheet* macro = b.asset.addMacro("Twice");
    b.sheet = b.asset.sheets.size() - 1;
    const int inputs = b.find("MacroInputs");
    const int outputs = b.find("MacroOutputs");
    const int bad = b.add("VarSet", {{"var", "Gone"}});
    b.wire(inputs, "In", bad, "In");
    b.wire(bad, "Then", outputs, "Then");
    (void)macro;
    b.sheet = 0;
    const int call1 = b.add("CallMacro", {{"macro", "Twice"}});
    b.wire(b.find("Event.BeginPlay"), "Then", call1, "In");
    const KGraph::CompileResult result = b.compile();
    int count = 0;
    for (const Diagnostic& d : result.diagnostics) {
        if (d.message != "the variable 'Gone' does not exist") continue;
        ++count;
        EXPECT_EQ(call1, d.node);
    }
    EXPECT_EQ(1, count) << describe(result);
}

TEST(CompilerDiagnostics, CompileFileGivesOneLinePerErrorAndKeepsTheTextOnAReadFailure) {
    const std::string folder = std::string(KELMOR_TEST_BINARY_DIR) + "/compile_file";
    std::filesystem::create_directories(folder);
    Builder b(Asset::Class);
    b.add("Foo.Bar");
    b.add("Print"); // a warning never reaches the error text
    const std::string path = folder + "/Door.kgraph";
    ASSERT_TRUE(b.asset.writeFile(path));
    std::string lua = "before", error;
    EXPECT_FALSE(KGraph::compileFile(path, "Scripts/Door.kgraph", lua, error));
    EXPECT_EQ("Scripts/Door.kgraph [EventGraph]: unknown node type 'Foo.Bar' (made by a newer version of the engine?)",
              error);
    EXPECT_NE(lua.find("local G = {}"), std::string::npos);
    lua = "before";
    EXPECT_FALSE(KGraph::compileFile(folder + "/missing.kgraph", "x", lua, error));
    EXPECT_EQ("before", lua);
    EXPECT_EQ("cannot read " + folder + "/missing.kgraph", error);
}
