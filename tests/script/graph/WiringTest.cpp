// Wiring rules: the compatibility of pin types and laying wires.

#include "script/graph/NodePins.h"

#include <gtest/gtest.h>

using json = nlohmann::json;
using namespace KGraph;

namespace {

TEST(Wiring, CompatibilityOfPinTypes) {
    struct Case {
        const char* output;
        const char* input;
        bool accepted;
        bool needsText;
    };
    const Case cases[] = {
        // 1, 2, 3: exec and delegate
        {"exec", "exec", true, false},
        {"exec", "any", false, false},
        {"int", "exec", false, false},
        {"delegate", "delegate", true, false},
        {"any", "delegate", false, false},
        {"delegate", "any", false, false},
        // 4: any
        {"any", "int", true, false},
        {"array<int>", "any", true, false},
        {"any", "string", true, false},
        // 5: string inputs take everything, as text
        {"string", "string", true, false},
        {"int", "string", true, true},
        {"map<int,float>", "string", true, true},
        {"actor", "string", true, true},
        // 6, 7: arrays
        {"array<int>", "array<float>", true, false},
        {"array<float>", "array<int>", false, false},
        {"array<any>", "array<vec3>", true, false},
        {"array<vec3>", "array<any>", true, false},
        {"array<int>", "int", false, false},
        {"int", "array<int>", false, false},
        // 8, 9: maps
        {"map<string,int>", "map<string,any>", true, false},
        {"map<string,int>", "map<int,int>", false, false},
        {"map<int,int>", "map<int,float>", false, false},
        {"vec3", "map<string,any>", false, false},
        // 10, 11, 12: plain kinds
        {"int", "float", true, false},
        {"float", "int", false, false},
        {"vec3", "rotator", true, false},
        {"rotator", "vec3", true, false},
        {"color", "vec3", false, false},
        {"bool", "int", false, false},
        {"class", "class", true, false},
        {"actor", "class", false, false},
    };
    for (const Case& c : cases) {
        bool needsText = true;
        EXPECT_EQ(canConnect(parseType(c.output), parseType(c.input), &needsText), c.accepted)
            << c.output << " -> " << c.input;
        EXPECT_EQ(needsText, c.needsText) << c.output << " -> " << c.input;
    }
    EXPECT_TRUE(canConnect({PinKind(77), PinKind::Any, PinKind::String}, parseType("int")));
}

class WiringSheet : public ::testing::Test {
protected:
    void SetUp() override {
        asset = Asset::create(Asset::Class, "A");
        Variable number;
        number.name = "Number";
        number.type = parseType("int");
        asset.variables.push_back(number);
        Sheet& sheet = asset.sheets[0];
        begin = 1;
        branch = add("Branch");
        print = add("Print");
        print2 = add("Print");
        getNumber = add("VarGet", {{"var", "Number"}});
        setNumber = add("VarSet", {{"var", "Number"}});
        makeFloat = add("MakeFloat");
        add2 = add("Add");
        reroute = add("Reroute");
        reroute2 = add("Reroute");
        after = add("Api.Engine.after");
        (void)sheet;
    }

    int32_t add(const char* type, json props = json::object()) {
        return asset.addNode(asset.sheets[0], type, 0, 0, props)->id;
    }

    bool connect(int32_t from, const char* fromPin, int32_t to, const char* toPin) {
        error.clear();
        return asset.connect(asset.sheets[0], from, fromPin, to, toPin, &error);
    }

    std::string links() const {
        std::string out;
        for (const Link& link : asset.sheets[0].links) {
            out += std::to_string(link.from_node) + "." + link.from_pin + ">" + std::to_string(link.to_node) + "." +
                   link.to_pin + " ";
        }
        return out;
    }

    Asset asset;
    std::string error;
    int32_t begin, branch, print, print2, getNumber, setNumber, makeFloat, add2, reroute, reroute2, after;
};

TEST_F(WiringSheet, RefusalsLeaveTheSheetAlone) {
    ASSERT_TRUE(connect(begin, "Then", branch, "In"));
    const std::string before = links();
    struct Case {
        int32_t from;
        const char* fromPin;
        int32_t to;
        const char* toPin;
        const char* message;
    };
    const Case cases[] = {
        {99, "Then", branch, "In", "the node does not exist"},
        {99, "Then", 99, "In", "the node does not exist"},
        {branch, "True", branch, "In", "a node cannot be wired to itself"},
        {branch, "Nope", print, "In", "no pin 'Nope' on Branch"},
        {branch, "True", getNumber, "Nope", "no pin 'Nope' on Get Number"},
        {branch, "True", print, "Then", "both pins are outputs"},
        {print, "In", branch, "In", "both pins are inputs"},
        {makeFloat, "Result", setNumber, "Value", "Float is not compatible with Integer"},
        {branch, "True", getNumber, "Value", "both pins are outputs"},
        {getNumber, "Value", print, "In", "Integer is not compatible with Exec"},
        {add2, "Result", add(("Api.Actor.destroy")), "Target", "Float is not compatible with Actor Reference"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(connect(c.from, c.fromPin, c.to, c.toPin)) << c.message;
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(links(), before);
    }
}

TEST_F(WiringSheet, OneWireWhereItMatters) {
    ASSERT_TRUE(connect(branch, "True", print, "In"));
    ASSERT_TRUE(connect(branch, "True", print2, "In")); // an exec output leads to one wire
    EXPECT_EQ(links(), std::to_string(branch) + ".True>" + std::to_string(print2) + ".In ");
    ASSERT_TRUE(connect(branch, "False", print2, "In")); // an exec input takes many
    EXPECT_EQ(asset.sheets[0].links.size(), 2u);
    asset.sheets[0].links.clear();

    ASSERT_TRUE(connect(getNumber, "Value", add2, "A"));
    ASSERT_TRUE(connect(getNumber, "Value", add2, "B")); // a data output feeds many
    EXPECT_EQ(asset.sheets[0].links.size(), 2u);
    ASSERT_TRUE(connect(makeFloat, "Result", add2, "B")); // a data input takes one
    EXPECT_EQ(links(), std::to_string(getNumber) + ".Value>" + std::to_string(add2) + ".A " +
                           std::to_string(makeFloat) + ".Result>" + std::to_string(add2) + ".B ");
    ASSERT_TRUE(connect(makeFloat, "Result", add2, "B"));
    EXPECT_EQ(asset.sheets[0].links.size(), 2u);

    // The input end may come first; a pin that is both ("Value" of Set) is read as the output first.
    asset.sheets[0].links.clear();
    ASSERT_TRUE(connect(add2, "B", getNumber, "Value"));
    EXPECT_EQ(links(), std::to_string(getNumber) + ".Value>" + std::to_string(add2) + ".B ");
    ASSERT_TRUE(connect(setNumber, "Value", print, "Text"));
    EXPECT_EQ(asset.sheets[0].links.back().from_node, setNumber);
    ASSERT_TRUE(connect(getNumber, "Value", setNumber, "Value"));
    EXPECT_EQ(asset.sheets[0].links.back().to_node, setNumber);
}

TEST_F(WiringSheet, DelegateOutputsWireLikeExec) {
    ASSERT_TRUE(connect(after, "Event", print, "In"));
    ASSERT_TRUE(connect(after, "Event", print2, "In"));
    EXPECT_EQ(asset.sheets[0].links.size(), 1u);
    EXPECT_FALSE(connect(after, "Event", getNumber, "Value"));
    EXPECT_FALSE(connect(after, "Event", reroute, "In"));
    EXPECT_EQ(error, "Exec is not compatible with Wildcard");
    asset.sheets[0].findNode(reroute)->props["type"] = "exec";
    ASSERT_TRUE(connect(after, "Event", reroute, "In"));
    ASSERT_TRUE(connect(reroute, "Out", print2, "In"));
}

TEST_F(WiringSheet, ReroutesTakeTheTypeOfTheirFirstWire) {
    ASSERT_TRUE(connect(reroute, "Out", setNumber, "Value"));
    EXPECT_EQ(asset.sheets[0].findNode(reroute)->props["type"], "int");
    ASSERT_TRUE(connect(reroute2, "Out", add2, "A"));
    EXPECT_EQ(asset.sheets[0].findNode(reroute2)->props["type"], "float");
    // A reroute whose type is set keeps it.
    ASSERT_TRUE(connect(getNumber, "Value", reroute2, "In"));
    EXPECT_EQ(asset.sheets[0].findNode(reroute2)->props["type"], "float");
    // Two any reroutes stay any; a reroute wired to an any pin stays any.
    const int32_t a = add("Reroute");
    const int32_t b = add("Reroute");
    ASSERT_TRUE(connect(a, "Out", b, "In"));
    EXPECT_FALSE(asset.sheets[0].findNode(a)->props.contains("type"));
    EXPECT_FALSE(asset.sheets[0].findNode(b)->props.contains("type"));
    const int32_t c = add("Reroute");
    ASSERT_TRUE(connect(c, "Out", add("ToString"), "Value"));
    EXPECT_FALSE(asset.sheets[0].findNode(c)->props.contains("type"));
    const int32_t arrays = add("Reroute");
    ASSERT_TRUE(connect(add("MakeArray", {{"type", "int"}}), "Array", arrays, "In"));
    EXPECT_EQ(asset.sheets[0].findNode(arrays)->props["type"], "array<int>");
}

TEST_F(WiringSheet, BadPropsRefuseTheWire) {
    const int32_t broken = add("Sequence", {{"count", "many"}});
    EXPECT_FALSE(connect(broken, "Then 0", print, "In"));
    EXPECT_EQ(error, "the prop 'count' is string, not a number");
    EXPECT_TRUE(asset.sheets[0].links.empty());
    Pin pin;
    EXPECT_TRUE(asset.findPin(asset.sheets[0], *asset.sheets[0].findNode(setNumber), "Value", -1, pin));
    EXPECT_FALSE(pin.is_output);
    EXPECT_TRUE(asset.findPin(asset.sheets[0], *asset.sheets[0].findNode(setNumber), "Value", 1, pin));
    EXPECT_TRUE(pin.is_output);
    EXPECT_FALSE(asset.findPin(asset.sheets[0], *asset.sheets[0].findNode(setNumber), "Nope", -1, pin));
}

} // namespace
