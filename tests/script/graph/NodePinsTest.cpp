// Node pins and titles: the pins a node's props, sheet and asset give it.

#include "script/graph/NodePins.h"

#include "GraphTestSupport.h"

#include <gtest/gtest.h>

using json = nlohmann::json;
using namespace KGraph;

namespace {

std::string pinText(const std::vector<Pin>& pins) {
    return GraphTest::describePins(pins, true);
}

using GraphTest::variable;



Node node(const std::string& type, json props = json::object()) {
    Node n;
    n.id = 1;
    n.type = type;
    n.props = std::move(props);
    return n;
}

/// An asset with a function, a pure function, a macro, a custom event, a variable and a dispatcher.
Asset sampleAsset() {
    Asset asset = Asset::create(Asset::Class, "A");
    Sheet* impure = asset.addFunction("Mix");
    impure->inputs = {variable("A", "float", 2), variable("B", "int")};
    impure->outputs = {variable("R", "vec3")};
    const std::vector<Variable> inputs = impure->inputs;
    Sheet* pure = asset.addFunction("Pure");
    pure->pure = true;
    pure->inputs = inputs;
    pure->outputs = {variable("R", "vec3")};
    Sheet* macro = asset.addMacro("Twice");
    macro->inputs.push_back(variable("Times", "int"));
    asset.addNode(asset.sheets[0], "Event.Custom", 0, 0,
                  {{"name", "Ring"}, {"inputs", variablesToJson({variable("Loud", "bool", true)})}});
    asset.variables.push_back(variable("Speed", "int"));
    asset.dispatchers.push_back({"Opened", {variable("By", "actor")}});
    return asset;
}

TEST(NodePins, PinsByType) {
    const Asset asset = sampleAsset();
    const Sheet& events = asset.sheets[0];
    struct Case {
        const char* type;
        json props;
        const char* pins;
    };
    const Case cases[] = {
        {"Sequence", json::object(), "In:exec<[]; Then 0:exec>; Then 1:exec>"},
        {"Sequence", {{"count", 0}}, "In:exec<[]; Then 0:exec>"},
        {"Sequence", {{"count", 3.9}}, "In:exec<[]; Then 0:exec>; Then 1:exec>; Then 2:exec>"},
        {"SwitchInt", {{"cases", {1, 2.7, "x", true, -1.5}}},
         "In:exec<[]; Selection:int<; Case 1:exec>[1]; Case 2:exec>[2]; Case x:exec>[x]; Case true:exec>[true]; "
         "Case -1:exec>[-1]; Default:exec>"},
        {"SwitchString", {{"cases", {{"a", 1}}}}, "In:exec<[]; Selection:string<; Default:exec>"},
        {"SwitchInt", {{"cases", {1e300}}}, "In:exec<[]; Selection:int<; Case 9223372036854775807:exec>"
                                            "[9223372036854775807]; Default:exec>"},
        {"MakeArray", {{"count", -3}}, "Array:array<any>>"},
        {"MakeArray", {{"type", "float"}, {"count", 1}}, "Item 0:float<; Array:array<float>>"},
        {"MakeArray", {{"type", "array<int>"}, {"count", 1}}, "Item 0:array<int><; Array:array<array>>"},
        {"Literal", {{"type", "vec3"}}, "Value:vec3>"},
        {"Reroute", {{"type", "int"}}, "In:int<[]; Out:int>[]"},
        {"Event.Custom", {{"inputs", variablesToJson({variable("N", "int")})}}, "Then:exec>[]; N:int>"},
        {"CallEvent", {{"event", "Ring"}}, "In:exec<[]; Loud:bool<; Then:exec>[]"},
        {"CallEvent", {{"event", "None"}}, "In:exec<[]; Then:exec>[]"},
        {"CallFunction", {{"function", "Mix"}}, "In:exec<[]; A:float<; B:int<; Then:exec>[]; R:vec3>"},
        {"CallFunction", {{"function", "Pure"}}, "A:float<; B:int<; R:vec3>"},
        {"CallFunction", {{"function", "Twice"}}, "In:exec<[]; Then:exec>[]"},
        {"CallMacro", {{"macro", "Twice"}}, "In:exec<[]; Times:int<; Then:exec>[]"},
        {"CallMacro", {{"macro", "Missing"}}, ""},
        {"CallMacro", {{"library", "L.kbpml"}, {"inputs", variablesToJson({variable("X", "bool")})}}, "X:bool<"},
        {"VarGet", {{"var", "Speed"}}, "Value:int>[Speed]"},
        {"VarGet", {{"var", "Nope"}}, "Value:any>[Nope]"},
        {"VarSet", {{"var", "Speed"}}, "In:exec<[]; Value:int<; Then:exec>[]; Value:int>"},
        {"DispatcherCall", {{"dispatcher", "Opened"}}, "In:exec<[]; By:actor<; Then:exec>[]"},
        {"DispatcherBind", {{"dispatcher", "Opened"}},
         "In:exec<[]; Target:actor<; Then:exec>[]; Event:exec>; By:actor>"},
        {"DispatcherBind", {{"dispatcher", "Opened"}, {"outputs", variablesToJson({variable("Other", "int")})}},
         "In:exec<[]; Target:actor<; Then:exec>[]; Event:exec>; Other:int>"},
        {"InterfaceCall", {{"inputs", variablesToJson({variable("X", "int")})}}, 
         "In:exec<[]; Target:actor<; X:int<; Then:exec>[]; Implemented:bool>"},
        {"Cast", {{"class", "Door"}}, "In:exec<[]; Object:actor<; Then:exec>[]; Cast Failed:exec>; "
                                      "As Class:actor>[As Door]"},
        {"CallParent", {{"pure", true}, {"inputs", variablesToJson({variable("X", "int", 4)})}}, "X:int<"},
        {"CallLibrary", {{"inputs", variablesToJson({variable("X", "int", 4)})}},
         "In:exec<[]; X:int<; Then:exec>[]"},
        {"SpawnActor", {{"class", "Door.kbp"}, {"inputs", variablesToJson({variable("Color", "color")})}},
         "In:exec<[]; Class:class<; Location:vec3<; Yaw:float<; Color:color<; Then:exec>[]; Return Value:actor>"},
        {"Branch", json::object(), "In:exec<[]; Condition:bool<; True:exec>; False:exec>"},
        {"NoSuchType", json::object(), ""},
    };
    for (const Case& c : cases) {
        const std::vector<Pin> pins = nodePins(asset, events, node(c.type, c.props));
        EXPECT_EQ(pinText(pins), c.pins) << c.type << " " << c.props;
    }
    // Values of call inputs: the parameter's own value, else the type's default; CallParent's fallback and the
    // CallEvent inputs take the type's default only.
    EXPECT_EQ(nodePins(asset, events, node("CallFunction", {{"function", "Mix"}}))[1].value, 2);
    EXPECT_EQ(nodePins(asset, events, node("CallLibrary", {{"inputs", variablesToJson({variable("X", "int", 4)})}}))[1]
                  .value,
              4);
    EXPECT_EQ(nodePins(asset, events, node("CallParent", {{"inputs", variablesToJson({variable("X", "int", 4)})}}))[1]
                  .value,
              0);
    EXPECT_EQ(nodePins(asset, events, node("SpawnActor", {{"class", "Door.kbp"}}))[1].value, "Door.kbp");
    EXPECT_EQ(nodePins(asset, events, node("MakeArray", {{"type", "float"}, {"count", 100}})).size(), 65u);
    EXPECT_EQ(nodePins(asset, events, node("Sequence", {{"count", 40}})).size(), 33u);
}

TEST(NodePins, PinsFromTheSheet) {
    Asset asset = sampleAsset();
    Sheet& function = asset.sheets[1];
    function.locals = {variable("Count", "int")};
    EXPECT_EQ(pinText(nodePins(asset, function, node("FunctionEntry"))), "Then:exec>[]; A:float>; B:int>");
    EXPECT_EQ(pinText(nodePins(asset, function, node("Return"))), "In:exec<[]; R:vec3<");
    EXPECT_EQ(pinText(nodePins(asset, asset.sheets[2], node("FunctionEntry"))), "A:float>; B:int>");
    EXPECT_EQ(pinText(nodePins(asset, function, node("LocalGet", {{"var", "Count"}}))), "Value:int>[Count]");
    EXPECT_EQ(pinText(nodePins(asset, function, node("LocalSet", {{"var", "B"}}))),
              "In:exec<[]; Value:int<; Then:exec>[]; Value:int>");
    const Sheet& macro = asset.sheets[3];
    EXPECT_EQ(pinText(nodePins(asset, macro, node("MacroInputs"))), "In:exec>[]; Times:int>");
    EXPECT_EQ(pinText(nodePins(asset, macro, node("MacroOutputs"))), "Then:exec<[]");
}

TEST(NodePins, InheritedMembersCount) {
    Asset asset = sampleAsset();
    Sheet parentFunction;
    parentFunction.kind = Sheet::Function;
    parentFunction.name = "Grow";
    parentFunction.pure = true;
    parentFunction.inputs = {variable("By", "float", 3.5)};
    asset.inherited.sheets.push_back(parentFunction);
    asset.inherited.variables.push_back(variable("Size", "vec3"));
    Node event = node("Event.Custom", {{"name", "Old"}, {"inputs", variablesToJson({variable("Q", "string")})}});
    asset.inherited.custom_events.push_back(event);
    const Sheet& events = asset.sheets[0];
    EXPECT_EQ(pinText(nodePins(asset, events, node("CallFunction", {{"function", "Grow"}}))), "By:float<");
    EXPECT_EQ(pinText(nodePins(asset, events, node("CallParent", {{"function", "Grow"}}))), "By:float<");
    EXPECT_EQ(nodePins(asset, events, node("CallParent", {{"function", "Grow"}}))[0].value, 3.5);
    EXPECT_EQ(pinText(nodePins(asset, events, node("CallParent", {{"function", "Mix"}}))),
              "In:exec<[]; Then:exec>[]");
    EXPECT_EQ(pinText(nodePins(asset, events, node("VarGet", {{"var", "Size"}}))), "Value:vec3>[Size]");
    EXPECT_EQ(pinText(nodePins(asset, events, node("CallEvent", {{"event", "Old"}}))),
              "In:exec<[]; Q:string<; Then:exec>[]");
}

TEST(NodePins, ElementTypingFollowsArrayWires) {
    Asset asset = Asset::create(Asset::Class, "A");
    Sheet& sheet = asset.sheets[0];
    const int32_t ints = asset.addNode(sheet, "MakeArray", 0, 0, {{"type", "int"}})->id;
    const int32_t loop = asset.addNode(sheet, "ForEach", 0, 0, json::object())->id;
    const int32_t get = asset.addNode(sheet, "ArrayGet", 0, 0, json::object())->id;
    sheet.links = {{ints, "Array", loop, "Array"}, {loop, "Element", get, "Array"}};
    auto pinsOf = [&](int32_t id) { return pinText(nodePins(asset, sheet, *sheet.findNode(id))); };
    EXPECT_EQ(pinsOf(loop), "In:exec<[]; Array:array<int><; Loop Body:exec>; Element:int>; Index:int>; "
                            "Completed:exec>");
    EXPECT_EQ(pinsOf(get), "Array:array<any><; Index:int<; Element:any>");

    // Nodes of the same type do not type each other; nodes typing each other in a loop end.
    const int32_t second = asset.addNode(sheet, "ForEach", 0, 0, json::object())->id;
    sheet.links.push_back({loop, "Element", second, "Array"});
    EXPECT_EQ(pinsOf(second), "In:exec<[]; Array:array<any><; Loop Body:exec>; Element:any>; Index:int>; "
                              "Completed:exec>");
    sheet.links.push_back({get, "Element", loop, "Array"});
    EXPECT_EQ(pinsOf(loop), "In:exec<[]; Array:array<int><; Loop Body:exec>; Element:int>; Index:int>; "
                            "Completed:exec>");

    // A long chain of nodes feeding each other ends without exhausting the stack.
    Asset chain = Asset::create(Asset::Class, "C");
    Sheet& long_ = chain.sheets[0];
    int32_t previous = chain.addNode(long_, "MakeArray", 0, 0, {{"type", "array"}})->id;
    for (int i = 0; i < 20000; ++i) {
        const int32_t next = chain.addNode(long_, i % 2 ? "ArrayGet" : "ArrayRandom", 0, 0, json::object())->id;
        long_.links.push_back({previous, i == 0 ? "Array" : "Element", next, "Array"});
        previous = next;
    }
    EXPECT_EQ(nodePins(chain, long_, long_.nodes.back()).size(), 3u);
}

TEST(NodePins, PropsOfTheWrongTypeAreReported) {
    const Asset asset = sampleAsset();
    std::string problem;
    const std::vector<Pin> pins = nodePins(asset, asset.sheets[0], node("Sequence", {{"count", "two"}}), &problem);
    EXPECT_EQ(pinText(pins), "In:exec<[]; Then 0:exec>; Then 1:exec>");
    EXPECT_EQ(problem, "the prop 'count' is string, not a number");
    problem.clear();
    EXPECT_EQ(nodeTitle(asset, node("VarGet", {{"var", 3}}), &problem), "Get ?");
    EXPECT_EQ(problem, "the prop 'var' is number, not text");
    problem.clear();
    nodePins(asset, asset.sheets[0], node("CallLibrary", {{"inputs", {{{"name", "X"}, {"type", 5}}}}}), &problem);
    EXPECT_EQ(problem, "the parameter member 'type' is number, not text");
}

TEST(NodePins, Titles) {
    const Asset asset = sampleAsset();
    struct Case {
        const char* type;
        json props;
        const char* title;
    };
    const Case cases[] = {
        {"VarGet", {{"var", "Speed"}}, "Get Speed"},
        {"VarGet", json::object(), "Get ?"},
        {"LocalSet", {{"var", "X"}}, "Set X"},
        {"CallFunction", {{"function", "Mix"}}, "Mix"},
        {"CallMacro", json::object(), "?"},
        {"CallEvent", {{"event", "Ring"}}, "Ring"},
        {"Event.Custom", json::object(), "Custom Event"},
        {"Event.InputAction", {{"action", "Jump"}}, "Input Action Jump"},
        {"Event.Key", json::object(), "Key ?"},
        {"Event.Signal", {{"signal", "open"}}, "Signal open"},
        {"DispatcherCall", {{"dispatcher", "Opened"}}, "Call Opened"},
        {"DispatcherBind", {{"dispatcher", "Opened"}}, "Bind Event to Opened"},
        {"DispatcherUnbind", {{"dispatcher", "Opened"}}, "Unbind All from Opened"},
        {"InterfaceCall", {{"function", "Use"}}, "Use (Interface)"},
        {"Cast", json::object(), "Cast To ?"},
        {"CallParent", {{"function", "Grow"}}, "Parent: Grow"},
        {"CallParent", {{"function", "Grow"}, {"title", "Begin Play"}}, "Parent: Begin Play"},
        {"CallLibrary", {{"function", "Sum"}}, "Sum"},
        {"SpawnActor", {{"class", "Schematics/Door.kbp"}}, "SpawnActor Door"},
        {"SpawnActor", {{"class", "Door"}}, "SpawnActor Door"},
        {"SpawnActor", {{"class", "Schematics/.kbp"}}, "Spawn Actor from Class"},
        {"SpawnActor", {{"class", "a\\b/"}}, "Spawn Actor from Class"},
        {"SpawnActor", json::object(), "Spawn Actor from Class"},
        {"FunctionEntry", json::object(), "Function"},
        {"Comment", json::object(), "Comment"},
        {"Comment", {{"text", "Note"}}, "Note"},
        {"Branch", json::object(), "Branch"},
        {"Api.Actor.position", json::object(), "Get Actor Position"},
        {"Gone", json::object(), "Unknown node (Gone)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nodeTitle(asset, node(c.type, c.props)), c.title) << c.type;
    }
}

TEST(NodePins, PinOperations) {
    std::vector<Pin> pins = {makePin("In", {}, false, nullptr), makePin("Then", {}, true, nullptr)};
    insertPinBefore(pins, "Then", makePin("X", {}, false, 1));
    insertPinBefore(pins, "Missing", makePin("Y", {}, true, nullptr));
    EXPECT_EQ(pinText(pins), "In:any<[]; X:any<; Then:any>[]; Y:any>");
    pinsFromVariables(pins, {variable("Z", "float")}, false);
    EXPECT_EQ(pins.back().value, 0.0);
    NodeType type;
    addOutputPin(type, "Out", {PinKind::Int, PinKind::Any, PinKind::String});
    EXPECT_EQ(pinText(type.pins), "Out:int>");
    EXPECT_TRUE(Pin().value.is_null());
    EXPECT_EQ(Pin().type.kind, PinKind::Any);
}

} // namespace
