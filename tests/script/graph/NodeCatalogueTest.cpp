// The node catalogue: the signature parser, the built-in types and the node library of the script API.

#include "script/graph/NodeCatalogue.h"

#include "GraphTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <thread>

using json = nlohmann::json;
using namespace KGraph;

namespace {

std::string signatureText(const std::vector<Pin>& pins) {
    return GraphTest::describePins(pins, false);
}


const NodeType& entry(const char* type) {
    const NodeType* found = findNodeType(type);
    EXPECT_NE(found, nullptr) << type;
    static const NodeType none;
    return found ? *found : none;
}

TEST(NodeCatalogue, SignaturesParse) {
    struct Case {
        const char* signature;
        const char* pins;
    };
    const Case cases[] = {
        {"A -> B", "A:any<; B:any>"},
        {"", ""},
        {"->", ""},
        {" ; ;A:int; ", "A:int<"},
        {"A:float=-1 -> B:float", "A:float<; B:float>"},
        {"In:exec; Condition:bool=false -> True:exec; False:exec",
         "In:exec<; Condition:bool<; True:exec>; False:exec>"},
        {"X:foo; X:int", "X:any<; X:int<"},
    };
    for (const Case& c : cases) {
        std::vector<Pin> pins;
        for (const SignaturePin& pin : parseSignature(c.signature)) {
            pins.push_back(pin);
        }
        EXPECT_EQ(signatureText(pins), c.pins) << c.signature;
    }
    const std::vector<SignaturePin> marked = parseSignature("X:int=5!; Y:int!=5; Z:any?@!; -> N:int=3; Out");
    ASSERT_EQ(marked.size(), 5u);
    EXPECT_EQ(marked[0].value, "5!");
    EXPECT_FALSE(marked[0].must_connect);
    EXPECT_TRUE(marked[1].must_connect);
    EXPECT_EQ(marked[1].value, 5);
    EXPECT_TRUE(marked[2].optional && marked[2].defaults_to_self && marked[2].must_connect);
    EXPECT_TRUE(marked[2].value.is_null());
    EXPECT_EQ(marked[3].value, 3);
    EXPECT_TRUE(marked[4].value.is_null());

    const std::vector<SignaturePin> values =
        parseSignature(R"(Radius:float=1; Text:string="Hello"; Word:string=abc; Bare:string=; Color:rgb; C4:color; )"
                       R"(V:vec3; R:rotator; F:float; Array:array<any>!; In:exec; Then:exec)");
    EXPECT_TRUE(values[0].value.is_number_integer());
    EXPECT_EQ(values[1].value, "Hello");
    EXPECT_EQ(values[2].value, "abc");
    EXPECT_EQ(values[3].value, "");
    EXPECT_EQ(values[4].value, json::parse("[1.0, 1.0, 1.0]"));
    EXPECT_EQ(values[4].type.kind, PinKind::Color);
    EXPECT_EQ(values[4].components, 3);
    EXPECT_EQ(values[5].components, 4);
    EXPECT_EQ(values[6].components, 3);
    EXPECT_EQ(values[7].components, 3);
    EXPECT_EQ(values[8].components, 1);
    EXPECT_TRUE(values[8].value.is_number_float());
    EXPECT_TRUE(values[9].value.is_null());
    EXPECT_EQ(values[9].type.kind, PinKind::Array);
    EXPECT_EQ(values[10].label, "");
    EXPECT_EQ(values[11].label, "");
    EXPECT_EQ(values[0].label, "Radius");
}

TEST(NodeCatalogue, AddersShapeTheirEntries) {
    std::vector<NodeType> list;
    const NodeType& action = addActionNode(list, "T", "T", "C", "Target:actor!; Damage:float=10 -> Received:bool",
                                           "{>Received} = 1", "", "", 1);
    EXPECT_EQ(signatureText(action.pins), "In:exec<; Target:actor<; Damage:float<; Then:exec>; Received:bool>");
    EXPECT_EQ(action.statement, "{>Received} = 1");
    EXPECT_FALSE(action.pure);
    const NodeType& noOutputs = addActionNode(list, "M", "M", "C", "Map:map<string,any>!", "", "", "", 1);
    EXPECT_EQ(signatureText(noOutputs.pins), "In:exec<; Map:map<string,any><; Then:exec>");
    const NodeType& math = addMathNode(list, "A", "A", "C", "A:float -> R:float; S:float", "({A})", "", "");
    EXPECT_EQ(math.expressions.size(), 1u);
    EXPECT_EQ(math.expressions.at("R"), "({A})");
    EXPECT_EQ(math.color, 0xff3c6e3cu);
    EXPECT_TRUE(math.pure);
    EXPECT_EQ(addTextNode(list, "B", "B", "C", "A:float", "x", "", "").expressions.size(), 0u);
}

TEST(NodeCatalogue, BuiltInTypes) {
    const std::vector<NodeType> builtins = builtinNodeTypes();
    ASSERT_EQ(builtins.size(), 194u);
    std::vector<std::pair<std::string, int>> categories;
    for (const NodeType& type : builtins) {
        if (categories.empty() || categories.back().first != type.category) {
            bool seen = false;
            for (auto& [name, count] : categories) {
                if (name == type.category) {
                    ++count;
                    seen = true;
                }
            }
            if (!seen) {
                categories.emplace_back(type.category, 1);
            }
        } else {
            ++categories.back().second;
        }
    }
    const std::vector<std::pair<std::string, int>> expected = {
        {"Events", 18},      {"Flow Control", 25},      {"Variables", 4},      {"Functions", 3}, {"Macros", 1},
        {"Actors", 6},       {"Event Dispatchers", 3},  {"Interfaces", 3},     {"Casting", 3},   {"Development", 1},
        {"Game", 2},         {"Values", 7},             {"Vector", 19},        {"Math|Float", 21},
        {"Math|Integer", 7}, {"Math|Trigonometry", 11}, {"Math|Random", 5},    {"Math|Compare", 8},
        {"Math|Boolean", 4}, {"String", 16},            {"Array", 18},         {"Map", 9}};
    EXPECT_EQ(categories, expected);

    int events = 0, operators = 0, hidden = 0, statements = 0;
    std::set<std::string> names;
    for (const NodeType& type : builtins) {
        names.insert(type.type);
        if (type.event) {
            ++events;
            EXPECT_EQ(type.type.rfind("Event.", 0), 0u) << type.type;
            EXPECT_EQ(type.category, "Events");
            EXPECT_EQ(type.color, 0xff1e1e96u);
        }
        operators += type.operator_node;
        hidden += type.hidden;
        statements += !type.statement.empty();
        EXPECT_EQ(type.pure, std::none_of(type.pins.begin(), type.pins.end(), [](const Pin& pin) {
                      return pin.type.kind == PinKind::Exec || pin.type.kind == PinKind::Delegate;
                  })) << type.type;
    }
    EXPECT_EQ(events, 17);
    EXPECT_EQ(operators, 25);
    EXPECT_EQ(hidden, 14);
    EXPECT_EQ(statements, 18); // the 17 action entries and ArrayRandom
    EXPECT_EQ(names.size(), 194u);

    EXPECT_FALSE(entry("CallEvent").event);
    EXPECT_EQ(entry("CallEvent").category, "Events");
    EXPECT_EQ(signatureText(entry("SetGraphVar").pins), "In:exec<; Target:actor<; Variable:string<; Value:any<; Then:exec>");
    EXPECT_EQ(signatureText(entry("ApplyDamage").pins),
              "In:exec<; Target:actor<; Damage:float<; Instigator:actor<; Then:exec>; Received:bool>");
    for (const char* empty : {"Comment", "CallMacro", "MacroInputs", "MacroOutputs"}) {
        EXPECT_TRUE(entry(empty).pins.empty()) << empty;
        EXPECT_TRUE(entry(empty).pure) << empty;
    }
    EXPECT_EQ(signatureText(entry("Return").pins), "In:exec<");
    EXPECT_FALSE(entry("Return").pure);
    const std::vector<Pin>& print = entry("Print").pins;
    EXPECT_EQ(print[1].value, "Hello");
    EXPECT_EQ(print[2].value, true);
    EXPECT_TRUE(print[3].value.is_number_integer());
    EXPECT_TRUE(entry("ArrayRandom").pure);
    EXPECT_EQ(entry("ArrayRandom").statement, "{>Element}, {>Index} = KG.random_item({Array})");
    EXPECT_EQ(entry("MakeMap").expressions.at("Map"), "{}");
    EXPECT_EQ(entry("MakeSpawnOptions").pins[1].value, json::parse("[1.0, 1.0, 1.0]"));
    EXPECT_EQ(entry("MakeColor").pins[0].value, 1);
    EXPECT_EQ(entry("BreakColor").expressions.size(), 4u);
    EXPECT_EQ(entry("Reroute").pins[0].label, "");
    EXPECT_EQ(entry("Reroute").pins[1].label, "Out");
    EXPECT_EQ(findNodeType("branch"), nullptr);
    EXPECT_EQ(entry("Branch").title, "Branch");
}

TEST(NodeCatalogue, CatalogueIsBuiltOnceForEveryThread) {
    std::vector<const NodeType*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = findNodeType("Api.Actor.position"); });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const NodeType* found : seen) {
        EXPECT_EQ(found, seen[0]);
    }
    EXPECT_EQ(nodeCatalogue().size(), 194u + apiNodeLibrary().size());
    EXPECT_EQ(&nodeCatalogue()[194], seen[0]);
}

TEST(NodeCatalogue, ApiNodeTypes) {
    EXPECT_NE(findApiFunction("Api.Actor.position"), nullptr);
    for (const char* missing : {"Api.Actor.Position", "Actor.position", "Api.Actor.position "}) {
        EXPECT_EQ(findApiFunction(missing), nullptr) << missing;
    }
    const NodeType& position = entry("Api.Actor.position");
    EXPECT_EQ(signatureText(position.pins), "Target:actor<; Position:vec3>");
    EXPECT_TRUE(position.pins[0].defaults_to_self);
    EXPECT_FALSE(position.pins[0].must_connect);
    EXPECT_EQ(position.tooltip, "Where the actor is, in metres.\n\nLua: actor:position()");
    EXPECT_EQ(position.keywords, "Actor position");
    EXPECT_EQ(position.color, 0xff965528u);
    EXPECT_EQ(signatureText(entry("Api.Actor.destroy").pins), "In:exec<; Target:actor<; Then:exec>");
    EXPECT_EQ(signatureText(entry("Api.Engine.reload_level").pins), "In:exec<; Then:exec>");
    EXPECT_TRUE(entry("Api.Actor.distance_to").pins[1].must_connect);
    const NodeType& after = entry("Api.Engine.after");
    EXPECT_EQ(signatureText(after.pins),
              "In:exec<; Seconds:float<; Owner:actor<; Then:exec>; Event:delegate>; Event Arg:any>; Handle:int>");
    EXPECT_FALSE(after.pins[2].must_connect);
    EXPECT_EQ(after.pins[5].tooltip,
              "What the one who sent it passed along (the other actor of a trigger's \"entered\").");
    EXPECT_TRUE(after.tooltip.ends_with(".\n\nLua: Engine.after()")) << after.tooltip;
    EXPECT_EQ(signatureText(entry("Api.Actor.on").pins), "In:exec<; Target:actor<; Signal:string<; Then:exec>; "
                                                    "Event:delegate>; Event Arg:any>; Handle:int>");
    EXPECT_EQ(entry("Api.Actor.on").tooltip.substr(entry("Api.Actor.on").tooltip.find("Lua:")), "Lua: actor:on()");
    std::vector<std::string> tween;
    for (const Pin& pin : entry("Api.Tween.value").pins) {
        if (pin.is_output) {
            tween.push_back(pin.name);
        }
    }
    EXPECT_EQ(tween, (std::vector<std::string>{"Then", "Step", "Step Arg", "Done", "Done Arg", "Handle"}));
    EXPECT_EQ(entry("Api.Gameplay.explode").pins[1].type.kind, PinKind::Any); // "vector" is no type word
    EXPECT_EQ(entry("Api.Actor.set_color").pins[2].type.kind, PinKind::Color);
    EXPECT_EQ(findApiFunction("Api.Actor.set_color")->params[1].components, 3);
    EXPECT_EQ(findApiFunction("Api.Actor.set_position")->params[1].components, 3);
    EXPECT_EQ(findApiFunction("Api.UI.text")->params[4].components, 4);
    EXPECT_EQ(findApiFunction("Api.Actor.is_valid")->lua, "KG.valid({Target})");
    EXPECT_EQ(entry("Api.Save.write").color, 0xff286e96u);
    EXPECT_EQ(entry("Api.Input.down").color, 0xff1e1e96u);
    EXPECT_EQ(entry("Api.UI.text").color, 0xff964678u);
}

} // namespace
