// Class assets: kinds, engine base classes, event signatures, inheritance, node refresh and overrides.

#include "script/graph/GraphClasses.h"
#include "script/graph/NodePins.h"

#include "TestSupport.h"

#include "GraphTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using json = nlohmann::json;
using namespace KGraph;

namespace {

using GraphTest::variable;


/// Graph assets kept in memory by path, counting the reads.
struct Library {
    std::map<std::string, Asset> assets;
    std::map<std::string, int> reads;

    Resolver resolver() {
        return [this](const std::string& path, Asset& out) {
            ++reads[path];
            const auto found = assets.find(path);
            if (found == assets.end()) {
                return false;
            }
            out = found->second;
            return true;
        };
    }

    Asset& schematic(const std::string& path, const std::string& name, const std::string& parent) {
        Asset& asset = assets[path] = Asset::create(Asset::Schematic, name);
        asset.parent = parent;
        asset.components.clear();
        return asset;
    }
};

TEST(GraphClasses, KindsAndBaseClasses) {
    EXPECT_STREQ(kindTitle(3), "Schematic Class");
    EXPECT_STREQ(kindTitle(7), "Graph Class");
    EXPECT_STREQ(kindExtension(1), ".kgraph");
    EXPECT_STREQ(kindExtension(2), ".kbpi");
    EXPECT_STREQ(kindExtension(5), ".kbpml");
    EXPECT_STREQ(kindExtension(-1), ".kgraph");
    EXPECT_EQ(engineBaseClasses(), (std::vector<std::string>{"Actor", "Pawn", "Character"}));
    EXPECT_FALSE(isEngineBaseClass("character"));
    EXPECT_TRUE(isEngineBaseClass("Pawn"));
    EXPECT_EQ(engineClassChain("Character"), (std::vector<std::string>{"Character", "Pawn", "Actor"}));
    EXPECT_EQ(engineClassChain("Classes/Door.kbp"), (std::vector<std::string>{"Actor"}));
    EXPECT_EQ(baseClassComponents("Pawn"), json::parse(R"({"skeletalMesh": {"model": "Mannequin"},
                                                            "wanderAI": {"radius": 0.0}})"));
    EXPECT_TRUE(baseClassComponents("Pawn")["wanderAI"]["radius"].is_number_float());
    EXPECT_EQ(baseClassComponents("Character")["character"], json::object());
    EXPECT_EQ(baseClassComponents("Actor"), json::object());
}

TEST(GraphClasses, EventSignatures) {
    struct Case {
        const char* type;
        json props;
        const char* method;
        const char* hook;
        const char* title;
        const char* args;
        const char* pins;
    };
    const Case cases[] = {
        {"Event.BeginPlay", json::object(), "ev_BeginPlay", "start", "Begin Play", "", ""},
        {"Event.AnyDamage", json::object(), "ev_AnyDamage", "on_any_damage", "Any Damage", "damage, instigator",
         "Damage:float Instigator:actor"},
        {"Event.Construction", json::object(), "ev_Construction", "construct", "Construction Script", "", ""},
        {"Event.InputAction", {{"action", "Jump Up"}}, "ev_Input_Jump_Up", "update", "Input Action Jump Up", "dt",
         "Delta Seconds:float"},
        {"Event.Key", json::object(), "ev_Key__", "update", "Key ", "dt", "Delta Seconds:float"},
        {"Event.Signal", {{"signal", "door-open"}}, "ev_Signal_door_open", "", "Signal door-open", "arg", "Arg:any"},
        {"Event.Custom", {{"method", "ev_Input_Fire"}}, "ev_Input_Fire", "update", "Input Action Fire", "dt",
         "Delta Seconds:float"},
        {"Branch", {{"method", "ev_Key_E"}}, "ev_Key_E", "update", "Key E", "dt", "Delta Seconds:float"},
        {"Event.Custom", {{"method", "ev_Signal_x"}}, "ev_Signal_x", "", "Signal x", "arg", "Arg:any"},
        {"Event.Custom", {{"method", "ev_Tick"}}, "ev_Tick", "update", "Tick", "dt", "Delta Seconds:float"},
        {"Event.Tick", {{"method", "whatever"}}, "", "", "", "", ""},
        {"Event.Custom", json::object(), "", "", "", "", ""},
        {"Print", json::object(), "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        Node node;
        node.type = c.type;
        node.props = c.props;
        const FunctionSignature signature = eventSignature(node);
        std::string pins;
        for (const Variable& pin : signature.pins) {
            pins += (pins.empty() ? "" : " ") + pin.name + ":" + typeName(pin.type);
            EXPECT_EQ(pin.value, defaultValue(pin.type));
        }
        EXPECT_EQ(signature.method, c.method) << c.type << c.props;
        EXPECT_EQ(signature.hook, c.hook) << c.type;
        EXPECT_EQ(signature.title, c.title) << c.type;
        EXPECT_EQ(signature.luaArgs, c.args) << c.type;
        EXPECT_EQ(pins, c.pins) << c.type;
    }
}

TEST(GraphClasses, PlainChildren) {
    Asset child = Asset::create(Asset::Schematic, "Child");
    child.parent = "Classes/Base.kbp";
    child.components.clear();
    child.sheets[0].nodes.clear();
    child.addNode(child.sheets[1], "CallParent", 200, 0, {{"function", "ev_Construction"}});
    child.addNode(child.sheets[0], "Comment", 0, 0, json::object());
    EXPECT_TRUE(child.isPlainChild());
    Asset withVariable = child;
    withVariable.variables.push_back(variable("X", "int"));
    EXPECT_FALSE(withVariable.isPlainChild());
    Asset withFunction = child;
    withFunction.addFunction("F");
    EXPECT_FALSE(withFunction.isPlainChild());
    Asset withPrint = child;
    withPrint.addNode(withPrint.sheets[0], "Print", 0, 0, json::object());
    EXPECT_FALSE(withPrint.isPlainChild());
    Asset ofPawn = child;
    ofPawn.parent = "Pawn";
    EXPECT_FALSE(ofPawn.isPlainChild());
    Asset overrides = child;
    overrides.class_defaults = {{"X", 1}};
    EXPECT_TRUE(overrides.isPlainChild());
}

TEST(GraphClasses, ResolutionOfEngineParentsAndBrokenChains) {
    Library library;
    Asset character = Asset::create(Asset::Schematic, "Hero");
    character.parent = "Character";
    EXPECT_TRUE(resolveInheritance(character, library.resolver()));
    EXPECT_TRUE(character.resolved);
    EXPECT_TRUE(character.inherited.components.empty());
    EXPECT_EQ(character.inherited.parent_name, "Character");
    EXPECT_EQ(character.inherited.class_names, (std::vector<std::string>{"Character", "Pawn", "Actor"}));

    library.schematic("A.kbp", "A", "B.kbp");
    library.schematic("B.kbp", "B", "A.kbp");
    Asset loop = library.assets["A.kbp"];
    EXPECT_FALSE(resolveInheritance(loop, library.resolver()));
    EXPECT_EQ(loop.inherited.error, "the class is its own parent (through B.kbp)");
    EXPECT_EQ(library.reads["A.kbp"], 1);
    EXPECT_EQ(library.reads["B.kbp"], 1);

    Asset orphan = Asset::create(Asset::Schematic, "Orphan");
    orphan.parent = "Missing.kbp";
    EXPECT_FALSE(resolveInheritance(orphan, library.resolver()));
    EXPECT_EQ(orphan.inherited.error, "the parent class Missing.kbp cannot be read");
    EXPECT_EQ(orphan.inherited.class_names.back(), "Actor");

    library.assets["Lib.kbpfl"] = Asset::create(Asset::FunctionLibrary, "Lib");
    Asset wrong = Asset::create(Asset::Schematic, "Wrong");
    wrong.parent = "Lib.kbpfl";
    EXPECT_FALSE(resolveInheritance(wrong, library.resolver()));
    EXPECT_EQ(wrong.inherited.error, "Lib.kbpfl is not a Schematic class");

    Asset notSchematic = Asset::create(Asset::Class, "Plain");
    notSchematic.inherited.error = "stale";
    EXPECT_TRUE(resolveInheritance(notSchematic, library.resolver()));
    EXPECT_TRUE(notSchematic.inherited.error.empty());
}

TEST(GraphClasses, ChainsOfThirtyThreeAncestorsResolve) {
    for (const int depth : {33, 34}) {
        Library library;
        for (int i = 1; i <= depth; ++i) {
            library.schematic("C" + std::to_string(i), "C" + std::to_string(i),
                              i == depth ? std::string("Pawn") : "C" + std::to_string(i + 1));
        }
        Asset leaf = Asset::create(Asset::Schematic, "Leaf");
        leaf.parent = "C1";
        const bool resolved = resolveInheritance(leaf, library.resolver());
        EXPECT_EQ(resolved, depth == 33) << depth;
        // None of the ancestors has a component: the chain gets the root of its engine class.
        ASSERT_EQ(leaf.inherited.components.size(), 1u);
        EXPECT_EQ(leaf.inherited.components[0].actor, baseClassComponents(depth == 33 ? "Pawn" : "Actor"));
        if (depth == 33) {
            EXPECT_EQ(leaf.inherited.class_names.size(), 35u);
            EXPECT_EQ(leaf.inherited.parent_paths.size(), 33u);
        } else {
            EXPECT_EQ(leaf.inherited.error, "the class is its own parent (through C34)");
        }
    }
}

TEST(GraphClasses, MembersMergeFromTheFarthestAncestor) {
    Library library;
    Asset& grand = library.schematic("Grand.kbp", "Grand", "Pawn");
    grand.variables = {variable("Speed", "float", 1.0), variable("Secret", "int"), variable("Size", "vec3")};
    grand.variables[1].is_private = true;
    grand.dispatchers = {{"Opened", {variable("By", "actor")}}};
    grand.components = {{"DefaultSceneRoot", "", baseClassComponents("Pawn")},
                        {"Mesh", "DefaultSceneRoot", {{"staticMesh", {{"mesh", "Cube"}, {"tint", "red"}}}}}};
    grand.interfaces = {"Usable.kbpi"};
    Sheet* grow = grand.addFunction("Grow");
    grow->inputs = {variable("By", "float")};
    grand.addNode(grand.sheets[0], "Event.Custom", 0, 0, {{"name", "Ring"}, {"inputs", json::array()}});
    grand.addNode(grand.sheets[0], "Event.Key", 0, 0, {{"key", "E"}});
    Asset& parent = library.schematic("Parent.kbp", "Parent", "Grand.kbp");
    parent.variables = {variable("Speed", "float", 2.0)};
    parent.variables[0].expose_on_spawn = true;
    parent.class_defaults = {{"Size", {1, 2, 3}}};
    parent.component_overrides = {{"Mesh", {{"staticMesh", {{"tint", nullptr}}}}}};
    parent.components = {{"Light", "Mesh", {{"pointLight", json::object()}}}};
    parent.interfaces = {"Usable.kbpi", "Openable.kbpi"};
    Sheet* pureGrow = parent.addFunction("Grow");
    pureGrow->pure = true;

    Asset child = Asset::create(Asset::Schematic, "Child");
    child.parent = "Parent.kbp";
    child.components.clear();
    child.component_overrides = {{"Light", {{"pointLight", {{"intensity", 5}}}}}};
    child.class_defaults = {{"Speed", 9.0}};
    ASSERT_TRUE(resolveInheritance(child, library.resolver())) << child.inherited.error;
    const Inheritance& in = child.inherited;
    EXPECT_EQ(in.parent, "Parent.kbp");
    EXPECT_EQ(in.parent_name, "Parent");
    EXPECT_EQ(in.parent_paths, (std::vector<std::string>{"Parent.kbp", "Grand.kbp"}));
    EXPECT_EQ(in.class_names, (std::vector<std::string>{"Parent", "Grand", "Pawn", "Actor"}));
    ASSERT_EQ(in.variables.size(), 2u); // Secret is private
    EXPECT_EQ(in.variables[0].name, "Speed");
    EXPECT_EQ(in.variables[0].value, 2.0);
    EXPECT_TRUE(in.variables[0].expose_on_spawn);
    EXPECT_EQ(in.variables[1].value, json::array({1, 2, 3}));
    ASSERT_EQ(in.sheets.size(), 1u);
    EXPECT_TRUE(in.sheets[0].pure);
    EXPECT_TRUE(in.sheets[0].nodes.empty());
    ASSERT_EQ(in.custom_events.size(), 1u);
    EXPECT_EQ(in.custom_events[0].props, json::parse(R"({"name": "Ring", "inputs": []})"));
    EXPECT_EQ(in.event_methods, (std::vector<std::string>{"ev_BeginPlay", "ev_Tick", "ev_Key_E", "ev_Construction"}));
    EXPECT_EQ(in.interfaces, (std::vector<std::string>{"Usable.kbpi", "Openable.kbpi"}));
    ASSERT_EQ(in.components.size(), 3u);
    EXPECT_EQ(in.components[0].name, "DefaultSceneRoot");
    EXPECT_EQ(in.components[0].actor, baseClassComponents("Pawn"));
    EXPECT_EQ(in.components[1].actor, json::parse(R"({"staticMesh": {"mesh": "Cube"}})")); // null removed the tint

    const std::vector<Component> all = child.allComponents();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2].actor, json::parse(R"({"pointLight": {"intensity": 5}})"));
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const Component& c) { return c.name == "DefaultSceneRoot"; }),
              1);
    EXPECT_NE(child.findComponent("Light"), nullptr);
    EXPECT_EQ(child.findOwnComponent("Light"), nullptr);

    const std::vector<Variable> spawn = child.spawnParameters();
    ASSERT_EQ(spawn.size(), 1u);
    EXPECT_EQ(spawn[0].value, 9.0);
}

TEST(GraphClasses, ComponentListsOfClassesWithoutAncestors) {
    Asset pawn = Asset::create(Asset::Schematic, "P");
    pawn.parent = "Pawn";
    pawn.components.clear();
    resolveInheritance(pawn, {});
    const std::vector<Component> all = pawn.allComponents();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "DefaultSceneRoot");
    EXPECT_EQ(all[0].actor, baseClassComponents("Pawn"));
    Asset plain = Asset::create(Asset::Class, "C");
    EXPECT_TRUE(plain.allComponents().empty());

    Asset exposed = Asset::create(Asset::Schematic, "E");
    exposed.inherited.variables = {variable("Inherited", "color")};
    exposed.inherited.variables[0].expose_on_spawn = true;
    exposed.variables = {variable("Own", "int", 3)};
    exposed.variables[0].expose_on_spawn = true;
    const std::vector<Variable> spawn = exposed.spawnParameters();
    ASSERT_EQ(spawn.size(), 2u);
    EXPECT_EQ(spawn[0].value, defaultValue(parseType("color")));
    EXPECT_EQ(spawn[1].value, 3);
}

TEST(GraphClasses, DefaultLoaderGoesThroughTheHook) {
    TestSupport::TempDir dir;
    const std::string path = dir.file("Base.kbp");
    ASSERT_TRUE(Asset::create(Asset::Schematic, "Base").writeFile(path));
    Asset asset;
    // Without a project nothing lies inside the folders content may come from.
    EXPECT_FALSE(loadGraphFile(path, asset));
    std::vector<std::string> asked;
    setGraphPathHook([&](const std::string& name, std::string& file) {
        asked.push_back(name);
        file = dir.file(name);
        return name != "Refused.kbp";
    });
    EXPECT_TRUE(loadGraphFile("Base.kbp", asset));
    EXPECT_EQ(asset.name, "Base");
    EXPECT_FALSE(loadGraphFile("Refused.kbp", asset));
    Asset child = Asset::create(Asset::Schematic, "Child");
    child.parent = "Base.kbp";
    EXPECT_TRUE(resolveInheritance(child, {}));
    EXPECT_EQ(child.inherited.parent_name, "Base");
    setGraphPathHook({});
    EXPECT_EQ(asked, (std::vector<std::string>{"Base.kbp", "Refused.kbp", "Base.kbp"}));
}

TEST(GraphClasses, RefreshCountsTheNodesItChanges) {
    Library library;
    Asset& functions = library.assets["Lib.kbpfl"] = Asset::create(Asset::FunctionLibrary, "Lib");
    Sheet* sum = functions.addFunction("Sum");
    sum->inputs = {variable("A", "int")};
    Asset& macros = library.assets["Mac.kbpml"] = Asset::create(Asset::MacroLibrary, "Mac");
    macros.addMacro("Twice");

    Asset graph = Asset::create(Asset::Class, "G");
    graph.addNode(graph.sheets[0], "CallLibrary", 0, 0, {{"library", "Lib.kbpfl"}, {"function", "Sum"}});
    Sheet* other = graph.addFunction("Other");
    graph.addNode(*other, "CallLibrary", 0, 0, {{"library", "Lib.kbpfl"}, {"function", "Sum"}});
    graph.addNode(graph.sheets[0], "CallMacro", 0, 0, {{"macro", "Twice"}});
    graph.addNode(graph.sheets[0], "CallLibrary", 0, 0, {{"library", 5}, {"function", "Sum"}});
    graph.addNode(graph.sheets[0], "CallLibrary", 0, 0, {{"library", "Gone.kbpfl"}, {"function", "Sum"}});
    EXPECT_EQ(refreshNodes(graph, library.resolver()), 2);
    EXPECT_EQ(graph.sheets[0].nodes[2].props["inputs"], variablesToJson(sum->inputs));
    EXPECT_EQ(graph.sheets[0].nodes[2].props["pure"], false);
    EXPECT_FALSE(graph.sheets[0].nodes[3].props.contains("inputs"));
    EXPECT_EQ(refreshNodes(graph, library.resolver()), 0);
    EXPECT_EQ(library.reads["Lib.kbpfl"], 2); // once per refresh
    EXPECT_EQ(library.reads["Gone.kbpfl"], 2);

    // A function made pure changes only "pure", once per node.
    library.assets["Lib.kbpfl"].sheets[0].pure = true;
    EXPECT_EQ(refreshNodes(graph, library.resolver()), 2);
    EXPECT_EQ(graph.sheets[0].nodes[2].props["pure"], true);

    graph.addNode(graph.sheets[0], "CallMacro", 0, 0, {{"library", "Mac.kbpml"}, {"macro", "Twice"}});
    EXPECT_EQ(refreshNodes(graph, library.resolver()), 1);
    EXPECT_EQ(graph.sheets[0].nodes.back().props["outputs"][0]["name"], "Then");
}

TEST(GraphClasses, RefreshOfSpawnAndParentCalls) {
    Library library;
    Asset& parent = library.schematic("Parent.kbp", "Parent", "Actor");
    parent.variables = {variable("Health", "float")};
    parent.variables[0].expose_on_spawn = true;
    Sheet* grow = parent.addFunction("Grow");
    grow->inputs = {variable("By", "float", 2.0)};
    grow->outputs = {variable("Size", "float")};
    Asset& door = library.schematic("Door.kbp", "Door", "Parent.kbp");
    door.variables = {variable("Color", "color")};
    door.variables[0].expose_on_spawn = true;

    Asset graph = Asset::create(Asset::Schematic, "G");
    graph.parent = "Parent.kbp";
    graph.addNode(graph.sheets[0], "SpawnActor", 0, 0, {{"class", "Door.kbp"}});
    graph.addNode(graph.sheets[0], "CallParent", 0, 0, {{"function", "Grow"}});
    resolveInheritance(graph, library.resolver());
    EXPECT_EQ(refreshNodes(graph, library.resolver()), 2);
    const json& inputs = graph.sheets[0].nodes[2].props["inputs"];
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0]["name"], "Health");
    EXPECT_EQ(inputs[1]["name"], "Color");
    EXPECT_EQ(inputs[1]["value"], defaultValue(parseType("color")));
    EXPECT_EQ(graph.sheets[0].nodes[3].props["outputs"][0]["name"], "Size");

    Sheet* override = graph.overrideFunction("Grow");
    ASSERT_NE(override, nullptr);
    EXPECT_EQ(override->nodes.size(), 3u);
    EXPECT_EQ(override->nodes[1].x, 320.0f);
    EXPECT_EQ(override->nodes[1].props, json::parse(R"({"function": "Grow", "title": "Grow"})"));
    ASSERT_EQ(override->links.size(), 4u);
    EXPECT_EQ(override->links[2].from_pin, "By");
    EXPECT_EQ(override->links[3].to_pin, "Size");
    EXPECT_EQ(graph.overrideFunction("Grow"), nullptr);
    EXPECT_EQ(graph.overrideFunction("Missing"), nullptr);

    graph.inherited.sheets[0].pure = true;
    graph.inherited.sheets[0].name = "Measure";
    Sheet* pure = graph.overrideFunction("Measure");
    ASSERT_NE(pure, nullptr);
    ASSERT_EQ(pure->links.size(), 2u); // the data wires only
    EXPECT_EQ(pure->links[0].to_pin, "By");
    // The parent call of the pure override has no exec pins, and every wire of the override fits.
    Asset copy = graph;
    Sheet& sheet = copy.sheets.back();
    const std::vector<Link> wires = sheet.links;
    sheet.links.clear();
    for (const Link& link : wires) {
        std::string error;
        EXPECT_TRUE(copy.connect(sheet, link.from_node, link.from_pin, link.to_node, link.to_pin, &error)) << error;
    }
}

} // namespace
