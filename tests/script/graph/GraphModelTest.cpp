// The graph model: new assets, ids, unique names, renames, removal and lookups.

#include "script/graph/GraphModel.h"

#include "GraphTestSupport.h"

#include <gtest/gtest.h>

using json = nlohmann::json;
using namespace KGraph;

namespace {

using GraphTest::variable;


TEST(GraphModel, NewAssetsOfEveryKind) {
    const Asset graph = Asset::create(Asset::Class, "Door");
    ASSERT_EQ(graph.sheets.size(), 1u);
    EXPECT_EQ(graph.sheets[0].name, "EventGraph");
    ASSERT_EQ(graph.sheets[0].nodes.size(), 2u);
    EXPECT_EQ(graph.sheets[0].nodes[0].type, "Event.BeginPlay");
    EXPECT_EQ(graph.sheets[0].nodes[1].id, 2);
    EXPECT_EQ(graph.sheets[0].nodes[1].y, 220.0f);
    EXPECT_TRUE(graph.sheets[0].links.empty());
    EXPECT_EQ(graph.next_id, 3);

    const Asset schematic = Asset::create(Asset::Schematic, "Lamp");
    ASSERT_EQ(schematic.sheets.size(), 2u);
    EXPECT_EQ(schematic.sheets[1].name, "ConstructionScript");
    EXPECT_EQ(schematic.sheets[1].nodes[0].type, "Event.Construction");
    EXPECT_EQ(schematic.sheets[1].nodes[0].id, 3);
    ASSERT_EQ(schematic.components.size(), 1u);
    EXPECT_EQ(schematic.components[0].name, "DefaultSceneRoot");
    EXPECT_EQ(schematic.components[0].actor, json::object());
    EXPECT_EQ(schematic.parent, "Actor");
    EXPECT_EQ(schematic.next_id, 4);

    for (const Asset::Kind kind : {Asset::Interface, Asset::FunctionLibrary, Asset::MacroLibrary}) {
        const Asset empty = Asset::create(kind, "X");
        EXPECT_TRUE(empty.sheets.empty());
        EXPECT_EQ(empty.next_id, 1);
    }
}

TEST(GraphModel, FunctionsMacrosAndUniqueNames) {
    Asset asset = Asset::create(Asset::Class, "A");
    Sheet* function = asset.addFunction("");
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->name, "New");
    ASSERT_EQ(function->nodes.size(), 2u);
    EXPECT_EQ(function->nodes[0].type, "FunctionEntry");
    EXPECT_EQ(function->nodes[0].id, 3);
    EXPECT_EQ(function->nodes[1].type, "Return");
    EXPECT_EQ(function->nodes[1].x, 420.0f);
    ASSERT_EQ(function->links.size(), 1u);
    EXPECT_EQ(function->links[0].from_pin, "Then");
    EXPECT_EQ(function->links[0].to_node, 4);
    EXPECT_EQ(asset.addFunction("")->name, "New1");

    Sheet* macro = asset.addMacro("Twice");
    ASSERT_NE(macro, nullptr);
    EXPECT_EQ(macro->kind, Sheet::Macro);
    ASSERT_EQ(macro->inputs.size(), 1u);
    EXPECT_EQ(macro->inputs[0].type.kind, PinKind::Exec);
    EXPECT_EQ(macro->outputs[0].name, "Then");
    EXPECT_EQ(macro->nodes[1].type, "MacroOutputs");
    EXPECT_EQ(macro->nodes[1].x, 520.0f);
    EXPECT_TRUE(macro->links.empty());

    asset.variables.push_back(variable("X", "float"));
    EXPECT_EQ(asset.uniqueName("X"), "X1");
    asset.addNode(asset.sheets[0], "Event.Custom", 0, 0, {{"name", "X1"}});
    EXPECT_EQ(asset.uniqueName("X"), "X2");
    asset.inherited.dispatchers.push_back({"Opened", {}});
    EXPECT_EQ(asset.uniqueName("Opened"), "Opened1");
    asset.inherited.custom_events.push_back(Node{0, "Event.Custom", 0, 0, {{"name", "Ring"}}});
    EXPECT_EQ(asset.uniqueName("Ring"), "Ring1");

    EXPECT_EQ(uniqueParamName({variable("Value", "float"), variable("Value2", "float")}, ""), "Value3");
    EXPECT_EQ(uniqueParamName({variable("A", "float")}, "B"), "B");
}

TEST(GraphModel, NodeIdsNeverRunOut) {
    Asset asset = Asset::create(Asset::Class, "A");
    asset.next_id = kMaxNodeId;
    Node* last = asset.addNode(asset.sheets[0], "Branch", 0, 0, json::object());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->id, kMaxNodeId);
    EXPECT_EQ(asset.addNode(asset.sheets[0], "Branch", 0, 0, json::object()), nullptr);
    EXPECT_EQ(asset.addFunction("F"), nullptr);
    EXPECT_EQ(asset.next_id, kMaxNodeId + 1);
    EXPECT_EQ(asset.sheets.size(), 1u);
}

TEST(GraphModel, RenamesUpdateTheirReferences) {
    Asset asset = Asset::create(Asset::Class, "A");
    asset.variables.push_back(variable("X", "float"));
    Sheet& events = asset.sheets[0];
    asset.addNode(events, "VarGet", 0, 0, {{"var", "X"}});
    asset.addNode(events, "VarSet", 0, 0, {{"var", "X"}});
    asset.addNode(events, "VarGet", 0, 0, {{"var", "Other"}});
    Sheet* function = asset.addFunction("Open");
    ASSERT_NE(function, nullptr);

    EXPECT_TRUE(asset.renameVariable("X", "Y"));
    EXPECT_EQ(asset.variables[0].name, "Y");
    EXPECT_EQ(asset.sheets[0].nodes[2].props["var"], "Y");
    EXPECT_EQ(asset.sheets[0].nodes[3].props["var"], "Y");
    EXPECT_EQ(asset.sheets[0].nodes[4].props["var"], "Other");
    EXPECT_TRUE(asset.renameVariable("Y", "Y"));
    EXPECT_FALSE(asset.renameVariable("Y", "Open"));
    EXPECT_FALSE(asset.renameVariable("Y", ""));
    asset.inherited.variables.push_back(variable("Inherited", "float"));
    EXPECT_FALSE(asset.renameVariable("Inherited", "Z"));
    EXPECT_EQ(asset.variables[0].name, "Y");

    asset.addNode(asset.sheets[0], "CallFunction", 0, 0, {{"function", "Open"}});
    asset.addNode(asset.sheets[0], "CallMacro", 0, 0, {{"macro", "Open"}});
    asset.addNode(asset.sheets[0], "CallEvent", 0, 0, {{"event", "Open"}});
    EXPECT_TRUE(asset.renameSheet("Open", "Close"));
    EXPECT_EQ(asset.sheets[1].name, "Close");
    const std::vector<Node>& nodes = asset.sheets[0].nodes;
    EXPECT_EQ(nodes[nodes.size() - 3].props["function"], "Close");
    EXPECT_EQ(nodes[nodes.size() - 2].props["macro"], "Close");
    EXPECT_EQ(nodes[nodes.size() - 1].props["event"], "Open");
    EXPECT_FALSE(asset.renameSheet("EventGraph", "Main"));
    Sheet second;
    second.name = "Second";
    asset.sheets.push_back(second);
    EXPECT_TRUE(asset.renameSheet("Second", "Third"));
}

TEST(GraphModel, RenamesCheckEveryNodeBeforeChangingAnything) {
    Asset asset = Asset::create(Asset::Class, "A");
    asset.variables.push_back(variable("X", "float"));
    asset.addNode(asset.sheets[0], "VarGet", 0, 0, {{"var", "X"}});
    asset.addNode(asset.sheets[0], "VarSet", 0, 0, {{"var", 5}});
    std::string error;
    EXPECT_FALSE(asset.renameVariable("X", "Y", &error));
    EXPECT_EQ(error, "node 4: the prop 'var' is number, not text");
    EXPECT_EQ(asset.variables[0].name, "X");
    EXPECT_EQ(asset.sheets[0].nodes[2].props["var"], "X");

    asset.addFunction("F");
    asset.addNode(asset.sheets[0], "CallFunction", 0, 0, {{"function", "F"}});
    asset.addNode(asset.sheets[0], "CallMacro", 0, 0, {{"macro", json::array()}});
    EXPECT_FALSE(asset.renameSheet("F", "G"));
    EXPECT_EQ(asset.sheets[1].name, "F");
    EXPECT_EQ(asset.sheets[0].nodes[4].props["function"], "F");
}

TEST(GraphModel, RemovingNodesAndWires) {
    Asset asset = Asset::create(Asset::Class, "A");
    Sheet& sheet = asset.sheets[0];
    const int32_t branch = asset.addNode(sheet, "Branch", 0, 0, json::object())->id;
    const int32_t print = asset.addNode(sheet, "Print", 0, 0, json::object())->id;
    sheet.links = {{1, "Then", branch, "In"}, {branch, "True", print, "In"}, {branch, "False", print, "In"},
                   {2, "Then", print, "In"}};
    sheet.unlinkPin(print, "In");
    ASSERT_EQ(sheet.links.size(), 1u);
    sheet.links = {{1, "Then", branch, "In"}, {2, "Then", print, "In"}, {branch, "True", print, "In"},
                   {print, "Then", branch, "In"}};
    sheet.removeNode(branch);
    ASSERT_EQ(sheet.links.size(), 1u);
    EXPECT_EQ(sheet.links[0].from_node, 2);
    ASSERT_EQ(sheet.nodes.size(), 3u);
    EXPECT_EQ(sheet.nodes[2].id, print);
    EXPECT_EQ(asset.addNode(sheet, "Branch", 0, 0, json::object())->id, print + 1);
}

TEST(GraphModel, LookupsSearchOwnMembersFirst) {
    Asset asset = Asset::create(Asset::Schematic, "A");
    Sheet own;
    own.kind = Sheet::Function;
    own.name = "F";
    own.pure = true;
    asset.sheets.push_back(own);
    EXPECT_EQ(asset.findInheritedSheet("F"), nullptr);
    Sheet inherited = own;
    inherited.pure = false;
    asset.inherited.sheets.push_back(inherited);
    EXPECT_TRUE(asset.findSheet("F")->pure);
    EXPECT_FALSE(asset.findInheritedSheet("F")->pure);
    asset.inherited.components.push_back({"Mesh", "", json::object()});
    EXPECT_NE(asset.findComponent("Mesh"), nullptr);
    EXPECT_EQ(asset.findOwnComponent("Mesh"), nullptr);

    asset.parent = "Pawn";
    EXPECT_FALSE(asset.hasGraphParent());
    asset.parent = "Classes/Base.kbp";
    EXPECT_TRUE(asset.hasGraphParent());
    asset.kind = Asset::Level;
    EXPECT_FALSE(asset.hasGraphParent());
}

TEST(GraphModel, PropsAndParameterLists) {
    Node node;
    node.props = {{"inputs", json::array({{{"name", "Amount"}, {"type", "int"}}})}, {"count", 2.9}, {"var", 5}};
    const std::vector<Variable> inputs = node.paramList("inputs");
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].name, "Amount");
    EXPECT_EQ(inputs[0].type.kind, PinKind::Int);
    EXPECT_TRUE(node.paramList("outputs").empty());
    node.props["outputs"] = "text";
    EXPECT_TRUE(node.paramList("outputs").empty());
    EXPECT_THROW(node.prop("var", "x"), json::type_error);
    EXPECT_EQ(node.prop("count", int64_t(0)), 2);
    std::string problem;
    EXPECT_EQ(node.textProp("var", "fallback", &problem), "fallback");
    EXPECT_EQ(problem, "the prop 'var' is number, not text");
}

} // namespace
