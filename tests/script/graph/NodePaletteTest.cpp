// The node palette: what an editor offers per sheet and asset kind.

#include "script/graph/NodePins.h"

#include "GraphTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using json = nlohmann::json;
using namespace KGraph;

namespace {

Variable paletteVariable(const std::string& name, const std::string& type, const std::string& tooltip = "") {
    Variable v = GraphTest::variable(name, type);
    v.tooltip = tooltip;
    return v;
}


const NodeAction* findAction(const std::vector<NodeAction>& actions, const std::string& type,
                             const std::string& title) {
    for (const NodeAction& action : actions) {
        if (action.type == type && action.title == title) {
            return &action;
        }
    }
    return nullptr;
}

bool offers(const std::vector<NodeAction>& actions, const std::string& type) {
    return std::any_of(actions.begin(), actions.end(), [&](const NodeAction& a) { return a.type == type; });
}

/// The categories of the entries beyond the catalogue, in list order, each once per run.
std::vector<std::string> groups(const std::vector<NodeAction>& actions) {
    std::vector<std::string> out;
    const std::size_t first = std::find_if(actions.begin(), actions.end(), [](const NodeAction& a) {
                                  return a.type == "VarGet" || a.type == "CallFunction" || a.type == "LocalGet";
                              }) -
                              actions.begin();
    for (std::size_t i = first; i < actions.size(); ++i) {
        if (out.empty() || out.back() != actions[i].category) {
            out.push_back(actions[i].category);
        }
    }
    return out;
}

TEST(NodePalette, CatalogueEntriesPerSheetAndKind) {
    Asset asset = Asset::create(Asset::Class, "A");
    asset.addFunction("F");
    asset.addMacro("M");
    const Sheet* function = asset.findOwnSheet("F");
    const Sheet* macro = asset.findOwnSheet("M");
    struct Case {
        const Sheet* sheet;
        bool returns, events, timers;
    };
    const Case cases[] = {
        {&asset.sheets[0], false, true, true},
        {function, true, false, false},
        {macro, false, false, true},
    };
    for (const Case& c : cases) {
        const std::vector<NodeAction> actions = asset.nodeActions(*c.sheet);
        EXPECT_EQ(offers(actions, "Return"), c.returns) << c.sheet->name;
        EXPECT_EQ(offers(actions, "Event.Tick"), c.events) << c.sheet->name;
        for (const char* timer : {"Delay", "RetriggerableDelay", "SetTimer"}) {
            EXPECT_EQ(offers(actions, timer), c.timers) << c.sheet->name << " " << timer;
        }
        for (const char* never : {"VarGet", "FunctionEntry", "Literal", "DispatcherBind", "DispatcherUnbind",
                                  "InterfaceCall", "CallParent", "MacroInputs"}) {
            EXPECT_EQ(findAction(actions, never, findNodeType(never)->title), nullptr) << never;
        }
        EXPECT_FALSE(offers(actions, "Event.Construction"));
        EXPECT_TRUE(offers(actions, "Api.Actor.position"));
    }
    const Asset schematic = Asset::create(Asset::Schematic, "S");
    EXPECT_TRUE(offers(schematic.nodeActions(schematic.sheets[0]), "Event.Construction"));
    Asset library = Asset::create(Asset::FunctionLibrary, "L");
    Sheet* libraryFunction = library.addFunction("G");
    Sheet events;
    library.sheets.push_back(events);
    const std::vector<NodeAction> libraryActions = library.nodeActions(library.sheets.back());
    EXPECT_FALSE(std::any_of(libraryActions.begin(), libraryActions.end(), [](const NodeAction& a) {
        const NodeType* type = findNodeType(a.type);
        return type && type->event;
    }));
    (void)libraryFunction;

    const std::vector<NodeAction> actions = asset.nodeActions(asset.sheets[0]);
    EXPECT_EQ(findAction(actions, "Event.Custom", "Custom Event")->props, json({{"name", "CustomEvent"}}));
    EXPECT_EQ(findAction(actions, "SwitchInt", "Switch on Int")->props, json::parse(R"({"cases": [0, 1]})"));
    const NodeAction* switchString = findAction(actions, "SwitchString", "Switch on String");
    EXPECT_EQ(switchString->pins.size(), 5u); // In, Selection, Case a, Case b, Default
    EXPECT_EQ(findAction(actions, "Comment", "Comment")->props, json::parse(R"({"text": "Comment", "w": 360, "h": 200})"));
    EXPECT_EQ(findAction(actions, "Event.Key", "Key Event")->props, json({{"key", "E"}}));
    asset.addNode(asset.sheets[0], "Event.Custom", 0, 0, {{"name", "CustomEvent"}});
    EXPECT_EQ(findAction(asset.nodeActions(asset.sheets[0]), "Event.Custom", "Custom Event")->props["name"],
              "CustomEvent1");
}

TEST(NodePalette, EntriesOfTheAssetsMembers) {
    Asset asset = Asset::create(Asset::Class, "A");
    asset.variables = {paletteVariable("Speed", "float", "How fast"), paletteVariable("Name", "string")};
    Sheet* f = asset.addFunction("Move");
    f->tooltip = "Moves it";
    f->inputs = {paletteVariable("By", "vec3")};
    f->locals = {paletteVariable("Step", "int")};
    asset.addMacro("Twice");
    asset.addNode(*asset.findOwnSheet("Twice"), "Event.Custom", 0, 0, {{"name", "InMacro"}});
    asset.addNode(asset.sheets[0], "Event.Custom", 0, 0, {{"name", "Ring"}});
    asset.dispatchers = {{"Opened", {paletteVariable("By", "actor")}}};
    asset.inherited.dispatchers = {{"Closed", {}}};

    const std::vector<NodeAction> inFunction = asset.nodeActions(*asset.findOwnSheet("Move"));
    EXPECT_EQ(groups(inFunction), (std::vector<std::string>{"Variables", "Local Variables", "Events", "Functions",
                                                            "Macros", "Events", "Event Dispatchers"}));
    EXPECT_EQ(findAction(inFunction, "VarGet", "Get Speed")->tooltip, "How fast");
    EXPECT_EQ(findAction(inFunction, "VarSet", "Set Speed")->tooltip, "Changes the variable Speed.");
    EXPECT_EQ(findAction(inFunction, "VarGet", "Get Name")->tooltip, "The value of the variable Name.");
    EXPECT_EQ(findAction(inFunction, "VarGet", "Get Speed")->pins[0].type.kind, PinKind::Float);
    EXPECT_EQ(findAction(inFunction, "LocalGet", "Get By")->tooltip, "The function's input By.");
    EXPECT_EQ(findAction(inFunction, "LocalSet", "Set Step")->keywords, "local variable");
    EXPECT_EQ(findAction(inFunction, "CallFunction", "Move")->tooltip, "Calls this function again (recursion).");
    EXPECT_EQ(findAction(inFunction, "CallMacro", "Twice")->props, json({{"macro", "Twice"}}));
    EXPECT_NE(findAction(inFunction, "CallEvent", "Call InMacro"), nullptr);

    const std::vector<NodeAction> inMacro = asset.nodeActions(*asset.findOwnSheet("Twice"));
    EXPECT_EQ(findAction(inMacro, "CallMacro", "Twice"), nullptr);
    EXPECT_EQ(findAction(inMacro, "CallFunction", "Move")->tooltip, "Moves it");
    EXPECT_FALSE(offers(inMacro, "LocalGet"));

    const std::vector<NodeAction> inEvents = asset.nodeActions(asset.sheets[0]);
    const NodeAction* bind = findAction(inEvents, "DispatcherBind", "Bind Event to Opened");
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(bind->props["outputs"][0]["name"], "By");
    EXPECT_EQ(bind->pins.back().name, "By");
    EXPECT_TRUE(bind->pins.back().is_output);
    const auto opened = std::find_if(inEvents.begin(), inEvents.end(),
                                     [](const NodeAction& a) { return a.title == "Call Opened"; });
    EXPECT_EQ((opened + 3)->title, "Call Closed");
    EXPECT_EQ((opened + 5)->title, "Unbind All from Closed");
}

TEST(NodePalette, InheritedEntries) {
    Asset asset = Asset::create(Asset::Schematic, "Child");
    asset.inherited.parent_name = "Base";
    asset.inherited.variables = {paletteVariable("Health", "float")};
    Sheet kept;
    kept.kind = Sheet::Function;
    kept.name = "Open";
    Sheet overridden = kept;
    overridden.name = "Close";
    overridden.tooltip = "Closes it";
    asset.inherited.sheets = {kept, overridden};
    ASSERT_NE(asset.overrideFunction("Close"), nullptr);
    asset.inherited.custom_events = {Node{0, "Event.Custom", 0, 0, {{"name", "Ring"}}}};
    asset.inherited.event_methods = {"ev_Tick", "ev_Unknown", "ev_Input_Fire"};

    const std::vector<NodeAction> actions = asset.nodeActions(asset.sheets[0]);
    EXPECT_EQ(findAction(actions, "VarGet", "Get Health")->tooltip, "The inherited variable Health (of Base).");
    EXPECT_EQ(findAction(actions, "VarGet", "Get Health")->category, "Variables|Inherited");
    EXPECT_NE(findAction(actions, "CallFunction", "Open"), nullptr);
    EXPECT_EQ(findAction(actions, "CallFunction", "Open")->category, "Functions|Inherited");
    const NodeAction* close = findAction(actions, "CallFunction", "Close");
    EXPECT_EQ(close->category, "Functions"); // only the own one
    EXPECT_EQ(findAction(actions, "CallParent", "Parent: Close")->props,
              json({{"function", "Close"}, {"title", "Close"}}));
    EXPECT_EQ(findAction(actions, "CallEvent", "Call Ring")->category, "Events|Inherited");
    const NodeAction* tick = findAction(actions, "CallParent", "Parent: Tick");
    ASSERT_NE(tick, nullptr);
    EXPECT_EQ(tick->props, json::parse(R"({"function": "ev_Tick", "title": "Tick",
                                           "inputs": [{"name": "Delta Seconds", "type": "float"}]})"));
    EXPECT_EQ(tick->pins.size(), 3u); // In, Delta Seconds, Then
    EXPECT_NE(findAction(actions, "CallParent", "Parent: Input Action Fire"), nullptr);
    EXPECT_EQ(std::count_if(actions.begin(), actions.end(), [](const NodeAction& a) { return a.category == "Parent"; }),
              4);
}

} // namespace
